/*
 * Runs the tray icon and decides what closing the attached window does. init and attachWindow may
 * come in either order: whichever runs second installs the event filter on the window. A close
 * event then goes from eventFilter to handleCloseRequest, which lets it through or starts the
 * confirmClose coroutine. Clicks on the icon go through TrayClickRule and end in openApp or a
 * temporary hint. The static functions all work on one shared instance.
 */
#include "windows_tray_service.h"

#include "core/coro_helpers.h"
#include "core/ui_messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>

TrayClickRule::Action TrayClickRule::leftClick()
{
    const DateTime now = DateTime::now();
    Action action = Action::ShowHint;
    // The first click, or the first after reset, has nothing to compare with and gives the hint.
    // With clicks at 0, 300 and 900 ms, the second opens the application (300 ms elapsed) and the
    // third shows the hint (600 ms).
    if (m_lastClick) {
        const qint64 elapsed = now.microsecondsSinceEpoch() - m_lastClick->microsecondsSinceEpoch();
        // A negative value means the clock was set back between the clicks; that counts as a
        // single click.
        if (elapsed >= 0 && elapsed <= 499'999)
            action = Action::OpenApp;
    }
    m_lastClick = now;
    return action;
}

namespace {

WindowsTrayService::Platform defaultPlatform()
{
    return {[] { return QSystemTrayIcon::isSystemTrayAvailable(); },
            [](int code) { QCoreApplication::exit(code); }};
}

} // namespace

WindowsTrayService::WindowsTrayService() : m_platform(defaultPlatform())
{
    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &QTimer::timeout, this, [this] { setToolTip(QString::fromUtf8(title)); });
}

WindowsTrayService::~WindowsTrayService() = default;

WindowsTrayService &WindowsTrayService::instance()
{
    // Never deleted, so the tray and timer are not torn down during static destruction, after the
    // application object is gone.
    static auto *service = new WindowsTrayService();
    return *service;
}

QCoro::Task<void> WindowsTrayService::init()
{
    instance().doInit();
    co_return;
}

bool WindowsTrayService::isInitialized()
{
    return instance().m_initialized;
}

void WindowsTrayService::attachWindow(QWindow *window)
{
    WindowsTrayService &self = instance();
    self.m_window = window;
    if (self.m_initialized)
        self.listenToWindow();
}

void WindowsTrayService::setPlatform(Platform platform)
{
    // A platform may replace just one callback; the empty one is filled here, because trayInUse
    // and exitApp call them without checking.
    Platform fallback = defaultPlatform();
    if (!platform.trayAvailable)
        platform.trayAvailable = fallback.trayAvailable;
    if (!platform.exit)
        platform.exit = fallback.exit;
    instance().m_platform = std::move(platform);
}

void WindowsTrayService::setTimings(Timings timings)
{
    instance().m_timings = timings;
}

void WindowsTrayService::resetForTests()
{
    WindowsTrayService &self = instance();
    if (self.m_listenedWindow)
        self.m_listenedWindow->removeEventFilter(&self);
    // Cleared together with the filter: a leftover pointer would make listenToWindow take the same
    // window for one already watched.
    self.m_listenedWindow = nullptr;
    self.m_closeListeners = 0;
    delete self.m_tray;
    self.m_tray = nullptr;
    delete self.m_menu;
    self.m_menu = nullptr;
    self.m_window = nullptr;
    self.m_hintTimer->stop();
    self.m_clicks.reset();
    self.m_confirming = false;
    self.m_initialized = false;
    self.m_platform = defaultPlatform();
    self.m_timings = Timings();
}

bool WindowsTrayService::trayInUse() const
{
    // The desktop is asked again on each call. m_tray stays null when the program has no
    // QApplication.
    return m_tray && m_platform.trayAvailable();
}

