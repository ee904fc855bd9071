#include "quotations_controller.h"

#include "app/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "models/item.h"
#include "models/item2.h"
#include "printing/pdf_service.h"
#include "printing/pdf_storage.h"
#include "printing/printer_service.h"
#include "remote/company_repository.h"
#include "remote/connectivity_service.h"
#include "remote/establishment_repository.h"
#include "remote/quotation_repository.h"
#include "remote/sync_service.h"
#include "shell/file_opener.h"
#include "shell/file_sharer.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <cmath>

namespace {

QuotationsController::Timings g_defaultTimings;

QString currentError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

QString money(double value)
{
    return QStringLiteral("S/ ") + QString::number(value, 'f', 2);
}

// The case fold of the store's search.
QString folded(const QString &text)
{
    return text.toCaseFolded();
}

QString kindFolder(const QString &format)
{
    return format == QStringLiteral("ticket") ? QStringLiteral("ticket") : QStringLiteral("pdf");
}

QString serviceFormat(const QString &format)
{
    return format == QStringLiteral("ticket") ? QStringLiteral("TICKET") : QStringLiteral("A4");
}

// The line name of the items dialog: from the line's snapshot, else its
// PDF name.
QString lineName(const QuotationItem &line)
{
    QString name;
    const QVariant &raw = line.item;
    auto fromMap = [](const QVariantMap &map) {
        for (const char *key : {"description", "name", "full_description"}) {
            const QVariant value = map.value(QString::fromLatin1(key));
            if (value.isValid() && !value.isNull())
                return value.toString();
        }
        return QStringLiteral("Item");
    };
    if (raw.canConvert<Item2>() && raw.metaType() == QMetaType::fromType<Item2>()) {
        name = raw.value<Item2>().description.value_or(QStringLiteral("Item"));
    } else if (raw.metaType() == QMetaType::fromType<Item>()) {
        name = raw.value<Item>().name;
    } else if (raw.typeId() == QMetaType::QVariantMap) {
        name = fromMap(raw.toMap());
    } else if (raw.typeId() == QMetaType::QString) {
        const QString text = raw.toString();
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        name = json.isObject() ? fromMap(json.object().toVariantMap()) : text;
    } else if (const auto snapshot = line.snapshot()) {
        name = snapshot->description.value_or(QStringLiteral("Item"));
    } else {
        name = QStringLiteral("Item");
    }
    if ((name == QStringLiteral("Item") || name.isEmpty()) && !line.nameProductPdf.isEmpty())
        name = line.nameProductPdf;
    return name;
}

} // namespace

// ---------------------------------------------------------------------------
// Start-up

QuotationsController::QuotationsController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_repository(Container::find<QuotationRepository>()),
      m_companyRepository(Container::findOrNull<CompanyRepository>()),
      m_establishmentRepository(Container::findOrNull<EstablishmentRepository>()),
      m_pdfService(Container::findOrNull<PdfService>()),
      m_logger(Logger::shared())
{
    // A saved form closes with its answer (the list reloads).
    connect(&DataChanges::instance(), &DataChanges::quotationsChanged, this, [this] { finishForm(true); });
}

QuotationsController::~QuotationsController() = default;

void QuotationsController::setDefaultTimings(Timings timings)
{
    g_defaultTimings = timings;
}

void QuotationsController::onInit()
{
    try {
        m_syncService = Container::findOrNull<SyncService>();
    } catch (...) {
        m_syncService.reset();
    }
    m_repository->clearQuotationContext();
    detached(refreshData(), QStringLiteral("Error cargando cotizaciones"));
    loadSelectedPrinter();
}

void QuotationsController::onClose()
{
    m_repository->clearQuotationContext();
}

void QuotationsController::loadSelectedPrinter()
{
    try {
        const auto preferences = Preferences::instance();
        m_printLogo = PrinterService::printLogoEnabled(*preferences);
        m_selectedPrinter =
            PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Screen);
    } catch (...) {
        m_selectedPrinter.reset();
        m_logger->error(QStringLiteral("Error al cargar impresora guardada: ") + currentError());
    }
    emit selectedPrinterChanged();
}

// ---------------------------------------------------------------------------
// List

void QuotationsController::setLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit loadingChanged();
}

void QuotationsController::refresh(bool forceSync, bool showLoader)
{
    detached(refreshData(forceSync, showLoader), QStringLiteral("Error cargando cotizaciones"));
}

QCoro::Task<void> QuotationsController::refreshData(bool forceSync, bool showLoader)
{
    QPointer<QuotationsController> self(this);
    if (showLoader)
        setLoading(true);
    if (forceSync && connectivityOnline() && m_syncService) {
        if (m_syncService->isSyncing()) {
            showSnackbarNow(QStringLiteral("Sincronización en curso..."), SnackbarType::info);
            if (showLoader)
                detached(loadLocalData(), QStringLiteral("Error cargando cotizaciones"));
            co_return;
        }
        try {
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Quotation));
        } catch (...) {
            if (self)
                m_logger->error(QStringLiteral("Error triggersing sync from refresh: ") + currentError());
        }
        if (!self)
            co_return;
    }
    co_await loadLocalData();
}

