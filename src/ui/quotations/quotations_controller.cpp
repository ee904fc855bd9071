#include "quotations_controller.h"

#include "quotation_rows.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "remote/connectivity_service.h"
#include "remote/quotation_repository.h"
#include "remote/sync_service.h"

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


} // namespace

// ---------------------------------------------------------------------------
// Start-up

QuotationsController::QuotationsController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_repository(Container::find<QuotationRepository>()),
      m_logger(Logger::shared()),
      m_filters(new QuotationFilters(this)),
      m_files(new QuotationFiles(this))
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
    m_files->loadSelectedPrinter();
}

void QuotationsController::onClose()
{
    m_repository->clearQuotationContext();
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
    m_filters->writeTo(*m_repository);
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
    m_filteredQuotations = m_filters->apply(m_quotations);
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
    m_filters->clear();
    m_repository->clearFiltersForContext(QuotationRepository::QuotationsContext);
    refresh();
}

QVariantList QuotationsController::filteredQuotationsList() const
{
    QVariantList rows;
    rows.reserve(m_filteredQuotations.size());
    for (const Quotation &q : m_filteredQuotations)
        rows.append(QuotationRows::row(q));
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
        // Viewing and sharing name the file alike (see PrintShareService::quotationFileName).
        detached(m_files->generatePdf(quotation.id.value_or(0), quotation.prefix.value_or(QString()),
                             quotation.number.value_or(QString()),
                             action == QStringLiteral("ticket") ? QStringLiteral("ticket") : QStringLiteral("a4"),
                             true),
                 context);
    } else if (action == QStringLiteral("share") || action == QStringLiteral("share_ticket")) {
        if (!quotation.id) {
            showSnackbarNow(QStringLiteral("Error: ID de cotización no válido"), SnackbarType::error);
            return;
        }
        detached(m_files->shareQuotation(*quotation.id, quotation.prefix.value_or(QString()),
                                quotation.number.value_or(QString()),
                                action == QStringLiteral("share_ticket") ? QStringLiteral("ticket")
                                                                         : QStringLiteral("a4")),
                 context);
    } else if (action == QStringLiteral("print")) {
        detached(m_files->printQuotation(quotation), context);
    } else if (action == QStringLiteral("anular")) {
        if (quotation.id)
            detached(anularQuotation(*quotation.id), context);
    }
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
    m_itemsDialogTotalText = QuotationRows::money(quotation.total);
    emit itemsDialogChanged();
    try {
        if (quotation.items.isEmpty() && quotation.id) {
            if (auto stored = co_await m_repository->getQuotationWithRelationsById(*quotation.id))
                quotation = *stored;
            if (!self)
                co_return;
        }
        m_itemsDialogLines = QuotationRows::itemLines(quotation);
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
