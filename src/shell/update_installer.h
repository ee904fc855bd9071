#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

// The install step failed: `userMessage` is what the error dialog shows,
// what() the detail for the log.
class UpdateInstallError : public std::runtime_error
{
public:
    UpdateInstallError(QString userMessage, const QString &detail)
        : std::runtime_error(detail.toStdString()), m_userMessage(std::move(userMessage))
    {
    }
    QString userMessage() const { return m_userMessage; }

private:
    QString m_userMessage;
};

// Checks that an installer was signed by the expected publisher. No
// verifier means no installer is ever started.
class InstallerSignatureVerifier
{
public:
    virtual ~InstallerSignatureVerifier();
    // False, with the reason, for a missing, broken or foreign signature.
    virtual bool verify(const QString &installerPath, QString *reason) = 0;
};

// The last step of a self-update: the downloaded archive becomes a running
// installer and the application ends. Throws UpdateInstallError when it
// cannot; it does not return when the installer was started.
class UpdateInstaller
{
public:
    virtual ~UpdateInstaller();
    virtual QCoro::Task<void> install(QString archivePath, QString temporaryDir) = 0;

    // The layer of this system: the Windows installer on Windows, else
    // the layer that reports that automatic update is not available.
    static std::shared_ptr<UpdateInstaller> platform();
};

// Where the application has no installer of its own (Linux packages are
// updated by the system's package manager).
class UnavailableUpdateInstaller : public UpdateInstaller
{
public:
    static constexpr const char *message = "La actualización automática no está disponible en este sistema.";
    QCoro::Task<void> install(QString archivePath, QString temporaryDir) override;
};

// Unpacks the archive into <temporary>/update_extracted (emptied first),
// takes the first ".exe" at its top level, has its signature verified,
// starts it detached with the silent-install switches into the folder of
// the running executable, waits and ends the application.
class WindowsUpdateInstaller : public UpdateInstaller
{
public:
    static constexpr const char *failureMessage = "Error al procesar el archivo de actualización.";

    struct Platform {
        // Null: every installer is refused.
        std::shared_ptr<InstallerSignatureVerifier> verifier;
        // Starts a program detached; false when it could not be started.
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        std::function<void(int)> exit;
        // The folder the installer installs into.
        QString applicationDir;
        std::chrono::milliseconds beforeExit{1000};
        qint64 maxUnpackedBytes = 1024LL * 1024 * 1024;
    };

    // Unset members of `platform` take the system's own.
    WindowsUpdateInstaller();
    explicit WindowsUpdateInstaller(Platform platform);
    QCoro::Task<void> install(QString archivePath, QString temporaryDir) override;

    // "/SILENT", "/SP-", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS",
    // "/DIR=" + the folder.
    static QStringList installerArguments(const QString &applicationDir);

private:
    Platform m_platform;
};
