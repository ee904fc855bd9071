#pragma once

// The text of a log (or any other text file), for tests that look for a
// written line.

#include "core/app_paths.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace TestSupport {

// The file's text; empty while it does not exist.
inline QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The error log under the application root (AppPaths::errorLogFile()).
inline QString logText()
{
    return fileText(AppPaths::errorLogFile());
}

// The error log's lines without the time that opens each entry.
inline QStringList logLinesWithoutTimes()
{
    QStringList lines = logText().split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')) && line.indexOf(QLatin1String("] ")) > 0)
            line = line.mid(line.indexOf(QLatin1String("] ")) + 2);
    }
    return lines;
}

} // namespace TestSupport
