#pragma once

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class Router;

// A screen opened to get an answer back (the payment screen, the quotation
// form): the screen that opens it waits until it answers with finish(), or
// until its route leaves the navigation stack without an answer, which
// counts as false.
class RouteAnswer : public QObject
{
    Q_OBJECT

public:
    RouteAnswer(QString route, QObject *parent);

    // Whether the route is open and has not answered yet.
    bool isWaiting() const { return m_waiting; }
    // Opens the route with `arguments` on the current router and gives its
    // answer.
    QCoro::Task<bool> ask(QVariantMap arguments);
    // The same, then awaits `onTrue` when the answer is true and this is
    // still there.
    QCoro::Task<void> ask(QVariantMap arguments, std::function<QCoro::Task<void>()> onTrue);
    // The answer; ignored while nothing is waiting.
    void finish(bool result);

    // Whether a page of the route is anywhere in the router's stack.
    static bool isRouteOpen(const Router &router, const QString &route);

signals:
    void finished(bool result);

private:
    QString m_route;
    bool m_waiting = false;
    QMetaObject::Connection m_routeWatch;
};
