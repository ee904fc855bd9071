#include "cashes_controller.h"

#include "app/screen_support.h"

#include "core/data_changes.h"

#include "cash_repository.h"
#include "connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"
#include "shell/file_opener.h"
#include "shell/file_sharer.h"
#include "sync_service.h"
#include "user_repository.h"

#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

const QString CashContext = QStringLiteral("cash");

// The signed-in user's back-office id ("remoteUserId"), none when absent or
// not a whole number.
std::optional<qint64> remoteUserIdPreference()
{
    const auto text = Preferences::instance()->getString(QStringLiteral("remoteUserId"));
    if (!text)
        return std::nullopt;
    return NumberText::parseInteger(*text);
}

QString localMinutes(const DateTime &at)
{
    return at.toQDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QVariantMap cashToMap(const Cash &cash)
{
    QVariantMap map;
    if (cash.id)
        map.insert(QStringLiteral("id"), *cash.id);
    if (cash.remoteId)
        map.insert(QStringLiteral("remoteId"), *cash.remoteId);
    map.insert(QStringLiteral("userId"), cash.userId);
    map.insert(QStringLiteral("user"), cash.user);
    map.insert(QStringLiteral("dateOpening"), localMinutes(cash.dateOpening));
    if (cash.dateClosed)
        map.insert(QStringLiteral("dateClosed"), localMinutes(*cash.dateClosed));
    map.insert(QStringLiteral("beginningBalance"), cash.beginningBalance);
    map.insert(QStringLiteral("finalBalance"), cash.finalBalance);
    map.insert(QStringLiteral("income"), cash.income);
    map.insert(QStringLiteral("state"), cash.state);
    if (cash.referenceNumber)
        map.insert(QStringLiteral("referenceNumber"), *cash.referenceNumber);
    map.insert(QStringLiteral("syncStatus"), cash.syncStatus);
    return map;
}

QString soles(double amount)
{
    return QStringLiteral("S/ ") + QString::number(amount, 'f', 2);
}

// The PEN currency form of the summary card: "S/1,000.50".
QString currencyPen(double amount)
{
    const QString fixed = QString::number(std::abs(amount), 'f', 2);
    const qsizetype dot = fixed.indexOf(QLatin1Char('.'));
    QString whole = fixed.left(dot);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    const bool negative = amount < 0 && fixed != QStringLiteral("0.00");
    return (negative ? QStringLiteral("-S/") : QStringLiteral("S/")) + whole + fixed.mid(dot);
}

// "dd/MM/yyyy", then " HH:mm" of the stored time of day when there is one.
QString dayAndTime(const DateTime &date, std::optional<Cash::Duration> timeOfDay)
{
    QString text = date.toQDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    if (timeOfDay) {
        const qint64 seconds = timeOfDay->count();
        const qint64 hours = (seconds / 3600) % 24;
        const qint64 minutes = (seconds / 60) % 60;
        text += QStringLiteral(" %1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
    }
    return text;
}

QString fullDateTime(const DateTime &date)
{
    return date.toQDateTime().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// The ISO-8601 text of a calendar day's start, or of its last second.
QString dayStartIso(const QDate &day)
{
    return DateTime::fromQDateTime(QDateTime(day, QTime(0, 0, 0))).toIsoString();
}

QString dayEndIso(const QDate &day)
{
    return DateTime::fromQDateTime(QDateTime(day, QTime(23, 59, 59))).toIsoString();
}

QVariantMap dateRange(const QDate &from, const QDate &to)
{
    return QVariantMap{{QStringLiteral("start"), dayStartIso(from)},
                       {QStringLiteral("end"), dayEndIso(to.isValid() ? to : from)}};
}

// The totals of the list and the open session's report, after a sale.
QCoro::Task<void> reloadTotals(QPointer<CashesController> cashes)
{
    try {
        co_await cashes->loadTotalSales();
        if (!cashes)
            co_return;
        const auto open = cashes->myOpenCash();
        if (open && open->id)
            co_await cashes->fetchActiveCashReport(*open->id);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error actualizando la caja: ") + currentErrorText());
    }
}

} // namespace

CashesController::CashesController(QObject *parent)
    : ManagementListController(parent)
    , m_repository(Container::find<CashRepository>())
    , m_userRepository(Container::find<UserRepository>())
{
    setLoading(true);
    connect(this, &CashesController::cashesChanged, this,
            [this] { detached(updateMyOpenCash(), QStringLiteral("Error al actualizar la caja abierta")); });
    // The shown rows follow the list, the search text and the loaded report;
    // the screen's content follows those and the flags it is chosen by.
    connect(this, &CashesController::cashesChanged, this, &CashesController::filteredCashesChanged);
    connect(this, &CashesController::activeCashReportChanged, this, &CashesController::filteredCashesChanged);
    connect(this, &ManagementListController::searchQueryChanged, this, &CashesController::filteredCashesChanged);
    connect(this, &CashesController::filteredCashesChanged, this, &CashesController::contentChanged);
    connect(this, &ManagementListController::isLoadingChanged, this, &CashesController::contentChanged);
    connect(this, &CashesController::isAdminChanged, this, &CashesController::contentChanged);
    connect(this, &CashesController::myOpenCashChanged, this, &CashesController::contentChanged);
    // A sale changed the session's totals.
    DataChanges::instance().onChanged(DataChanges::Kind::cashSessions, this,
                                      [this] { return reloadTotals(QPointer<CashesController>(this)); });
}

CashesController::~CashesController() = default;

// ---- start-up -------------------------------------------------------------------------

QCoro::Task<void> CashesController::onInit()
{
    QPointer<CashesController> self(this);
    initList(QStringLiteral("Error al obtener el servicio de sincronización: "));
    m_selectedUserId = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
    emit filtersChanged();
    loadUsers();
    detached(checkIfAdmin(), QStringLiteral("Error al verificar administrador"));
    subscribeToCashesStream();
    co_await loadTotalSales();
    Q_UNUSED(self);
}

void CashesController::onClose()
{
    m_cashSubscription.cancel();
    m_usersSubscription.cancel();
    ManagementListController::onClose();
}

void CashesController::subscribeToCashesStream()
{
    setLoading(true);
    QPointer<CashesController> self(this);
    m_cashSubscription.listen(m_repository->cashsStreamForCash(), [self](const PageEvent<Cash> &event) {
        if (!self || event.isError())
            return;
        self->setCashes(event.page->data);
        self->pageEventArrived(event.page->totalCount);
        self->setBusy(false);
    });
    detached(m_repository->refreshForCashs(1, pageSize), QStringLiteral("Error al cargar cajas"));
}

// Every active user, all pages of them, with the signed-in user always
// among them: the form's user picker must offer whoever opens a session.
// The repository's stream tells when the users changed (a sync); the list
// is then read again whole.
void CashesController::loadUsers()
{
    QPointer<CashesController> self(this);
    m_usersSubscription.listen(m_userRepository->usersStream(), [self](const PageEvent<User> &event) {
        if (self && !event.isError())
            detached(self->readAllUsers(), QStringLiteral("Error al cargar usuarios"));
    });
    detached(m_userRepository->refreshForUsers(), QStringLiteral("Error al cargar usuarios"));
}

QCoro::Task<void> CashesController::readAllUsers()
{
    QPointer<CashesController> self(this);
    const int mine = ++m_usersGeneration;
    auto repository = m_userRepository;
    QList<User> all;
    QSet<qint64> seen;
    try {
        for (int page = 1;; ++page) {
            const auto got = co_await repository->getPage(page, pageSize, UserRepository::UsersContext);
            for (const User &user : got.data) {
                const qint64 key = user.id.value_or(user.remoteId.value_or(-page));
                if (!seen.contains(key)) {
                    seen.insert(key);
                    all.append(user);
                }
            }
            if (got.data.isEmpty() || all.size() >= got.totalCount || page >= 1000)
                break;
        }
        if (const auto own = remoteUserIdPreference()) {
            const bool listed =
                std::any_of(all.cbegin(), all.cend(), [&](const User &u) { return u.remoteId == *own; });
            if (!listed) {
                if (auto user = co_await repository->getUserWithRelationsById(*own))
                    all.append(*user);
            }
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            m_logger->error(QStringLiteral("Error al cargar usuarios: ") + error);
    }
    if (!self || mine != m_usersGeneration)
        co_return;
    updateAvailableUsers(all);
}

void CashesController::updateAvailableUsers(const QList<User> &users)
{
    m_users = users;
    try {
        QStringList names;
        for (const User &user : users) {
            if (!user.name.isEmpty() && !names.contains(user.name))
                names.append(user.name);
        }
        std::sort(names.begin(), names.end());
        if (names.isEmpty())
            names = {QStringLiteral("Admin")};
        m_userNames = names;
    } catch (const std::exception &error) {
        m_logger->error(QStringLiteral("Error al actualizar lista de usuarios: ") + exceptionText(error));
        m_userNames = {QStringLiteral("Admin")};
    }
    emit usersChanged();
    // A new session's user field waits for the names.
    if (!m_isEditing && m_user.isEmpty() && !m_editingCash)
        initializeForm(std::nullopt);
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
    const QString type = user ? user->type : QStringLiteral("vendor");
    m_isAdmin = type.toLower() == QStringLiteral("admin");
    emit isAdminChanged();
    if (m_isAdmin) {
        m_selectedUserId.clear();
        emit filtersChanged();
        emit formChanged();
        co_return;
    }
    m_selectedUserId = remoteUserId;
    emit filtersChanged();
    m_user = user ? user->name : QString();
    emit formChanged();
    detached(refreshData(), QStringLiteral("Error al cargar cajas"));
}

// ---- list ------------------------------------------------------------------------------

QString CashesController::listContext() const
{
    return CashContext;
}

QCoro::Task<void> CashesController::reloadThroughStream(int page)
{
    co_await m_repository->refreshForCashs(page, pageSize, searchQuery());
}

QCoro::Task<int> CashesController::fetchAndPlacePage(int page, bool atTop)
{
    return fetchPageInto<CashRepository, Cash>(
        m_repository, m_cashes, [this](QList<Cash> rows) { setCashes(std::move(rows)); }, page, atTop);
}

void CashesController::setCashes(QList<Cash> cashes)
{
    m_cashes = std::move(cashes);
    emit cashesChanged();
}

QVariantList CashesController::cashesModel() const
{
    QVariantList out;
    for (const Cash &cash : m_cashes)
        out.append(rowOf(cash));
    return out;
}

QList<Cash> CashesController::filteredCashes() const
{
    if (searchQuery().isEmpty())
        return m_cashes;
    const QString text = searchQuery().toLower();
    QList<Cash> out;
    for (const Cash &cash : m_cashes) {
        const bool match = cash.referenceNumber ? cash.referenceNumber->toLower().contains(text)
                                                : cash.user.toLower().contains(text);
        if (match)
            out.append(cash);
    }
    return out;
}

QVariantList CashesController::filteredCashesModel() const
{
    QVariantList out;
    for (const Cash &cash : filteredCashes())
        out.append(rowOf(cash));
    return out;
}

void CashesController::setBusy(bool on)
{
    if (m_isBusy == on)
        return;
    m_isBusy = on;
    emit isBusyChanged();
}

QCoro::Task<void> CashesController::refreshData()
{
    QPointer<CashesController> self(this);
    setBusy(true);
    setPages(1, 1, 1);
    try {
        if (!m_isAdmin && !m_selectedUserId.isEmpty())
            m_repository->setFilterForContext(QStringLiteral("user_id"), m_selectedUserId, CashContext);
        m_repository->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("created_at"), CashContext);
        m_repository->setFilterForContext(QStringLiteral("orderDir"), QStringLiteral("DESC"), CashContext);
        m_repository->setFilterForContext(QStringLiteral("order_by"), QStringLiteral("created_at"), CashContext);
        m_repository->setFilterForContext(QStringLiteral("order_dir"), QStringLiteral("DESC"), CashContext);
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
        const QString error = currentErrorText();
        if (self)
            safeShowSnackbar(QStringLiteral("Error al cargar cajas: ") + error, SnackbarType::error);
    }
    if (!self)
        co_return;
    setBusy(false);
    setRefreshing(false);
}

std::optional<qint64> CashesController::signedInUserId() const
{
    return remoteUserIdPreference();
}

QCoro::Task<void> CashesController::updateMyOpenCash()
{
    const auto id = signedInUserId();
    std::optional<Cash> open;
    if (!m_isAdmin || !id) {
        for (const Cash &cash : m_cashes) {
            if (cash.state) {
                open = cash;
                break;
            }
        }
    } else {
        std::optional<qint64> localId;
        for (const User &user : m_users) {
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
        detached(fetchActiveCashReport(*open->id), QStringLiteral("Error al obtener reporte de caja activa"));
    } else if (!m_cashes.isEmpty() && !m_isAdmin && m_cashes.first().id) {
        detached(fetchActiveCashReport(*m_cashes.first().id),
                 QStringLiteral("Error al obtener reporte de caja activa"));
    }
    co_return;
}

void CashesController::setMyOpenCash(std::optional<Cash> cash)
{
    if (m_myOpenCash == cash)
        return;
    m_myOpenCash = std::move(cash);
    emit myOpenCashChanged();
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
    m_isLoadingTotalSales = true;
    emit totalSalesChanged();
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

// ---- filters ---------------------------------------------------------------------------

QVariantList CashesController::stateOptions() const
{
    return {QVariantMap{{QStringLiteral("id"), QStringLiteral("1")}, {QStringLiteral("description"), QStringLiteral("Aperturada")}},
            QVariantMap{{QStringLiteral("id"), QStringLiteral("0")}, {QStringLiteral("description"), QStringLiteral("Cerrada")}}};
}

void CashesController::setSelectedState(const QString &value)
{
    if (m_selectedState == value)
        return;
    m_selectedState = value;
    emit filtersChanged();
}

void CashesController::setSelectedUserId(const QString &value)
{
    if (m_selectedUserId == value)
        return;
    m_selectedUserId = value;
    emit filtersChanged();
}

void CashesController::setShowFilters(bool on)
{
    if (m_showFilters == on)
        return;
    m_showFilters = on;
    emit filtersChanged();
}

#define POS_DATE_SETTER(Setter, member)                                                                                \
    void CashesController::Setter(const QDate &date)                                                                   \
    {                                                                                                                  \
        if (member == date)                                                                                            \
            return;                                                                                                    \
        member = date;                                                                                                 \
        emit filtersChanged();                                                                                         \
    }
POS_DATE_SETTER(setOpeningDateFrom, m_openingDateFrom)
POS_DATE_SETTER(setOpeningDateTo, m_openingDateTo)
POS_DATE_SETTER(setClosingDateFrom, m_closingDateFrom)
POS_DATE_SETTER(setClosingDateTo, m_closingDateTo)
#undef POS_DATE_SETTER

QCoro::Task<void> CashesController::applyFiltersAsync()
{
    QPointer<CashesController> self(this);
    setBusy(true);
    try {
        m_repository->clearFiltersForContext(CashContext);
        if (!m_selectedState.isEmpty())
            m_repository->setFilterForContext(QStringLiteral("state"),
                                              m_selectedState == QStringLiteral("1") ? QStringLiteral("true")
                                                                                     : QStringLiteral("false"),
                                              CashContext);
        if (!m_selectedUserId.isEmpty())
            m_repository->setFilterForContext(QStringLiteral("user_id"), m_selectedUserId, CashContext);
        if (m_openingDateFrom.isValid())
            m_repository->setFilterForContext(QStringLiteral("date_opening"),
                                              dateRange(m_openingDateFrom, m_openingDateTo), CashContext);
        if (m_closingDateFrom.isValid())
            m_repository->setFilterForContext(QStringLiteral("date_closed"),
                                              dateRange(m_closingDateFrom, m_closingDateTo), CashContext);
        co_await m_repository->refreshForCashs();
        if (!self)
            co_return;
        setShowFilters(false);
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al aplicar filtros: ") + error);
            showSnackbarNow(QStringLiteral("Error al aplicar filtros"), SnackbarType::error);
        }
    }
    if (self)
        setBusy(false);
}

QCoro::Task<void> CashesController::resetFiltersAsync()
{
    QPointer<CashesController> self(this);
    m_selectedState.clear();
    if (m_isAdmin)
        m_selectedUserId.clear();
    m_openingDateFrom = m_openingDateTo = m_closingDateFrom = m_closingDateTo = QDate();
    emit filtersChanged();
    setSearchQuery(QString());
    m_repository->clearFiltersForContext(CashContext);
    co_await m_repository->refreshForCashs();
    if (self)
        setShowFilters(false);
}

namespace {

QDate localDay(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    const QDateTime at = value.toDateTime();
    return at.isValid() ? at.toLocalTime().date() : QDate();
}

QVariant localMidnight(const QDate &day)
{
    return day.isValid() ? QVariant(QDateTime(day, QTime(0, 0))) : QVariant();
}

} // namespace

void CashesController::setOpeningDates(const QVariant &from, const QVariant &to)
{
    m_openingDateFrom = localDay(from);
    m_openingDateTo = localDay(to);
    emit filtersChanged();
}

void CashesController::setClosingDates(const QVariant &from, const QVariant &to)
{
    m_closingDateFrom = localDay(from);
    m_closingDateTo = localDay(to);
    emit filtersChanged();
}

QVariantMap CashesController::filterDates() const
{
    return {{QStringLiteral("openingFrom"), localMidnight(m_openingDateFrom)},
            {QStringLiteral("openingTo"), localMidnight(m_openingDateTo)},
            {QStringLiteral("closingFrom"), localMidnight(m_closingDateFrom)},
            {QStringLiteral("closingTo"), localMidnight(m_closingDateTo)}};
}

void CashesController::applyFilters()
{
    detached(applyFiltersAsync(), QStringLiteral("Error al aplicar filtros"));
}

void CashesController::resetFilters()
{
    detached(resetFiltersAsync(), QStringLiteral("Error al limpiar filtros"));
}

// ---- the cash form ----------------------------------------------------------------------

void CashesController::setReferenceNumber(const QString &text)
{
    if (m_referenceNumber == text)
        return;
    m_referenceNumber = text;
    emit formChanged();
}

void CashesController::setBeginningBalance(const QString &text)
{
    if (m_beginningBalance == text)
        return;
    m_beginningBalance = text;
    emit formChanged();
}

void CashesController::setUser(const QString &text)
{
    if (m_user == text)
        return;
    m_user = text;
    emit formChanged();
}

void CashesController::clearForm()
{
    m_referenceNumber.clear();
    m_beginningBalance.clear();
    m_user.clear();
    m_referenceNumberError.clear();
    m_beginningBalanceError.clear();
    m_userError.clear();
    m_isEditing = false;
    m_editingCash.reset();
    emit formChanged();
}

void CashesController::initializeFormSafely(std::optional<Cash> cash)
{
    clearForm();
    m_isEditing = cash.has_value();
    emit formChanged();
    if (cash && cash->id)
        detached(loadCashForEdit(*cash->id), QStringLiteral("Error al cargar caja"));
    else
        initializeForm(cash);
}

void CashesController::prepareForm(const QVariant &cashId)
{
    if (!cashId.isValid() || cashId.isNull()) {
        initializeFormSafely(std::nullopt);
        return;
    }
    const qint64 id = cashId.toLongLong();
    for (const Cash &cash : m_cashes) {
        if (cash.id == id) {
            initializeFormSafely(cash);
            return;
        }
    }
    initializeFormSafely(std::nullopt);
}

void CashesController::initializeForm(std::optional<Cash> cash)
{
    if (cash) {
        m_editingCash = cash;
        m_isEditing = true;
        m_referenceNumber = cash->referenceNumber.value_or(QString());
        m_beginningBalance = QString::number(cash->beginningBalance, 'f', 2);
        m_user = cash->user;
        emit formChanged();
        return;
    }
    m_isEditing = false;
    m_beginningBalance = QStringLiteral("0");
    emit formChanged();
    if (m_userNames.isEmpty())
        return;
    if (m_selectedUserId.isEmpty()) {
        if (m_user.isEmpty())
            m_user = m_userNames.first();
        if (const auto own = remoteUserIdPreference()) {
            for (const User &user : m_users) {
                if (user.remoteId == *own) {
                    m_user = user.name;
                    break;
                }
            }
        }
    } else {
        bool found = false;
        if (const auto chosen = NumberText::parseInteger(m_selectedUserId)) {
            for (const User &user : m_users) {
                if (user.remoteId == *chosen) {
                    m_user = user.name;
                    found = true;
                    break;
                }
            }
        }
        if (!found && m_user.isEmpty())
            m_user = m_userNames.first();
    }
    emit formChanged();
}

QCoro::Task<void> CashesController::loadCashForEdit(qint64 id)
{
    setBusy(true);
    try {
        for (const Cash &cash : m_cashes) {
            if (cash.id == id) {
                initializeForm(cash);
                break;
            }
        }
    } catch (const std::exception &error) {
        m_logger->error(QStringLiteral("Error al cargar caja: ") + exceptionText(error));
        showSnackbarNow(QStringLiteral("Error al cargar caja: ") + exceptionText(error), SnackbarType::error);
    }
    setBusy(false);
    co_return;
}

void CashesController::chooseUser(const QString &name)
{
    m_user = name;
    m_userError.clear();
    emit formChanged();
}

QCoro::Task<void> CashesController::askBeginningBalance()
{
    QPointer<CashesController> self(this);
    KeypadCallbacks callbacks;
    callbacks.allowZero = true;
    const auto value = co_await showNumericKeyboardModal(true, QStringLiteral("Saldo Inicial"), callbacks);
    if (self && value && !value->isEmpty())
        setBeginningBalance(*value);
}

void CashesController::editBeginningBalance()
{
    detached(askBeginningBalance(), QStringLiteral("Error al abrir el teclado numérico"));
}

bool CashesController::validateForm()
{
    m_referenceNumberError.clear();
    m_beginningBalanceError.clear();
    m_userError.clear();
    bool valid = true;
    const QString balance = m_beginningBalance.trimmed();
    if (balance.isEmpty()) {
        m_beginningBalanceError = QStringLiteral("El saldo inicial es requerido");
        valid = false;
    } else {
        const auto parsed = NumberText::parseDecimal(balance);
        if (!parsed || *parsed < 0) {
            m_beginningBalanceError = QStringLiteral("El saldo inicial debe ser un número válido");
            valid = false;
        }
    }
    if (m_user.trimmed().isEmpty()) {
        m_userError = QStringLiteral("El usuario es requerido");
        valid = false;
    }
    emit formChanged();
    return valid;
}

QCoro::Task<bool> CashesController::runPosCashCheck()
{
    // The sale screen's gate follows the session just opened (or found).
    co_return (co_await DataChanges::instance().openSessionChanged()).value_or(false);
}

QCoro::Task<int> CashesController::recoverAfterFailedSave(QString warningWhenOpen, QString messageOtherwise,
                                                          SnackbarType kindOtherwise)
{
    QPointer<CashesController> self(this);
    const bool open = co_await runPosCashCheck();
    if (!self)
        co_return 0;
    if (open) {
        showSnackbarNow(warningWhenOpen, SnackbarType::warning);
        co_return 2;
    }
    showSnackbarNow(messageOtherwise, kindOtherwise);
    co_return 0;
}

QCoro::Task<int> CashesController::saveCash()
{
    QPointer<CashesController> self(this);
    if (!validateForm())
        co_return 0;
    setBusy(true);

    const QString userName = m_user.trimmed();
    std::optional<User> chosen;
    for (const User &user : m_users) {
        if (user.name == userName) {
            chosen = user;
            break;
        }
    }
    if (!chosen) {
        showSnackbarNow(QStringLiteral("Error: No se encontró información del usuario seleccionado. Intente recargar."),
                        SnackbarType::error);
        setBusy(false);
        co_return 0;
    }

    const double balance = NumberText::parseDecimal(m_beginningBalance.trimmed()).value_or(0.0);
    const QString reference = m_referenceNumber.trimmed();
    const DateTime now = DateTime::now();
    int result = 0;
    enum class Failure { None, OpenCash, Api, Other } failure = Failure::None;
    QString failureText;
    try {
        QString success;
        if (m_isEditing && m_editingCash) {
            Cash::Changes changes;
            changes.referenceNumber = reference;
            changes.beginningBalance = balance;
            changes.user = userName;
            changes.userId = chosen->remoteId.value_or(m_editingCash->userId);
            changes.updatedAt = now;
            changes.syncStatus = QStringLiteral("PENDING_UPDATE");
            co_await m_repository->updateCash(m_editingCash->copyWith(changes));
            success = QStringLiteral("Caja actualizada exitosamente");
        } else {
            Cash session;
            session.userId = chosen->remoteId.value_or(1);
            session.user = userName;
            session.dateOpening = now;
            const QTime local = now.toQDateTime().toLocalTime().time();
            session.timeOpening = Cash::Duration(local.hour() * 3600 + local.minute() * 60);
            session.beginningBalance = balance;
            session.finalBalance = 0;
            session.income = 0;
            session.state = true;
            session.referenceNumber = reference;
            session.createdAt = now;
            session.updatedAt = now;
            session.syncStatus = QStringLiteral("SYNCED");
            co_await m_repository->createCash(session);
            success = QStringLiteral("Caja aperturada exitosamente");
        }
        if (!self)
            co_return 0;
        if (m_syncService && m_connectivity && m_connectivity->isConnected())
            detached(m_syncService->startFullBackgroundSync(
                         SyncService::Options::forModel(SyncService::Model::Cash, searchQuery())),
                     QStringLiteral("Error al sincronizar cajas"));
        clearForm();
        co_await m_repository->refreshForCashs();
        if (!self)
            co_return 0;
        co_await runPosCashCheck();
        if (!self)
            co_return 0;
        safeShowSnackbar(success, SnackbarType::success);
        result = 1;
    } catch (const UserHasOpenCashException &error) {
        failure = Failure::OpenCash;
        failureText = error.message();
    } catch (const ApiException &error) {
        failure = Failure::Api;
        failureText = error.message();
    } catch (...) {
        failure = Failure::Other;
        failureText = currentErrorText();
    }
    if (!self)
        co_return 0;
    switch (failure) {
    case Failure::None:
        break;
    case Failure::OpenCash:
        result = co_await recoverAfterFailedSave(
            QStringLiteral("⚠️ ") + failureText + QStringLiteral("\nSe ha cargado la caja abierta existente."),
            failureText, SnackbarType::warning);
        break;
    case Failure::Api: {
        m_logger->error(QStringLiteral("Error de API al guardar caja: ") + failureText);
        // Chosen before the co_await (see QuotationFormController::filterCustomersTask).
        const QString shown = failureText.isEmpty()
                                  ? QStringLiteral("Error al comunicarse con el servidor. Intente nuevamente.")
                                  : failureText;
        result = co_await recoverAfterFailedSave(QStringLiteral("⚠️ Se ha cargado la caja abierta existente."),
                                                 shown, SnackbarType::warning);
        break;
    }
    case Failure::Other:
        m_logger->error(QStringLiteral("Error al guardar caja: ") + failureText);
        result = co_await recoverAfterFailedSave(QStringLiteral("⚠️ Se ha cargado la caja abierta existente."),
                                                 QStringLiteral("Error al guardar caja: ") + failureText,
                                                 SnackbarType::error);
        break;
    }
    if (!self)
        co_return result;
    setBusy(false);
    co_return result;
}

QCoro::Task<int> CashesController::validateAndSave()
{
    if (m_isEditing || !m_user.isEmpty())
        co_return co_await saveCash();
    m_userError = QStringLiteral("El usuario es obligatorio");
    emit formChanged();
    co_return 0;
}

QCoro::Task<void> CashesController::saveAndReport()
{
    QPointer<CashesController> self(this);
    const int result = co_await validateAndSave();
    if (!self)
        co_return;
    if (result > 0 && m_cashFormDialogOpen) {
        m_cashFormDialogOpen = false;
        emit cashFormDialogOpenChanged();
    }
    emit cashFormSaveFinished(result);
}

void CashesController::submitCashForm()
{
    if (m_isBusy)
        return;
    detached(saveAndReport(), QStringLiteral("Error al guardar caja"));
}

QCoro::Task<bool> CashesController::toCashForm(std::optional<Cash> cash)
{
    QPointer<CashesController> self(this);
    if (!cash) {
        const bool online = m_connectivity && m_connectivity->isConnected();
        m_showOfflineWarning = !online;
        emit showOfflineWarningChanged();
        if (online) {
            m_isCheckingOpenCash = true;
            emit isCheckingOpenCashChanged();
            if (const auto id = remoteUserIdPreference()) {
                std::optional<Cash> open;
                bool failed = false;
                try {
                    open = co_await withTimeout(m_repository->checkUserOpenCashFromApiOnly(*id),
                                                m_cashTimings.openCashPreCheck);
                } catch (const TimeoutException &) {
                    open.reset();
                } catch (...) {
                    failed = true;
                    if (self)
                        m_logger->error(QStringLiteral("Error verificando caja abierta antes del modal: ")
                                        + currentErrorText());
                }
                if (!self)
                    co_return false;
                if (failed) {
                    m_showOfflineWarning = true;
                    emit showOfflineWarningChanged();
                }
                if (open) {
                    const QString reference = open->referenceNumber && !open->referenceNumber->isEmpty()
                                                  ? *open->referenceNumber
                                                  : QStringLiteral("S/N");
                    showSnackbarNow(QStringLiteral("⚠️ Ya tienes una caja aperturada (Ref: ") + reference
                                        + QStringLiteral(" — Apertura: ") + localMinutes(open->dateOpening).left(16)
                                        + QStringLiteral("). Cierra la caja actual antes de abrir una nueva."),
                                    SnackbarType::warning);
                    m_isCheckingOpenCash = false;
                    emit isCheckingOpenCashChanged();
                    co_return false;
                }
            }
            m_isCheckingOpenCash = false;
            emit isCheckingOpenCashChanged();
        }
        m_isEditing = false;
    } else {
        m_isEditing = true;
    }
    initializeFormSafely(cash);
    m_cashFormDialogOpen = true;
    emit cashFormDialogOpenChanged();
    co_return true;
}

void CashesController::openCashForm(const QVariant &cashId)
{
    std::optional<Cash> cash;
    if (cashId.isValid() && !cashId.isNull()) {
        for (const Cash &row : m_cashes) {
            if (row.id == cashId.toLongLong())
                cash = row;
        }
    }
    detached(toCashForm(cash), QStringLiteral("Error al abrir el formulario de caja"));
}

void CashesController::closeCashFormDialog()
{
    if (!m_cashFormDialogOpen)
        return;
    m_cashFormDialogOpen = false;
    emit cashFormDialogOpenChanged();
}

QVariantList CashesController::usersModel() const
{
    QVariantList out;
    for (const User &user : m_users) {
        QVariantMap map;
        if (user.id)
            map.insert(QStringLiteral("id"), *user.id);
        if (user.remoteId)
            map.insert(QStringLiteral("remoteId"), *user.remoteId);
        map.insert(QStringLiteral("name"), user.name);
        map.insert(QStringLiteral("type"), user.type);
        out.append(map);
    }
    return out;
}

std::shared_ptr<CashesController> ensureCashesController()
{
    return ensureSessionController<CashesController>(QStringLiteral("Error al iniciar el controlador de cajas"));
}

// ---- rows, content and summary ----------------------------------------------------------

QVariantMap CashesController::rowOf(const Cash &cash) const
{
    QVariantMap row = cashToMap(cash);
    double sales = cash.income;
    if (m_activeCashReport && cash.state && cash.id && m_activeCashReport->cash.id == cash.id)
        sales = m_activeCashReport->totalSales();
    const double balance = cash.state ? cash.beginningBalance + sales : cash.finalBalance;
    row.insert(QStringLiteral("openingText"), dayAndTime(cash.dateOpening, cash.timeOpening));
    row.insert(QStringLiteral("closingText"),
               cash.dateClosed ? dayAndTime(*cash.dateClosed, cash.timeClosed) : QString());
    row.insert(QStringLiteral("openingDateTimeText"), fullDateTime(cash.dateOpening));
    row.insert(QStringLiteral("closingDateTimeText"), cash.dateClosed ? fullDateTime(*cash.dateClosed) : QString());
    row.insert(QStringLiteral("sales"), sales);
    row.insert(QStringLiteral("balance"), balance);
    row.insert(QStringLiteral("beginningBalanceText"), soles(cash.beginningBalance));
    row.insert(QStringLiteral("salesText"), soles(sales));
    row.insert(QStringLiteral("balanceText"), soles(balance));
    return row;
}

QString CashesController::contentKind() const
{
    if (isLoading())
        return QStringLiteral("loading");
    if (m_isAdmin)
        return filteredCashes().isEmpty() ? QStringLiteral("emptyAdmin") : QStringLiteral("list");
    return summaryCash() ? QStringLiteral("card") : QStringLiteral("emptyUser");
}

std::optional<Cash> CashesController::summaryCash() const
{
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
    double sales = 0, cash = 0, yape = 0, plin = 0;
    if (m_activeCashReport) {
        for (const PaymentMethodSummary &method : m_activeCashReport->paymentMethods) {
            sales += method.total;
            if (method.paymentMethodType == QStringLiteral("01"))
                cash += method.total;
            if (method.description.contains(QStringLiteral("yape"), Qt::CaseInsensitive))
                yape += method.total;
            if (method.description.contains(QStringLiteral("plin"), Qt::CaseInsensitive))
                plin += method.total;
        }
    }
    const auto shown = summaryCash();
    const double opening = shown ? shown->beginningBalance : 0.0;
    return {{QStringLiteral("salesText"), currencyPen(sales)},
            {QStringLiteral("totalText"), currencyPen(sales + opening)},
            {QStringLiteral("openingText"), currencyPen(opening)},
            {QStringLiteral("cashText"), currencyPen(cash)},
            {QStringLiteral("yapeText"), currencyPen(yape)},
            {QStringLiteral("plinText"), currencyPen(plin)}};
}

QVariantList CashesController::stateFilterOptions() const
{
    QVariantList out{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("description"), QStringLiteral("Todos")}}};
    out += stateOptions();
    return out;
}

QVariantList CashesController::userFilterOptions() const
{
    QVariantList out{QVariantMap{{QStringLiteral("id"), QString()},
                                 {QStringLiteral("description"), QStringLiteral("Todos los usuarios")}}};
    for (const User &user : m_users)
        out.append(QVariantMap{{QStringLiteral("id"), user.remoteId ? QString::number(*user.remoteId) : QString()},
                               {QStringLiteral("description"), user.name}});
    return out;
}

std::optional<Cash> CashesController::findCash(const QVariant &cashId) const
{
    if (!cashId.isValid() || cashId.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 id = cashId.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    for (const Cash &cash : m_cashes) {
        if (cash.id == id)
            return cash;
    }
    if (m_myOpenCash && m_myOpenCash->id == id)
        return m_myOpenCash;
    return std::nullopt;
}

// ---- closing and deleting ---------------------------------------------------------------

namespace {

QString referenceOrSelected(const Cash &cash)
{
    return cash.referenceNumber && !cash.referenceNumber->isEmpty() ? *cash.referenceNumber
                                                                    : QStringLiteral("seleccionada");
}

const QString kRed = QStringLiteral("#F44336");

} // namespace

QCoro::Task<bool> CashesController::confirmCloseCash(Cash cash)
{
    QPointer<CashesController> self(this);
    const bool confirmed = co_await ConfirmDialog::show(
        QStringLiteral("Cerrar Caja"),
        QStringLiteral("¿Estás seguro de cerrar la caja ") + referenceOrSelected(cash) + QStringLiteral("?"), {},
        QStringLiteral("Cerrar"), kRed);
    if (!self || !confirmed)
        co_return false;
    co_await processCloseCash(cash);
    co_return true;
}

QCoro::Task<void> CashesController::processCloseCash(Cash cash)
{
    QPointer<CashesController> self(this);
    setBusy(true);
    try {
        Cash::Changes changes;
        changes.state = false;
        changes.dateClosed = DateTime::now();
        changes.timeClosed = Cash::currentTime();
        changes.syncStatus = QStringLiteral("PENDING_CLOSED");
        co_await m_repository->updateCash(cash.copyWith(changes));
        if (!self)
            co_return;
        safeShowSnackbar(QStringLiteral("Caja cerrada correctamente"), SnackbarType::success);
        co_await refreshData();
        if (!self)
            co_return;
        // The sale screen's gate follows at once: a session closed here is
        // no open session, whatever the back office still holds.
        co_await runPosCashCheck();
        if (!self)
            co_return;
        if (m_syncService && m_connectivity && m_connectivity->isConnected()) {
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Cash, searchQuery()));
            if (!self)
                co_return;
            // And again once the closing went up, with the back office's answer.
            co_await runPosCashCheck();
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al cerrar caja: ") + error);
            safeShowSnackbar(QStringLiteral("Error al cerrar caja"), SnackbarType::error);
        }
    }
    if (self)
        setBusy(false);
}

