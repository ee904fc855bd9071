/*
 * Loads, pages and filters the quotations list and keeps it current when quotations change
 * elsewhere. A full load empties the list and reads page 1, scrolling joins neighbouring pages to
 * the rows held, and a reload replaces the shown pages in place. These paths share the page
 * window, the rows and a version counter, which lets a reload notice that a load overtook it. The
 * work runs in coroutines, so the controller may be gone after a wait and is checked before its
 * members are touched again.
 */
#include "quotations_controller.h"

#include "quotation_rows.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"
#include "ui/widgets/shown_pages.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "remote/connectivity_service.h"
#include "remote/quotation_repository.h"
#include "remote/sync_service.h"

#include <QLocale>
#include <QPointer>

#include <QCoroTimer>

#include <cmath>

namespace {

// Copied into each controller when it is built, so a change reaches only controllers created
// later; setTimings changes an existing one.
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
      m_files(new QuotationFiles(this)),
      m_itemsDetail(new QuotationItemsDetail(m_repository, this)),
      m_actions(new QuotationRowActions(this))
{
    // Loading the list and adding a page at either end all count as busy. A reload asked for
    // meanwhile is owed and looked at again on loadingChanged, which is why the code that clears
    // one of these flags must emit that signal.
    m_owedReload.attach(
        this, [this] { return m_isLoading || m_pages.loadingMore || m_pages.loadingPrevious; },
        [this] { detached(reloadShownQuotations(), QStringLiteral("Error al recargar cotizaciones")); },
        &QuotationsController::loadingChanged);
    DataChanges::instance().onChanged(DataChanges::Kind::quotations, this, [this] { return reloadShownQuotations(); });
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
        // A lookup that throws counts as having no sync service: refreshData then skips the sync
        // and reads the list directly.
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
    updateProperty(this, m_isLoading, value, &QuotationsController::loadingChanged);
}

void QuotationsController::refresh(bool forceSync, bool showLoader)
{
    detached(refreshData(forceSync, showLoader), QStringLiteral("Error cargando cotizaciones"));
}

QCoro::Task<void> QuotationsController::refreshData(bool forceSync, bool showLoader)
{
    // A guarded pointer turns null when the controller is deleted during a wait; `this` itself
    // would dangle.
    QPointer<QuotationsController> self(this);
    if (showLoader)
        setLoading(true);
    // Without a forced sync, a connection or a sync service, the list is read straight away.
    if (forceSync && connectivityOnline() && m_syncService) {
        if (m_syncService->isSyncing()) {
            showSnackbarNow(QStringLiteral("Sincronización en curso..."), SnackbarType::info);
            // No second sync is started. The list is still read when the loader was turned on,
            // because the end of that load turns it off again; without a loader the rows stay as
            // they are.
            if (showLoader)
                detached(loadLocalData(), QStringLiteral("Error cargando cotizaciones"));
            co_return;
        }
        try {
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Quotation));
        } catch (...) {
            // A failed sync is only logged, and the load below still runs, so the user sees what
            // the repository has.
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
    // From here on reloadShownQuotations does its work; before the first load it returns at once,
    // without owing a reload.
    m_listed = true;
    // Makes a reload already in progress drop its rows, as they belong to the pages being cleared
    // here.
    ++m_listVersion;
    m_pages.showOnly(1);
    // Emptying the rows before the read also makes loadDocuments replace the list instead of
    // joining page 1 to old rows.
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
        // loadDocuments reports its own read failures, so this mainly serves a failing
        // refreshForQuotations: the loader goes off and the error travels on to the caller.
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
        ++m_listVersion;
        m_totalCount = int(result.totalCount);
        m_pages.setTotalFor(result.totalCount, pageSize);
        // The page just before the loaded ones is put in front of them, and any other page
        // replaces the list. With page 3 loaded, page 2 gives the rows of 2 and 3 with `first` at
        // 2; page 7 leaves only page 7, as both first and last.
        if (!m_quotations.isEmpty() && page == m_pages.adjacent(false)) {
            m_quotations = result.data + m_quotations;
            m_pages.first = page;
        } else {
            m_quotations = result.data;
            m_pages.first = m_pages.last = page;
        }
        m_filteredQuotations = m_quotations;
        m_pages.current = page;
        m_loadError.clear();
        applyLocalFilters();
        emit pagingChanged();
        // loadError notifies through loadingChanged, so the signal is needed here although the
        // loading flag itself does not change.
        emit loadingChanged();
    } catch (...) {
        const QString error = currentError();
        if (!self)
            co_return;
        m_logger->error(QStringLiteral("Error cargando cotizaciones: ") + error);
        // A failed load leaves no placeholder list behind: the empty panel
        // shows the error.
        m_loadError = QStringLiteral("Error al cargar cotizaciones: ") + error;
        // Set directly instead of through setLoading, so that the signal goes out for the new
        // error text even when the flag was already off.
        m_isLoading = false;
        emit loadingChanged();
        emit quotationsChanged();
        showSnackbarNow(QStringLiteral("Error al cargar cotizaciones"), SnackbarType::error);
    }
}

