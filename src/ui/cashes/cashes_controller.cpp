/*
 * Holds the loaded cash sessions and derives from them the signed-in user's open session, the
 * report that goes with it and what the screen shows. Rows arrive by the repository's stream or by
 * pages placed through the base list; both end in setCashes, whose cashesChanged picks the open
 * session again and leads on to filteredCashesChanged and contentChanged. Announced changes, a
 * screen shown again and the periodic reading share reloadChangedCashes, so their readings do not
 * overlap. Coroutines that use members after a wait hold a QPointer and test it first, since the
 * controller may be gone. onInit starts the sources and onClose stops them.
 */
#include "cashes_controller.h"

#include "cash_rows.h"

#include "ui/widgets/record_maps.h"
#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/data_changes.h"

#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "remote/sync_service.h"
#include "remote/user_repository.h"

#include <QCoroSignal>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>

namespace {

// The totals of the list and the open session's report, after a sale.
QCoro::Task<void> reloadTotals(QPointer<CashesController> cashes)
{
    try {
        co_await cashes->loadTotalSales();
        if (!cashes)
            co_return;
        const auto open = cashes->myOpenCash();
        // With no open session only the sales total is read here; reloadChangedCashes itself asks
        // for the newest session's report where that is needed.
        if (open && open->id)
            co_await cashes->fetchActiveCashReport(*open->id);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error actualizando la caja: ") + currentErrorText());
    }
}

// The same report but for the moment it was made.
bool sameReport(const CashReport &a, const CashReport &b)
{
    // Works on copies of both maps, so the reports keep their date. With the date left in, two
    // readings of an unchanged session could differ by it alone, and every reading would announce
    // a new report and rebuild the rows.
    QVariantMap first = a.toMap();
    QVariantMap second = b.toMap();
    first.remove(QStringLiteral("report_date"));
    second.remove(QStringLiteral("report_date"));
    return first == second;
}

} // namespace

// The parts are children of the controller, which deletes them with itself. m_userRepository is
// declared before m_staff in the class and so is already filled when it is handed to CashUsers;
// members are initialised in order of declaration, not in the order written here.
CashesController::CashesController(QObject *parent)
    : ManagementListController(ListContext, parent)
    , m_repository(Container::find<CashRepository>())
    , m_userRepository(Container::find<UserRepository>())
    , m_filters(new CashFilters(this))
    , m_form(new CashForm(this))
    , m_closing(new CashClosing(this))
    , m_reports(new CashReports(this))
    , m_staff(new CashUsers(m_userRepository, this))
{
    // Rows read again that did not change leave the screen alone (a till
    // reads its shown pages every few seconds).
    placePagesIn<CashRepository, Cash>(m_repository, m_cashes, [this](QList<Cash> rows) {
        if (rows != m_cashes)
            setCashes(std::move(rows));
    });
    m_follow = new ClientFollow(
        Route, [this] { return m_cashTimings.clientFollow; }, this);
    connect(m_follow, &ClientFollow::due, this,
            [this] { detached(followOtherDevices(), QStringLiteral("Error al actualizar cajas")); });
    connect(m_follow, &ClientFollow::shownAgain, this, [this] {
        // What was read before (on the sale screen, or when the screen was
        // last shown) may be old. The first load shows its own placeholders.
        if (!isLoading())
            readAfresh();
    });
    connect(m_staff, &CashUsers::usersChanged, m_filters, &CashFilters::usersChanged);
    setLoading(true);
    // Connected before the forwarding to filteredCashesChanged, and Qt calls slots in order of
    // connection. updateMyOpenCash has no wait in it, so the open session is already the new one
    // when the screen is told to read the rows and the content again.
    connect(this, &CashesController::cashesChanged, this,
            [this] { detached(updateMyOpenCash(), QStringLiteral("Error al actualizar la caja abierta")); });
    // The shown rows follow the list, the search text and the loaded report;
    // the screen's content follows those and the flags it is chosen by.
    connect(this, &CashesController::cashesChanged, this, &CashesController::filteredCashesChanged);
    // The rows are built with the loaded report (see rowOf), so a new report can change an open
    // session's amounts while the list itself stays the same.
    connect(this, &CashesController::activeCashReportChanged, this, &CashesController::filteredCashesChanged);
    connect(this, &ManagementListController::searchQueryChanged, this, &CashesController::filteredCashesChanged);
    connect(this, &CashesController::filteredCashesChanged, this, &CashesController::contentChanged);
    connect(this, &ManagementListController::isLoadingChanged, this, &CashesController::contentChanged);
    connect(this, &CashesController::isAdminChanged, this, &CashesController::contentChanged);
    connect(this, &CashesController::myOpenCashChanged, this, &CashesController::contentChanged);
    // A session opened or closed, a sale stored or annulled (here, on a
    // till or by a synchronisation): the sessions' sales change with them.
    for (const auto kind : {DataChanges::Kind::cashSessions, DataChanges::Kind::documents})
        DataChanges::instance().onChanged(kind, this,
                                          [this] { return reloadChangedCashes(); });
}

