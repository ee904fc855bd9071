/*
 * Opens a route and suspends the caller until one answer arrives. Explicit answers and the route
 * leaving the stack both end in finish(), which lets only the first through while m_waiting is up.
 */
#include "route_answer.h"

#include "core/router.h"

#include <QCoroSignal>

RouteAnswer::RouteAnswer(QString route, QObject *parent) : QObject(parent), m_route(std::move(route)) {}

QCoro::Task<bool> RouteAnswer::ask(QVariantMap arguments)
{
    Router &router = Router::current();
    m_waiting = true;
    QPointer<Router> watched(&router);
    m_routeWatch = connect(&router, &Router::currentRouteChanged, this, [this, watched] {
        if (watched && !isRouteOpen(*watched, m_route))
            finish(false);
    });
    // Made before navigating, so that an answer given during toNamed is not missed.
    auto answer = qCoro(this, &RouteAnswer::finished);
    router.toNamed(m_route, arguments);
    // If the route never opened, no page could answer and the caller would wait on.
    if (!isRouteOpen(router, m_route))
        finish(false);
    co_return co_await answer;
}

QCoro::Task<void> RouteAnswer::ask(QVariantMap arguments, std::function<QCoro::Task<void>()> onTrue)
{
    QPointer<RouteAnswer> self(this);
    const bool result = co_await ask(std::move(arguments));
    if (self && result)
        co_await onTrue();
}

void RouteAnswer::finish(bool result)
{
    if (!m_waiting)
        return;
    // Lowered before emitting, so a finish() called from a handler is ignored.
    m_waiting = false;
    disconnect(m_routeWatch);
    emit finished(result);
}

bool RouteAnswer::isRouteOpen(const Router &router, const QString &route)
{
    for (const Router::Page &page : router.stack())
        if (page.name == route)
            return true;
    return false;
}
