/*
 * Drives the start-up from the first frame to the frame's first screen, the branch picker or back
 * to sign-in. run() reads the stored mode, looks for updates, checks the token and then takes one
 * of three paths: first initialization, regular start or the search for the shop server. The paths
 * that succeed meet in finalNavigation(), while failures end in a state from which retry()
 * continues. Helper objects do the synchronising, searching and timing, and report through this
 * controller's setters and signals. Navigation can destroy the controller, so the coroutines test
 * a QPointer after their waits.
 */
#include "splash_controller.h"

#include "splash_local_server.h"
#include "splash_server_choice.h"
#include "splash_server_search.h"
#include "splash_sync.h"
#include "splash_watchdog.h"

#include "shell/app_initializer_service.h"
#include "remote/connectivity_service.h"
#include "local/database_helper.h"
#include "remote/jwt_service.h"
#include "ui/widgets/frame_link.h"
#include "ui/widgets/screen_support.h"
#include "ui/pickers/server_selection_controller.h"
#include "shell/update_service.h"
#include "shell/windows_tray_service.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"

#include <QCoroTimer>

#include <cmath>

namespace {

const QString ModeKey = QStringLiteral("selectedMode");
const QString EstablishmentKey = QStringLiteral("establishmentId");

const QString SignInRoute = QStringLiteral("/sign-in");
const QString BranchesRoute = QStringLiteral("/establishment-list");

// A function-local static is built on first use, so the defaults are ready whatever the order in
// which other globals are initialised.
SplashController::Timings &defaultTimingsStore()
{
    static SplashController::Timings timings;
    return timings;
}

} // namespace

void SplashController::setDefaultTimings(const Timings &timings)
{
    defaultTimingsStore() = timings;
}

SplashController::Timings SplashController::defaultTimings()
{
    return defaultTimingsStore();
}

// The default timings are copied here; changing them later affects only controllers created
// afterwards.
SplashController::SplashController(QObject *parent) : QObject(parent), m_timings(defaultTimingsStore())
{
    // These services are optional. Without connectivity the screen counts as offline, and without
    // the initializer the base address is not refreshed and the picker opens with an empty
    // address.
    m_connectivity = Container::findOrNull<ConnectivityService>();
    m_initializer = Container::findOrNull<AppInitializerService>();
    m_logger = Container::findOrNull<Logger>();
    if (!m_logger)
        m_logger = Logger::shared();
    m_watchdog = new SplashWatchdog(*this, m_logger);
    m_serverChoice = new SplashServerChoice(m_logger, this);
    m_sync = new SplashSync(*this, *m_watchdog, m_logger);
    m_localServer = new SplashLocalServer(*this, m_logger);
    m_serverSearch = new SplashServerSearch(*this, m_initializer);
    connect(m_serverSearch, &SplashServerSearch::attemptsChanged, this, &SplashController::connectionAttemptsChanged);
    connect(m_serverChoice, &SplashServerChoice::openChanged, this, &SplashController::serverSelectionChanged);
    connect(m_serverChoice, &SplashServerChoice::cancelled, this, &SplashController::serverChoiceCancelled);
    // Opening the picker stopped the watchdog, so it is armed again before the reconnection
    // begins.
    connect(m_serverChoice, &SplashServerChoice::chosen, this, [this](const QString &server) {
        m_watchdog->start();
        detached(reconnectWithSelectedServer(server), QStringLiteral("SPLASH: Error al reconectar"));
    });
}

SplashController::~SplashController()
{
}

void SplashController::onInit()
{
    m_watchdog->start();
    m_watchdog->startStuckAtZeroTimer();
}

void SplashController::onClose()
{
    m_watchdog->cancelTimers();
}

bool SplashController::isWatchdogActive() const
{
    return m_watchdog->isWatchdogActive();
}

bool SplashController::isStuckTimerActive() const
{
    return m_watchdog->isStuckTimerActive();
}

int SplashController::connectionAttempts() const
{
    return m_serverSearch->attempts();
}

// ---- observable state ---------------------------------------------------------

QString SplashController::displayMessage() const
{
    return m_statusMessage.isEmpty() ? QStringLiteral("Cargando...") : m_statusMessage;
}

// Values outside the range are limited for display only: 1.3 reads "100%" and -0.2 reads "0%",
// while m_progress keeps what it was given.
QString SplashController::progressText() const
{
    const double clamped = std::clamp(m_progress, 0.0, 1.0);
    // A whole percentage, cut (not rounded); the small epsilon keeps 0.29
    // from reading as 28 through its binary form.
    return QString::number(int(std::floor(clamped * 100 + 1e-9))) + QLatin1Char('%');
}

