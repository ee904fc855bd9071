#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <optional>

// Tells the open screens that stored data changed, so that the ones showing
// it reload. Whoever changed the data announces it (the sale after it is
// stored, a form after a save); a screen registers its reload when it is
// wired. Screens never reach each other: they meet here.
//
// An announcement runs the reloads of its kind one after the other, in the
// order the screens registered them, and finishes when the last one has: a
// caller that must keep an order awaits it before its next step. A failing
// reload is logged and the next one runs. A reload goes away with its
// receiver.
//
// Announcements of a kind whose reloads are running do not start reloads of
// their own: however many arrive meanwhile, the reloads run once more after
// the running ones (a burst of sales from the tills gives one reload more,
// not one per sale), and each of those announcements finishes when that
// run has. A reload therefore never announces its own kind.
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

    // The one announcer of the process.
    static DataChanges &instance();

    std::chrono::milliseconds reloadDeadline() const { return m_reloadDeadline; }
    void setReloadDeadline(std::chrono::milliseconds deadline) { m_reloadDeadline = deadline; }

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
    // The reloads of one kind: whether they run, whether an announcement
    // came while they did, and how many runs have started and finished.
    struct Runs {
        bool running = false;
        bool again = false;
        int started = 0;
        int finished = 0;
    };
    QCoro::Task<void> runReloads(Kind kind);
    // A run has finished: starts the next one when announced meanwhile.
    void finishRun(Kind kind);
    QCoro::Task<void> runAgain(Kind kind);
    // Awaited by an announcement until the next run of its kind finishes.
    class RunFinished;

    QList<Listener> m_listeners;
    QHash<int, Runs> m_runs;
    // The announcements waiting for a run of each kind to finish: each is
    // woken once, on a later turn of the event loop.
    QHash<int, QList<std::coroutine_handle<>>> m_runWaiters;
    QPointer<QObject> m_gate;
    OpenSessionCheck m_openSessionCheck;
    std::chrono::milliseconds m_reloadDeadline = DefaultReloadDeadline;
};
