#include "app_shell.h"

#include "app_views.h"

#include "core/ui_messages.h"
#include "printing/qr_cache_service.h"
#include "shell/startup_sequence.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

AppShell::AppShell(QObject *parent) : QObject(parent), m_window(std::make_unique<AppWindow>())
{
    Router::setCurrent(&m_router);
    DialogService::setQmlInstance(&m_dialogs);
    UiMessages::setCurrent(&m_dialogs);
    registerAppRoutes(m_router);
    // The wiring registers the synchronisation once the operating mode is
    // known (start-up or sign-in), before the first screen that shows data.
    connect(&m_router, &Router::currentRouteChanged, &m_syncReloads, &SyncReloads::attach);
}

AppShell::~AppShell()
{
    // The pages go first: they read the controllers the router's bindings hold.
    m_window.reset();
    if (&UiMessages::current() == &m_dialogs)
        UiMessages::setCurrent(nullptr);
    DialogService::setQmlInstance(nullptr);
    if (&Router::current() == &m_router)
        Router::setCurrent(nullptr);
}

QCoro::Task<bool> AppShell::start(std::optional<QSize> size)
{
    QPointer<AppShell> self(this);
    const QString route = co_await StartupSequence::run();
    if (!self)
        co_return false;
    m_firstRoute = route;
    m_syncReloads.attach();
    if (!m_window->load(m_router))
        co_return false;
    QQuickWindow *window = m_window->window();
    co_await m_window->attachDesktopServices();
    if (!self)
        co_return false;
    // The receipt QR placeholders are only needed to print: cached once the
    // first frame is on screen, not before it.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] {
        QTimer::singleShot(0, [] { QrCacheService::cacheQrImages(); });
    }, Qt::SingleShotConnection);
    m_router.offAllNamed(route);
    if (size) {
        window->resize(*size);
        window->show();
    } else {
        window->showMaximized();
    }
    window->requestActivate();
    co_return true;
}
