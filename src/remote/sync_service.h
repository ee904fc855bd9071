#pragma once

#include "core/logger.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CatalogsRepository;
class CashRepository;
class CategoryRepository;
class CompanyRepository;
class ConfigurationRepository;
class ConnectivityService;
class DocumentRepository;
class EstablishmentRepository;
class ItemRepository;
class ItemWarehouseRepository;
class PersonRepository;
class QuotationRepository;
class SerieRepository;
class UserRepository;

// Keeps the local database of a desktop (modes 0 and 2) in step with the
// back office:
//  - the first full download, while the local categories table is empty
//    (performInitialSync);
//  - a periodic push-then-pull of every record type on a timer;
//  - the push and pull of one record type that a save starts
//    (startFullBackgroundSync with a model).
// Afterwards it asks the open screens to reload through its signals; the
// screens' controllers and the main layout connect to them.
//
// Everything runs on the one event loop, one run at a time. A
// synchronisation asked for while another runs (or while the first download
// runs) waits and runs once the running one has ended: requests for one
// record type that wait together are one run (with the latest search text),
// and a waiting periodic cycle takes in the single-type requests waiting
// with it. The requests waiting when a run ends make a round, run in the
// order the periodic cycle sends their types (customers before sales); a
// request made during a round joins the one of its type still waiting in
// it, and any other waits for the next round. Whichever round a sale or a
// quotation goes in, its type's run sends the pending customers first. A
// caller that awaits its request is resumed when the run that serves it has
// ended.
// `isSyncing` stays true until nothing waits.
// Each record type is a step of its own: a failing step is logged and the
// cycle goes on with the next one. On a client device (mode 1) there is no
// local database: every step that needs one is skipped, the guards and the
// reloads still run.
//
// A run started by the timer is not awaited by anybody. The service lives
// as long as the process; should it go while a run waits (a test's
// cleanup), the run ends at that wait without touching it again: the step
// under way finishes and logs on its own, and the callers awaiting the run
// go on.
class SyncService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY isSyncingChanged)
    Q_PROPERTY(bool isInitialSync READ isInitialSync NOTIFY isInitialSyncChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(qint64 syncIntervalSeconds READ syncIntervalSeconds NOTIFY syncIntervalChanged)

public:
    // The record types a single-type synchronisation accepts; any other
    // (Configuration included) synchronises nothing.
    enum class Model {
        Category,
        Person,
        User,
        Item,
        ItemWarehouse,
        Company,
        Serie,
        Document,
        Cash,
        Quotation,
        Establishment,
        Configuration,
    };
    Q_ENUM(Model)

    // What startFullBackgroundSync is asked to do. Without a model every
    // record type is synchronised (the periodic cycle).
    struct Options {
        bool fullSync = false;
        std::optional<Model> model;
        std::optional<QString> searchQuery;

        // One record type (full sync off), as the screens' saves ask for it.
        static Options forModel(Model model, std::optional<QString> searchQuery = std::nullopt)
        {
            Options options;
            options.model = model;
            options.searchQuery = std::move(searchQuery);
            return options;
        }
    };

    // The repositories the steps use. A null one is a step that is skipped.
    struct Repositories {
        std::shared_ptr<CategoryRepository> categories;
        std::shared_ptr<PersonRepository> customers;
        std::shared_ptr<ItemRepository> items;
        std::shared_ptr<ItemWarehouseRepository> itemStock;
        std::shared_ptr<CompanyRepository> companies;
        std::shared_ptr<ConfigurationRepository> configuration;
        std::shared_ptr<EstablishmentRepository> establishments;
        std::shared_ptr<SerieRepository> series;
        std::shared_ptr<CatalogsRepository> catalogs;
        std::shared_ptr<UserRepository> users;
        std::shared_ptr<DocumentRepository> documents;
        std::shared_ptr<CashRepository> cashes;
        std::shared_ptr<QuotationRepository> quotations;
    };

    static constexpr std::chrono::minutes defaultSyncInterval{15};
    static inline const QString IntervalPreference = QStringLiteral("sync_interval_minutes");

    SyncService(Repositories repositories, std::shared_ptr<ConnectivityService> connectivity,
                std::shared_ptr<Logger> logger = Logger::shared(), QObject *parent = nullptr);
    ~SyncService() override;

    // The repositories registered in the dependency container now (the ones
    // missing stay null).
    static Repositories repositoriesFromContainer();

    // Deleting the database forgets the tables' sync marks: registers that
    // with DatabaseHelper. The constructor calls it; calling it again is harmless.
    static void registerDatabaseDeletedHook();

    const Repositories &repositories() const { return m_repos; }

    bool isSyncing() const { return m_isSyncing; }
    bool isInitialSync() const { return m_isInitialSync; }
    double progress() const { return m_progress; }
    std::chrono::milliseconds syncInterval() const { return m_syncInterval; }
    qint64 syncIntervalSeconds() const;
    bool isTimerActive() const { return m_timer && m_timer->isActive(); }

    // Loads the interval from the preference (15 minutes when absent or not
    // a positive number of minutes) and starts the timer.
    void onInit();
    // Stops the timer.
    void onClose();
    // Restarts the timer with `interval` and stores it, in whole minutes, in
    // the preference. An interval that is not positive is refused (logged).
    void startPeriodicSync(std::chrono::milliseconds interval);
    void stopPeriodicSync();

    // The periodic cycle (no model) or the single-type cycle of
    // `options.model`: nothing while offline; while the first download or
    // another run is going on, it waits for its turn (merged with a waiting
    // request that serves it). At its turn an unusable token is renewed
    // first (sign-in route when that fails, which also ends the requests
    // waiting behind it). Then the screens are asked to reload. A request
    // that those reloads make for what the run has just synchronised is
    // served by that run and ends at once. Never throws.
    //
    // The token is checked and renewed through ApiClientBase::sessionHooks()
    // (the same functions the HTTP clients use); where a hook is not set,
    // JwtService::isTokenValid and AuthProvider's silent re-login for the
    // preference "subdomain".
    QCoro::Task<void> startFullBackgroundSync(Options options);
    QCoro::Task<void> startFullBackgroundSync();

    // The first full download when the local categories table is empty.
    // True when it ran; false when it was not needed (or could not start:
    // another run, no token, a client device). Every step runs even when an
    // earlier one failed; afterwards the first failure reaches the caller.
    QCoro::Task<bool> performInitialSync();

signals:
    void isSyncingChanged(bool syncing);
    void isInitialSyncChanged(bool initial);
    void progressChanged(double progress);
    void syncIntervalChanged();

    // Reload requests for the open screens (each controller connects to the
    // ones it answers):
    // the categories list; a non-empty `searchQuery` becomes its search text.
    void categoriesRefreshRequested(const QString &searchQuery);
    void customersRefreshRequested();
    void itemsRefreshRequested();
    // The sale screen reloads its items.
    void posItemsRefreshRequested();
    // The documents list reloads from page 1.
    void documentsRefreshRequested();
    void cashesRefreshRequested();
    // The sale screen checks the user's open cash session again.
    void openCashCheckRequested();
    // The quotations list reloads its local data (no synchronisation, no
    // loading indicator).
    void quotationsRefreshRequested();
    // The main layout reloads the company and the user.
    void companyAndUserRefreshRequested();

private:
    // A caller waiting for the run that serves its request.
    struct Ticket;
    // A run asked for and not yet started, with the callers it serves.
    struct Request;

    // The waiting request that serves `options` (merged into it), or a new
    // one at the end of the queue; null when the run being announced to the
    // screens serves it already.
    std::shared_ptr<Ticket> enqueue(Options options);
    // The request to run next; null when none waits.
    std::shared_ptr<Request> takeNext();
    // Runs the waiting requests one after the other until none waits.
    QCoro::Task<void> drive();
    void startDriving();
    // One run; false when no session could be opened for it.
    QCoro::Task<bool> runOne(const Options &asked);
    void finishWaiting();

    QCoro::Task<bool> ensureSession(bool initial);
    QCoro::Task<void> runFullCycle(bool fullSync);
    // True when its customers' push (a sales or quotations run) sent one.
    QCoro::Task<bool> runModelCycle(Model model, std::optional<QString> searchQuery);
    // Runs one step; a failure is logged (and kept in `firstError` when given).
    // `holdsPull` tells whether the failure keeps the type's pull out of the
    // cycle: any failure but a push whose only failed records are creations.
    QCoro::Task<bool> runStep(QString what, std::function<QCoro::Task<void>()> step,
                              std::exception_ptr *firstError = nullptr, bool *holdsPull = nullptr);
    QCoro::Task<void> syncCataloguesIfEmpty();
    // `customersSent`: the run sent customers ahead of its own type.
    void notifyControllers(const std::optional<Model> &model, const std::optional<QString> &searchQuery,
                           bool customersSent = false);
    void onTick();

    bool hasLocalDatabase() const;
    void setSyncing(bool syncing);
    void setInitialSync(bool initial);
    void setProgress(double progress);

    Repositories m_repos;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<Logger> m_logger;
    bool m_isSyncing = false;
    bool m_isInitialSync = false;
    double m_progress = 0.0;
    std::chrono::milliseconds m_syncInterval = defaultSyncInterval;
    std::unique_ptr<QTimer> m_timer;
    // The round of requests being run (in the cycle's order of types), and
    // those asked for since it began.
    QList<std::shared_ptr<Request>> m_round;
    QList<std::shared_ptr<Request>> m_waiting;
    bool m_driving = false;
    // The run whose reloads are being asked for (see enqueue).
    std::optional<Options> m_announcing;
};