void SplashController::setStatusMessage(const QString &message)
{
    updateProperty(this, m_statusMessage, message, &SplashController::statusMessageChanged);
}

void SplashController::setProgress(double progress)
{
    updateProperty(this, m_progress, progress, &SplashController::progressChanged);
}

void SplashController::setIsCompleted(bool completed)
{
    updateProperty(this, m_isCompleted, completed, &SplashController::isCompletedChanged);
}

void SplashController::setHasError(bool failed)
{
    updateProperty(this, m_hasError, failed, &SplashController::hasErrorChanged);
}

void SplashController::setShowServerHint(bool hint)
{
    updateProperty(this, m_showServerHint, hint, &SplashController::showServerHintChanged);
}

// The hint is only ever switched on here; run() and retry() clear it. Stopping the timers keeps
// the watchdog from leaving the screen while the user reads the message.
void SplashController::showFailure(const QString &message, bool serverHint)
{
    setStatusMessage(message);
    setHasError(true);
    if (serverHint)
        setShowServerHint(true);
    m_watchdog->cancelTimers();
}

bool SplashController::hasEstablishmentIdSharedPreferences()
{
    return Preferences::instance()->contains(EstablishmentKey);
}

// A missing connectivity service counts as being offline.
bool SplashController::isOnline() const
{
    return m_connectivity && m_connectivity->isConnected();
}

QCoro::Task<void> SplashController::sleep(ms duration)
{
    // A wait of zero still lets the event loop run once.
    co_await QCoro::sleepFor(duration);
}

QCoro::Task<void> SplashController::showDone(QString message, ms pause)
{
    setStatusMessage(message);
    setIsCompleted(true);
    // Nothing of this object is touched after the pause: it may be gone.
    co_await sleep(pause);
}

// ---- the sequence -----------------------------------------------------------

void SplashController::start()
{
    detached(run(), QStringLiteral("SPLASH: Error en la secuencia de inicio"));
}

QCoro::Task<void> SplashController::run()
{
    // The flag is never reset, so a second call returns at once. Trying again goes through
    // retry(), which does not repeat the update and token checks.
    if (m_started)
        co_return;
    m_started = true;
    QPointer<SplashController> self(this);

    // A missing argument converts to false, which means a regular start.
    const bool initialize = m_routeArguments.value(QStringLiteral("shouldInitialize")).toBool();
    if (m_shouldInitialize != initialize) {
        m_shouldInitialize = initialize;
        emit shouldInitializeChanged();
    }
    setHasError(false);
    setShowServerHint(false);

    // A preference that was never stored gives -1, and so does a stored 3; both lead to the
    // sign-in screen below.
    const int mode = int(Preferences::instance()->getIntOr(ModeKey, -1));
    // A value outside the three modes is no mode at all.
    m_selectedMode = (mode >= 0 && mode <= 2) ? mode : -1;
    emit selectedModeChanged();
    if (m_selectedMode == -1) {
        m_watchdog->cancelTimers();
        Router::current().offAllNamed(SignInRoute);
        co_return;
    }

    // With a branch chosen the sequence ends on the frame, whose usual first
    // screen is the sale screen: its view is compiled in the background
    // while the steps below run, so the frame opens without waiting for it.
    if (hasEstablishmentIdSharedPreferences())
        Router::current().preload(QStringLiteral("/pos"));

    // Only a start that initializes refreshes the server address. A failure is logged and the
    // sequence goes on with the address already in place.
    if (m_shouldInitialize && m_initializer) {
        try {
            co_await m_initializer->updateApiBaseUrl();
        } catch (...) {
            // The controller may have gone during the wait, so even the logger member is touched
            // only after this test.
            if (self)
                m_logger->error(QStringLiteral("SPLASH: Error al actualizar la dirección del servidor: "),
                                Logger::describeCurrentException());
        }
        if (!self)
            co_return;
    }

    if (isOnline()) {
        const bool updating = co_await checkForUpdates();
        if (!self)
            co_return;
        // The sequence stops here for good when an update takes over; the timers are cancelled so
        // that the watchdog does not send the user to sign-in meanwhile.
        if (updating) {
            m_watchdog->cancelTimers();
            co_return;
        }
    }

    // Modes 0 and 2 work with a local database and synchronise it; mode 1 skips all of this and
    // goes on to look for the shop server.
    const bool withDatabase = m_selectedMode == 0 || m_selectedMode == 2;
    if (withDatabase)
        m_sync->find();

    if (m_selectedMode == 2)
        m_localServer->registerService();

    if (withDatabase) {
        bool tokenValid = true;
        try {
            tokenValid = JwtService::isTokenValid();
        } catch (...) {
            m_logger->error(QStringLiteral("SPLASH: Error al verificar token: "), Logger::describeCurrentException());
        }
        // An expired token ends only a regular start. With shouldInitialize set, the sequence
        // continues to the first initialization.
        if (!tokenValid && !m_shouldInitialize) {
            setStatusMessage(QStringLiteral("Sesión caducada. Por favor inicie sesión nuevamente."));
            co_await sleep(m_timings.afterExpiredToken);
            if (!self)
                co_return;
            m_watchdog->cancelTimers();
            Router::current().offAllNamed(SignInRoute);
            co_return;
        }

        // In mode 2 the tray and the local server are started, and awaited, before the database
        // and synchronisation steps.
        if (m_selectedMode == 2) {
            co_await WindowsTrayService::init();
            if (!self)
                co_return;
            co_await m_localServer->start();
            if (!self)
                co_return;
        }

        if (m_shouldInitialize)
            co_await firstTimeInitialization();
        else
            co_await regularStart();
        co_return;
    }

    co_await handleClientMode();
}

