/*
 * Runs a repeating timer while one route is followed, driven by the router's page changes. Both
 * those changes and each tick go through shouldFollow(). The route connection doubles as the
 * watched flag, so nothing is followed before watch() or after stop().
 */
#include "client_follow.h"

#include "core/preferences.h"
#include "core/router.h"

ClientFollow::ClientFollow(QString route, std::function<std::chrono::milliseconds()> interval, QObject *parent)
    : QObject(parent), m_route(std::move(route)), m_interval(std::move(interval))
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The mode may have changed under a screen still shown.
        if (shouldFollow())
            emit due();
        else
            m_timer.stop();
    });
}

void ClientFollow::intervalChanged()
{
    if (m_timer.isActive())
        startTimer();
}

void ClientFollow::startTimer()
{
    m_timer.start(m_interval());
}

void ClientFollow::watch()
{
    if (m_routeWatch)
        return;
    // Connected before the check below, because shouldFollow() is false without a live connection.
    m_routeWatch = connect(&Router::current(), &Router::currentRouteChanged, this, &ClientFollow::followWhileShown);
    if (shouldFollow())
        startTimer();
}

void ClientFollow::stop()
{
    disconnect(m_routeWatch);
    m_routeWatch = {};
    m_timer.stop();
}

bool ClientFollow::shouldFollow() const
{
    return m_routeWatch && Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 1
        && Router::current().currentRoute() == m_route;
}

void ClientFollow::followWhileShown()
{
    const bool follow = shouldFollow();
    // A running timer means the page was already followed; returning here keeps its interval from
    // restarting and shownAgain from repeating.
    if (follow == m_timer.isActive())
        return;
    if (!follow) {
        m_timer.stop();
        return;
    }
    startTimer();
    emit shownAgain();
}
