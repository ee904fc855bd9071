#pragma once

#include "window_service.h"

#include <QString>

// A login start list kept in memory, for tests of the settings screen and
// of WindowService.
class LaunchAtLoginDouble : public LaunchAtLogin
{
public:
    QString appName;
    QString executablePath;
    bool enabled = false;
    // enable() and disable() answer false and change nothing while set.
    bool failWrites = false;
    int enableCalls = 0;
    int disableCalls = 0;

    void setup(const QString &name, const QString &path) override
    {
        appName = name;
        executablePath = path;
    }
    bool isEnabled() const override { return enabled; }
    bool enable() override
    {
        ++enableCalls;
        if (failWrites)
            return false;
        enabled = true;
        return true;
    }
    bool disable() override
    {
        ++disableCalls;
        if (failWrites)
            return false;
        enabled = false;
        return true;
    }
};