// Turns the service's answer round: it reports whether the start may go on, while this method
// gives true when the start must stop for an update. An error, including a missing service, is
// logged and gives false, so it does not hold up the start.
QCoro::Task<bool> SplashController::checkForUpdates()
{
    try {
        auto updates = Container::findOrNull<UpdateService>();
        // Thrown only to reach the handler below, so a missing service is logged like any other
        // failure of the check.
        if (!updates)
            throw ContainerError("UpdateService no está registrado");
        const bool goOn = co_await updates->checkForUpdates();
        co_return !goOn;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al verificar actualizaciones en inicio: "),
                                Logger::describeCurrentException());
    }
    co_return false;
}

QCoro::Task<void> SplashController::firstTimeInitialization()
{
    QPointer<SplashController> self(this);
    setStatusMessage(QStringLiteral("Iniciando el sistema..."));
    co_await sleep(m_timings.initializationStep);
    if (!self)
        co_return;
    setStatusMessage(QStringLiteral("Creando base de datos..."));
    co_await sleep(m_timings.initializationStep);
    if (!self)
        co_return;

    // The text doubles as the flag: empty means the database opened, anything else is shown to the
    // user after the handler has ended.
    QString failure;
    try {
        DatabaseHelper::instance().database();
    } catch (...) {
        failure = Logger::describeCurrentException();
    }
    if (!failure.isEmpty()) {
        // Nothing can be stored without the database: say so and wait for
        // "Reintentar" instead of hanging on the last message.
        m_logger->error(QStringLiteral("SPLASH: Error al crear la base de datos: "), failure);
        showFailure(QStringLiteral("No se pudo crear la base de datos.\n") + failure);
        co_return;
    }

    co_await showDone(QStringLiteral("Base de datos creada con éxito."), m_timings.initializationStep);
    if (!self)
        co_return;
    // The check mark belonged to the database step alone; it is taken away before the download
    // starts or the offline error appears.
    setIsCompleted(false);

    // A new database has no data to work with yet, so being offline is a failure here, whereas
    // regularStart() carries on without a connection.
    if (isOnline()) {
        co_await syncThenNavigate();
        co_return;
    }
    showFailure(QStringLiteral("Error: Se necesita conexión a internet para la primera sincronización."));
}

QCoro::Task<void> SplashController::regularStart()
{
    QPointer<SplashController> self(this);
    // Without a synchronisation service nothing real reports progress, so the bar is moved by
    // hand: eleven steps from 0.0 to 1.0, which at the default 100 ms take about 1.1 seconds.
    if (!m_sync->available()) {
        for (int step = 0; step <= 10; ++step) {
            setProgress(step / 10.0);
            co_await sleep(m_timings.progressStep);
            if (!self)
                co_return;
        }
    }
    co_await sleep(m_timings.beforeDeciding);
    if (!self)
        co_return;

    // The connection is asked for again because it may have changed during the waits.
    // Synchronising needs both a connection and the service; in the other cases the start goes
    // straight on, with a message that depends on the connection.
    if (isOnline() && m_sync->available()) {
        co_await syncThenNavigate();
        co_return;
    }
    setStatusMessage(isOnline() ? QStringLiteral("Iniciando aplicación...")
                                : QStringLiteral("No hay conexión a internet. Trabajando en modo offline."));
    setIsCompleted(true);
    co_await finalNavigation();
}