CashesController::~CashesController() = default;

// Joins overlapping requests into one run. When a sale announces two changes, the first request
// starts reading, the second only raises m_reloadChangedAgain and waits; the loop makes a second
// pass and both requests end after it. A request thus always ends after a pass that began no
// earlier than the request itself.
QCoro::Task<void> CashesController::reloadChangedCashes()
{
    if (m_reloadingChanged) {
        // The reading under way reads once more; this ends with it.
        m_reloadChangedAgain = true;
        co_await qCoro(this, &CashesController::changedCashesReloaded);
        co_return;
    }
    QPointer<CashesController> self(this);
    m_reloadingChanged = true;
    do {
        // Lowered before the reading, not after it: a request that arrives during the pass must
        // leave the flag up for the loop's test, or its change could be missed.
        m_reloadChangedAgain = false;
        try {
            co_await reloadShownPages();
        } catch (...) {
            if (self)
                m_logger->error(QStringLiteral("Error al recargar las cajas: ") + currentErrorText());
        }
        if (!self)
            co_return;
        // The rows shown (their balances), then the totals.
        co_await reloadTotals(self);
        if (!self)
            co_return;
        // A screen shown again on a till shows a reading made after it
        // was shown: the summary card's report too when no session of the
        // user's is open (the newest one's).
        if (m_readingAfresh && !m_reloadChangedAgain && !m_isAdmin && !m_myOpenCash) {
            if (const auto shown = summaryCash(); shown && shown->id)
                co_await fetchActiveCashReport(*shown->id);
            if (!self)
                co_return;
        }
    } while (m_reloadChangedAgain);
    // Lowered before the signals go out, so a slot that asks for another reload starts a new run
    // instead of waiting for a signal that belongs to this one.
    m_reloadingChanged = false;
    // The loading state ends here, after the last pass, and also when a reading failed, since
    // failures are caught inside the loop. The screen then falls back on the rows it has.
    if (m_readingAfresh) {
        m_readingAfresh = false;
        emit contentChanged();
    }
    emit changedCashesReloaded();
}

// ---- start-up -------------------------------------------------------------------------

