#include "app_window.h"

#include "theme/device_tactil.h"

#include "core/container.h"
#include "core/logger.h"
#include "core/router.h"
#include "shell/update_service.h"
#include "shell/window_service.h"
#include "shell/windows_tray_service.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

AppWindow::AppWindow(QObject *parent) : QObject(parent) {}

AppWindow::~AppWindow()
{
    // Pages go before the controllers the router's bindings still hold.
    m_engine.reset();
}

QString AppWindow::mainView()
{
    return QStringLiteral("qrc:/Pos/Ui/app/Main.qml");
}

bool AppWindow::load(Router &router)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(m_engine.get(), &QQmlApplicationEngine::warnings, this, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            Logger::shared()->error(QStringLiteral("Error de interfaz"), warning.toString());
    });
    // The self-update's dialogs draw the registered update service (built
    // here at its first look-up); it stays the container's.
    QObject *updates = nullptr;
    if (Container::isRegistered<UpdateService>()) {
        updates = Container::find<UpdateService>().get();
        QQmlEngine::setObjectOwnership(updates, QQmlEngine::CppOwnership);
    }
    m_engine->setInitialProperties({{QStringLiteral("router"), QVariant::fromValue<QObject *>(&router)},
                                    {QStringLiteral("updateService"), QVariant::fromValue(updates)}});
    m_engine->load(QUrl(mainView()));
    const auto roots = m_engine->rootObjects();
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        Logger::shared()->fatal(QStringLiteral("No se pudo crear la ventana principal"));
        return false;
    }
    // The first pointer press of the process tells whether this is a touch device.
    QCoreApplication::instance()->installEventFilter(DeviceTactil::instance());
    return true;
}

QQuickWindow *AppWindow::window() const
{
    return m_window;
}

QQuickItem *AppWindow::stack() const
{
    return m_window ? m_window->findChild<QQuickItem *>(QStringLiteral("rootStack")) : nullptr;
}

QQuickItem *AppWindow::currentPage() const
{
    QQuickItem *view = stack();
    return view ? view->property("currentItem").value<QQuickItem *>() : nullptr;
}

QCoro::Task<void> AppWindow::attachDesktopServices()
{
    if (m_window)
        WindowsTrayService::attachWindow(m_window);
    co_await WindowsTrayService::init();
    if (!Container::isRegistered<WindowService>())
        Container::put<WindowService>(std::make_shared<WindowService>());
    if (!m_launchAtLoginPrepared) {
        m_launchAtLoginPrepared = true;
        Container::find<WindowService>()->onInit();
    }
}