// Navigates only after a successful synchronisation; otherwise the screen stays open. The pointer
// is tested as well, because the controller may have gone while the synchronisation ran.
QCoro::Task<void> SplashController::syncThenNavigate()
{
    QPointer<SplashController> self(this);
    const bool synced = co_await m_sync->runWithRetry();
    if (synced && self)
        co_await finalNavigation();
}

QCoro::Task<void> SplashController::handleClientMode()
{
    QPointer<SplashController> self(this);
    const bool found = co_await m_serverSearch->find();
    if (found && self)
        co_await finalNavigation();
}

// Every successful path ends here: the frame's first screen when a branch
// is chosen, else the branch picker. The splash is replaced, so nothing of
// this object may be touched after the navigation.
QCoro::Task<void> SplashController::finalNavigation()
{
    // A stored "establishmentId" means that a branch has already been chosen; without it the user
    // is taken to the branch list.
    if (hasEstablishmentIdSharedPreferences()) {
        co_await navigateToInitialRoute();
        co_return;
    }
    m_watchdog->cancelTimers();
    Router::current().offNamed(BranchesRoute);
}

QCoro::Task<void> SplashController::navigateToInitialRoute()
{
    QPointer<SplashController> self(this);
    // Stopped before the wait, so the watchdog cannot send the user to sign-in while the first
    // route is being worked out.
    m_watchdog->cancel();
    const FrameLink::FirstRoute first = co_await FrameLink::firstRoute();
    if (!self)
        co_return;
    // Both timers are stopped before the splash is replaced, since nothing of this object may be
    // used after that.
    m_watchdog->cancelTimers();
    Router::current().offNamed(first.route, first.arguments);
}

// ---- the view's actions -----------------------------------------------------

void SplashController::retryInitialization()
{
    detached(retry(), QStringLiteral("SPLASH: Error al reintentar"));
}

// Puts the screen back into its waiting state and arms both timers, then resumes by mode: mode 1
// lets the user pick a server, while the others synchronise again, or go straight to the first
// screen when there is no synchronisation service.
QCoro::Task<void> SplashController::retry()
{
    QPointer<SplashController> self(this);
    setHasError(false);
    setShowServerHint(false);
    m_serverSearch->resetAttempts();
    m_watchdog->start();
    m_watchdog->startStuckAtZeroTimer();
    // The rest runs after the button's press has returned: the navigation
    // below may end this controller.
    co_await QCoro::sleepFor(ms(0));
    if (!self)
        co_return;

    if (m_selectedMode == 1) {
        showServerSelectionModal();
        co_return;
    }
    if (!m_sync->available()) {
        co_await finalNavigation();
        co_return;
    }
    co_await syncThenNavigate();
}

void SplashController::showServerSelectionModal()
{
    // The user may take as long as needed to choose, so the watchdog must not run out while the
    // picker is open.
    m_watchdog->cancel();
    // The picker takes a server address: the API path is not part of it.
    QString address = m_initializer ? m_initializer->currentBaseUrl() : QString();
    if (address.endsWith(QStringLiteral("/api/")))
        address.chop(5);
    m_serverChoice->open(address);
}

// Brings back the failed state but leaves the status message as it was. The server hint is added
// only in mode 1, where a shop server is what was being looked for.
void SplashController::serverChoiceCancelled()
{
    setHasError(true);
    if (m_selectedMode == 1)
        setShowServerHint(true);
    m_watchdog->cancelTimers();
}

QObject *SplashController::serverSelection() const
{
    return serverSelectionController();
}

ServerSelectionController *SplashController::serverSelectionController() const
{
    // The dialog pointer also answers serverSelectionOpen(): null means that the picker is closed.
    return m_serverChoice->dialog();
}

bool SplashController::selectServer(const QString &address)
{
    return m_serverChoice->select(address);
}

// The parameter has no name because reconnect() takes no address. After a failed reconnection
// nothing is navigated, so the splash stays open.
QCoro::Task<void> SplashController::reconnectWithSelectedServer(QString)
{
    QPointer<SplashController> self(this);
    const bool connected = co_await m_serverSearch->reconnect();
    if (connected && self)
        co_await finalNavigation();
}