QCoro::Task<void> CashesController::onInit()
{
    QPointer<CashesController> self(this);
    initList(QStringLiteral("Error al obtener el servicio de sincronización: "));
    m_filters->setSelectedUserId(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
    m_staff->start();
    // Not waited for: the subscription and the sales total start while the user is still being
    // looked up. Until the answer is in, isAdmin is false; a non-administrator's list is then read
    // again through refreshData.
    detached(checkIfAdmin(), QStringLiteral("Error al verificar administrador"));
    subscribeToCashesStream();
    m_follow->watch();
    co_await loadTotalSales();
    Q_UNUSED(self);
}

void CashesController::onClose()
{
    m_follow->stop();
    m_cashSubscription.cancel();
    m_staff->stop();
    ManagementListController::onClose();
}

// Listens first and asks for page 1 afterwards, so that the answer to this request finds a
// listener. The request itself returns no rows here; they come in through the event.
void CashesController::subscribeToCashesStream()
{
    setLoading(true);
    QPointer<CashesController> self(this);
    m_cashSubscription.listen(m_repository->cashsStreamForCash(), [self](const PageEvent<Cash> &event) {
        // An error event carries nothing to show: the rows, the page count and the busy flag stay
        // as they were. event.page is read only past this test.
        if (!self || event.isError())
            return;
        self->setCashes(event.page->data);
        self->pageEventArrived(event.page->totalCount);
        self->setBusy(false);
    });
    detached(m_repository->refreshForCashs(1, pageSize), QStringLiteral("Error al cargar cajas"));
}

QCoro::Task<void> CashesController::checkIfAdmin()
{
    QPointer<CashesController> self(this);
    const QString remoteUserId = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
    std::optional<User> user;
    if (const auto id = NumberText::parseInteger(remoteUserId))
        user = co_await m_userRepository->getUserWithRelationsById(*id);
    if (!self)
        co_return;
    // A missing or non-numeric id, or a user that is not found, counts as "vendor", so
    // administrator rights need a user record that says so. The comparison ignores letter case:
    // "Admin" and "ADMIN" both pass.
    const QString type = user ? user->type : QStringLiteral("vendor");
    m_isAdmin = type.toLower() == QStringLiteral("admin");
    emit isAdminChanged();
    if (m_isAdmin) {
        // An empty selection stands for all users: refreshData sets the user_id filter only for a
        // non-administrator with a selected id.
        m_filters->setSelectedUserId(QString());
        co_return;
    }
    m_filters->setSelectedUserId(remoteUserId);
    m_form->user()->setText(user ? user->name : QString());
    detached(refreshData(), QStringLiteral("Error al cargar cajas"));
}

void CashesController::setCashTimings(CashTimings timings)
{
    m_cashTimings = timings;
    // The follower gets its interval by calling back for m_cashTimings.clientFollow, so the new
    // value has to be stored before it is told of the change.
    m_follow->intervalChanged();
}

// ---- following the other devices (client mode) ------------------------------------------

void CashesController::readAfresh()
{
    // Tested before the flag goes up: without a link the rows already loaded stay visible instead
    // of giving way to placeholders.
    if (m_connectivity && !m_connectivity->isConnected())
        return;
    // The reading under way, if any, reads once more after its end, and
    // the flag comes down with that reading.
    m_readingAfresh = true;
    emit contentChanged();
    detached(reloadChangedCashes(), QStringLiteral("Error al actualizar cajas"));
}

QCoro::Task<void> CashesController::followOtherDevices()
{
    if (!m_follow->shouldFollow())
        co_return;
    // Without a network link nothing can be read (and each failure would
    // be logged): the next reading after the link is back brings it all.
    if (m_followReading || (m_connectivity && !m_connectivity->isConnected()))
        co_return;
    QPointer<CashesController> self(this);
    // A guard of its own, besides the one in reloadChangedCashes: there, a second request means
    // one more pass. If a reading took longer than the interval (5000 ms by default), each tick
    // would add a pass and the run might not come to an end.
    m_followReading = true;
    try {
        co_await reloadChangedCashes();
    } catch (...) {
        if (self)
            m_logger->error(QStringLiteral("Error al actualizar cajas: ") + currentErrorText());
    }
    if (self)
        m_followReading = false;
}

// ---- list ------------------------------------------------------------------------------

QCoro::Task<void> CashesController::reloadThroughStream(int page)
{
    co_await m_repository->refreshForCashs(page, pageSize, searchQuery());
}

// Announces the list even when it is equal to the old one, and each announcement looks up the open
// session and reads its report again. The handler for placed pages therefore compares first; the
// stream's handler does not.
void CashesController::setCashes(QList<Cash> cashes)
{
    m_cashes = std::move(cashes);
    emit cashesChanged();
}

QVariantList CashesController::cashesModel() const
{
    return RecordMaps::mapRows(m_cashes, [this](const Cash &cash) { return rowOf(cash); });
}

QList<Cash> CashesController::filteredCashes() const
{
    if (searchQuery().isEmpty())
        return m_cashes;
    const QString text = searchQuery().toLower();
    QList<Cash> out;
    for (const Cash &cash : m_cashes) {
        // A session with a reference number is matched by that alone. Searching "ana" finds Ana's
        // session without a number, but not her session numbered "C-12". Only the loaded rows are
        // searched here.
        const bool match = cash.referenceNumber ? cash.referenceNumber->toLower().contains(text)
                                                : cash.user.toLower().contains(text);
        if (match)
            out.append(cash);
    }
    return out;
}

QVariantList CashesController::filteredCashesModel() const
{
    return RecordMaps::mapRows(filteredCashes(), [this](const Cash &cash) { return rowOf(cash); });
}

void CashesController::setBusy(bool on)
{
    updateProperty(this, m_isBusy, on, &CashesController::isBusyChanged);
}

QCoro::Task<void> CashesController::refreshData()
{
    // The filters are set before the request because the repository keeps them per context and the
    // request carries only page, size and search text. The synchronisation, when there is one, is
    // waited for before the page is read, so the list can show what it brought in.
    QPointer<CashesController> self(this);
    setBusy(true);
    setPages(1, 1, 1);
    try {
        const QString selectedUserId = m_filters->selectedUserId();
        if (!m_isAdmin && !selectedUserId.isEmpty())
            m_repository->setFilterForContext(QStringLiteral("user_id"), selectedUserId, ListContext);
        m_repository->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("created_at"), ListContext);
        m_repository->setFilterForContext(QStringLiteral("orderDir"), QStringLiteral("DESC"), ListContext);
        m_repository->setFilterForContext(QStringLiteral("order_by"), QStringLiteral("created_at"), ListContext);
        m_repository->setFilterForContext(QStringLiteral("order_dir"), QStringLiteral("DESC"), ListContext);
        // A full synchronisation runs only for a reload marked as refreshing and only where a sync
        // service exists; other reloads go straight to the repository.
        if (m_syncService && isRefreshing())
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Cash, searchQuery()));
        if (!self)
            co_return;
        co_await m_repository->refreshForCashs(currentPage(), pageSize, searchQuery());
        if (!self)
            co_return;
        co_await loadTotalSales();
        if (!self)
            co_return;
        if (!m_isAdmin)
            detached(updateMyOpenCash(), QStringLiteral("Error al actualizar la caja abierta"));
    } catch (...) {
        // A failure does not leave the method: after the message, control goes on to lower the
        // busy and refreshing flags, which would otherwise keep the form's save button disabled.
        const QString error = currentErrorText();
        if (self)
            safeShowSnackbar(QStringLiteral("Error al cargar cajas: ") + error, SnackbarType::error);
    }
    if (!self)
        co_return;
    setBusy(false);
    setRefreshing(false);
}

