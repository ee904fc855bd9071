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
// The views draw the question, the progress dialog and the error dialog from
// this object's properties (UpdateDialogs.qml) and answer the question
// through answerQuestion. Without a view attached (dialogsAttached false)
// nobody could answer, so the check goes on as if "Más tarde" was chosen.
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
    // "Nueva versión disponible": waiting for "Más tarde" or "Actualizar".
    Q_PROPERTY(bool questionOpen READ questionOpen NOTIFY questionOpenChanged)
    // Set by the view that draws these dialogs while it exists.
    Q_PROPERTY(bool dialogsAttached READ dialogsAttached WRITE setDialogsAttached NOTIFY dialogsAttachedChanged)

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
    bool questionOpen() const { return m_questionOpen; }
    bool dialogsAttached() const { return m_dialogsAttached; }
    void setDialogsAttached(bool attached);

    // The question's answer: true for "Actualizar", false for "Más tarde".
    // Ignored while no question is open.
    Q_INVOKABLE void answerQuestion(bool update);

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
    void questionOpenChanged();
    void dialogsAttachedChanged();
    void questionAnswered();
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
    bool m_questionOpen = false;
    bool m_dialogsAttached = false;
    std::optional<bool> m_questionAnswer;
};
