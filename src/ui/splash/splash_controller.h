#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class AppInitializerService;
class ConnectivityService;
class Logger;
class Router;
class ServerSelectionController;
class SplashLocalServer;
class SplashServerChoice;
class SplashServerSearch;
class SplashSync;
class SplashWatchdog;

// The start-up screen's sequence ("/splash"): update check, token check,
// the local server's start (mode 2), the first database and download or a
// regular synchronisation (modes 0 and 2), the wait for the shop server
// (mode 1), then the first screen of the frame or the branch picker.
//
// The view shows the observable fields; it calls start() once its first
// frame is drawn, and the retry and server-choice actions. A watchdog sends
// a start-up stuck for three minutes back to sign-in, ending only the
// session; a slow-start timer explains a download whose progress stays at
// zero. Every wait comes from Timings, so tests run in milliseconds.
class SplashController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /splash")

    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    // The status line as shown: "Cargando..." while the message is empty.
    Q_PROPERTY(QString displayMessage READ displayMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // The progress as a whole percentage followed by "%" (0.237 gives "23%").
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(bool isCompleted READ isCompleted NOTIFY isCompletedChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY hasErrorChanged)
    Q_PROPERTY(bool showServerHint READ showServerHint NOTIFY showServerHintChanged)
    Q_PROPERTY(QString serverHint READ serverHint CONSTANT)
    Q_PROPERTY(int connectionAttempts READ connectionAttempts NOTIFY connectionAttemptsChanged)
    Q_PROPERTY(int maxConnectionAttempts READ maxConnectionAttempts CONSTANT)
    Q_PROPERTY(bool shouldInitialize READ shouldInitialize NOTIFY shouldInitializeChanged)
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY selectedModeChanged)
    // The server picker (client mode) while it is open: the state of the
    // shared server selection dialog, preset with the current server. Its
    // choice comes back through selectServer.
    Q_PROPERTY(QObject *serverSelection READ serverSelection NOTIFY serverSelectionChanged)
    Q_PROPERTY(bool serverSelectionOpen READ serverSelectionOpen NOTIFY serverSelectionChanged)

public:
    using ms = std::chrono::milliseconds;

    // Every wait of the screen.
    struct Timings {
        ms watchdog{180000};          // restarted at every change of progress
        ms stuckAtZero{20000};        // slow-start hint while progress is 0
        ms afterExpiredToken{2000};
        ms afterServerStart{1000};
        ms initializationStep{1000};  // after each first-start message
        ms progressStep{100};         // simulated progress without a sync service
        ms beforeDeciding{2000};      // regular start
        ms syncRetry{3000};
        ms beforeNavigation{2000};    // "Iniciando aplicación..." without a sync service
        ms clientCheck{2000};         // before each look at the shop server
        ms clientBetweenAttempts{2000};
        ms clientConnected{1000};
        ms clientGiveUp{2000};
        ms recoverySnackbar{100};
        ms recoveryNavigation{2000};
        ms reconnected{1000};
    };

    static constexpr int MaxConnectionAttempts = 3;
    static inline const QString ServerHintText =
        QStringLiteral("Verifique que el servidor esté encendido\n y en la misma red WiFi");

    explicit SplashController(QObject *parent = nullptr);
    ~SplashController() override;

    void setTimings(const Timings &timings) { m_timings = timings; }
    // The timings a new controller starts with (tests and the gallery
    // shorten them before the route opens).
    static void setDefaultTimings(const Timings &timings);
    static Timings defaultTimings();
    const Timings &timings() const { return m_timings; }

    // The route's arguments ("shouldInitialize"), read when the sequence
    // starts.
    void setRouteArguments(const QVariantMap &arguments) { m_routeArguments = arguments; }

    // Arms the watchdog and the slow-start timer.
    void onInit();
    // Cancels both timers.
    void onClose();

    // The start-up sequence; runs once (later calls do nothing). The view
    // starts it after its first frame; tests await it.
    QCoro::Task<void> run();
    Q_INVOKABLE void start();

    // "Reintentar".
    Q_INVOKABLE void retryInitialization();
    QCoro::Task<void> retry();
    // Opens the server picker (client mode). "Cancelar" there brings back
    // the failed state, so "Reintentar" is offered again.
    Q_INVOKABLE void showServerSelectionModal();
    // The server the user chose: stored as the last known server and
    // connected to. Only a shop-server address (ServerAddress::normalize:
    // "http://" + IPv4 or host name + optional port, nothing more) is
    // taken; anything else returns false and changes nothing.
    Q_INVOKABLE bool selectServer(const QString &address);
    QCoro::Task<void> reconnectWithSelectedServer(QString address);

    QString statusMessage() const { return m_statusMessage; }
    QString displayMessage() const;
    double progress() const { return m_progress; }
    QString progressText() const;
    bool isCompleted() const { return m_isCompleted; }
    bool hasError() const { return m_hasError; }
    bool showServerHint() const { return m_showServerHint; }
    QString serverHint() const { return ServerHintText; }
    int connectionAttempts() const;
    int maxConnectionAttempts() const { return MaxConnectionAttempts; }
    bool shouldInitialize() const { return m_shouldInitialize; }
    int selectedMode() const { return m_selectedMode; }
    QObject *serverSelection() const;
    ServerSelectionController *serverSelectionController() const;
    bool serverSelectionOpen() const { return serverSelectionController() != nullptr; }

    bool isWatchdogActive() const;
    bool isStuckTimerActive() const;

    // The observable state, set by the sequence; public for the views'
    // tests and the screen gallery.
    void setStatusMessage(const QString &message);
    void setProgress(double progress);
    void setIsCompleted(bool completed);
    void setHasError(bool failed);
    void setShowServerHint(bool hint);
    // The failed state: the message, "Reintentar" (and the shop-server
    // hint), no timer running while the user decides.
    void showFailure(const QString &message, bool serverHint = false);
    // A step that succeeded: its message and the check mark for `pause`.
    QCoro::Task<void> showDone(QString message, ms pause);

    // True when the preference "establishmentId" is present.
    static bool hasEstablishmentIdSharedPreferences();

signals:
    void statusMessageChanged();
    void progressChanged();
    void isCompletedChanged();
    void hasErrorChanged();
    void showServerHintChanged();
    void connectionAttemptsChanged();
    void shouldInitializeChanged();
    void selectedModeChanged();
    void serverSelectionChanged();

private:
    // The picker's "Cancelar": back to the failure, waiting for "Reintentar".
    void serverChoiceCancelled();

    QCoro::Task<void> sleep(ms duration);

    QCoro::Task<bool> checkForUpdates();
    QCoro::Task<void> firstTimeInitialization();
    QCoro::Task<void> regularStart();
    // The synchronisation (retried once), then the first route.
    QCoro::Task<void> syncThenNavigate();
    QCoro::Task<void> handleClientMode();
    QCoro::Task<void> finalNavigation();
    QCoro::Task<void> navigateToInitialRoute();

    bool isOnline() const;

    Timings m_timings;
    QVariantMap m_routeArguments;
    bool m_started = false;

    QString m_statusMessage;
    double m_progress = 0.0;
    bool m_isCompleted = false;
    bool m_hasError = false;
    bool m_showServerHint = false;
    bool m_shouldInitialize = false;
    int m_selectedMode = -1;

    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<AppInitializerService> m_initializer;
    std::shared_ptr<Logger> m_logger;
    SplashWatchdog *m_watchdog;
    SplashServerChoice *m_serverChoice;
    SplashSync *m_sync;
    SplashLocalServer *m_localServer;
    SplashServerSearch *m_serverSearch;
};