QCoro::Task<void> QuotationsController::loadLocalData()
{
    QPointer<QuotationsController> self(this);
    m_currentPage = 1;
    m_firstLoadedPage = 1;
    m_lastLoadedPage = 1;
    m_quotations.clear();
    m_filteredQuotations.clear();
    emit pagingChanged();
    emit quotationsChanged();
    try {
        co_await m_repository->refreshForQuotations(1);
        if (!self)
            co_return;
        co_await loadDocuments(1);
    } catch (...) {
        if (self)
            setLoading(false);
        throw;
    }
    if (self)
        setLoading(false);
}

void QuotationsController::applyFiltersToRepository()
{
    const QString context = QuotationRepository::QuotationsContext;
    m_repository->setFilterForContext(QStringLiteral("number"),
                                      m_numberText.isEmpty() ? QVariant() : QVariant(m_numberText), context);
    QVariant customer;
    if (m_selectedCustomer && m_selectedCustomer->id.value_or(0) != 0) {
        // Both stores that answer compare the customer's own id: the local
        // store its local ids, and the shop server (client mode) the ids of
        // its own persons, which are the ids a client device holds.
        customer = *m_selectedCustomer->id;
    }
    m_repository->setFilterForContext(QStringLiteral("customer_id"), customer, context);
    QVariant dates;
    if (m_startDate.isValid() || m_endDate.isValid()) {
        QVariantMap range;
        range.insert(QStringLiteral("start"), m_startDate.isValid()
                                                  ? QVariant(DateTime::fromQDateTime(m_startDate).toIsoString())
                                                  : QVariant());
        range.insert(QStringLiteral("end"), m_endDate.isValid()
                                                ? QVariant(DateTime::fromQDateTime(m_endDate).toIsoString())
                                                : QVariant());
        dates = range;
    }
    m_repository->setFilterForContext(QStringLiteral("date_of_issue"), dates, context);
    m_repository->setFilterForContext(QStringLiteral("state_type_id"),
                                      m_selectedStateTypeId.isEmpty() ? QVariant() : QVariant(m_selectedStateTypeId),
                                      context);
}

QCoro::Task<void> QuotationsController::loadDocuments(int page)
{
    QPointer<QuotationsController> self(this);
    try {
        applyFiltersToRepository();
        const PaginatedItems<Quotation> result =
            co_await m_repository->getPage(page, pageSize, QuotationRepository::QuotationsContext);
        if (!self)
            co_return;
        m_totalCount = int(result.totalCount);
        m_totalPages = int((m_totalCount + pageSize - 1) / pageSize);
        if (!m_quotations.isEmpty() && page == m_firstLoadedPage - 1) {
            m_quotations = result.data + m_quotations;
            m_firstLoadedPage = page;
        } else {
            m_quotations = result.data;
            m_firstLoadedPage = page;
            m_lastLoadedPage = page;
        }
        m_filteredQuotations = m_quotations;
        m_currentPage = page;
        m_loadError.clear();
        applyLocalFilters();
        emit pagingChanged();
        emit loadingChanged();
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error cargando cotizaciones: ") + error);
        // A failed load leaves no placeholder list behind: the empty panel
        // shows the error.
        m_loadError = QStringLiteral("Error al cargar cotizaciones: ") + error;
        m_isLoading = false;
        emit loadingChanged();
        emit quotationsChanged();
        showSnackbarNow(QStringLiteral("Error al cargar cotizaciones"), SnackbarType::error);
    }
}

void QuotationsController::applyLocalFilters()
{
    QList<Quotation> rows = m_quotations;
    if (!m_selectedStateTypeId.isEmpty()) {
        rows.removeIf([&](const Quotation &q) { return q.stateTypeId != m_selectedStateTypeId; });
    }
    if (m_selectedCustomer && m_selectedCustomer->id.value_or(0) != 0) {
        const Person &customer = *m_selectedCustomer;
        rows.removeIf([&](const Quotation &q) {
            if (q.customerId == *customer.id)
                return false;
            if (customer.remoteId && q.customerRemoteId == customer.remoteId)
                return false;
            if (q.customerNavigation && q.customerNavigation->id == customer.id)
                return false;
            if (q.customerNavigation && q.customerNavigation->remoteId && customer.remoteId
                && q.customerNavigation->remoteId == customer.remoteId)
                return false;
            return true;
        });
    }
    if (!m_numberText.isEmpty()) {
        const QString needle = folded(m_numberText);
        rows.removeIf([&](const Quotation &q) {
            if (q.number && folded(*q.number).contains(needle))
                return false;
            if (q.prefix && folded(*q.prefix).contains(needle))
                return false;
            return true;
        });
    }
    m_filteredQuotations = rows;
    emit quotationsChanged();
}

