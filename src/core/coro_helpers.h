#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class QObject;
class QTimer;

// A task did not finish within its limit.
class TimeoutException : public std::runtime_error
{
public:
    explicit TimeoutException(std::chrono::milliseconds limit);
    std::chrono::milliseconds limit() const { return m_limit; }

private:
    std::chrono::milliseconds m_limit;
};

namespace CoroDetail {

// Where a task and its timer meet: whichever comes first decides, and the
// coroutine waiting on the race is resumed once. Shared by the waiting
// coroutine and the one that runs the task, so a late result lands in an
// object that is still alive and is then dropped with it.
class Race : public std::enable_shared_from_this<Race>
{
public:
    Race();
    virtual ~Race();
    Race(const Race &) = delete;
    Race &operator=(const Race &) = delete;

    // Starts the timer, unless the task has already finished.
    void arm(std::chrono::milliseconds limit);
    // The task has finished (its value or error is stored).
    void settle();
    bool decided() const { return m_decided; }
    bool timedOut() const { return m_timedOut; }

    struct Awaiter {
        Race *race;
        bool await_ready() const noexcept { return race->m_decided; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { race->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    std::exception_ptr error;

private:
    void decide(bool timedOut);

    QTimer *m_timer = nullptr;
    std::coroutine_handle<> m_waiter;
    bool m_decided = false;
    bool m_timedOut = false;
};

template<typename T>
struct ValueRace : Race {
    std::optional<T> value;
};

template<>
struct ValueRace<void> : Race {
};

template<typename T>
QCoro::Task<void> runInto(QCoro::Task<T> task, std::shared_ptr<ValueRace<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await task;
        else
            race->value.emplace(co_await task);
    } catch (...) {
        race->error = std::current_exception();
    }
    race->settle();
}

template<typename T>
QCoro::Task<void> discardValue(QCoro::Task<T> task)
{
    co_await task;
}

} // namespace CoroDetail

// Suspends the calling coroutine for good: it is never resumed, and what
// awaits it waits for ever. For a coroutine whose object has been destroyed
// while it waited, so that neither it nor its callers (members of that
// object, or of objects that owned it) run on with a dangling `this`. The
// frames stay allocated; this happens only when an object goes away with
// work under way.
struct NeverResume {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

// Waits for a load on behalf of `owner` (a screen's part, a controller),
// for `co_await` in a coroutine that belongs to it:
//
//     const bool alive = co_await OwnedLoad(this, repository->refresh(), "Error al ...: ");
//     if (!alive)
//         co_return; // the owner went while the load ran
//
// The load runs in a frame of its own that holds it to its end; a failure is
// logged after `failurePrefix` (nothing when it is empty) and kept: a named
// wait gives it afterwards (error()). The waiting
// coroutine is not the load's continuation: it is resumed through this
// wait, and only while the wait exists. When the waiting coroutine's frame
// is destroyed before the load ends, the wait goes with it and the load's
// end touches nothing of it. Otherwise it is resumed when the load ends,
// with whether `owner` still exists.
//
// The wait keeps only a number: its state lives in a table of the thread,
// so that an awaiter destroyed twice by a compiler harms nothing. What
// `co_await` suspends on is a plain copy of that number (Awaiter): GCC 12
// copies the object of a `co_await` expression, which the wait itself
// forbids, and a copy that ended the wait would lose its error.
class OwnedLoad
{
public:
    OwnedLoad(QObject *owner, QCoro::Task<void> load, QString failurePrefix = QString());
    ~OwnedLoad();
    OwnedLoad(const OwnedLoad &) = delete;
    OwnedLoad &operator=(const OwnedLoad &) = delete;

    struct Awaiter {
        quint64 id;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter) noexcept;
        bool await_resume() const noexcept;
    };
    Awaiter operator co_await() const noexcept { return Awaiter{m_id}; }
    // What the load threw (null when it ended well or has not ended).
    std::exception_ptr error() const;

    // The waits that exist on this thread (for tests).
    static int pendingCount();

private:
    quint64 m_id;
};

// Starts work that nobody waits for. Its failure is logged at error level
// through the shared logger, with `what` as the message and the exception's
// text as the error (an unawaited task would otherwise drop it silently).
void detached(QCoro::Task<void> task, QString what);

template<typename T>
void detached(QCoro::Task<T> task, QString what)
{
    detached(CoroDetail::discardValue(std::move(task)), std::move(what));
}

// Waits for `task` at most `limit`. When the limit is reached first it
// throws TimeoutException; the task keeps running and its later result or
// failure is discarded. Otherwise it gives the task's value or rethrows its
// exception. Because the task may outlive the wait, it must own what it
// uses: capture by value, and reach QObjects through QPointer.
template<typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    auto race = std::make_shared<CoroDetail::ValueRace<T>>();
    CoroDetail::runInto(std::move(task), race);
    race->arm(limit);
    co_await race->wait();
    if (race->timedOut())
        throw TimeoutException(limit);
    if (race->error)
        std::rethrow_exception(race->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*race->value);
}