QCoro::Task<bool> CashesController::deleteCash(Cash cash)
{
    QPointer<CashesController> self(this);
    const bool confirmed = co_await confirmDeletion(
        QStringLiteral("Eliminar registro"),
        QStringLiteral("¿Eliminar la caja ") + referenceOrSelected(cash) + QStringLiteral("?"));
    if (!self || !confirmed)
        co_return false;
    bool deleted = false;
    try {
        if (!cash.id)
            throw AppException(QStringLiteral("La caja no tiene identificador"));
        co_await m_repository->deleteCash(*cash.id);
        deleted = true;
        if (!self)
            co_return true;
        safeShowSnackbar(QStringLiteral("Registro eliminado"), SnackbarType::success);
        co_await m_repository->refreshForCashs();
        if (!self)
            co_return true;
        co_await runPosCashCheck();
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al eliminar caja: ") + error);
            // A deletion that went through is not reported as failed when
            // only the reload after it failed.
            if (!deleted)
                safeShowSnackbar(QStringLiteral("Error al eliminar caja"), SnackbarType::error);
        }
    }
    co_return deleted;
}

QCoro::Task<void> CashesController::processDeleteCash(Cash cash)
{
    co_await deleteCash(std::move(cash));
}

void CashesController::requestCloseCash(const QVariant &cashId)
{
    if (const auto cash = findCash(cashId))
        detached(confirmCloseCash(*cash), QStringLiteral("Error al cerrar caja"));
}