void QuotationsController::loadMore()
{
    detached(loadMoreTask(), QStringLiteral("Error cargando más cotizaciones"));
}

QCoro::Task<void> QuotationsController::loadMoreTask()
{
    if (m_isLoadingMore || m_currentPage >= m_totalPages)
        co_return;
    QPointer<QuotationsController> self(this);
    m_isLoadingMore = true;
    emit loadingChanged();
    const int next = m_currentPage + 1;
    try {
        if (m_timings.loadMoreDelay.count() > 0)
            co_await QCoro::sleepFor(m_timings.loadMoreDelay);
        if (!self)
            co_return;
        applyFiltersToRepository();
        const PaginatedItems<Quotation> result =
            co_await m_repository->getPage(next, pageSize, QuotationRepository::QuotationsContext);
        if (!self)
            co_return;
        QList<Quotation> fresh;
        for (const Quotation &q : result.data) {
            const bool held = std::any_of(m_quotations.cbegin(), m_quotations.cend(),
                                          [&](const Quotation &h) { return h.id == q.id; });
            if (!held)
                fresh.append(q);
        }
        if (!fresh.isEmpty()) {
            m_quotations.append(fresh);
            m_filteredQuotations = m_quotations;
            m_currentPage = next;
            m_lastLoadedPage = next;
            emit quotationsChanged();
            emit pagingChanged();
        }
    } catch (...) {
        if (self) {
            m_isLoadingMore = false;
            emit loadingChanged();
        }
        throw;
    }
    m_isLoadingMore = false;
    emit loadingChanged();
}

void QuotationsController::loadPrevious()
{
    detached(loadPreviousTask(), QStringLiteral("Error cargando cotizaciones anteriores"));
}

QCoro::Task<void> QuotationsController::loadPreviousTask()
{
    if (!(m_firstLoadedPage > 1 && !m_isLoadingPrevious))
        co_return;
    QPointer<QuotationsController> self(this);
    m_isLoadingPrevious = true;
    emit loadingChanged();
    const int page = m_firstLoadedPage - 1;
    try {
        applyFiltersToRepository();
        const PaginatedItems<Quotation> result =
            co_await m_repository->getPage(page, pageSize, QuotationRepository::QuotationsContext);
        if (!self)
            co_return;
        QList<Quotation> fresh;
        for (const Quotation &q : result.data) {
            const bool held = std::any_of(m_quotations.cbegin(), m_quotations.cend(),
                                          [&](const Quotation &h) { return h.id == q.id; });
            if (!held)
                fresh.append(q);
        }
        if (!fresh.isEmpty()) {
            m_quotations = fresh + m_quotations;
            m_filteredQuotations = m_quotations;
            m_firstLoadedPage = page;
            emit quotationsChanged();
            emit pagingChanged();
            emit scrollByRequested(120.0 * fresh.size());
        }
    } catch (...) {
        if (self) {
            m_isLoadingPrevious = false;
            emit loadingChanged();
        }
        throw;
    }
    m_isLoadingPrevious = false;
    emit loadingChanged();
}

void QuotationsController::listScrolled(double fromTop, double fromEnd)
{
    if (fromEnd <= 200)
        loadMore();
    if (fromTop <= 50)
        loadPrevious();
}

void QuotationsController::changePage(int page)
{
    if (page <= 0 || page > m_totalPages || page == m_currentPage)
        return;
    m_currentPage = page;
    emit pagingChanged();
    detached(m_repository->refreshForQuotations(page), QStringLiteral("Error cargando cotizaciones"));
    detached(loadDocuments(page), QStringLiteral("Error cargando cotizaciones"));
}

void QuotationsController::resetFilters()
{
    m_numberText.clear();
    m_startDate = QDateTime();
    m_endDate = QDateTime();
    m_selectedCustomer.reset();
    m_selectedStateTypeId.clear();
    emit filtersChanged();
    m_repository->clearFiltersForContext(QuotationRepository::QuotationsContext);
    refresh();
}

// ---------------------------------------------------------------------------
// Filters

void QuotationsController::setNumberText(const QString &text)
{
    if (text == m_numberText)
        return;
    m_numberText = text;
    emit filtersChanged();
}

void QuotationsController::setStartDate(const QDateTime &date)
{
    if (date == m_startDate)
        return;
    m_startDate = date;
    emit filtersChanged();
}

void QuotationsController::setEndDate(const QDateTime &date)
{
    if (date == m_endDate)
        return;
    m_endDate = date;
    emit filtersChanged();
}

