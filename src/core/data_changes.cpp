#include "data_changes.h"

#include "coro_helpers.h"
#include "logger.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include <utility>

class DataChanges::RunFinished
{
public:
    RunFinished(DataChanges *changes, Kind kind) : m_changes(changes), m_kind(kind) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) { m_changes->m_runWaiters[int(m_kind)].append(waiter); }
    void await_resume() const noexcept {}

private:
    DataChanges *m_changes;
    Kind m_kind;
};

namespace {

// The process's steady clock and the event loop's timers.
class SteadyClock : public DataChanges::Clock
{
public:
    SteadyClock() { m_elapsed.start(); }
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(m_elapsed.elapsed()); }
    void callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> call) override
    {
        QTimer::singleShot(delay, context, std::move(call));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

DataChanges::DataChanges(QObject *parent) : QObject(parent), m_clock(std::make_shared<SteadyClock>()) {}

void DataChanges::setClock(std::shared_ptr<Clock> clock)
{
    m_clock = clock ? std::move(clock) : std::make_shared<SteadyClock>();
    // Times and timers of the clock before mean nothing to this one.
    ++m_clockGeneration;
    for (int kind = 0; kind < KindCount; ++kind) {
        m_runs[kind].lastStart.reset();
        m_runs[kind].scheduled = false;
        startWhenDue(Kind(kind));
    }
}

DataChanges &DataChanges::instance()
{
    static DataChanges *changes = new DataChanges();
    return *changes;
}

void DataChanges::onChanged(Kind kind, QObject *receiver, Reload reload)
{
    m_listeners.append({kind, receiver, std::move(reload)});
}

QCoro::Task<void> DataChanges::changed(Kind kind)
{
    // A switch rather than a table of pointers to the signals: gcc's bounds
    // check (-fsanitize=undefined at -O0) computes a wrong index into a
    // static array of pointers to members and the call crashes.
    switch (kind) {
    case Kind::documents:
        emit documentsChanged();
        break;
    case Kind::cashSessions:
        emit cashSessionsChanged();
        break;
    case Kind::items:
        emit itemsChanged();
        break;
    case Kind::categories:
        emit categoriesChanged();
        break;
    case Kind::customers:
        emit customersChanged();
        break;
    case Kind::quotations:
        emit quotationsChanged();
        break;
    }
    // Served by the next run to start, which also serves the announcements
    // that come before it starts.
    Runs &runs = m_runs[int(kind)];
    runs.owed = true;
    const int awaited = runs.started + 1;
    startWhenDue(kind);
    while (m_runs[int(kind)].finished < awaited)
        co_await RunFinished(this, kind);
}

void DataChanges::startWhenDue(Kind kind)
{
    Runs &runs = m_runs[int(kind)];
    if (runs.running || runs.scheduled || !runs.owed)
        return;
    const std::chrono::milliseconds now = m_clock->now();
    if (runs.lastStart && now < *runs.lastStart + m_reloadInterval) {
        runs.scheduled = true;
        m_clock->callAfter(*runs.lastStart + m_reloadInterval - now, this,
                           [this, kind, generation = m_clockGeneration] {
            if (generation != m_clockGeneration)
                return;
            m_runs[int(kind)].scheduled = false;
            startWhenDue(kind);
        });
        return;
    }
    runs.running = true;
    runs.owed = false;
    runs.lastStart = now;
    ++runs.started;
    detached(run(kind), QStringLiteral("Error al recargar datos cambiados"));
}

QCoro::Task<void> DataChanges::run(Kind kind)
{
    co_await runReloads(kind);
    finishRun(kind);
}

void DataChanges::finishRun(Kind kind)
{
    Runs &runs = m_runs[int(kind)];
    ++runs.finished;
    runs.running = false;
    // Each waiting announcement is woken exactly once (a signal awaited in a
    // loop could be delivered twice to one of them when two runs end in one
    // turn, resuming a coroutine that had already gone on); one that waits
    // for a later run waits again.
    const QList<std::coroutine_handle<>> waiters = std::exchange(m_runWaiters[int(kind)], {});
    for (const std::coroutine_handle<> waiter : waiters)
        QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    startWhenDue(kind);
}

namespace {

// A reload run on its own: it holds its function (and so what the function
// captured) for as long as it runs, also past the run's deadline.
QCoro::Task<void> runHolding(DataChanges::Reload reload)
{
    co_await reload();
}

} // namespace

QCoro::Task<void> DataChanges::runReloads(Kind kind)
{
    m_listeners.removeIf([](const Listener &listener) { return !listener.receiver; });
    // A copy: a reload may register or drop listeners while it runs.
    const QList<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners) {
        if (listener.kind != kind || !listener.receiver)
            continue;
        try {
            // Started as statements of their own: GCC 12 may destroy a
            // by-value argument of a coroutine called inside a co_await
            // expression twice.
            QCoro::Task<void> running = runHolding(listener.reload);
            QCoro::Task<void> bounded = withTimeout(std::move(running), m_reloadDeadline);
            co_await std::move(bounded);
        } catch (const TimeoutException &e) {
            Logger::shared()->warning(QStringLiteral("Una recarga de datos cambiados no terminó en ")
                                      + QString::number(e.limit().count())
                                      + QStringLiteral(" ms: se continúa sin esperarla"));
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error al recargar datos cambiados: ")
                                    + Logger::describeCurrentException());
        }
    }
}

void DataChanges::salePreferenceStored(SalePreference which)
{
    emit salePreferenceChanged(which);
}

void DataChanges::setOpenSessionCheck(QObject *receiver, OpenSessionCheck check)
{
    m_gate = receiver;
    m_openSessionCheck = std::move(check);
}

QCoro::Task<std::optional<bool>> DataChanges::openSessionChanged(bool quiet)
{
    if (!m_gate || !m_openSessionCheck)
        co_return std::nullopt;
    const OpenSessionCheck check = m_openSessionCheck;
    const bool open = co_await check(quiet);
    co_return open;
}
