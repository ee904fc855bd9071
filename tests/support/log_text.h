#pragma once

// The text of a log (or any other text file), for tests that look for a
// written line.

#include "core/app_paths.h"

#include <QFile>
#include <QString>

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

} // namespace TestSupport
