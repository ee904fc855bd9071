#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

// Tells the open screens that stored data changed, so that the ones showing
// it reload. Whoever changed the data announces it (the sale after it is
// stored, a form after a save, a synchronisation after its pull); a screen
// registers its reload when it is wired. Screens never reach each other:
// they meet here.
//
// A run of a kind runs its reloads one after the other, in the order the
// screens registered them; a failing reload is logged and the next one runs.
// A reload goes away with its receiver.
//
// Runs of a kind are paced: a run starts at most once per reload interval
// (about a second). An announcement after a quiet interval starts a run at
// once; the ones that come while a run is under way, or within the interval
// after the last run started, are served together by one run at the end of
// the interval (or when the run under way ends, if later). A burst of sales
// from the tills therefore reloads a list about once a second, not once per
// sale, and its last change is on screen about a second after it was
// written. An announcement finishes when a run that started after it has
// finished: a caller that must keep an order awaits it before its next
// step. A reload therefore never awaits an announcement of its own kind.
//
// A reload that finds its list loading does not wait for the load: it is
// owed, returns at once, and the list reads again once the load ends, so a
// change that arrives during a load is shown right after it.
//
// A run waits for each reload at most the reload deadline: one that has not
// finished by then is logged and left to end on its own, and the run goes
// on, so that a reload that never ends cannot hold its kind's announcements
// for good.
class DataChanges : public QObject
{
    Q_OBJECT

public:
    enum class Kind { documents, cashSessions, items, categories, customers, quotations };

    using Reload = std::function<QCoro::Task<void>()>;
    // Checks the cashier's open cash session again; gives whether one is
    // open. A quiet check keeps the screen as it is while it runs.
    using OpenSessionCheck = std::function<QCoro::Task<bool>(bool quiet)>;

    // How long a run waits for one reload: longer than a page's request to
    // the shop server or the back office is given.
    static constexpr std::chrono::milliseconds DefaultReloadDeadline{60000};

    // How often a kind's runs may start while its announcements keep coming.
    static constexpr std::chrono::milliseconds DefaultReloadInterval{1000};

    // The time the pacing reads and its timer; the process's steady clock and
    // the event loop's timers unless a test gives one it moves by hand.
    class Clock
    {
    public:
        virtual ~Clock() = default;
        // A steady time: only differences count.
        virtual std::chrono::milliseconds now() const = 0;
        // Calls `call` on `context`'s event loop once `delay` has passed;
        // nothing when `context` went first.
        virtual void callAfter(std::chrono::milliseconds delay, QObject *context, std::function<void()> call) = 0;
    };

    // The one announcer of the process.
    static DataChanges &instance();

    std::chrono::milliseconds reloadDeadline() const { return m_reloadDeadline; }
    void setReloadDeadline(std::chrono::milliseconds deadline) { m_reloadDeadline = deadline; }
    std::chrono::milliseconds reloadInterval() const { return m_reloadInterval; }
    void setReloadInterval(std::chrono::milliseconds interval) { m_reloadInterval = interval; }
    // Null puts the process's clock back.
    void setClock(std::shared_ptr<Clock> clock);

    // `receiver` reloads with `reload` when data of `kind` changed.
    void onChanged(Kind kind, QObject *receiver, Reload reload);
    // Announces a change of `kind`: emits its signal and awaits the reloads.
    QCoro::Task<void> changed(Kind kind);

    // The screen that gates the sale on an open cash session registers its
    // check (one at a time: the last registration holds).
    void setOpenSessionCheck(QObject *receiver, OpenSessionCheck check);
    // A cash session was opened or closed: the gate checks again. Gives what
    // it found, or nothing when no screen gates on it. `quiet` for a change
    // made elsewhere (another device), while the cashier may be selling.
    QCoro::Task<std::optional<bool>> openSessionChanged(bool quiet = false);

    // The device preferences the sale screen reads while it is open.
    enum class SalePreference {
        rightHanded,
        searchItemsWarehouse,
        virtualKeyboard,
        sellBelowCost,
        itemQuantityInput,
        roundItemTotals,
        productosTabPosition
    };
    Q_ENUM(SalePreference)
    // The settings stored one of them: emits salePreferenceChanged.
    void salePreferenceStored(SalePreference which);

signals:
    void documentsChanged();
    void cashSessionsChanged();
    void itemsChanged();
    void categoriesChanged();
    void customersChanged();
    void quotationsChanged();
    void salePreferenceChanged(DataChanges::SalePreference which);

private:
    explicit DataChanges(QObject *parent = nullptr);

    struct Listener {
        Kind kind;
        QPointer<QObject> receiver;
        Reload reload;
    };
    // The runs of one kind: whether one is under way, whether an
    // announcement waits for one to start, whether that start waits for the
    // interval, when the last one started and how many have started and
    // finished.
    struct Runs {
        bool running = false;
        bool owed = false;
        bool scheduled = false;
        std::optional<std::chrono::milliseconds> lastStart;
        int started = 0;
        int finished = 0;
    };
    static constexpr int KindCount = int(Kind::quotations) + 1;
    // Starts the run an announcement waits for when nothing runs and the
    // interval since the last start has passed; else sets it to start when
    // the interval has, unless it is set already or a run is under way (its
    // end calls this again).
    void startWhenDue(Kind kind);
    QCoro::Task<void> run(Kind kind);
    QCoro::Task<void> runReloads(Kind kind);
    // A run has finished: wakes its announcements, and starts the next one
    // when it is due.
    void finishRun(Kind kind);
    // Awaited by an announcement until the next run of its kind finishes.
    class RunFinished;

    QList<Listener> m_listeners;
    std::array<Runs, KindCount> m_runs;
    // The announcements waiting for a run of each kind to finish: each is
    // woken once, on a later turn of the event loop.
    QHash<int, QList<std::coroutine_handle<>>> m_runWaiters;
    QPointer<QObject> m_gate;
    OpenSessionCheck m_openSessionCheck;
    std::chrono::milliseconds m_reloadDeadline = DefaultReloadDeadline;
    std::chrono::milliseconds m_reloadInterval = DefaultReloadInterval;
    std::shared_ptr<Clock> m_clock;
    // Counts the clocks given: a timer of an earlier one is ignored.
    int m_clockGeneration = 0;
};