void CashesController::requestDeleteCash(const QVariant &cashId)
{
    if (const auto cash = findCash(cashId))
        detached(processDeleteCash(*cash), QStringLiteral("Error al eliminar caja"));
}

// ---- reports ----------------------------------------------------------------------------

void CashesController::setReportState(bool generating, const QString &message)
{
    if (m_isGeneratingReport == generating && m_reportStatusMessage == message)
        return;
    m_isGeneratingReport = generating;
    m_reportStatusMessage = message;
    emit reportStateChanged();
}

QString CashesController::activeReportReference() const
{
    return m_activeCashReport ? m_activeCashReport->cash.referenceNumber.value_or(QString()) : QString();
}

QVariantMap CashesController::reportOptionsCash() const
{
    return m_reportOptionsCash ? rowOf(*m_reportOptionsCash) : QVariantMap();
}

void CashesController::showReportOptions(const QVariant &cashId)
{
    const auto cash = findCash(cashId);
    if (!cash)
        return;
    m_reportOptionsCash = cash;
    emit reportOptionsChanged();
}

void CashesController::closeReportOptions()
{
    if (!m_reportOptionsCash)
        return;
    m_reportOptionsCash.reset();
    emit reportOptionsChanged();
}

void CashesController::chooseReportOption(const QString &option)
{
    if (!m_reportOptionsCash)
        return;
    const Cash cash = *m_reportOptionsCash;
    closeReportOptions();
    if (option == QStringLiteral("pdf"))
        detached(generatePdfReport(cash), QStringLiteral("Error generando PDF de reporte"));
    else if (option == QStringLiteral("ticket"))
        detached(printCashReport(cash), QStringLiteral("Error imprimiendo reporte"));
}

