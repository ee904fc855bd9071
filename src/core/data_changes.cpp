#include "data_changes.h"

#include "coro_helpers.h"
#include "logger.h"

#include <QMetaObject>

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

DataChanges::DataChanges(QObject *parent) : QObject(parent) {}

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
    Runs &runs = m_runs[int(kind)];
    if (runs.running) {
        // The run after the one under way serves this announcement too.
        runs.again = true;
        const int awaited = runs.started + 1;
        while (m_runs[int(kind)].finished < awaited)
            co_await RunFinished(this, kind);
        co_return;
    }
    runs.running = true;
    ++runs.started;
    co_await runReloads(kind);
    finishRun(kind);
}

void DataChanges::finishRun(Kind kind)
{
    Runs &runs = m_runs[int(kind)];
    ++runs.finished;
    runs.running = runs.again;
    if (runs.again) {
        // Announced meanwhile: one run more, awaited by those announcements.
        runs.again = false;
        ++runs.started;
        detached(runAgain(kind), QStringLiteral("Error al recargar datos cambiados"));
    }
    // Each waiting announcement is woken exactly once (a signal awaited in a
    // loop could be delivered twice to one of them when two runs end in one
    // turn, resuming a coroutine that had already gone on).
    const QList<std::coroutine_handle<>> waiters = std::exchange(m_runWaiters[int(kind)], {});
    for (const std::coroutine_handle<> waiter : waiters)
        QMetaObject::invokeMethod(this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<void> DataChanges::runAgain(Kind kind)
{
    co_await runReloads(kind);
    finishRun(kind);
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
            co_await withTimeout(runHolding(listener.reload), m_reloadDeadline);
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
