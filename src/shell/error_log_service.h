#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// What the error-log tools ask of the desktop: the clipboard and passing a
// file on to the user. The Linux layer uses the application's clipboard, and
// for sharing shows the file in its folder and copies its text; tests
// install a double.
class ErrorLogPlatform
{
public:
    virtual ~ErrorLogPlatform();
    virtual void copyToClipboard(const QString &text) = 0;
    // Offers the file (of media type `mimeType`) to the user, with a line
    // of text; completes when the offer is done. Throws on failure.
    virtual QCoro::Task<void> shareFile(QString path, QString mimeType, QString text) = 0;

    static std::shared_ptr<ErrorLogPlatform> system();
};

// The application's error log (app_errors.log in the documents folder) as
// the settings screen reads, copies, downloads and shares it. Whatever leaves
// here has its secrets hidden (LogRedaction), even when an older line in
// the file still holds one.
class ErrorLogService
{
public:
    // Null: the platform's own layer.
    explicit ErrorLogService(std::shared_ptr<ErrorLogPlatform> platform = nullptr);

    // The registered instance, registering one with the platform's layer
    // when none is.
    static std::shared_ptr<ErrorLogService> instance();

    static QString logFilePath();
    bool logFileExists() const;

    // The whole log with its secrets hidden; none when the file does not
    // exist. Throws (Spanish text) when it exists but cannot be read.
    std::optional<QString> read() const;

    // Puts the text on the clipboard, secrets hidden.
    void copy(const QString &text);

    struct SaveResult {
        enum class Outcome { Saved, FileMissing, NoDownloadsFolder };
        Outcome outcome = Outcome::FileMissing;
        QString path;
    };
    // Writes a copy of the log (secrets hidden) into the downloads folder
    // (AppPaths::downloadsDir, under the application root when one is set)
    // as app_errors_<milliseconds since the epoch>.log, asking nothing.
    // Throws on a write failure.
    SaveResult saveCopy();

    // Offers a copy of the log (secrets hidden) to the user; false when the
    // file does not exist. Throws on failure.
    QCoro::Task<bool> share(QString text);

    // "now" in milliseconds since the epoch (tests fix it).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    ErrorLogPlatform &platform() { return *m_platform; }

private:
    QString redactedCopy(const QString &path) const;

    std::shared_ptr<ErrorLogPlatform> m_platform;
    std::function<qint64()> m_clock;
};
