#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

// The operating system's list of programs started at login.
class LaunchAtLogin
{
public:
    virtual ~LaunchAtLogin();
    // Prepares the entry: the application's name and the command to run.
    virtual void setup(const QString &appName, const QString &executablePath) = 0;
    virtual bool isEnabled() const = 0;
    // False when the entry could not be written or removed.
    virtual bool enable() = 0;
    virtual bool disable() = 0;
};

// The layer of the system this program was built for: the XDG autostart
// entry on Linux, the current user's Run key on Windows.
std::shared_ptr<LaunchAtLogin> makePlatformLaunchAtLogin();

// Switches launch at login for this application. Registered once at
// start-up.
class WindowService
{
public:
    // Null: the platform's own layer.
    explicit WindowService(std::shared_ptr<LaunchAtLogin> launchAtLogin = nullptr);

    // The registered instance (throws when none is registered).
    static std::shared_ptr<WindowService> instance();

    // Prepares the login entry with the application's name and the path of
    // the running executable. Called once after registration.
    void onInit();

    QCoro::Task<bool> isLaunchAtStartupEnabled();
    QCoro::Task<void> enableLaunchAtStartup();
    QCoro::Task<void> disableLaunchAtStartup();

private:
    std::shared_ptr<LaunchAtLogin> m_launchAtLogin;
};
