#pragma once

#include <QChar>

// The one rule for file names taken from outside data (picture and logo
// addresses, upload names, series and numbers in PDF names): only the
// letters A-Z and a-z, the digits, ".", "_" and "-" may stand in them.
namespace FileNames {

inline bool isSafeChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_'
        || u == u'-';
}

} // namespace FileNames
