#pragma once

#include "window_service.h"

#include <QSettings>

#include <memory>

// Launch at login on Windows: a value named after the application in the
// current user's Software\Microsoft\Windows\CurrentVersion\Run key, holding
// the executable's path in double quotes. The key is reached through
// QSettings in its native (registry) format; elsewhere a settings file given
// to the constructor stands in for it, so the layer can be exercised on
// any system.
class WindowsLaunchAtLogin : public LaunchAtLogin
{
public:
    static constexpr const char *runKey = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

    // Empty: the registry key (on Windows only; elsewhere nothing is kept).
    explicit WindowsLaunchAtLogin(const QString &settingsFile = QString());

    void setup(const QString &appName, const QString &executablePath) override;
    bool isEnabled() const override;
    bool enable() override;
    bool disable() override;

    // "\"C:\\Program Files\\Zorvane\\pos.exe\"".
    QString runValue() const;

private:
    std::unique_ptr<QSettings> m_settings;
    QString m_appName;
    QString m_executablePath;
};