void QuotationsController::setSelectedCustomer(const QVariantMap &person)
{
    const qint64 id = person.value(QStringLiteral("id")).toLongLong();
    if (person.isEmpty() || id == 0) {
        setSelectedCustomer(std::optional<Person>());
        return;
    }
    Person chosen;
    chosen.id = id;
    const QVariant remote = person.value(QStringLiteral("remoteId"));
    if (remote.isValid() && !remote.isNull() && remote.toLongLong() > 0)
        chosen.remoteId = remote.toLongLong();
    chosen.name = person.value(QStringLiteral("name")).toString();
    chosen.number = person.value(QStringLiteral("number")).toString();
    setSelectedCustomer(std::optional<Person>(chosen));
}

void QuotationsController::setSelectedCustomer(const std::optional<Person> &person)
{
    m_selectedCustomer = person;
    emit filtersChanged();
}

QVariantMap QuotationsController::selectedCustomerMap() const
{
    if (!m_selectedCustomer)
        return {};
    return {{QStringLiteral("id"), m_selectedCustomer->id.value_or(0)},
            {QStringLiteral("remoteId"),
             m_selectedCustomer->remoteId ? QVariant(*m_selectedCustomer->remoteId) : QVariant()},
            {QStringLiteral("name"), m_selectedCustomer->name},
            {QStringLiteral("number"), m_selectedCustomer->number}};
}

void QuotationsController::setSelectedStateTypeId(const QString &id)
{
    if (id == m_selectedStateTypeId)
        return;
    m_selectedStateTypeId = id;
    emit filtersChanged();
}

QVariantList QuotationsController::stateTypes()
{
    auto entry = [](const char *id, const char *description) {
        return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                           {QStringLiteral("description"), QString::fromUtf8(description)}};
    };
    return {entry("01", "Registrado"), entry("05", "Aceptado"), entry("11", "Anulado")};
}

void QuotationsController::setShowFilters(bool value)
{
    if (value == m_showFilters)
        return;
    m_showFilters = value;
    emit showFiltersChanged();
}

// ---------------------------------------------------------------------------
// Shown texts

QString QuotationsController::titleOf(const Quotation &quotation)
{
    return quotation.prefix.value_or(QStringLiteral("COT")) + QLatin1Char('-')
           + quotation.number.value_or(QStringLiteral("---"));
}

bool QuotationsController::isAnnulled(const Quotation &quotation)
{
    if (quotation.stateTypeId == QStringLiteral("11"))
        return true;
    if (!quotation.stateTypeDescription)
        return false;
    const QString upper = quotation.stateTypeDescription->toUpper();
    return upper == QStringLiteral("ANULADO") || upper == QStringLiteral("POR ANULAR");
}

QString QuotationsController::formatTime(const QString &timeOfIssue)
{
    return storedTimeText(timeOfIssue);
}

QString QuotationsController::pdfFileName(qint64 id, const QString &prefix, const QString &number,
                                         const QString &format)
{
    // A quotation without its series or number is named by its own id: two
    // such quotations never share (or overwrite) one file. A series-number
    // name always holds a "-", this one never does.
    const QString base = !prefix.isEmpty() && !number.isEmpty() ? prefix + QLatin1Char('-') + number
                                                                 : QStringLiteral("cotizacion_") + QString::number(id);
    return base + (format == QStringLiteral("ticket") ? QStringLiteral("-ticket") : QString()) + QStringLiteral(".pdf");
}

