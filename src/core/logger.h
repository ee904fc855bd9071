#pragma once

#include <QMutex>
#include <QString>

#include <exception>
#include <memory>

// The application's one logger. Every entry goes to the console (standard
// error) and is appended, UTF-8, to the error log file (app_errors.log in the
// application documents folder unless a file is given). An entry is a small
// block: a header line with the local timestamp, the level and the message,
// then the error text and the stack trace, each indented, when given.
//
// A log call never throws and never fails its caller: a file that cannot be
// written is skipped and reported on the console only.
class Logger
{
public:
    enum class Level { Fatal, Error, Warning, Info };

    // An empty path follows AppPaths::errorLogFile() at each write, so a
    // change of the root override takes effect at once.
    explicit Logger(QString filePath = QString());

    // The process-wide logger; the start-up wiring registers it in the container.
    static std::shared_ptr<Logger> shared();

    void fatal(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) noexcept;
    void error(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) noexcept;
    void warning(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) noexcept;
    void info(const QString &message, const QString &error = QString(), const QString &stackTrace = QString()) noexcept;
    void log(Level level, const QString &message, const QString &error = QString(),
             const QString &stackTrace = QString()) noexcept;

    // The file this logger appends to at this moment.
    QString filePath() const;
    void setConsoleEnabled(bool enabled);
    bool consoleEnabled() const { return m_console; }

    // "FATAL", "ERROR", "WARNING", "INFO".
    static QString levelName(Level level);
    // The entry text as written (header line, then the indented error and
    // stack lines, ending with a newline).
    static QString formatEntry(Level level, const QString &message, const QString &error, const QString &stackTrace);
    // The text of an exception: what() of a std::exception (UTF-8), else a
    // fixed text. Use inside a catch block or with a captured exception.
    static QString describe(const std::exception_ptr &error) noexcept;
    static QString describeCurrentException() noexcept;

    // The "log and rethrow" of a catch block: logs `prefix` followed by the
    // current exception's text as an error, then rethrows that exception.
    // Call inside a catch block only.
    [[noreturn]] void errorAndRethrow(const QString &prefix);

private:
    QString m_filePath;
    bool m_console = true;
    QMutex m_mutex;
};
