#pragma once

#include "app_window.h"
#include "sync_reloads.h"

#include "core/router.h"
#include "ui/dialogs/dialog_service.h"

#include <QCoroTask>
#include <QObject>
#include <QSize>

#include <memory>
#include <optional>

class QQuickWindow;

// The application as the entry point wires it: the router with every
// route, the dialog service that draws the controllers' messages and
// questions, and the window over the router. While it lives it is the
// process's current router, messages and QML dialog service.
//
// start() runs what follows the process set-up in main: the start-up
// sequence, the window at the first route it chose (the receipt QR images
// cached after the first frame), the desktop services around the window,
// and shows it. Once a synchronisation service is registered, its reload
// requests reach the open screens (SyncReloads). Tests that drive the real
// window build an AppShell too, so they get the same routes, views and
// controllers as a cashier does.
class AppShell : public QObject
{
    Q_OBJECT

public:
    explicit AppShell(QObject *parent = nullptr);
    ~AppShell() override;

    Router &router() { return m_router; }
    DialogService &dialogs() { return m_dialogs; }
    AppWindow &appWindow() { return *m_window; }
    // Null until start() has built it.
    QQuickWindow *window() const { return m_window->window(); }
    // The route start() opened.
    QString firstRoute() const { return m_firstRoute; }

    // False, with the failure logged, when the window could not be built.
    // The window is shown maximised, or with `size` when one is given.
    QCoro::Task<bool> start(std::optional<QSize> size = std::nullopt);

private:
    Router m_router;
    // The screens' reloads after each synchronisation.
    SyncReloads m_syncReloads;
    DialogService m_dialogs{nullptr};
    std::unique_ptr<AppWindow> m_window;
    QString m_firstRoute;
};
