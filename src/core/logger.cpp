/*
 * Turns a log call into one redacted block of text, prints it to standard error and appends it to
 * the log file. The level methods all pass through log(), which builds the entry first and then
 * holds m_mutex while it writes, so blocks from different threads don't mix. Exceptions are turned
 * into text by describe(), which errorAndRethrow() uses before it passes the exception on.
 */
#include "logger.h"

#include "app_paths.h"
#include "date_time.h"
#include "log_redaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstdio>

namespace {

// Indents every line of a block of text by four blanks.
QString indented(const QString &text)
{
    QString out;
    // Splitting "a\r\nb" at the newline leaves "a\r" and "b"; the carriage return is cut below,
    // giving "    a\n    b\n". A text that ends in a newline yields one last line of blanks only.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString trimmed = line;
        if (trimmed.endsWith(QLatin1Char('\r')))
            trimmed.chop(1);
        out += QLatin1String("    ") + trimmed + QLatin1Char('\n');
    }
    return out;
}

void writeConsole(const QByteArray &bytes) noexcept
{
    // Straight to standard error: a Qt message handler may itself log
    // through this logger, so qDebug() here could loop.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

Logger::Logger(QString filePath)
    : m_filePath(std::move(filePath))
{
}

std::shared_ptr<Logger> Logger::shared()
{
    // Built on the first call, once even when several threads arrive together. It has no path of
    // its own, so it follows AppPaths.
    static const std::shared_ptr<Logger> instance = std::make_shared<Logger>();
    return instance;
}

void Logger::fatal(const QString &message, const QString &error, const QString &stackTrace) noexcept
{
    log(Level::Fatal, message, error, stackTrace);
}

void Logger::error(const QString &message, const QString &error, const QString &stackTrace) noexcept
{
    log(Level::Error, message, error, stackTrace);
}

void Logger::warning(const QString &message, const QString &error, const QString &stackTrace) noexcept
{
    log(Level::Warning, message, error, stackTrace);
}

void Logger::info(const QString &message, const QString &error, const QString &stackTrace) noexcept
{
    log(Level::Info, message, error, stackTrace);
}

void Logger::log(Level level, const QString &message, const QString &error, const QString &stackTrace) noexcept
{
    try {
        // Formatted before the lock is taken, so other threads don't wait while the redaction
        // patterns run.
        const QByteArray entry = formatEntry(level, message, error, stackTrace).toUtf8();
        QMutexLocker locker(&m_mutex);
        if (m_console)
            writeConsole(entry);
        const QString path = filePath();
        if (path.isEmpty())
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Opened anew for each entry and closed on leaving the scope; Append keeps what is already
        // there. A folder that mkpath() could not create shows up here as a failed open, which is
        // reported even with the console switched off.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            writeConsole(QByteArrayLiteral("[Logger] No se pudo abrir el archivo de log: ") + path.toUtf8() + "\n");
            return;
        }
        if (file.write(entry) != entry.size())
            writeConsole(QByteArrayLiteral("[Logger] No se pudo escribir en el archivo de log: ") + path.toUtf8() + "\n");
    } catch (...) {
        // A log call must never fail its caller.
    }
}

QString Logger::filePath() const
{
    return m_filePath.isEmpty() ? AppPaths::errorLogFile() : m_filePath;
}

void Logger::setConsoleEnabled(bool enabled)
{
    QMutexLocker locker(&m_mutex);
    m_console = enabled;
}

QString Logger::levelName(Level level)
{
    switch (level) {
    case Level::Fatal:
        return QStringLiteral("FATAL");
    case Level::Error:
        return QStringLiteral("ERROR");
    case Level::Warning:
        return QStringLiteral("WARNING");
    case Level::Info:
        return QStringLiteral("INFO");
    }
    // Reached only by a value outside the four enumerators.
    return QStringLiteral("INFO");
}

QString Logger::formatEntry(Level level, const QString &message, const QString &error, const QString &stackTrace)
{
    // Taken before log() locks, so two threads' entries can land in the file slightly out of
    // timestamp order.
    const DateTime now = DateTime::now().toLocal();
    // The message "token=abc" at Level::Error gives "[timestamp] ERROR: token=[oculto]".
    QString entry = QLatin1Char('[') + now.toIsoString() + QLatin1String("] ") + levelName(level)
        + QLatin1String(": ") + LogRedaction::redact(message) + QLatin1Char('\n');
    if (!error.isEmpty())
        entry += QLatin1String("  Error:\n") + indented(LogRedaction::redact(error));
    if (!stackTrace.isEmpty())
        entry += QLatin1String("  Stack trace:\n") + indented(LogRedaction::redact(stackTrace));
    return entry;
}

QString Logger::describe(const std::exception_ptr &error) noexcept
{
    // Rethrowing is how the type behind the pointer is found; a null pointer gives an empty text.
    try {
        if (error)
            std::rethrow_exception(error);
        return QString();
    } catch (const std::exception &e) {
        // Building the text can itself throw, for instance when memory runs out; control then
        // falls through to the fixed text below.
        try {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
    } catch (...) {
    }
    try {
        return QStringLiteral("Error desconocido");
    } catch (...) {
        return QString();
    }
}

QString Logger::describeCurrentException() noexcept
{
    return describe(std::current_exception());
}

void Logger::errorAndRethrow(const QString &prefix)
{
    // error() lets nothing escape, so the caller's exception is still the current one at the bare
    // throw, which keeps its type. With no exception being handled, that throw would end the
    // process.
    error(prefix + describeCurrentException());
    throw;
}
