#pragma once

#include "window_service.h"

// Launch at login on a Linux desktop: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<name>.desktop ($HOME/.config when the
// variable is unset or not absolute), whose Exec line runs the executable.
class XdgLaunchAtLogin : public LaunchAtLogin
{
public:
    void setup(const QString &appName, const QString &executablePath) override;
    bool isEnabled() const override;
    bool enable() override;
    bool disable() override;

    // The entry's file (read anew from the environment on every call).
    QString entryPath() const;
    // The whole .desktop file written by enable().
    QString entryText() const;

    // The Exec value that runs `path` with no arguments: the path quoted as
    // one argument, then escaped as a desktop entry string.
    static QString execValue(const QString &path);
    // "Zorvane POS" -> "zorvane-pos": letters, digits, '.', '_' and '-'.
    static QString fileStem(const QString &appName);

private:
    QString m_appName;
    QString m_executablePath;
};