std::optional<qint64> CashesController::signedInUserId()
{
    const auto text = Preferences::instance()->getString(QStringLiteral("remoteUserId"));
    if (!text)
        return std::nullopt;
    return NumberText::parseInteger(*text);
}

bool CashesController::online() const
{
    return m_connectivity && m_connectivity->isConnected();
}

bool CashesController::canPushCashes() const
{
    return m_syncService && online();
}

// Call it only when canPushCashes() has just given true: m_syncService is used here without a test
// of its own.
QCoro::Task<void> CashesController::pushCashes()
{
    co_await m_syncService->startFullBackgroundSync(
        SyncService::Options::forModel(SyncService::Model::Cash, searchQuery()));
}

void CashesController::setActiveCashReport(CashReport report)
{
    m_activeCashReport = std::move(report);
    emit activeCashReportChanged();
}


QCoro::Task<void> CashesController::updateMyOpenCash()
{
    const auto id = signedInUserId();
    std::optional<Cash> open;
    // For a non-administrator, or when no id is stored, the first open session in list order is
    // taken without comparing users.
    if (!m_isAdmin || !id) {
        for (const Cash &cash : m_cashes) {
            if (cash.state) {
                open = cash;
                break;
            }
        }
    } else {
        // An administrator's list holds other users' sessions too, so the user must match. A
        // session's userId may hold the local or the back-office id: for a user with local id 4
        // and remote id 17, an open session with either number is taken. Until the staff list is
        // loaded, only the remote id can match.
        std::optional<qint64> localId;
        for (const User &user : m_staff->users()) {
            if (user.remoteId == *id) {
                localId = user.id;
                break;
            }
        }
        for (const Cash &cash : m_cashes) {
            if (cash.state && ((localId && cash.userId == *localId) || cash.userId == *id)) {
                open = cash;
                break;
            }
        }
    }
    setMyOpenCash(open);
    if (open && open->id) {
        // A non-administrator without an open session gets the first listed session's report, the
        // one the summary card falls back on. For an administrator without one nothing is fetched,
        // and the report loaded before stays.
        detached(fetchActiveCashReport(*open->id), QStringLiteral("Error al obtener reporte de caja activa"));
    } else if (!m_cashes.isEmpty() && !m_isAdmin && m_cashes.first().id) {
        detached(fetchActiveCashReport(*m_cashes.first().id),
                 QStringLiteral("Error al obtener reporte de caja activa"));
    }
    co_return;
}

void CashesController::setMyOpenCash(std::optional<Cash> cash)
{
    updateProperty(this, m_myOpenCash, std::move(cash), &CashesController::myOpenCashChanged);
}

QVariantMap CashesController::myOpenCashModel() const
{
    return m_myOpenCash ? rowOf(*m_myOpenCash) : QVariantMap();
}

QCoro::Task<void> CashesController::fetchActiveCashReport(qint64 cashId)
{
    QPointer<CashesController> self(this);
    try {
        CashReport report = co_await m_repository->getCashReport(cashId);
        if (!self)
            co_return;
        // An unchanged report is dropped silently, keeping the older date, so that periodic
        // readings do not redraw the rows and the summary. setActiveCashReport makes no such
        // comparison and always announces.
        if (m_activeCashReport && sameReport(*m_activeCashReport, report))
            co_return;
        m_activeCashReport = std::move(report);
        emit activeCashReportChanged();
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            m_logger->error(QStringLiteral("Error al obtener reporte de caja activa: ") + error);
    }
}

