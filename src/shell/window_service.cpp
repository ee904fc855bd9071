/*
 * Switches launch at login on and off by passing each request to one LaunchAtLogin object, taken
 * from the caller or made for the platform. onInit gives that object the name and path of the
 * entry, so it comes before the coroutines.
 */
#include "window_service.h"

#include "core/container.h"
#include "core/logger.h"

#include <QCoreApplication>

LaunchAtLogin::~LaunchAtLogin() = default;

WindowService::WindowService(std::shared_ptr<LaunchAtLogin> launchAtLogin)
    : m_launchAtLogin(launchAtLogin ? std::move(launchAtLogin) : makePlatformLaunchAtLogin())
{
}

std::shared_ptr<WindowService> WindowService::instance()
{
    return Container::find<WindowService>();
}

void WindowService::onInit()
{
    QString name = QCoreApplication::applicationName();
    // The fallback keeps setup from receiving an empty name.
    if (name.isEmpty())
        name = QStringLiteral("Zorvane POS");
    m_launchAtLogin->setup(name, QCoreApplication::applicationFilePath());
}

QCoro::Task<bool> WindowService::isLaunchAtStartupEnabled()
{
    co_return m_launchAtLogin->isEnabled();
}

QCoro::Task<void> WindowService::enableLaunchAtStartup()
{
    // A failure reaches only the log; the caller's task completes the same way.
    if (!m_launchAtLogin->enable())
        Logger::shared()->warning(QStringLiteral("No se pudo activar el inicio automático"));
    co_return;
}

QCoro::Task<void> WindowService::disableLaunchAtStartup()
{
    if (!m_launchAtLogin->disable())
        Logger::shared()->warning(QStringLiteral("No se pudo desactivar el inicio automático"));
    co_return;
}