void CashesController::requestPrintReport(const QVariant &cashId)
{
    if (const auto cash = findCash(cashId))
        detached(printCashReport(*cash), QStringLiteral("Error imprimiendo reporte"));
}

void CashesController::requestPdfReport(const QVariant &cashId)
{
    if (const auto cash = findCash(cashId))
        detached(generatePdfReport(*cash), QStringLiteral("Error generando PDF de reporte"));
}

void CashesController::requestShareReport(const QVariant &cashId)
{
    if (const auto cash = findCash(cashId))
        detached(shareCashReport(*cash), QStringLiteral("Error compartiendo reporte de caja"));
}

void CashesController::loadSelectedPrinter()
{
    try {
        m_selectedPrinter =
            PrinterService::loadSelectedPrinter(*Preferences::instance(), PrinterService::SavedPrinterReader::Screen);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al cargar impresora guardada: ") + currentErrorText());
    }
}

QCoro::Task<bool> CashesController::printCashReport(Cash cash)
{
    QPointer<CashesController> self(this);
    setReportState(true, QStringLiteral("Preparando impresión..."));
    closeReportOptions();
    bool printed = false;
    try {
        if (!cash.id)
            throw AppException(QStringLiteral("La caja no tiene identificador"));
        CashReport report = co_await m_repository->getCashReport(*cash.id);
        if (!self)
            co_return false;
        m_activeCashReport = report;
        emit activeCashReportChanged();
        if (!m_selectedPrinter)
            loadSelectedPrinter();
        if (!m_selectedPrinter)
            throw AppException(QStringLiteral("No hay impresora seleccionada"));
        auto printers = Container::find<PrinterService>();
        PrinterDevice printer = *m_selectedPrinter;
        bool reachable = co_await printers->checkConnection(printer);
        if (!self)
            co_return false;
        if (!reachable) {
            reachable = co_await printers->connect(printer);
            if (!self)
                co_return false;
        }
        if (!reachable)
            throw AppException(QStringLiteral("No se pudo conectar a la impresora"));
        m_selectedPrinter = printer;
        setReportState(true, QStringLiteral("Imprimiendo reporte..."));
        co_await printers->printCashReportQuick(printer, report);
        if (!self)
            co_return false;
        safeShowSnackbar(QStringLiteral("Reporte impreso exitosamente"), SnackbarType::success);
        printed = true;
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error imprimiendo reporte: ") + error);
            safeShowSnackbar(QStringLiteral("Error al imprimir: ") + error, SnackbarType::error);
        }
    }
    if (self)
        setReportState(false, QString());
    co_return printed;
}

