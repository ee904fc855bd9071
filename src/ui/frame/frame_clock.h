#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>

#include <chrono>

// The frame's clock and greeting: the time and date of the top bar, ticked
// by a timer, and the greeting of the hour with the signed-in user's name.
class FrameClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de LayoutController")

    Q_PROPERTY(QString currentTime READ currentTime NOTIFY clockChanged)
    // Today as dd/MM/yyyy, taken with the clock.
    Q_PROPERTY(QString currentDate READ currentDate NOTIFY clockChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY clockChanged)
    Q_PROPERTY(QString fullGreeting READ fullGreeting NOTIFY greetingChanged)

public:
    explicit FrameClock(QObject *parent = nullptr);

    // Ticks now and then every `interval`.
    void start(std::chrono::milliseconds interval);
    void stop();
    // A new interval for a running clock.
    void setInterval(std::chrono::milliseconds interval);
    // Runs one clock tick now (tests, and the timer).
    void tick();
    // The name the full greeting ends with.
    void setUserName(const QString &name);

    QString currentTime() const { return m_currentTime; }
    QString currentDate() const { return m_currentDate; }
    QString greeting() const;
    QString fullGreeting() const;
    static QString greetingFor(int hour);
    // At most 28 characters: a long name is cut and ends with "...".
    static QString fullGreetingFor(int hour, const QString &userName);

signals:
    void clockChanged();
    void greetingChanged();

private:
    int hour() const;

    QTimer m_timer;
    QString m_currentTime;
    QString m_currentDate;
    int m_currentHour = -1;
    QString m_userName;
};
