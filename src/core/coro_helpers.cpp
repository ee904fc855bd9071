#include "coro_helpers.h"

#include "logger.h"

#include <QTimer>

TimeoutException::TimeoutException(std::chrono::milliseconds limit)
    : std::runtime_error("Tiempo de espera agotado (" + std::to_string(limit.count()) + " ms)")
    , m_limit(limit)
{
}

namespace CoroDetail {

Race::Race() = default;

Race::~Race()
{
    if (m_timer) {
        m_timer->stop();
        // The race may end inside the timer's own signal: let Qt delete it.
        m_timer->deleteLater();
    }
}

void Race::arm(std::chrono::milliseconds limit)
{
    if (m_decided || m_timer)
        return;
    m_timer = new QTimer();
    m_timer->setSingleShot(true);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { decide(true); });
    m_timer->start(limit);
}

void Race::settle()
{
    decide(false);
}

void Race::decide(bool timedOut)
{
    if (m_decided)
        return;
    m_decided = true;
    m_timedOut = timedOut;
    if (m_timer)
        m_timer->stop();
    // Resuming may end the waiting coroutine and release its share.
    const auto keepAlive = shared_from_this();
    if (const auto waiter = std::exchange(m_waiter, nullptr))
        waiter.resume();
}

} // namespace CoroDetail

namespace {

QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        Logger::shared()->error(what, Logger::describeCurrentException());
    }
}

} // namespace

void detached(QCoro::Task<void> task, QString what)
{
    runLogged(std::move(task), std::move(what));
}
