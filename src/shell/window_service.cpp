#include "window_service.h"

#include "core/container.h"

LaunchAtLogin::~LaunchAtLogin() = default;

WindowService::WindowService(std::shared_ptr<LaunchAtLogin> launchAtLogin) : m_launchAtLogin(std::move(launchAtLogin)) {}

std::shared_ptr<WindowService> WindowService::instance()
{
    return Container::find<WindowService>();
}

QCoro::Task<bool> WindowService::isLaunchAtStartupEnabled()
{
    co_return m_launchAtLogin && m_launchAtLogin->isEnabled();
}

QCoro::Task<void> WindowService::enableLaunchAtStartup()
{
    if (m_launchAtLogin)
        m_launchAtLogin->enable();
    co_return;
}

QCoro::Task<void> WindowService::disableLaunchAtStartup()
{
    if (m_launchAtLogin)
        m_launchAtLogin->disable();
    co_return;
}
