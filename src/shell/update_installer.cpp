/*
 * Turns a downloaded update archive into a running installer, or reports by UpdateInstallError why
 * it cannot. install() runs as a chain in which a failed step throws and stops the rest: empty the
 * folder, unpack, find the .exe, verify it, start it, wait, exit. The calls that touch the system
 * go through Platform, so a caller can replace them; what it leaves unset is filled in by the
 * constructor.
 */
#include "update_installer.h"

#include "update_archive.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

InstallerSignatureVerifier::~InstallerSignatureVerifier() = default;
UpdateInstaller::~UpdateInstaller() = default;

std::shared_ptr<UpdateInstaller> UpdateInstaller::platform()
{
#ifdef Q_OS_WIN
    // No Authenticode verifier is built yet: the installer layer refuses
    // every installer until one is given.
    return std::make_shared<WindowsUpdateInstaller>();
#else
    return std::make_shared<UnavailableUpdateInstaller>();
#endif
}

// The co_return after the throw is never reached, but it makes this a coroutine: the error is then
// kept in the task and raised where the caller awaits it, not at the call.
QCoro::Task<void> UnavailableUpdateInstaller::install(QString, QString)
{
    throw UpdateInstallError(QString::fromUtf8(message),
                             QStringLiteral("no hay instalador automático para este sistema"));
    co_return;
}

WindowsUpdateInstaller::WindowsUpdateInstaller() : WindowsUpdateInstaller(Platform()) {}

// The verifier gets no default here. It stays null when the caller gives none, and install() then
// refuses to start anything.
WindowsUpdateInstaller::WindowsUpdateInstaller(Platform platform) : m_platform(std::move(platform))
{
    if (!m_platform.startDetached) {
        m_platform.startDetached = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    if (!m_platform.exit)
        m_platform.exit = [](int code) { QCoreApplication::exit(code); };
    if (m_platform.applicationDir.isEmpty())
        m_platform.applicationDir = QCoreApplication::applicationDirPath();
}

QStringList WindowsUpdateInstaller::installerArguments(const QString &applicationDir)
{
    return {QStringLiteral("/SILENT"), QStringLiteral("/SP-"), QStringLiteral("/SUPPRESSMSGBOXES"),
            QStringLiteral("/CLOSEAPPLICATIONS"), QStringLiteral("/DIR=") + QDir::toNativeSeparators(applicationDir)};
}

QCoro::Task<void> WindowsUpdateInstaller::install(QString archivePath, QString temporaryDir)
{
    // The user sees the same general message for each failure; the detail travels in what() for
    // the log.
    const auto failure = [](const QString &detail) { return UpdateInstallError(QString::fromUtf8(failureMessage), detail); };

    const QString target = QDir(temporaryDir).filePath(QStringLiteral("update_extracted"));
    // Files left by an earlier run must go first, or the search below could pick an old .exe.
    QDir leftover(target);
    if (leftover.exists() && !leftover.removeRecursively())
        throw failure(QStringLiteral("No se pudo vaciar ") + target);
    if (!QDir().mkpath(target))
        throw failure(QStringLiteral("No se pudo crear ") + target);

    try {
        UpdateArchive::unpack(archivePath, target, m_platform.maxUnpackedBytes);
    } catch (const UpdateArchiveError &e) {
        throw failure(QStringLiteral("Falló la descompresión: ") + QString::fromUtf8(e.what()));
    }

    QString installer;
    // Sorted by name, so the choice does not depend on the archive's order: with b.exe and a.exe
    // at the top level, a.exe is taken.
    const QFileInfoList files = QDir(target).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &file : files) {
        // Lowercased before the test, so "Setup.EXE" counts too.
        if (file.filePath().toLower().endsWith(QLatin1String(".exe"))) {
            installer = file.absoluteFilePath();
            break;
        }
    }
    if (installer.isEmpty())
        throw failure(QStringLiteral("No se encontró el instalador (.exe) dentro del archivo ZIP."));

    QString reason;
    if (!m_platform.verifier)
        throw failure(QStringLiteral("No hay verificación de firma disponible: el instalador no se ejecuta"));
    if (!m_platform.verifier->verify(installer, &reason))
        throw failure(QStringLiteral("Firma del instalador no válida: ") + reason);

    if (!m_platform.startDetached(installer, installerArguments(m_platform.applicationDir)))
        throw failure(QStringLiteral("No se pudo iniciar el instalador"));

    // Awaiting the timer keeps the event loop running between the installer's start and the exit,
    // 1000 ms by default.
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(m_platform.beforeExit);
    co_await delay;
    m_platform.exit(0);
}
