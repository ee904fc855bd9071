#include "sync_service.h"

#include "auth_provider.h"
#include "base_api_provider.h"
#include "cash_repository.h"
#include "connectivity_service.h"
#include "document_repository.h"
#include "item_repository.h"
#include "jwt_service.h"
#include "quotation_repository.h"
#include "user_repository.h"

#include "catalogs_repository.h"
#include "category_repository.h"
#include "company_repository.h"
#include "configuration_repository.h"
#include "establishment_repository.h"
#include "person_repository.h"
#include "serie_repository.h"

#include "repository_ids.h"

#include "local/base_local_data_source.h"
#include "local/database_helper.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/preferences.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaEnum>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <coroutine>

#include <utility>

namespace {

using StepFn = std::function<QCoro::Task<void>()>;

// One step of a cycle: what it is (for the log), the progress once it has
// run, and the work; no work means the step does not apply here.
struct CycleStep {
    QString what;
    double progressAfter = 0.0;
    StepFn run;
    // A push: when it fails, the pull of the same record type is left out
    // of this run, so a pull never writes over changes that did not go out.
    QString pushOf;
    QString pullOf;
};

// The push of a repository with a local table; nothing without one.
template<typename R>
StepFn pushStep(const std::shared_ptr<R> &repo, bool localDatabase, std::optional<QString> searchQuery = std::nullopt)
{
    if (!repo || !localDatabase || !repo->isLocal())
        return {};
    return [repo, searchQuery] { return repo->syncLocalChanges(searchQuery); };
}

// The pull of a repository with a local table; nothing without one.
template<typename R>
StepFn pullStep(const std::shared_ptr<R> &repo, bool localDatabase, bool fullSync,
                std::optional<QString> searchQuery = std::nullopt)
{
    if (!repo || !localDatabase || !repo->isLocal())
        return {};
    return [repo, fullSync, searchQuery] { return repo->syncRemoteItems(fullSync, searchQuery); };
}

// The customers waiting to go up, as their rows stand now: a push that
// sends one changes its row (its state, its back-office id).
QHash<qint64, QVariantMap> waitingCustomers(const std::shared_ptr<PersonRepository> &customers)
{
    QHash<qint64, QVariantMap> rows;
    const auto store = customers ? customers->localDataSource() : nullptr;
    if (!store)
        return rows;
    try {
        for (const QString &state : {RepositoryIds::PendingCreate, RepositoryIds::PendingUpdate,
                                     RepositoryIds::PendingDelete}) {
            for (const Person &person : store->getItemsByStatus(state)) {
                if (!person.id)
                    continue;
                if (std::optional<QVariantMap> row = store->rowById(*person.id))
                    rows.insert(*person.id, std::move(*row));
            }
        }
    } catch (...) {
        // Logged by the store; the push that follows meets the same failure.
        rows.clear();
    }
    return rows;
}

// Whether one of `before` (waitingCustomers) went up since.
bool anyCustomerSent(const std::shared_ptr<PersonRepository> &customers, const QHash<qint64, QVariantMap> &before)
{
    if (before.isEmpty())
        return false;
    const auto &store = customers->localDataSource();
    try {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (store->rowById(it.key()) != it.value())
                return true;
        }
    } catch (...) {
        // Logged by the store: the list reloads, as it would for a sent one.
        return true;
    }
    return false;
}

template<typename T>
std::shared_ptr<T> registered()
{
    if (!Container::isRegistered<T>())
        return nullptr;
    return Container::find<T>();
}

} // namespace

SyncService::SyncService(Repositories repositories, std::shared_ptr<ConnectivityService> connectivity,
                         std::shared_ptr<Logger> logger, QObject *parent)
    : QObject(parent),
      m_repos(std::move(repositories)),
      m_connectivity(std::move(connectivity)),
      m_logger(logger ? std::move(logger) : Logger::shared())
{
    registerDatabaseDeletedHook();
}

SyncService::~SyncService() = default;