QString CashesController::cashReportFileName(const Cash &cash, const DateTime &now)
{
    QString number;
    if (cash.referenceNumber)
        number = *cash.referenceNumber;
    else if (cash.id)
        number = QString::number(*cash.id);
    const QString raw = QStringLiteral("Reporte_Caja_") + cash.user + QLatin1Char('_') + number + QLatin1Char('_')
                        + now.toLocal().toIsoString() + QStringLiteral(".pdf");
    return PdfStorage::cashReportName(raw).value_or(QStringLiteral("Reporte_Caja.pdf"));
}

QString CashesController::saveCashReportToStorage(const QByteArray &bytes, const QString &fileName)
{
    try {
        return PdfStorage::saveCashReport(bytes, fileName);
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error guardando reporte de caja: ") + error);
        throw AppException(QStringLiteral("No se pudo guardar el reporte: ") + error);
    }
}

bool CashesController::viewPdfFile(const QString &path)
{
    try {
        auto opener = m_fileOpener ? m_fileOpener : registeredFileOpener();
        if (opener->open(path))
            return true;
        safeShowSnackbar(QStringLiteral("No se pudo abrir el archivo. Causa: no hay una aplicación para abrir ")
                             + PdfStorage::nativePath(path),
                         SnackbarType::error);
        return false;
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error abriendo PDF: ") + error);
        safeShowSnackbar(QStringLiteral("Error inesperado al intentar abrir el PDF: ") + error, SnackbarType::error);
        return false;
    }
}