QVariantMap QuotationsController::rowFor(const Quotation &q)
{
    QVariantMap row;
    row.insert(QStringLiteral("id"), q.id ? QVariant(*q.id) : QVariant());
    row.insert(QStringLiteral("title"), titleOf(q));
    row.insert(QStringLiteral("customer"), q.customer);
    row.insert(QStringLiteral("dateText"), q.dateOfIssue.toQDateTime().toString(QStringLiteral("dd/MM/yyyy")));
    row.insert(QStringLiteral("timeText"), formatTime(q.timeOfIssue));
    row.insert(QStringLiteral("totalText"), money(q.total));
    row.insert(QStringLiteral("totalTaxedText"), QStringLiteral("Gravado: ") + money(q.totalTaxed));
    row.insert(QStringLiteral("stateTypeId"), q.stateTypeId);
    const QString description = q.stateTypeDescription.value_or(QString());
    row.insert(QStringLiteral("stateDescription"), description);
    row.insert(QStringLiteral("isAnnulled"), isAnnulled(q));

    QString statusColor = QStringLiteral("#757575");
    QString statusBackground = QStringLiteral("#1A9E9E9E");
    QString statusText = description.toUpper();
    if (description == QStringLiteral("Por anular")) {
        statusColor = QStringLiteral("#FFB703");
        statusText = QStringLiteral("POR ANULAR");
    } else if (description == QStringLiteral("Anulado")) {
        statusColor = QStringLiteral("#F44336");
        statusText = QStringLiteral("ANULADO");
    } else if (description == QStringLiteral("Aceptado")) {
        statusColor = QStringLiteral("#4CAF50");
        statusText = QStringLiteral("ACEPTADO");
    }
    if (statusColor != QStringLiteral("#757575"))
        statusBackground = QStringLiteral("#1A") + statusColor.mid(1);
    row.insert(QStringLiteral("statusText"), statusText);
    row.insert(QStringLiteral("statusColor"), statusColor);
    row.insert(QStringLiteral("statusBackground"), statusBackground);

    struct Sync {
        const char *color, *icon, *card, *table, *tooltip;
    };
    Sync sync{"#757575", "help", "DESCONOCIDO", "DESCONOCIDO", "Estado de sincronización desconocido"};
    if (q.syncStatus == QStringLiteral("SYNCED"))
        sync = {"#4CAF50", "cloud_done", "SINCRONIZADO", "SINCRONIZADO", "Sincronizado con la nube"};
    else if (q.syncStatus == QStringLiteral("PENDING_CREATE"))
        sync = {"#2196F3", "cloud_upload", "PENDIENTE ENVÍO", "PENDIENTE ENVÍO", "Pendiente de subir a la nube"};
    else if (q.syncStatus == QStringLiteral("PENDING_UPDATE"))
        sync = {"#9ACBD0", "sync_problem", "PENDIENTE CAMBIOS", "PENDIENTE CAMBIOS",
                "Cambios pendientes de sincronizar"};
    else if (q.syncStatus == QStringLiteral("PENDING_DELETE"))
        sync = {"#F44336", "delete_sweep", "POR ANULAR", "POR ELIMINAR", "Eliminación pendiente en la nube"};
    const QString syncColor = QString::fromLatin1(sync.color);
    const bool unknown = syncColor == QStringLiteral("#757575");
    row.insert(QStringLiteral("syncStatus"), q.syncStatus);
    row.insert(QStringLiteral("syncColor"), syncColor);
    row.insert(QStringLiteral("syncBackground"),
               unknown ? QStringLiteral("#1A9E9E9E") : QStringLiteral("#26") + syncColor.mid(1));
    row.insert(QStringLiteral("syncBorder"), QStringLiteral("#4D") + syncColor.mid(1));
    row.insert(QStringLiteral("syncIcon"), QString::fromLatin1(sync.icon));
    row.insert(QStringLiteral("syncCardText"), QString::fromUtf8(sync.card));
    row.insert(QStringLiteral("syncTableText"), QString::fromUtf8(sync.table));
    row.insert(QStringLiteral("syncTooltip"), QString::fromUtf8(sync.tooltip));
    return row;
}

QVariantList QuotationsController::filteredQuotationsList() const
{
    QVariantList rows;
    rows.reserve(m_filteredQuotations.size());
    for (const Quotation &q : m_filteredQuotations)
        rows.append(rowFor(q));
    return rows;
}

// ---------------------------------------------------------------------------
// Actions

void QuotationsController::setProcessing(bool on, const QString &message, const QString &document)
{
    m_isProcessing = on;
    m_processingMessage = message;
    m_processingDocument = document;
    emit processingChanged();
}

void QuotationsController::handleQuotationAction(int row, const QString &action)
{
    if (row < 0 || row >= m_filteredQuotations.size())
        return;
    handleQuotationAction(m_filteredQuotations.at(row), action);
}

void QuotationsController::handleQuotationAction(const Quotation &quotation, const QString &action)
{
    const QString context = QStringLiteral("Error en la acción de cotización");
    if (action == QStringLiteral("view_items")) {
        detached(showQuotationItems(quotation), context);
    } else if (action == QStringLiteral("edit")) {
        const QString state = quotation.stateTypeDescription.value_or(QString()).toUpper();
        if (state == QStringLiteral("ANULADO") || state == QStringLiteral("POR ANULAR"))
            showSnackbarNow(QStringLiteral("No se puede editar una cotización anulada"), SnackbarType::warning);
        else
            detached(editQuotation(quotation), context);
    } else if (action == QStringLiteral("pdf") || action == QStringLiteral("ticket")) {
        // Viewing and sharing name the file alike (see pdfFileName).
        detached(generatePdf(quotation.id.value_or(0), quotation.prefix.value_or(QString()),
                             quotation.number.value_or(QString()),
                             action == QStringLiteral("ticket") ? QStringLiteral("ticket") : QStringLiteral("a4"),
                             true),
                 context);
    } else if (action == QStringLiteral("share") || action == QStringLiteral("share_ticket")) {
        if (!quotation.id) {
            showSnackbarNow(QStringLiteral("Error: ID de cotización no válido"), SnackbarType::error);
            return;
        }
        detached(shareQuotation(*quotation.id, quotation.prefix.value_or(QString()),
                                quotation.number.value_or(QString()),
                                action == QStringLiteral("share_ticket") ? QStringLiteral("ticket")
                                                                         : QStringLiteral("a4")),
                 context);
    } else if (action == QStringLiteral("print")) {
        detached(printQuotation(quotation), context);
    } else if (action == QStringLiteral("anular")) {
        if (quotation.id)
            detached(anularQuotation(*quotation.id), context);
    }
}

