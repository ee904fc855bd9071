#pragma once

// The platform's connectivity as a test scripts it: every check answers
// `kinds`, and report() announces a change as the platform would.

#include "remote/connectivity_service.h"

#include <QStringList>

class ScriptedConnectivitySource : public ConnectivitySource
{
public:
    // Online ("wifi") or offline ("none") at first.
    explicit ScriptedConnectivitySource(bool online = true)
        : kinds{online ? QStringLiteral("wifi") : QStringLiteral("none")}
    {
    }

    QStringList kinds;

    QCoro::Task<QStringList> checkConnectivity() override { co_return kinds; }

    // The kinds changed: later checks answer them too.
    void report(const QStringList &now)
    {
        kinds = now;
        emit connectivityChanged(now);
    }
};