namespace {

std::shared_ptr<PdfService> pdfService()
{
    if (auto service = Container::findOrNull<PdfService>())
        return service;
    return std::make_shared<PdfService>();
}

QByteArray renderedBytes(const ResponseModel &result)
{
    if (!result.success || !result.bytes || result.bytes->isEmpty())
        throw AppException(result.message.isEmpty() ? QStringLiteral("No se pudo generar el PDF") : result.message);
    return *result.bytes;
}

} // namespace

QCoro::Task<QString> CashesController::saveCashReportPdf(Cash cash, std::optional<qint64> establishmentId,
                                                         std::optional<qint64> userId)
{
    QPointer<CashesController> self(this);
    CashReport report = co_await m_repository->getCashReport(*cash.id, establishmentId, userId);
    if (!self)
        co_return QString();
    m_activeCashReport = report;
    emit activeCashReportChanged();
    const ResponseModel result = co_await pdfService()->createCashReportPdf(report);
    if (!self)
        co_return QString();
    co_return saveCashReportToStorage(renderedBytes(result), cashReportFileName(cash, DateTime::now()));
}

QCoro::Task<QString> CashesController::generatePdfReport(Cash cash)
{
    QPointer<CashesController> self(this);
    setReportState(true, QStringLiteral("Generando reporte PDF..."));
    closeReportOptions();
    QString written;
    try {
        if (!cash.id)
            throw AppException(QStringLiteral("La caja no tiene identificador"));
        const auto preferences = Preferences::instance();
        const QString userText = preferences->getStringOr(QStringLiteral("remoteUserId"), QStringLiteral("1"));
        const auto userId = NumberText::parseInteger(userText);
        if (!userId)
            throw AppException(QStringLiteral("Identificador de usuario no válido: ") + userText);
        std::optional<qint64> establishmentId;
        if (const auto stored = preferences->getInt(QStringLiteral("establishmentId")))
            establishmentId = *stored;
        const QString path = co_await saveCashReportPdf(cash, establishmentId, *userId);
        if (!self)
            co_return QString();
        written = path;
        if (viewPdfFile(path))
            safeShowSnackbar(QStringLiteral("PDF generado y abierto exitosamente"), SnackbarType::success);
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error generando PDF de reporte: ") + error);
            safeShowSnackbar(QStringLiteral("Error al generar PDF: ") + error, SnackbarType::error);
        }
    }
    if (self)
        setReportState(false, QString());
    co_return written;
}

