#include "cashes_controller.h"

#include "pos/pos_controller.h"

#include "cash_repository.h"
#include "connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "sync_service.h"
#include "user_repository.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>

namespace {

const QString CashContext = QStringLiteral("cash");

QString errorText(const std::exception &error)
{
    if (const auto *app = dynamic_cast<const AppException *>(&error))
        return app->message();
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

QString currentErrorText()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
        return Logger::describeCurrentException();
    }
}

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

} // namespace

CashesController::CashesController(QObject *parent)
    : ManagementListController(parent)
    , m_repository(Container::find<CashRepository>())
    , m_userRepository(Container::find<UserRepository>())
{
    setLoading(true);
    connect(this, &CashesController::cashesChanged, this,
            [this] { detached(updateMyOpenCash(), QStringLiteral("Error al actualizar la caja abierta")); });
}

CashesController::~CashesController()
{
    if (m_cashSubscription)
        m_repository->cashsStreamForCash()->cancel(m_cashSubscription);
    if (m_usersSubscription)
        m_userRepository->usersStream()->cancel(m_usersSubscription);
}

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
    if (m_cashSubscription)
        m_repository->cashsStreamForCash()->cancel(m_cashSubscription);
    if (m_usersSubscription)
        m_userRepository->usersStream()->cancel(m_usersSubscription);
    m_cashSubscription = 0;
    m_usersSubscription = 0;
    ManagementListController::onClose();
}

void CashesController::subscribeToCashesStream()
{
    setLoading(true);
    QPointer<CashesController> self(this);
    m_cashSubscription = m_repository->cashsStreamForCash()->listen([self](const PageEvent<Cash> &event) {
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
    m_usersSubscription = m_userRepository->usersStream()->listen([self](const PageEvent<User> &event) {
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
        m_logger->error(QStringLiteral("Error al actualizar lista de usuarios: ") + errorText(error));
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
    QPointer<CashesController> self(this);
    const auto got = co_await m_repository->getPage(page, pageSize, CashContext, searchQuery());
    if (!self || got.data.isEmpty())
        co_return 0;
    QList<Cash> rows = m_cashes;
    if (atTop)
        rows = got.data + rows;
    else
        rows += got.data;
    setCashes(rows);
    co_return int(got.data.size());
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
        out.append(cashToMap(cash));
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
        out.append(cashToMap(cash));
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
    return m_myOpenCash ? cashToMap(*m_myOpenCash) : QVariantMap();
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
            detached(showCustomSnackbar(QStringLiteral("Error al aplicar filtros"), SnackbarType::error),
                     QStringLiteral("No se pudo mostrar snackbar"));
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
        m_logger->error(QStringLiteral("Error al cargar caja: ") + errorText(error));
        detached(showCustomSnackbar(QStringLiteral("Error al cargar caja: ") + errorText(error), SnackbarType::error),
                 QStringLiteral("No se pudo mostrar snackbar"));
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
    auto pos = Container::findOrNull<PosController>();
    if (!pos)
        co_return false;
    co_await pos->forceCashCheckTask();
    co_return pos->hasOpenCash();
}

QCoro::Task<int> CashesController::recoverAfterFailedSave(QString warningWhenOpen, QString messageOtherwise,
                                                          SnackbarType kindOtherwise)
{
    QPointer<CashesController> self(this);
    const bool open = co_await runPosCashCheck();
    if (!self)
        co_return 0;
    if (open) {
        detached(showCustomSnackbar(warningWhenOpen, SnackbarType::warning),
                 QStringLiteral("No se pudo mostrar snackbar"));
        co_return 2;
    }
    detached(showCustomSnackbar(messageOtherwise, kindOtherwise), QStringLiteral("No se pudo mostrar snackbar"));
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
        detached(showCustomSnackbar(
                     QStringLiteral("Error: No se encontró información del usuario seleccionado. Intente recargar."),
                     SnackbarType::error),
                 QStringLiteral("No se pudo mostrar snackbar"));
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
    case Failure::Api:
        m_logger->error(QStringLiteral("Error de API al guardar caja: ") + failureText);
        result = co_await recoverAfterFailedSave(
            QStringLiteral("⚠️ Se ha cargado la caja abierta existente."),
            failureText.isEmpty() ? QStringLiteral("Error al comunicarse con el servidor. Intente nuevamente.")
                                  : failureText,
            SnackbarType::warning);
        break;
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
                    detached(showCustomSnackbar(QStringLiteral("⚠️ Ya tienes una caja aperturada (Ref: ") + reference
                                                    + QStringLiteral(" — Apertura: ")
                                                    + localMinutes(open->dateOpening).left(16)
                                                    + QStringLiteral("). Cierra la caja actual antes de abrir una nueva."),
                                                SnackbarType::warning),
                             QStringLiteral("No se pudo mostrar snackbar"));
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
    if (auto existing = Container::findOrNull<CashesController>())
        return existing;
    std::shared_ptr<CashesController> controller(new CashesController(),
                                                 [](CashesController *c) {
                                                     c->onClose();
                                                     c->deleteLater();
                                                 });
    QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
    auto registered = Container::putPermanent<CashesController>(controller);
    Container::addToGroup<CashesController>(QStringLiteral("session"));
    if (registered == controller)
        detached(controller->onInit(), QStringLiteral("Error al iniciar el controlador de cajas"));
    return registered;
}
