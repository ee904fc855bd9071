#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// A client device (mode 1) hears of no other device's change: a screen of
// it reads the page it shows again by itself. While the screen's route is
// the page shown (from watch() to stop()), `due` comes every interval, and
// `shownAgain` when the route becomes the page shown again; watch() itself
// says nothing of it, the screen's first load reading that page. On any
// other mode nothing comes.
class ClientFollow : public QObject
{
    Q_OBJECT

public:
    // `interval` is read each time the timer starts (see intervalChanged).
    ClientFollow(QString route, std::function<std::chrono::milliseconds()> interval, QObject *parent);

    // The interval's source changed: a running timer takes it now.
    void intervalChanged();
    void watch();
    void stop();
    // Whether the screen is followed now: watched, on a client device, its
    // route the page shown.
    bool shouldFollow() const;
    // Whether `due` is scheduled.
    bool isFollowing() const { return m_timer.isActive(); }

signals:
    void due();
    void shownAgain();

private:
    // The page shown changed.
    void followWhileShown();
    void startTimer();

    QString m_route;
    std::function<std::chrono::milliseconds()> m_interval;
    QTimer m_timer;
    QMetaObject::Connection m_routeWatch;
};
