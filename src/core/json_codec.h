#pragma once

#include <QByteArray>
#include <QVariant>

#include <stdexcept>

// JSON text to and from QVariant. Integers stay qlonglong and doubles stay
// double (12 and 12.0 are different values); JSON null is an invalid QVariant.
namespace Json {

class ParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws ParseError for text that is not JSON.
QVariant decode(const QByteArray &text);
// Empty QVariant when the text is not JSON.
QVariant tryDecode(const QByteArray &text, QString *error = nullptr);
// Compact JSON (no blanks). Invalid bytes in texts are replaced.
// DateTime and QDateTime values become ISO-8601 texts.
QByteArray encode(const QVariant &value);
QString encodeToString(const QVariant &value);

} // namespace Json