SyncService::Repositories SyncService::repositoriesFromContainer()
{
    Repositories repos;
    repos.categories = registered<CategoryRepository>();
    repos.customers = registered<PersonRepository>();
    repos.items = registered<ItemRepository>();
    repos.itemStock = registered<ItemWarehouseRepository>();
    repos.companies = registered<CompanyRepository>();
    repos.configuration = registered<ConfigurationRepository>();
    repos.establishments = registered<EstablishmentRepository>();
    repos.series = registered<SerieRepository>();
    repos.catalogs = registered<CatalogsRepository>();
    repos.users = registered<UserRepository>();
    repos.documents = registered<DocumentRepository>();
    repos.cashes = registered<CashRepository>();
    repos.quotations = registered<QuotationRepository>();
    return repos;
}

void SyncService::registerDatabaseDeletedHook()
{
    // A new database starts without marks: a mark left from the deleted file
    // would make the next pulls skip what changed before it.
    DatabaseHelper::setOnDatabaseDeleted([] { InstallationSettings::instance()->clearSyncMarks(); });
}

qint64 SyncService::syncIntervalSeconds() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(m_syncInterval).count();
}

// ---- timer --------------------------------------------------------------------

void SyncService::onInit()
{
    std::chrono::milliseconds interval = defaultSyncInterval;
    const auto minutes = Preferences::instance()->getInt(IntervalPreference);
    if (minutes && *minutes > 0)
        interval = std::chrono::minutes(*minutes);
    startPeriodicSync(interval);
}

void SyncService::onClose()
{
    stopPeriodicSync();
}

void SyncService::startPeriodicSync(std::chrono::milliseconds interval)
{
    if (interval.count() <= 0) {
        m_logger->warning(QStringLiteral("[SyncService] Intervalo de sincronización no válido: ")
                          + QString::number(interval.count()) + QStringLiteral(" ms; se mantiene el actual."));
        return;
    }
    stopPeriodicSync();
    if (m_syncInterval != interval) {
        m_syncInterval = interval;
        emit syncIntervalChanged();
    }
    Preferences::instance()->setInt(IntervalPreference,
                                    std::chrono::duration_cast<std::chrono::minutes>(interval).count());
    m_timer = std::make_unique<QTimer>();
    m_timer->setTimerType(Qt::CoarseTimer);
    m_timer->setInterval(interval);
    connect(m_timer.get(), &QTimer::timeout, this, &SyncService::onTick);
    m_timer->start();
}

void SyncService::stopPeriodicSync()
{
    if (m_timer) {
        m_timer->stop();
        m_timer.reset();
    }
}

void SyncService::onTick()
{
    if (m_connectivity && m_connectivity->isConnected())
        detached(startFullBackgroundSync(), QStringLiteral("Error en startFullBackgroundSync"));
}

// ---- state ----------------------------------------------------------------------

bool SyncService::hasLocalDatabase() const
{
    // A client device (mode 1) works through the shop server and has none.
    return Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) != 1;
}

void SyncService::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    emit isSyncingChanged(syncing);
}

void SyncService::setInitialSync(bool initial)
{
    if (m_isInitialSync == initial)
        return;
    m_isInitialSync = initial;
    emit isInitialSyncChanged(initial);
}