QString CashesController::greeting(const QDateTime &now)
{
    const int hour = now.time().hour();
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Buenos días");
    if (hour >= 12 && hour <= 17)
        return QStringLiteral("Buenas tardes");
    return QStringLiteral("Buenas noches");
}

void CashesController::shareCashReportFile(const QString &path, const Cash &cash)
{
    try {
        const QFileInfo file(path);
        if (!file.exists())
            throw AppException(QStringLiteral("El archivo no se creó correctamente: ") + PdfStorage::nativePath(path));
        if (file.size() == 0)
            throw AppException(QStringLiteral("El archivo está vacío"));
        const QString reference = cash.referenceNumber.value_or(QString());
        const QString text = greeting(DateTime::now().toQDateTime().toLocalTime())
                             + QStringLiteral(", le adjuntamos el reporte de caja ") + reference
                             + QStringLiteral(", atte: Zorvane POS");
        auto sharer = m_fileSharer ? m_fileSharer : registeredFileSharer();
        // The desktop layer has no subject line: the text carries the reference.
        if (!sharer->share(PdfStorage::nativePath(path), text))
            throw AppException(QStringLiteral("No se pudo mostrar el archivo para compartir"));
    } catch (...) {
        const QString error = currentErrorText();
        m_logger->error(QStringLiteral("Error al compartir reporte: ") + error);
        const QString lower = error.toLower();
        if (lower.contains(QStringLiteral("permission")) || lower.contains(QStringLiteral("permiso")))
            safeShowSnackbar(QStringLiteral("Error de permisos al acceder al archivo"), SnackbarType::error);
        else if (lower.contains(QStringLiteral("no app available")) || lower.contains(QStringLiteral("no application")))
            safeShowSnackbar(QStringLiteral("No hay aplicaciones disponibles para compartir"), SnackbarType::warning);
        else
            safeShowSnackbar(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
        throw;
    }
}

QCoro::Task<QString> CashesController::shareCashReport(Cash cash)
{
    QPointer<CashesController> self(this);
    setReportState(true, QStringLiteral("Generando reporte para compartir..."));
    QString written;
    try {
        if (!cash.id)
            throw AppException(QStringLiteral("La caja no tiene identificador"));
        const QString path = co_await saveCashReportPdf(cash, std::nullopt, std::nullopt);
        if (!self)
            co_return QString();
        shareCashReportFile(path, cash);
        written = path;
        safeShowSnackbar(QStringLiteral("Reporte listo para compartir"), SnackbarType::success);
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error compartiendo reporte de caja: ") + error);
            safeShowSnackbar(QStringLiteral("Error al compartir reporte: ") + error, SnackbarType::error);
        }
    }
    if (self)
        setReportState(false, QString());
    co_return written;
}