QVariantMap CashesController::activeCashReportModel() const
{
    return m_activeCashReport ? m_activeCashReport->toMap() : QVariantMap();
}

QVariantList CashesController::paymentMethodSummariesModel() const
{
    QVariantList out;
    if (m_activeCashReport) {
        for (const PaymentMethodSummary &summary : m_activeCashReport->paymentMethods)
            out.append(summary.toMap());
    }
    return out;
}

QCoro::Task<void> CashesController::loadTotalSales()
{
    QPointer<CashesController> self(this);
    // totalSalesChanged serves both the total and this flag, so it is emitted twice: now for the
    // loading state, with the old total still in place, and at the end for the result.
    m_isLoadingTotalSales = true;
    emit totalSalesChanged();
    // Starts from the present total, so that without a signed-in id the reading ends with the
    // figure unchanged.
    double total = m_totalSales;
    try {
        if (const auto id = signedInUserId())
            total = co_await m_repository->getTotalSalesByUserId(*id);
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            m_logger->error(QStringLiteral("Error cargando total de ventas: ") + error);
        total = 0.0;
    }
    if (!self)
        co_return;
    m_totalSales = total;
    m_isLoadingTotalSales = false;
    emit totalSalesChanged();
}

void CashesController::reloadTotalSales()
{
    detached(loadTotalSales(), QStringLiteral("Error cargando total de ventas"));
}

void CashesController::initializeFormSafely(std::optional<Cash> cash)
{
    m_form->initializeFormSafely(std::move(cash));
}

QCoro::Task<bool> CashesController::runPosCashCheck()
{
    // The sale screen's gate follows the session just opened (or found).
    co_return (co_await DataChanges::instance().openSessionChanged()).value_or(false);
}

std::shared_ptr<CashesController> ensureCashesController()
{
    return ensureSessionController<CashesController>(QStringLiteral("Error al iniciar el controlador de cajas"));
}

// ---- rows, content and summary ----------------------------------------------------------

QVariantMap CashesController::rowOf(const Cash &cash) const
{
    return CashRows::row(cash, m_activeCashReport);
}

QString CashesController::contentKind() const
{
    // Loading is tested first, so rows that are being read afresh stay hidden even though they are
    // still in memory. For an administrator the list is the searched one: a search without a match
    // gives "emptyAdmin" as well.
    if (isLoading() || m_readingAfresh)
        return QStringLiteral("loading");
    if (m_isAdmin)
        return filteredCashes().isEmpty() ? QStringLiteral("emptyAdmin") : QStringLiteral("list");
    return summaryCash() ? QStringLiteral("card") : QStringLiteral("emptyUser");
}

std::optional<Cash> CashesController::summaryCash() const
{
    // The own open session is shown whatever the search text says; the fallback does follow the
    // search. The first row is the newest because refreshData orders by created_at, descending.
    if (m_myOpenCash)
        return m_myOpenCash;
    const QList<Cash> shown = filteredCashes();
    if (shown.isEmpty())
        return std::nullopt;
    return shown.first();
}

QVariantMap CashesController::summaryCashModel() const
{
    const auto cash = summaryCash();
    return cash ? rowOf(*cash) : QVariantMap();
}

QVariantMap CashesController::summaryAmounts() const
{
    // Takes the same session as summaryCashModel, so the card's amounts and its other fields
    // cannot belong to different sessions.
    return CashRows::summaryAmounts(m_activeCashReport, summaryCash());
}

std::optional<Cash> CashesController::findCash(const QVariant &cashId) const
{
    const std::optional<qint64> id = idValue(cashId);
    // An absent id must stop here: two empty optionals compare equal, so the loop would return the
    // first session that has no local id.
    if (!id)
        return std::nullopt;
    for (const Cash &cash : m_cashes) {
        if (cash.id == id)
            return cash;
    }
    // The open session is a copy of its own and may be missing from the rows loaded now, for
    // instance after another page was read.
    if (m_myOpenCash && m_myOpenCash->id == id)
        return m_myOpenCash;
    return std::nullopt;
}

QString CashesController::activeReportReference() const
{
    return m_activeCashReport ? m_activeCashReport->cash.referenceNumber.value_or(QString()) : QString();
}