QCoro::Task<void> QuotationsController::reloadShownQuotations()
{
    if (!m_listed)
        co_return;
    QPointer<QuotationsController> self(this);
    // Each round reads the pages shown at that moment, and starts over when a load changed them
    // during the reading.
    for (;;) {
        if (m_owedReload.owedWhileBusy())
            co_return; // read again once the load ends
        const int first = m_pages.first;
        // Keeps the range at one page or more, even if the last page lies before the first.
        const int last = std::max(m_pages.first, m_pages.last);
        // Compared after the reading. If pages 1 to 2 are being read at version 7 and scrolling
        // adds page 3, the version becomes 8: the rows read are dropped and pages 1 to 3 are read
        // next.
        const int version = m_listVersion;
        applyFiltersToRepository();
        // The page reader holds its own share of the repository, so it does not need the
        // controller to reach it.
        const auto repository = m_repository;
        QCoro::Task<ShownPagesRead<Quotation>> reading = readShownPages<Quotation>(
            this, first, last,
            [repository](int page) { return repository->getPage(page, pageSize, QuotationRepository::QuotationsContext); },
            [this] { m_logger->error(QStringLiteral("Error al recargar cotizaciones: ") + currentError()); });
        const ShownPagesRead<Quotation> shown = co_await std::move(reading);
        if (!self || !shown.read)
            co_return;
        if (m_listVersion != version)
            continue; // a load moved the pages meanwhile: the ones it left
        if (shown.emptied) {
            // The pages shown have no rows left: the first page.
            co_await loadLocalData();
            co_return;
        }
        // Must come before the rows change, and its counterpart after the last change, so that the
        // views can note their position and restore it.
        emit rowsReloadingInPlace();
        m_quotations = shown.rows;
        m_totalCount = int(shown.total);
        m_pages.setTotalFor(shown.total, pageSize);
        applyLocalFilters();
        emit pagingChanged();
        emit rowsReloadedInPlace();
        co_return;
    }
}

void QuotationsController::applyLocalFilters()
{
    // Starts from the rows held, not from the previous result, so a loosened filter brings rows
    // back.
    m_filteredQuotations = m_filters->apply(m_quotations);
    emit quotationsChanged();
}

void QuotationsController::loadMore()
{
    detached(loadMoreTask(), QStringLiteral("Error cargando más cotizaciones"));
}

QCoro::Task<void> QuotationsController::loadMoreTask()
{
    // Scrolling calls this repeatedly near the end; calls made while a page is on its way, or
    // after the last page, do nothing.
    if (m_pages.loadingMore || !m_pages.hasNext())
        co_return;
    co_await loadAdjacentPage(m_pages.adjacent(true), false);
}

void QuotationsController::loadPrevious()
{
    detached(loadPreviousTask(), QStringLiteral("Error cargando cotizaciones anteriores"));
}

QCoro::Task<void> QuotationsController::loadPreviousTask()
{
    if (!m_pages.hasPrevious() || m_pages.loadingPrevious)
        co_return;
    co_await loadAdjacentPage(m_pages.adjacent(false), true);
}

QCoro::Task<void> QuotationsController::loadAdjacentPage(int page, bool atTop)
{
    QPointer<QuotationsController> self(this);
    // A reference to the flag inside the page window, for the end being extended. It lives in the
    // controller, so it may be written only after checking that the controller still exists.
    bool &busy = m_pages.loading(!atTop);
    busy = true;
    emit loadingChanged();
    try {
        // Only loading at the end waits first; rows above are fetched at once.
        if (!atTop && m_timings.loadMoreDelay.count() > 0) {
            co_await QCoro::sleepFor(m_timings.loadMoreDelay);
            if (!self)
                co_return;
        }
        applyFiltersToRepository();
        const PaginatedItems<Quotation> result =
            co_await m_repository->getPage(page, pageSize, QuotationRepository::QuotationsContext);
        if (!self)
            co_return;
        QList<Quotation> fresh;
        // Rows can shift between pages when quotations are added between two reads, so one already
        // held may come again. If 1 of 20 is held, 19 are added.
        for (const Quotation &q : result.data) {
            const bool held = std::any_of(m_quotations.cbegin(), m_quotations.cend(),
                                          [&](const Quotation &h) { return h.id == q.id; });
            if (!held)
                fresh.append(q);
        }
        if (!fresh.isEmpty()) {
            ++m_listVersion;
            if (atTop)
                m_quotations = fresh + m_quotations;
            else
                m_quotations.append(fresh);
            m_pages.added(page, !atTop);
            m_filteredQuotations = m_quotations;
            emit quotationsChanged();
            emit pagingChanged();
            // Sent after the rows are announced, to make up for those put in front: 120 pixels for
            // each, so 20 new rows ask for a jump of 2400.
            if (atTop)
                emit scrollByRequested(120.0 * fresh.size());
        }
    } catch (...) {
        if (self) {
            // Without this the flag would stay on, and the guards in loadMoreTask and
            // loadPreviousTask would refuse every later page at this end.
            busy = false;
            emit loadingChanged();
        }
        throw;
    }
    busy = false;
    emit loadingChanged();
}

void QuotationsController::listScrolled(double fromTop, double fromEnd)
{
    // The two checks are independent: with short content, 30 pixels from the top and 150 from the
    // end, both loads are requested.
    if (fromEnd <= 200)
        loadMore();
    if (fromTop <= 50)
        loadPrevious();
}

void QuotationsController::changePage(int page)
{
    if (!m_pages.canChangeTo(page))
        return;
    // Set ahead of the load so that the page number follows the click at once; loadDocuments sets
    // it again when the rows arrive.
    m_pages.current = page;
    emit pagingChanged();
    detached(m_repository->refreshForQuotations(page), QStringLiteral("Error cargando cotizaciones"));
    detached(loadDocuments(page), QStringLiteral("Error cargando cotizaciones"));
}

void QuotationsController::resetFilters()
{
    // The filter objects must be emptied too: the load writes them to the repository again, which
    // would bring back the ones cleared there.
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
    // All three values are stored before the single signal, so a view never pairs a new message
    // with an old document.
    m_isProcessing = on;
    m_processingMessage = message;
    m_processingDocument = document;
    emit processingChanged();
}
