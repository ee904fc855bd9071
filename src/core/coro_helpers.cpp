/*
 * Lets coroutines wait for work that may outlive them: a race between a task and a timer, a wait
 * tied to an owner object, and a start with nobody waiting. In the first two, the work and its
 * waiter meet through shared state, a Race or an entry in a per-thread table, which holds the
 * handle to resume and gives it up once.
 */
#include "coro_helpers.h"

#include "logger.h"

#include <QHash>
#include <QObject>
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
    // Captures a bare `this`, which is why the destructor stops the timer.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { decide(true); });
    m_timer->start(limit);
}

void Race::settle()
{
    decide(false);
}

void Race::decide(bool timedOut)
{
    // The first call wins. With a 100 ms limit and a task that ends at 150 ms, the timer decides
    // at 100 and the later settle() returns here.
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

// The waits of OwnedLoad on this thread, by number.
struct OwnedLoadWait {
    QPointer<QObject> owner;
    std::coroutine_handle<> waiter;
    bool finished = false;
    std::exception_ptr error;
};

QHash<quint64, OwnedLoadWait> &ownedLoadWaits()
{
    thread_local QHash<quint64, OwnedLoadWait> waits;
    return waits;
}

// Numbers are not reused, so a load that ends late cannot find another wait's entry.
quint64 nextOwnedLoadId()
{
    thread_local quint64 last = 0;
    return ++last;
}

// Runs the load to its end, then resumes whoever still waits for it.
QCoro::Task<void> runOwnedLoad(quint64 id, QCoro::Task<void> load, QString failurePrefix)
{
    std::exception_ptr error;
    try {
        co_await load;
    } catch (...) {
        error = std::current_exception();
        if (!failurePrefix.isEmpty())
            Logger::shared()->error(failurePrefix + Logger::describeCurrentException());
    }
    // Looked up only after the load has ended, since the table may have changed meanwhile.
    auto &waits = ownedLoadWaits();
    const auto it = waits.find(id);
    if (it == waits.end())
        co_return; // the wait is gone, and its coroutine with it
    it->finished = true;
    it->error = error;
    // Comes last: the resumed coroutine may destroy the wait, and its entry with it.
    if (const auto waiter = std::exchange(it->waiter, nullptr))
        waiter.resume();
}

QCoro::Task<void> runLogged(QCoro::Task<void> task, QString what)
{
    try {
        co_await task;
    } catch (...) {
        Logger::shared()->error(what, Logger::describeCurrentException());
    }
}

} // namespace

OwnedLoad::OwnedLoad(QObject *owner, QCoro::Task<void> load, QString failurePrefix) : m_id(nextOwnedLoadId())
{
    OwnedLoadWait wait;
    wait.owner = owner;
    // Inserted before the load starts, because a load that ends without suspending looks for its
    // entry at once.
    ownedLoadWaits().insert(m_id, wait);
    runOwnedLoad(m_id, std::move(load), std::move(failurePrefix));
}

OwnedLoad::~OwnedLoad()
{
    ownedLoadWaits().remove(m_id);
}

bool OwnedLoad::Awaiter::await_ready() const noexcept
{
    const auto it = ownedLoadWaits().constFind(id);
    // A missing entry counts as ready, as nothing would resume a coroutine suspended on it.
    return it == ownedLoadWaits().constEnd() || it->finished;
}

void OwnedLoad::Awaiter::await_suspend(std::coroutine_handle<> waiter) noexcept
{
    const auto it = ownedLoadWaits().find(id);
    if (it != ownedLoadWaits().end())
        it->waiter = waiter;
}

bool OwnedLoad::Awaiter::await_resume() const noexcept
{
    const auto it = ownedLoadWaits().constFind(id);
    return it != ownedLoadWaits().constEnd() && !it->owner.isNull();
}

// Readable only while the wait exists, since its destructor removes the entry.
std::exception_ptr OwnedLoad::error() const
{
    const auto it = ownedLoadWaits().constFind(m_id);
    return it == ownedLoadWaits().constEnd() ? nullptr : it->error;
}

int OwnedLoad::pendingCount()
{
    return int(ownedLoadWaits().size());
}

void detached(QCoro::Task<void> task, QString what)
{
    runLogged(std::move(task), std::move(what));
}
