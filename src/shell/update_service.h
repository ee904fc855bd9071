#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QTimer;
class UpdateInstaller;

// Asks the update host of the installation settings for a newer version
// and runs the whole update dialogue (question, download with progress,
// install). An empty update host means no update check.
//
// The question goes through UiMessages; the progress and error dialogs are
// drawn by the views from this object's properties.
class UpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // The download's progress dialog is open.
    Q_PROPERTY(bool progressDialogOpen READ progressDialogOpen NOTIFY progressDialogOpenChanged)
    // "Preparando descarga" while the progress is 0, then
    // "Descargando actualización".
    Q_PROPERTY(QString progressTitle READ progressTitle NOTIFY progressChanged)
    // "Iniciando descarga..." while the progress is 0, then "NN%".
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    // The message of the self-closing error dialog; empty when it is closed.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static constexpr const char *checkPath = "/api/fileupload/check-zip-version";
    static constexpr const char *downloadPath = "/api/fileupload/latest-zip";

    struct Timings {
        std::chrono::milliseconds errorDialog{3000};
        std::chrono::milliseconds checkDeadline{20000};
        std::chrono::milliseconds downloadDeadline{15 * 60 * 1000};
    };
    struct Limits {
        qint64 maxCheckBytes = 64 * 1024;
        qint64 maxDownloadBytes = 512LL * 1024 * 1024;
    };

    // Null installer: the platform's own (UpdateInstaller::platform()).
    explicit UpdateService(QObject *parent = nullptr, std::shared_ptr<UpdateInstaller> installer = nullptr);
    ~UpdateService() override;

    void setTimings(Timings timings) { m_timings = timings; }
    void setLimits(Limits limits) { m_limits = limits; }

    double progress() const { return m_progress; }
    bool progressDialogOpen() const { return m_progressDialogOpen; }
    QString progressTitle() const;
    QString progressText() const;
    QString errorMessage() const { return m_errorMessage; }

    // True: the caller goes on (no update, "Más tarde", or the check
    // failed). False: an update was started and the application will end.
    QCoro::Task<bool> checkForUpdates();
    // Downloads the archive with progress and hands it to the installer.
    // Returns (and emits updateStopped) only when the update did not go
    // through; every failure is shown in the error dialog.
    QCoro::Task<void> downloadAndInstallUpdate();

    // The update host's address, when one is set and it is http or https.
    std::optional<QUrl> hostUrl() const;
    std::optional<QUrl> downloadUrl() const;

signals:
    void progressChanged();
    void progressDialogOpenChanged();
    void errorMessageChanged();
    // downloadAndInstallUpdate ended without the installer taking over.
    void updateStopped();

private:
    struct Fetched {
        int status = 0;
        QByteArray body;
    };
    // GET with the download rules: http/https only (redirects too), the
    // given size cap and deadline. Throws with the reason.
    QCoro::Task<Fetched> get(QUrl url, qint64 maxBytes, std::chrono::milliseconds deadline, bool reportProgress);
    void setProgress(double progress);
    void setProgressDialogOpen(bool open);
    void showErrorDialog(const QString &message);

    std::shared_ptr<UpdateInstaller> m_installer;
    QNetworkAccessManager *m_network = nullptr;
    QTimer *m_errorTimer = nullptr;
    Timings m_timings;
    Limits m_limits;
    double m_progress = 0;
    bool m_progressDialogOpen = false;
    QString m_errorMessage;
};
