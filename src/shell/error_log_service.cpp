/*
 * Reads the error log from disk and passes redacted text on to the clipboard, to a copy in the
 * downloads folder or to a shared copy. Reading, redacting and writing happen here; the clipboard
 * and the folder view go through the platform layer held since construction. read(), saveCopy()
 * and share() each load the file anew, so lines logged in between are included. A missing log is
 * an ordinary result, while failures to open or write become exceptions.
 */
#include "error_log_service.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/log_redaction.h"

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>

#include <stdexcept>

ErrorLogPlatform::~ErrorLogPlatform() = default;

namespace {

class SystemErrorLogPlatform : public ErrorLogPlatform
{
public:
    void copyToClipboard(const QString &text) override
    {
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    }

    QCoro::Task<void> shareFile(QString path, QString, QString text) override
    {
        // No share sheet on this desktop: the file is shown in its folder
        // and the text is copied.
        copyToClipboard(text);
        // The text is already on the clipboard when this fails. The exception is kept in the task
        // and reaches the caller that awaits it.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
            throw std::runtime_error("no se pudo abrir la carpeta del archivo");
        // Nothing is awaited here; this statement is what makes the function a coroutine and so
        // lets it return a Task.
        co_return;
    }
};

QString readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return QString::fromUtf8(file.readAll());
}

void writeWhole(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // The result needs no check here: QSaveFile remembers a failed write, commit() then returns
    // false and a file already at the path stays as it was.
    file.write(text.toUtf8());
    if (!file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

} // namespace

std::shared_ptr<ErrorLogPlatform> ErrorLogPlatform::system()
{
    return std::make_shared<SystemErrorLogPlatform>();
}

ErrorLogService::ErrorLogService(std::shared_ptr<ErrorLogPlatform> platform)
    : m_platform(platform ? std::move(platform) : ErrorLogPlatform::system())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

std::shared_ptr<ErrorLogService> ErrorLogService::instance()
{
    // An instance registered earlier, such as one with a test's platform layer, keeps its place.
    if (!Container::isRegistered<ErrorLogService>())
        Container::lazyPut<ErrorLogService>([] { return std::make_shared<ErrorLogService>(); });
    return Container::find<ErrorLogService>();
}

QString ErrorLogService::logFilePath()
{
    return AppPaths::errorLogFile();
}

bool ErrorLogService::logFileExists() const
{
    return QFileInfo::exists(logFilePath());
}

std::optional<QString> ErrorLogService::read() const
{
    const QString path = logFilePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return LogRedaction::redact(readWhole(path));
}

void ErrorLogService::copy(const QString &text)
{
    m_platform->copyToClipboard(LogRedaction::redact(text));
}

QString ErrorLogService::redactedCopy(const QString &path) const
{
    return LogRedaction::redact(readWhole(path));
}

ErrorLogService::SaveResult ErrorLogService::saveCopy()
{
    const QString source = logFilePath();
    if (!QFileInfo::exists(source))
        return SaveResult{SaveResult::Outcome::FileMissing, {}};
    const QString downloads = AppPaths::downloadsDir();
    if (downloads.isEmpty())
        return SaveResult{SaveResult::Outcome::NoDownloadsFolder, {}};
    // With the clock at 1700000000000 the name is app_errors_1700000000000.log. Two copies within
    // the same millisecond share a name, and the later one replaces the earlier.
    const QString target = QDir(downloads).filePath(QStringLiteral("app_errors_%1.log").arg(m_clock()));
    // The file as it is now (it may have grown since it was shown).
    writeWhole(target, redactedCopy(source));
    return SaveResult{SaveResult::Outcome::Saved, target};
}

QCoro::Task<bool> ErrorLogService::share(QString text)
{
    const QString source = logFilePath();
    if (!QFileInfo::exists(source))
        co_return false;
    const QString folder = QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("logs_compartidos"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error("no se pudo crear la carpeta temporal");
    // The name is fixed, so each share replaces the copy left by the previous one.
    const QString target = QDir(folder).filePath(QStringLiteral("app_errors.log"));
    writeWhole(target, redactedCopy(source));
    // The coroutine's own pointer keeps the platform layer alive while the offer is pending, even
    // if the service is destroyed meanwhile.
    auto platform = m_platform;
    co_await platform->shareFile(target, QStringLiteral("text/plain"), LogRedaction::redact(text));
    co_return true;
}
