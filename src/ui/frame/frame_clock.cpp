/*
 * Keeps the time and date texts and the hour for the top bar, refreshed by a repeating timer. Each
 * tick compares the new values with the stored ones and signals only a difference, so the timer
 * can run faster than the text changes. The greetings are not stored: they are worked out from the
 * hour and the user name when read.
 */
#include "frame_clock.h"

#include "core/date_time.h"

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

FrameClock::FrameClock(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &FrameClock::tick);
}

void FrameClock::start(std::chrono::milliseconds interval)
{
    // Ticks at once, so the texts are filled without waiting for the first interval.
    tick();
    m_timer.start(interval);
}

void FrameClock::stop()
{
    m_timer.stop();
}

void FrameClock::setInterval(std::chrono::milliseconds interval)
{
    // Restarts the wait with the new interval. A stopped clock stays stopped, and the interval is
    // not remembered for it.
    if (m_timer.isActive())
        m_timer.start(interval);
}

void FrameClock::tick()
{
    const DateTime now = DateTime::now().toLocal();
    const auto f = now.fields();
    const QString time = now.timeText();
    const QString date = twoDigits(f.day) + QLatin1Char('/') + twoDigits(f.month) + QLatin1Char('/')
                         + QString::number(f.year);
    // The stored hour starts at -1, which no real hour equals, so the first tick always emits both
    // signals.
    const bool hourChanged = m_currentHour != f.hour;
    if (time == m_currentTime && date == m_currentDate && !hourChanged)
        return;
    m_currentTime = time;
    m_currentDate = date;
    m_currentHour = f.hour;
    emit clockChanged();
    if (hourChanged)
        emit greetingChanged();
}

void FrameClock::setUserName(const QString &name)
{
    m_userName = name;
    emit greetingChanged();
}

int FrameClock::hour() const
{
    // Before the first tick there is no stored hour, so the system clock is read directly.
    return m_currentHour >= 0 ? m_currentHour : DateTime::now().toLocal().fields().hour;
}

QString FrameClock::greetingFor(int hour)
{
    if (hour < 12)
        return QStringLiteral("Buenos días");
    if (hour < 18)
        return QStringLiteral("Buenas tardes");
    return QStringLiteral("Buenas noches");
}

QString FrameClock::fullGreetingFor(int hour, const QString &userName)
{
    // "Buenos días, " takes 13 characters, leaving room for 15. A name of 15 is shown whole; one
    // of 20 is cut to its first 12 plus "...", again 28 in all.
    constexpr int limit = 28;
    const QString prefix = greetingFor(hour) + QStringLiteral(", ");
    const QString text = prefix + userName;
    if (text.size() <= limit)
        return text;
    const int room = limit - int(prefix.size());
    if (room <= 3)
        return prefix + QStringLiteral("...");
    if (userName.size() <= room - 3)
        return prefix + userName;
    return prefix + userName.left(room - 3) + QStringLiteral("...");
}

QString FrameClock::greeting() const
{
    return greetingFor(hour());
}

QString FrameClock::fullGreeting() const
{
    return fullGreetingFor(hour(), m_userName);
}