void WindowsTrayService::doInit()
{
    if (m_initialized)
        return;
    // The tray needs the widgets' application object; without one (a
    // program that only shows Qt Quick) there is no tray at all.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/shell/icon/logo.png")), this);
        // The menu has no parent and setContextMenu does not take ownership, so resetForTests
        // deletes it separately from the icon.
        m_menu = new QMenu();
        QAction *open = m_menu->addAction(QStringLiteral("Abrir"));
        QAction *quit = m_menu->addAction(QStringLiteral("Salir"));
        connect(open, &QAction::triggered, this, &WindowsTrayService::openApp);
        connect(quit, &QAction::triggered, this, &WindowsTrayService::exitApp);
        m_tray->setContextMenu(m_menu);
        // A right click opens the menu by itself; a left click is a Trigger.
        // Double clicks are told apart by our own rule, so the platform's
        // DoubleClick (sent besides the two Triggers) is not used.
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                handleTrayClick();
        });
        if (m_platform.trayAvailable()) {
            m_tray->show();
            // The window may be hidden behind the tray: closing it is not
            // the end of the application.
            if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                app->setQuitOnLastWindowClosed(false);
        }
    }
    // Set even when no tray was made, so later init() calls return early and attachWindow starts
    // listening by itself.
    m_initialized = true;
    listenToWindow();
}

void WindowsTrayService::listenToWindow()
{
    // Attaching the same window twice leaves the count at 1. Changing to another live window takes
    // it from 1 to 0 and back to 1.
    if (!m_window || m_listenedWindow == m_window)
        return;
    if (m_listenedWindow) {
        m_listenedWindow->removeEventFilter(this);
        --m_closeListeners;
    }
    m_window->installEventFilter(this);
    m_listenedWindow = m_window;
    ++m_closeListeners;
}

void WindowsTrayService::setToolTip(const QString &text)
{
    if (m_tray)
        m_tray->setToolTip(text);
    // Emitted without a tray too, so listeners still see the text change.
    emit toolTipChanged(text);
}

void WindowsTrayService::handleTrayClick()
{
    if (m_clicks.leftClick() == TrayClickRule::Action::OpenApp)
        openApp();
    else
        showClickMessage();
}

void WindowsTrayService::showClickMessage()
{
    setToolTip(QString::fromUtf8(clickHint));
    // Starting a running timer restarts it: with the default 2000 ms, hints at 0 and 1500 ms bring
    // the title back at 3500 ms.
    m_hintTimer->start(m_timings.hint);
}

void WindowsTrayService::openApp()
{
    // Null before attachWindow, and again once the window is destroyed, since QPointer clears
    // itself.
    if (!m_window)
        return;
    if (!m_window->isVisible())
        m_window->show();
    // Only the minimized bit is removed, so a maximized window comes back maximized.
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->requestActivate();
}

void WindowsTrayService::exitApp()
{
    // By default this asks the event loop to end and then returns; code after the call still runs.
    m_platform.exit(0);
}

bool WindowsTrayService::handleCloseRequest()
{
    if (!trayInUse())
        return true;
    openApp();
    // A QCoro task starts at once, so m_confirming is already set when this call returns. Closing
    // again while the question is open only brings the window forward.
    if (!m_confirming)
        detached(confirmClose(), QStringLiteral("Error al confirmar el cierre de la aplicación"));
    return false;
}

QCoro::Task<void> WindowsTrayService::confirmClose()
{
    m_confirming = true;
    ConfirmRequest request;
    request.title = QStringLiteral("Confirmación");
    request.message = QStringLiteral("¿Desea cerrar la aplicación?");
    request.confirmText = QStringLiteral("Sí");
    request.cancelText = QStringLiteral("No");
    request.cancelTextColor = QStringLiteral("#F44336");
    bool yes = false;
    try {
        yes = co_await UiMessages::current().confirm(request);
    } catch (...) {
        // Without this reset a failed dialog would leave the flag set, and later close requests
        // would never ask again.
        m_confirming = false;
        throw;
    }
    m_confirming = false;
    if (yes)
        exitApp();
}

bool WindowsTrayService::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && watched == m_listenedWindow) {
        if (!handleCloseRequest()) {
            // Both steps count: ignore() reports the close as refused, and returning true keeps
            // the window from handling the event itself.
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