QCoro::Task<std::optional<Company>> QuotationsController::currentCompany()
{
    try {
        if (m_companyRepository)
            co_return co_await m_companyRepository->getCompany();
    } catch (...) {
        m_logger->error(QStringLiteral("Error obteniendo compañia: ") + currentError());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Establishment>> QuotationsController::currentEstablishment(qint64 id)
{
    try {
        if (m_establishmentRepository)
            co_return co_await m_establishmentRepository->getEstablishment(id);
    } catch (...) {
        m_logger->error(QStringLiteral("Error obteniendo establecimiento: ") + currentError());
    }
    co_return std::nullopt;
}

QCoro::Task<QByteArray> QuotationsController::generatePdfLocally(Quotation quotation, Company company,
                                                                 Establishment establishment, QString format)
{
    Quotation copy = quotation;
    copy.prefix = quotation.prefix.value_or(QString());
    if (!copy.dateOfDue)
        copy.dateOfDue = DateTime::now();
    copy.paymentMethodTypeId = QStringLiteral("1");
    copy.payments.clear();
    for (QuotationItem &line : copy.items) {
        line.id.reset();
        line.remoteId.reset();
        line.warehouseId.reset();
        line.additionalInformation.clear();
        line.nameProductPdf.clear();
        line.totalBaseIsc = line.percentageIsc = line.totalIsc = 0;
        line.totalBaseOtherTaxes = line.percentageOtherTaxes = line.totalOtherTaxes = 0;
        line.totalCharge = line.totalDiscount = 0;
        line.attributes.clear();
        line.charges.clear();
        line.discounts.clear();
        line.syncStatus = QStringLiteral("SYNCED");
    }
    auto pdf = m_pdfService ? m_pdfService : std::make_shared<PdfService>();
    const ResponseModel result =
        co_await pdf->createExampleQuotationObject(company, establishment, serviceFormat(format), copy);
    if (!result.success)
        throw AppException(result.message);
    co_return result.bytes.value_or(QByteArray());
}

QCoro::Task<void> QuotationsController::generatePdf(qint64 id, QString prefix, QString number, QString format,
                                                    bool forceRegenerate, bool openFile)
{
    co_await buildPdf(id, std::move(prefix), std::move(number), std::move(format), forceRegenerate, openFile);
}

QCoro::Task<std::optional<QString>> QuotationsController::buildPdf(qint64 id, QString prefix, QString number,
                                                                   QString format, bool forceRegenerate,
                                                                   bool openFile)
{
    QPointer<QuotationsController> self(this);
    setProcessing(true, QStringLiteral("Generando PDF..."), QStringLiteral("Cotización ") + number);
    const QString name = pdfFileName(id, prefix, number, format);
    std::optional<QString> built;
    const QString kind = kindFolder(format);
    try {
        std::optional<Quotation> quotation = co_await m_repository->getQuotationWithRelationsById(id);
        if (!self)
            co_return std::nullopt;
        if (!forceRegenerate && quotation) {
            // A stored file older than the quotation's last change is rebuilt.
            const auto stored = PdfStorage::existingNamed(
                name, kind, quotation->updatedAt.value_or(quotation->createdAt));
            if (stored) {
                if (openFile)
                    registeredFileOpener()->open(*stored);
                setProcessing(false, m_processingMessage, m_processingDocument);
                co_return stored;
            }
        }
        if (!quotation)
            throw AppException(QStringLiteral("Cotización no encontrada"));
        const std::optional<Company> company = co_await currentCompany();
        if (!self)
            co_return std::nullopt;
        if (!company)
            throw AppException(QStringLiteral("No se encontró información de la empresa"));
        const std::optional<Establishment> establishment = co_await currentEstablishment(quotation->establishmentId);
        if (!self)
            co_return std::nullopt;
        if (!establishment)
            throw AppException(QStringLiteral("No se encontró información del establecimiento"));
        std::optional<QByteArray> bytes;
        if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 1)
            bytes = co_await m_repository->generatePdfOnLocalServer(*quotation, *company, *establishment,
                                                                    serviceFormat(format));
        else
            bytes = co_await generatePdfLocally(*quotation, *company, *establishment, format);
        if (!self)
            co_return std::nullopt;
        if (!bytes || bytes->isEmpty())
            throw AppException(QStringLiteral("No se pudieron obtener los bytes del PDF"));
        const QString path = PdfStorage::saveNamed(*bytes, name, kind);
        built = path;
        if (openFile)
            registeredFileOpener()->open(path);
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return std::nullopt;
        m_logger->error(QStringLiteral("Error descargando PDF: ") + error);
        showSnackbarNow(QStringLiteral("Error al generar PDF: ") + error, SnackbarType::error);
    }
    if (self)
        setProcessing(false, m_processingMessage, m_processingDocument);
    co_return built;
}

QCoro::Task<void> QuotationsController::shareQuotation(qint64 id, QString prefix, QString number, QString format)
{
    QPointer<QuotationsController> self(this);
    setProcessing(true, QStringLiteral("Preparando para compartir..."), m_processingDocument);
    const QString name = pdfFileName(id, prefix, number, format);
    const QString kind = kindFolder(format);
    try {
        DateTime changed = DateTime::fromMillisecondsSinceEpoch(0);
        if (const auto quotation = co_await m_repository->getQuotationWithRelationsById(id))
            changed = quotation->updatedAt.value_or(quotation->createdAt);
        if (!self)
            co_return;
        // The file is this quotation's own (its name is unique to it); when
        // it has to be built, the file shared is the one that build wrote.
        std::optional<QString> path = PdfStorage::existingNamed(name, kind, changed);
        if (!path) {
            path = co_await buildPdf(id, prefix, number, format, false, false);
            if (!self)
                co_return;
            setProcessing(m_isProcessing, QStringLiteral("Preparando para compartir..."), m_processingDocument);
        }
        if (!path)
            throw AppException(QStringLiteral("No se pudo generar el archivo para compartir"));
        if (QFileInfo::exists(*path)) {
            const std::optional<Company> company = co_await currentCompany();
            if (!self)
                co_return;
            const QString label = !prefix.isEmpty() && !number.isEmpty()
                                      ? prefix + QLatin1Char(' ') + number
                                      : QStringLiteral("Cotización ") + QString::number(id);
            registeredFileSharer()->share(PdfStorage::nativePath(*path),
                                          label + QStringLiteral(" - ") + (company ? company->name : QString()));
        }
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error al compartir cotización: ") + error);
        showSnackbarNow(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
    }
    if (self)
        setProcessing(false, QString(), m_processingDocument);
}

QCoro::Task<void> QuotationsController::printQuotation(Quotation quotation)
{
    QPointer<QuotationsController> self(this);
    // The printer chosen in the settings may have changed since start-up.
    loadSelectedPrinter();
    if (!m_selectedPrinter) {
        showSnackbarNow(QStringLiteral("No hay impresora seleccionada"), SnackbarType::warning);
        co_return;
    }
    setProcessing(m_isProcessing, QStringLiteral("Imprimiendo..."), m_processingDocument);
    try {
        PrinterDevice printer = *m_selectedPrinter;
        auto printers = Container::find<PrinterService>();
        if (!co_await printers->checkConnection(printer) && !co_await printers->connect(printer))
            throw AppException(QStringLiteral("No se pudo conectar a la impresora ") + printer.name);
        if (!self)
            co_return;
        const std::optional<Quotation> stored =
            co_await m_repository->getQuotationWithRelationsById(quotation.id.value_or(0));
        if (!self)
            co_return;
        if (!stored)
            throw AppException(QStringLiteral("No se pudo cargar la información completa de la cotización"));
        const std::optional<Company> company = co_await currentCompany();
        if (!self)
            co_return;
        std::optional<Establishment> establishment;
        if (company)
            establishment = co_await currentEstablishment(stored->establishmentId);
        if (!self)
            co_return;
        if (!company || !establishment)
            throw AppException(QStringLiteral("Faltan datos de empresa o establecimiento"));
        std::optional<QByteArray> logo;
        if (m_printLogo && company->logo && !company->logo->isEmpty() && company->logoStore
            && !company->logoStore->isEmpty()) {
            auto pdf = m_pdfService ? m_pdfService : std::make_shared<PdfService>();
            logo = co_await pdf->loadLogoFromUrl(*company->logo, *company->logoStore, true);
            if (!self)
                co_return;
        }
        co_await printers->printQuotation(*company, *establishment, logo, printer, *stored);
        if (!self)
            co_return;
        showSnackbarNow(QStringLiteral("Impresión enviada correctamente"), SnackbarType::success);
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error al imprimir cotización: ") + error);
        showSnackbarNow(QStringLiteral("Error al imprimir: ") + error, SnackbarType::error);
    }
    if (self)
        setProcessing(m_isProcessing, QString(), m_processingDocument);
}

QCoro::Task<void> QuotationsController::anularQuotation(qint64 id)
{
    QPointer<QuotationsController> self(this);
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Anular Cotización"),
                                                        QStringLiteral("¿Estás seguro de anular esta cotización?"),
                                                        {}, QStringLiteral("Sí, Anular"));
    if (!self || !confirmed)
        co_return;
    try {
        // In client mode the shop server's refusal arrives as an exception
        // and is shown instead of the success message.
        co_await m_repository->deleteQuotation(id);
        if (!self)
            co_return;
        showSnackbarNow(QStringLiteral("Cotización anulada"), SnackbarType::success);
        co_await refreshData();
        if (!self)
            co_return;
        if (m_syncService && connectivityOnline())
            detached(m_syncService->startFullBackgroundSync(
                         SyncService::Options::forModel(SyncService::Model::Quotation)),
                     QStringLiteral("Error sincronizando cotizaciones"));
    } catch (...) {
        const QString error = currentError();
        if (self)
            showSnackbarNow(error, SnackbarType::error);
    }
}

QCoro::Task<void> QuotationsController::openForm(QVariantMap arguments)
{
    QPointer<QuotationsController> self(this);
    Router &router = Router::current();
    auto isOpen = [](const Router &r) {
        for (const Router::Page &page : r.stack())
            if (page.name == FormRoute)
                return true;
        return false;
    };
    m_formOpen = true;
    QPointer<Router> watched(&router);
    m_formRouteWatch = connect(&router, &Router::currentRouteChanged, this, [this, watched, isOpen] {
        if (watched && !isOpen(*watched))
            finishForm(false);
    });
    auto answer = qCoro(this, &QuotationsController::formFinished);
    router.toNamed(FormRoute, arguments);
    if (!isOpen(router))
        finishForm(false);
    const bool result = co_await answer;
    if (!self)
        co_return;
    if (result)
        co_await refreshData();
}

void QuotationsController::finishForm(bool result)
{
    if (!m_formOpen)
        return;
    m_formOpen = false;
    disconnect(m_formRouteWatch);
    emit formFinished(result);
}

QCoro::Task<void> QuotationsController::editQuotation(Quotation quotation)
{
    QPointer<QuotationsController> self(this);
    try {
        if (!quotation.id)
            throw AppException(QStringLiteral("Cotización sin id"));
        const std::optional<Quotation> stored = co_await m_repository->getQuotationWithRelationsById(*quotation.id);
        if (!self)
            co_return;
        if (!stored) {
            showSnackbarNow(QStringLiteral("No se pudo cargar la cotización completa"), SnackbarType::error);
            co_return;
        }
        QVariantMap arguments;
        arguments.insert(QStringLiteral("mode"), QStringLiteral("edit"));
        arguments.insert(QStringLiteral("quotation"), QVariant::fromValue(*stored));
        co_await openForm(arguments);
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error preparando edición de cotización: ") + error);
        showSnackbarNow(QStringLiteral("Error al cargar datos"), SnackbarType::error);
    }
}

void QuotationsController::goToCreateQuotation()
{
    detached(goToCreateQuotationTask(), QStringLiteral("Error al abrir la cotización"));
}

QCoro::Task<void> QuotationsController::goToCreateQuotationTask()
{
    QVariantMap arguments;
    arguments.insert(QStringLiteral("mode"), QStringLiteral("create"));
    co_await openForm(arguments);
}

QCoro::Task<void> QuotationsController::showQuotationItems(Quotation quotation)
{
    QPointer<QuotationsController> self(this);
    m_itemsDialogOpen = true;
    m_itemsDialogLoading = true;
    m_itemsDialogChip = quotation.prefix.value_or(QString()) + QLatin1Char('-') + quotation.number.value_or(QString());
    m_itemsDialogLines.clear();
    m_itemsDialogTotalText = money(quotation.total);
    emit itemsDialogChanged();
    try {
        if (quotation.items.isEmpty() && quotation.id) {
            if (auto stored = co_await m_repository->getQuotationWithRelationsById(*quotation.id))
                quotation = *stored;
            if (!self)
                co_return;
        }
        int position = 1;
        for (const QuotationItem &line : quotation.items) {
            m_itemsDialogLines.append(QVariantMap{
                {QStringLiteral("position"), position++},
                {QStringLiteral("name"), lineName(line)},
                {QStringLiteral("quantityText"), QString::number(line.quantity, 'f', 2) + QStringLiteral(" unid.")},
                {QStringLiteral("unitPriceText"), QStringLiteral("x  ") + money(line.unitPrice)},
                {QStringLiteral("totalText"), money(line.total)}});
        }
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error showing quotation items: ") + error);
        m_itemsDialogOpen = false;
        showSnackbarNow(QStringLiteral("Error al mostrar items"), SnackbarType::error);
    }
    m_itemsDialogLoading = false;
    emit itemsDialogChanged();
}

void QuotationsController::closeItemsDialog()
{
    if (!m_itemsDialogOpen)
        return;
    m_itemsDialogOpen = false;
    emit itemsDialogChanged();
}