void SyncService::setProgress(double progress)
{
    if (qFuzzyCompare(m_progress + 1.0, progress + 1.0))
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

// ---- session ----------------------------------------------------------------------

QCoro::Task<bool> SyncService::ensureSession(bool initial)
{
    const ApiClientBase::SessionHooks hooks = ApiClientBase::sessionHooks();
    std::function<bool()> isValid = hooks.isTokenValid;
    if (!isValid)
        isValid = [] { return JwtService::isTokenValid(); };
    if (isValid())
        co_return true;

    // Kept in this frame: the task it gives may refer to it until it ends.
    std::function<QCoro::Task<std::optional<QString>>()> refresh = hooks.relogin;
    if (!refresh)
        refresh = AuthProvider::reloginFunction(m_logger);
    const std::function<void()> navigate = hooks.navigateToSignIn;
    // The service may go while the renewal waits: what is said of it goes
    // to the log all the same, and nothing of the service is touched after.
    const std::shared_ptr<Logger> logger = m_logger;

    std::optional<QString> token;
    try {
        // Shared with any request of the process meeting the expiry too.
        token = co_await ApiClientBase::sharedRelogin(refresh);
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        if (initial)
            logger->error(QStringLiteral("[SyncService] Error al refrescar token en performInitialSync: ") + error);
        else
            logger->error(QStringLiteral("❌ [SyncService] Error al intentar refrescar token para sync: ") + error);
        co_return false;
    }
    if (token && !token->isEmpty())
        co_return true;
    if (initial)
        logger->error(QStringLiteral("[SyncService] No se pudo refrescar el token. Abortando sync inicial."));
    else
        logger->warning(QStringLiteral("[SyncService] Falló refresco de token en background sync. Redirigiendo."));
    if (navigate)
        navigate();
    co_return false;
}

// ---- runs -------------------------------------------------------------------------

QCoro::Task<bool> SyncService::runStep(QString what, std::function<QCoro::Task<void>()> step,
                                       std::exception_ptr *firstError, bool *holdsPull)
{
    if (holdsPull)
        *holdsPull = false;
    // The service may go while the step waits (its screen closed): what is
    // said of the step goes to the log all the same.
    const std::shared_ptr<Logger> logger = m_logger;
    try {
        co_await step();
        co_return true;
    } catch (const PushIncomplete &incomplete) {
        // Only creations failed: nothing the pull could overwrite, and the
        // pull is what finds a creation the back office stored after all.
        if (holdsPull)
            *holdsPull = incomplete.holdsPull();
        logger->warning(QStringLiteral("[SyncService] [") + what + QStringLiteral("] ") + incomplete.message());
        if (firstError && !*firstError)
            *firstError = std::current_exception();
        co_return false;
    } catch (...) {
        if (holdsPull)
            *holdsPull = true;
        if (firstError && !*firstError)
            *firstError = std::current_exception();
        const QString prefix = firstError ? QStringLiteral("Error en performInitialSync: ")
                                          : QStringLiteral("Error en startFullBackgroundSync: ");
        logger->error(prefix + QLatin1Char('[') + what + QStringLiteral("] ") + Logger::describeCurrentException());
        co_return false;
    }
}

QCoro::Task<void> SyncService::syncCataloguesIfEmpty()
{
    if (!m_repos.catalogs || !m_repos.catalogs->hasLocalCatalogs() || !hasLocalDatabase())
        co_return;
    if (LocalTableAccess::hasData(QStringLiteral("person_types")))
        co_return;
    // Held here: the download outlives the service if that goes meanwhile.
    const std::shared_ptr<CatalogsRepository> catalogs = m_repos.catalogs;
    co_await catalogs->syncAllData();
}

// ---- requests and their turns ------------------------------------------------------

struct SyncService::Ticket {
    bool done = false;
    std::coroutine_handle<> waiter;

    // Resumed on a later turn of the loop: never inside the run that ends.
    void finish(QObject *context)
    {
        if (done)
            return;
        done = true;
        if (const std::coroutine_handle<> handle = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    // Holds a plain pointer: the waiting frame keeps the ticket.
    struct Awaiter {
        Ticket *ticket;
        bool await_ready() const noexcept { return ticket->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { ticket->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

struct SyncService::Request {
    Options options;
    QList<std::shared_ptr<Ticket>> tickets;
};

std::shared_ptr<SyncService::Ticket> SyncService::enqueue(Options options)
{
    // The screens' reloads that a run asks for may synchronise what they
    // show: the run that has just ended serves them.
    if (m_announcing && (!m_announcing->model || m_announcing->model == options.model))
        return nullptr;

    const auto searches = [](const Options &o) { return o.searchQuery && !o.searchQuery->isEmpty(); };
    auto ticket = std::make_shared<Ticket>();
    for (const auto *list : {&m_round, &m_waiting}) {
        for (const std::shared_ptr<Request> &waiting : *list) {
            // A waiting periodic cycle covers every record type, but not a
            // screen's search: that one runs on its own after the cycle.
            const bool serves = waiting->options.model ? waiting->options.model == options.model
                                                       : !options.model || !searches(options);
            if (!serves)
                continue;
            if (waiting->options.model == options.model) {
                // The latest search; a request without one (a save) keeps
                // the search of the screen that waits.
                if (searches(options) || !searches(waiting->options))
                    waiting->options.searchQuery = std::move(options.searchQuery);
                waiting->options.fullSync = waiting->options.fullSync || options.fullSync;
            }
            waiting->tickets.append(ticket);
            return ticket;
        }
    }

    auto request = std::make_shared<Request>();
    request->options = std::move(options);
    request->tickets.append(ticket);
    if (!request->options.model) {
        // The periodic cycle takes in the single-type requests waiting (it
        // pushes and pulls all of their types), but those with a screen's
        // search, which run after it.
        for (auto *list : {&m_round, &m_waiting}) {
            list->removeIf([&](const std::shared_ptr<Request> &waiting) {
                if (searches(waiting->options))
                    return false;
                request->tickets.append(waiting->tickets);
                return true;
            });
        }
    }
    m_waiting.append(request);
    return ticket;
}

namespace {

// Where a single-type run stands among the waiting ones: in the order the
// periodic cycle sends the types (the records a sale names before the
// sale), then the types that are only pulled.
int cycleOrder(const std::optional<SyncService::Model> &model)
{
    using Model = SyncService::Model;
    static const QList<Model> order{Model::Category, Model::Person,   Model::Item,    Model::ItemWarehouse,
                                    Model::Document, Model::Cash,     Model::Quotation, Model::User,
                                    Model::Company,  Model::Serie,    Model::Establishment};
    if (!model)
        return -1;
    const qsizetype at = order.indexOf(*model);
    return at < 0 ? int(order.size()) : int(at);
}

} // namespace

std::shared_ptr<SyncService::Request> SyncService::takeNext()
{
    // The requests asked for since the last round make the next one, run in
    // the cycle's order. A request asked meanwhile joins the one of its type
    // still waiting in the round (enqueue); any other waits for the round
    // after, so a type asked again and again never holds the others back.
    // The order alone cannot keep a sale behind a customer made during the
    // round: the sales' and quotations' own runs send the customers first
    // (runModelCycle).
    if (m_round.isEmpty()) {
        m_round = std::exchange(m_waiting, {});
        std::stable_sort(m_round.begin(), m_round.end(), [](const auto &a, const auto &b) {
            return cycleOrder(a->options.model) < cycleOrder(b->options.model);
        });
    }
    return m_round.isEmpty() ? nullptr : m_round.takeFirst();
}

QCoro::Task<void> SyncService::startFullBackgroundSync()
{
    return startFullBackgroundSync(Options{});
}

QCoro::Task<void> SyncService::startFullBackgroundSync(Options options)
{
    if (!m_connectivity || !m_connectivity->isConnected())
        co_return;
    const std::shared_ptr<Ticket> ticket = enqueue(std::move(options));
    if (!ticket)
        co_return;
    // Started before the first wait: a call arriving meanwhile finds the
    // run going and waits behind it.
    if (!m_driving && !m_isInitialSync)
        startDriving();
    co_await Ticket::Awaiter{ticket.get()};
}

void SyncService::startDriving()
{
    detached(drive(), QStringLiteral("Error en startFullBackgroundSync"));
}

QCoro::Task<void> SyncService::drive()
{
    QPointer<SyncService> self(this);
    m_driving = true;
    setSyncing(true);
    while (const std::shared_ptr<Request> request = takeNext()) {
        setProgress(0.0);
        QCoro::Task<bool> run = runOne(request->options);
        const bool sessionOpen = co_await std::move(run);
        if (!self) {
            // The service went: its waiters still go on (they touch no more of it).
            for (const std::shared_ptr<Ticket> &ticket : std::as_const(request->tickets))
                ticket->finish(QCoreApplication::instance());
            co_return;
        }
        for (const std::shared_ptr<Ticket> &ticket : std::as_const(request->tickets))
            ticket->finish(this);
        // Without a session the requests waiting would meet the same end
        // (and send the user to the sign-in again): they end with this one.
        if (!sessionOpen)
            finishWaiting();
    }
    m_driving = false;
    setSyncing(false);
    setProgress(0.0);
}

void SyncService::finishWaiting()
{
    const auto waiting = std::exchange(m_round, {}) + std::exchange(m_waiting, {});
    for (const std::shared_ptr<Request> &request : waiting)
        for (const std::shared_ptr<Ticket> &ticket : std::as_const(request->tickets))
            ticket->finish(this);
}

QCoro::Task<bool> SyncService::runOne(const Options &asked)
{
    const Options options = asked; // copied before the first wait
    if (!m_connectivity->isConnected())
        co_return true; // went offline while it waited: the next request looks again
    QPointer<SyncService> self(this);
    bool sessionOpen = false;
    try {
        sessionOpen = co_await ensureSession(false);
        if (!self)
            co_return false;
        if (sessionOpen) {
            // The pushes read the local tables first: meanwhile the
            // connection the first request needs is opened.
            if (m_repos.categories && hasLocalDatabase())
                m_repos.categories->apiProvider()->openConnectionAhead();
            co_await runStep(QStringLiteral("catálogos"), [this] { return syncCataloguesIfEmpty(); });
            if (!self)
                co_return false;
            if (m_connectivity->isConnected()) {
                bool customersSent = false;
                if (options.model)
                    customersSent = co_await runModelCycle(*options.model, options.searchQuery);
                else
                    co_await runFullCycle(options.fullSync);
                if (!self)
                    co_return false;
                m_announcing = options;
                notifyControllers(options.model, options.searchQuery, customersSent);
                m_announcing.reset();
            }
        }
    } catch (...) {
        if (!self)
            co_return false;
        m_announcing.reset();
        m_logger->error(QStringLiteral("Error en startFullBackgroundSync: ") + Logger::describeCurrentException());
    }
    co_return sessionOpen;
}

QCoro::Task<void> SyncService::runFullCycle(bool fullSync)
{
    const bool local = hasLocalDatabase();
    const auto &r = m_repos;
    QList<CycleStep> steps;
    const auto push = [&steps](const char *what, double progress, StepFn run) {
        steps.append(CycleStep{QString::fromUtf8(what) + QStringLiteral(": envío"), progress, std::move(run),
                               QString::fromUtf8(what), QString()});
    };
    const auto pull = [&steps](const char *what, double progress, StepFn run) {
        steps.append(CycleStep{QString::fromUtf8(what) + QStringLiteral(": descarga"), progress, std::move(run),
                               QString(), QString::fromUtf8(what)});
    };

    push("categorías", 0.04, pushStep(r.categories, local));
    push("clientes", 0.08, pushStep(r.customers, local));
    push("productos", 0.12, pushStep(r.items, local));
    push("stock", 0.16, pushStep(r.itemStock, local));
    push("documentos", 0.20, pushStep(r.documents, local)); // with their cash-session links
    push("cajas", 0.24, pushStep(r.cashes, local));
    push("cotizaciones", 0.26, pushStep(r.quotations, local));

    pull("categorías", 0.28, pullStep(r.categories, local, fullSync));
    pull("clientes", 0.32, pullStep(r.customers, local, fullSync));
    pull("compañía", 0.36, pullStep(r.companies, local, fullSync));
    pull("usuarios", 0.40, pullStep(r.users, local, fullSync));
    pull("productos", 0.44, pullStep(r.items, local, fullSync));
    pull("stock", 0.48, pullStep(r.itemStock, local, fullSync));
    pull("series", 0.52, pullStep(r.series, local, fullSync));
    pull("documentos", 0.56, pullStep(r.documents, local, fullSync));
    pull("cajas", 0.60, pullStep(r.cashes, local, fullSync));
    pull("cotizaciones", 0.64, pullStep(r.quotations, local, fullSync));
    if (r.establishments && local) {
        auto repo = r.establishments;
        pull("establecimientos", 0.68, [repo, fullSync] { return repo->syncRemoteEstablishments(fullSync); });
    }
    if (r.configuration && local && r.configuration->isLocal()) {
        auto repo = r.configuration;
        pull("configuración", 0.72, [repo] { return repo->syncConfigurationsByDate(); });
    }

    QPointer<SyncService> self(this);
    QStringList failedPushes;
    for (const CycleStep &step : std::as_const(steps)) {
        if (step.run && !(step.pullOf.size() && failedPushes.contains(step.pullOf))) {
            bool holdsPull = false;
            const bool ok = co_await runStep(step.what, step.run, nullptr, &holdsPull);
            if (!self)
                co_return;
            if (!ok && holdsPull && !step.pushOf.isEmpty())
                failedPushes.append(step.pushOf);
        } else if (step.run) {
            m_logger->warning(QStringLiteral("[SyncService] Se omite la descarga de ") + step.pullOf
                              + QStringLiteral(": su envío falló en este ciclo."));
        }
        setProgress(step.progressAfter);
    }
    // The steps' own marks stop short of the end (the last is the
    // configuration's): the cycle is whole only here.
    setProgress(1.0);
}

QCoro::Task<bool> SyncService::runModelCycle(Model model, std::optional<QString> searchQuery)
{
    const bool local = hasLocalDatabase();
    const auto &r = m_repos;
    // What each model runs: most send their pending rows first, then take
    // the server's; the others only take. The sales and the quotations send
    // the customers made here first, as the periodic cycle does, so that
    // neither reaches the back office before the customer it names (one
    // whose customer did not go up stays pending with it).
    struct Steps {
        Model model;
        bool hasPush;
        StepFn push;
        StepFn pull;
        StepFn pushFirst = {};
    };
    // Looked up in a plain function: the table never lives in this frame.
    const std::optional<Steps> steps = [&]() -> std::optional<Steps> {
        const auto sendThenTake = [&](Model of, const auto &repo) {
            return Steps{of, true, pushStep(repo, local, searchQuery), pullStep(repo, local, false, searchQuery)};
        };
        const auto takeOnly = [&](Model of, const auto &repo) {
            return Steps{of, false, {}, pullStep(repo, local, false, searchQuery)};
        };
        const auto customersFirst = [&](Steps steps) {
            steps.pushFirst = pushStep(r.customers, local);
            return steps;
        };
        StepFn establishments;
        if (r.establishments && local) {
            auto repo = r.establishments;
            establishments = [repo] { return repo->syncRemoteEstablishments(false); };
        }
        const Steps table[] = {
            sendThenTake(Model::Category, r.categories),
            sendThenTake(Model::Person, r.customers),
            takeOnly(Model::User, r.users),
            sendThenTake(Model::Item, r.items),
            sendThenTake(Model::ItemWarehouse, r.itemStock),
            takeOnly(Model::Company, r.companies),
            takeOnly(Model::Serie, r.series),
            customersFirst(sendThenTake(Model::Document, r.documents)),
            sendThenTake(Model::Cash, r.cashes),
            customersFirst(sendThenTake(Model::Quotation, r.quotations)),
            Steps{Model::Establishment, false, {}, establishments},
        };
        for (const Steps &entry : table) {
            if (entry.model == model)
                return entry;
        }
        return std::nullopt;
    }();
    if (!steps)
        co_return false;
    const bool hasPush = steps->hasPush;
    const StepFn push = steps->push;
    const StepFn pull = steps->pull;
    const StepFn pushFirst = steps->pushFirst;

    const QString name = QString::fromLatin1(QMetaEnum::fromType<Model>().valueToKey(int(model)));
    QPointer<SyncService> self(this);
    // Its failure holds nothing back: what depends on it stays pending.
    bool customersSent = false;
    if (pushFirst) {
        const std::shared_ptr<PersonRepository> customers = r.customers;
        const QHash<qint64, QVariantMap> waiting = waitingCustomers(customers);
        co_await runStep(name + QStringLiteral(": envío de clientes"), pushFirst);
        if (!self)
            co_return false;
        customersSent = anyCustomerSent(customers, waiting);
    }
    bool pushed = true;
    if (hasPush) {
        bool holdsPull = false;
        if (push)
            pushed = co_await runStep(name + QStringLiteral(": envío"), push, nullptr, &holdsPull) || !holdsPull;
        if (!self)
            co_return false;
        setProgress(0.5);
    }
    if (pull) {
        if (pushed) {
            co_await runStep(name + QStringLiteral(": descarga"), pull);
            if (!self)
                co_return false;
        } else {
            m_logger->warning(QStringLiteral("[SyncService] Se omite la descarga de ") + name
                              + QStringLiteral(": su envío falló."));
        }
    }
    setProgress(1.0);
    co_return customersSent;
}

void SyncService::notifyControllers(const std::optional<Model> &model, const std::optional<QString> &searchQuery,
                                    bool customersSent)
{
    const QString search = searchQuery.value_or(QString());
    // Without a model, every screen that shows synced data reloads.
    const auto concerns = [&model](Model of) { return !model || *model == of; };
    if (concerns(Model::Category))
        emit categoriesRefreshRequested(search);
    // A sales or quotations run sends the customers made here first.
    if (concerns(Model::Person) || customersSent)
        emit customersRefreshRequested();
    if (concerns(Model::Item)) {
        emit itemsRefreshRequested();
        emit posItemsRefreshRequested();
    }
    if (concerns(Model::Document))
        emit documentsRefreshRequested();
    if (concerns(Model::Cash)) {
        emit cashesRefreshRequested();
        emit openCashCheckRequested();
    }
    if (concerns(Model::Quotation))
        emit quotationsRefreshRequested();
}

QCoro::Task<bool> SyncService::performInitialSync()
{
    if (m_isInitialSync || m_isSyncing) {
        m_logger->info(QStringLiteral("[SyncService] Ya hay una sincronización en curso; se omite la inicial."));
        co_return false;
    }
    setSyncing(true);
    setInitialSync(true);
    setProgress(0.0);
    const auto finish = [this] {
        setInitialSync(false);
        setSyncing(false);
        // What was asked for during the download runs now.
        if (!m_waiting.isEmpty() || !m_round.isEmpty())
            startDriving();
    };

    if (!hasLocalDatabase()) {
        // A client device keeps no tables of its own: nothing to download.
        finish();
        co_return false;
    }
    // The service may go while a step waits: the download ends there.
    QPointer<SyncService> self(this);
    const auto sessionOpen = co_await ensureSession(true);
    if (!self)
        co_return false;
    if (!sessionOpen) {
        finish();
        co_return false;
    }

    std::exception_ptr firstError;
    try {
        if (LocalTableAccess::hasData(QStringLiteral("categories"))) {
            emit companyAndUserRefreshRequested();
            finish();
            co_return false;
        }
        // A new database: marks left from an earlier one no longer apply.
        InstallationSettings::instance()->clearSyncMarks();

        const auto &r = m_repos;
        const std::optional<QString> empty = QString();
        struct InitialStep {
            QString what;
            double progressAfter;
            StepFn run;
        };
        QList<InitialStep> steps;
        steps.append({QStringLiteral("compañía"), 0.05, pullStep(r.companies, true, false, empty)});
        steps.append({QStringLiteral("usuarios"), 0.10, pullStep(r.users, true, false)});
        steps.append({QStringLiteral("categorías"), 0.20, pullStep(r.categories, true, false)});
        steps.append({QStringLiteral("productos"), 0.40, pullStep(r.items, true, true)});
        steps.append({QStringLiteral("clientes"), 0.50, pullStep(r.customers, true, false)});
        steps.append({QStringLiteral("documentos"), 0.60, pullStep(r.documents, true, false)});
        steps.append({QStringLiteral("series"), 0.70, pullStep(r.series, true, false)});
        steps.append({QStringLiteral("cajas"), 0.80, pullStep(r.cashes, true, false)});
        steps.append({QStringLiteral("cotizaciones"), 0.80, pullStep(r.quotations, true, false)});
        if (r.configuration && r.configuration->isLocal()) {
            auto repo = r.configuration;
            steps.append({QStringLiteral("configuración"), 0.80, [repo] { return repo->syncInitialConfigurations(); }});
        }
        if (r.establishments) {
            auto repo = r.establishments;
            steps.append({QStringLiteral("establecimientos"), 0.90,
                          [repo] { return repo->syncRemoteEstablishments(false); }});
        }
        steps.append({QStringLiteral("catálogos"), 1.0, [this] { return syncCataloguesIfEmpty(); }});

        for (const InitialStep &step : std::as_const(steps)) {
            if (step.run) {
                co_await runStep(step.what, step.run, &firstError);
                if (!self)
                    co_return false; // its failure, if any, is logged
            }
            setProgress(step.progressAfter);
        }
    } catch (...) {
        if (!self)
            throw;
        m_logger->error(QStringLiteral("Error en performInitialSync: ") + Logger::describeCurrentException());
        finish();
        throw;
    }
    if (firstError) {
        finish();
        std::rethrow_exception(firstError);
    }
    emit companyAndUserRefreshRequested();
    finish();
    co_return true;
}
