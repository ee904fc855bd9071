/*
 * Keeps the list of sales documents shown on screen and reloads it when the search, the page, the
 * mode or the stored data change. Most loads only ask the repository to refresh; the rows then
 * arrive through the stream subscribed to in the constructor, whose handler replaces the list and
 * ends the loading state. Two paths read pages directly: loadMore appends one, and
 * reloadShownDocuments swaps the rows in place. The other loads raise m_listVersion, which tells
 * an in-place reload that it was overtaken. Changes to the list state end in listChanged, which
 * drops the cached rows before it notifies the view.
 */
#include "documents_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "document_display.h"

#include "ui/widgets/frame_link.h"
#include "ui/widgets/shown_pages.h"

#include "remote/document_repository.h"
#include "remote/sync_service.h"

#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

#include <chrono>

namespace {

QString currentError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

DocumentsController::Timings &defaultTimings()
{
    // A local static is built on first use. The constructor copies it, so a later change of the
    // defaults leaves existing controllers alone.
    static DocumentsController::Timings timings;
    return timings;
}


} // namespace

DocumentsController::DocumentsController(QObject *parent)
    : QObject(parent),
      m_documentRepository(Container::find<DocumentRepository>()),
      m_logger(Logger::shared()),
      m_timings(defaultTimings()),
      m_filters(new DocumentListFilters(this)),
      m_files(new DocumentFileActions(m_documentRepository, this)),
      m_dialogs(new DocumentDialogs(m_documentRepository, this))
{
    // One search for each pause in typing; a repeating timer would go on searching after the last
    // key.
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        ++m_listVersion;
        m_pages.current = 1;
        listChanged();
        detached(m_documentRepository->refreshForDocuments(1, pageSize, m_searchQuery),
                 QStringLiteral("Error al buscar documentos"));
    });
    subscribeToDocumentsStream();
    // The first function tells whether the list is busy, the second does the postponed reload. The
    // two signals are those emitted when m_isLoading or loadingMore drops, the moments when a
    // postponed reload can run.
    m_owedReload.attach(
        this, [this] { return m_isLoading || m_pages.loadingMore; },
        [this] { detached(reloadShownDocuments(), QStringLiteral("Error al recargar documentos")); },
        &DocumentsController::documentsChanged, &DocumentsController::isLoadingMoreChanged);
    DataChanges::instance().onChanged(DataChanges::Kind::documents, this, [this] { return reloadShownDocuments(); });
}

DocumentsController::~DocumentsController()
{
    // Cancels the stream subscription if sign-out has not done so already.
    onClose();
}

QString DocumentsController::documentLabel(const Document &document)
{
    return document.series + QLatin1Char('-') + QString::number(document.number);
}

void DocumentsController::subscribeToDocumentsStream()
{
    // The pointer turns null when the controller is destroyed, so an event delivered after that is
    // dropped.
    QPointer<DocumentsController> self(this);
    m_subscription = m_documentRepository->documentsStreamForDocument()->listen(
        [self](const PageEvent<Document> &event) {
            if (!self)
                return;
            if (event.isError()) {
                // The skeleton goes; the empty state (or the rows shown so
                // far) stays with the message.
                self->m_isLoading = false;
                // Set before listChanged, because loadError and isLoading both notify through
                // documentsChanged.
                self->m_loadError = event.error;
                self->listChanged();
                self->showErrorLater(QStringLiteral("Error al cargar documentos: ") + event.error);
                return;
            }
            self->m_loadError.clear();
            // An in-place reload still reading at this point holds rows from before this page, so
            // it must read again.
            ++self->m_listVersion;
            self->m_documents = event.page->data;
            // The stream's page replaces every row, those appended by loadMore included, so the
            // window counts a single loaded page again.
            self->m_pages.last = 1;
            self->m_totalCount = int(event.page->totalCount);
            self->m_pages.setTotalFor(event.page->totalCount, pageSize);
            self->m_isLoading = false;
            self->listChanged();
        });
}

void DocumentsController::showErrorLater(const QString &message)
{
    QPointer<DocumentsController> self(this);
    // With the controller as context, Qt drops the pending call when the controller is destroyed
    // during the wait.
    QTimer::singleShot(int(m_timings.snackbarDelay.count()), this, [self, message] {
        if (self)
            showSnackbarNow(message, SnackbarType::error);
    });
}

QCoro::Task<void> DocumentsController::forceRefreshDocuments()
{
    QPointer<DocumentsController> self(this);
    ++m_listVersion;
    m_pages.showOnly(1);
    listChanged();
    try {
        // A failure ends here, logged and shown, and is not rethrown, so reloadShownDocuments can
        // await this as its last step.
        co_await m_documentRepository->refreshForDocuments(1, pageSize);
    } catch (...) {
        m_logger->error(QStringLiteral("Error forzando refresh de documentos: ") + currentError());
        if (self)
            showErrorLater(QStringLiteral("Error actualizando documentos"));
    }
}

QCoro::Task<void> DocumentsController::reloadShownDocuments()
{
    // Before onInit there is nothing on screen to replace, and the first load will read current
    // data anyway.
    if (!m_initialized || m_closed)
        co_return;
    QPointer<DocumentsController> self(this);
    for (;;) {
        // Tested again on each round, since a load may have started while the pages were being
        // read.
        if (m_owedReload.owedWhileBusy())
            co_return; // read again once the load ends
        // Pages first to last after loading more; else the page chosen.
        const bool several = m_pages.last > m_pages.first;
        // With pages 1 to 3 loaded on a phone, all three are read again. A table moved to page 4
        // still has 1 as its last loaded page, so only page 4 is read.
        const int first = several ? m_pages.first : m_pages.current;
        const int last = several ? m_pages.last : m_pages.current;
        // The version and the search are noted before the read and compared after it, to find out
        // what changed meanwhile. The repository is copied so that the page reader holds its own
        // share of it.
        const int version = m_listVersion;
        const QString search = m_searchQuery;
        const auto repository = m_documentRepository;
        QCoro::Task<ShownPagesRead<Document>> reading = readShownPages<Document>(
            this, first, last,
            [repository, search](int page) {
                return repository->getPage(page, pageSize, DocumentRepository::DocumentsContext, search);
            },
            [this] { m_logger->error(QStringLiteral("Error al recargar documentos: ") + currentError()); });
        const ShownPagesRead<Document> shown = co_await std::move(reading);
        // The pointer is tested first because m_closed belongs to the controller. When nothing was
        // read, the rows on screen stay as they are.
        if (!self || !shown.read || m_closed)
            co_return;
        // Must come before the version test: a search raises the version too, and the loop would
        // then read again instead of leaving the work to the search. The query changes at the
        // keystroke, before the debounce ends.
        if (m_searchQuery != search)
            co_return; // the new search loads its own first page
        if (m_listVersion != version)
            continue; // a load moved the pages meanwhile: the ones it left
        if (shown.emptied) {
            // The page shown has no rows left: the first page.
            co_await forceRefreshDocuments();
            co_return;
        }
        // The two signals enclose the swap, so the view can note its position before the rows
        // change and restore it afterwards. The version is not raised, since the pages shown stay
        // the same.
        emit rowsReloadingInPlace();
        m_documents = shown.rows;
        m_totalCount = int(shown.total);
        m_pages.setTotalFor(shown.total, pageSize);
        listChanged();
        emit rowsReloadedInPlace();
        co_return;
    }
}

void DocumentsController::reloadFirstPage(std::optional<QString> searchQuery, const QString &failureContext)
{
    // An empty text differs from none: the empty one replaces the search query, while a missing
    // one leaves m_searchQuery as it is.
    if (searchQuery) {
        m_searchQuery = *searchQuery;
        emit searchQueryChanged();
    }
    ++m_listVersion;
    m_pages.current = 1;
    listChanged();
    detached(m_documentRepository->refreshForDocuments(1, pageSize, searchQuery), failureContext);
}

// ---- set-up -------------------------------------------------------------------

void DocumentsController::setDefaultTimings(Timings timings)
{
    defaultTimings() = timings;
}

void DocumentsController::setTimings(Timings timings)
{
    m_timings = timings;
}

void DocumentsController::onInit(const QVariantMap &arguments)
{
    if (m_initialized)
        return;
    m_initialized = true;
    // m_isLoading starts as true, so this call sets the mode and its filters without reloading.
    // The loads further down are then the only ones of the start.
    setMode(arguments.value(QStringLiteral("mode")).toString());
    // Any other value, or none stored, leaves m_syncService null, and refreshData then goes
    // straight to the repository.
    if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) == 2) {
        m_syncService = Container::findOrNull<SyncService>();
        if (!m_syncService)
            m_logger->error(QStringLiteral("Error al obtener el servicio de sincronización: ")
                            + QStringLiteral("SyncService no está registrado"));
    }
    QPointer<DocumentsController> self(this);
    // A wait of 0 runs the call once control is back in the event loop, after the current
    // navigation step, with the mode in force by then.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        FrameLink::screenShown(Route, {{QStringLiteral("mode"), self->m_mode}});
    });
    // Only the stream's handler lowers this flag, on a page or an error. Until then setMode starts
    // no reload and in-place reloads are postponed.
    m_isLoading = true;
    listChanged();
    detached(m_documentRepository->refreshForDocuments(1, pageSize), QStringLiteral("Error al cargar documentos"));
    detached(m_filters->loadSeries(), QStringLiteral("Error al cargar las series"));
    m_files->loadSelectedPrinter();
}

void DocumentsController::onClose()
{
    // Sign-out and the destructor both come through here; the second call does nothing.
    if (m_closed)
        return;
    m_closed = true;
    m_searchTimer.stop();
    if (m_subscription && m_documentRepository)
        m_documentRepository->documentsStreamForDocument()->cancel(m_subscription);
    m_subscription = 0;
}

// ---- list state ---------------------------------------------------------------

QString DocumentsController::title() const
{
    if (m_mode == NotesMode)
        return QStringLiteral("N. Ventas");
    if (m_mode == ElectronicMode)
        return QStringLiteral("C.P.E");
    return QStringLiteral("Documentos");
}

void DocumentsController::listChanged()
{
    // Before the signal: the views' bindings, which hear it before any
    // connection made here, read the rows made anew.
    m_rows.reset();
    emit documentsChanged();
}

QVariantList DocumentsController::rows() const
{
    // An empty list is cached as well, since the optional then holds a value.
    if (m_rows)
        return *m_rows;
    QVariantList out;
    out.reserve(m_documents.size());
    for (int i = 0; i < m_documents.size(); ++i)
        out.append(DocumentDisplay::row(m_documents.at(i), i));
    m_rows = out;
    return out;
}

void DocumentsController::setSearchQuery(const QString &text)
{
    // The text is stored even before the start or after closing; only the timer depends on those
    // flags. Each keystroke restarts the wait: with 500 ms, keys at 0, 200 and 400 ms give one
    // search at 900 ms.
    if (updateProperty(this, m_searchQuery, text, &DocumentsController::searchQueryChanged) && m_initialized
        && !m_closed)
        m_searchTimer.start(int(m_timings.searchDebounce.count()));
}

void DocumentsController::setLoadingMore(bool on)
{
    updateProperty(this, m_pages.loadingMore, on, &DocumentsController::isLoadingMoreChanged);
}

void DocumentsController::setMode(const QString &mode)
{
    // The context is cleared first because startMode writes the new order and filter into it; the
    // other way round they would be lost. The mode is stored before startMode, which receives no
    // argument.
    m_documentRepository->clearDocumentContext();
    m_mode = (mode == NotesMode || mode == ElectronicMode) ? mode : QStringLiteral("all");
    m_filters->startMode();
    emit modeChanged();
    emit m_filters->filtersChanged();
    // showTypeFilter depends on the mode and notifies through this signal.
    emit m_filters->optionsChanged();
    if (!m_isLoading) {
        detached(m_filters->loadSeries(), QStringLiteral("Error al cargar las series"));
        detached(refreshData(), QStringLiteral("Error al refrescar documentos"));
    }
}

// ---- loading --------------------------------------------------------------------

QCoro::Task<void> DocumentsController::refreshData()
{
    QPointer<DocumentsController> self(this);
    ++m_listVersion;
    m_pages.showOnly(1);
    listChanged();
    try {
        if (m_syncService) {
            SyncService::Options options = SyncService::Options::forModel(SyncService::Model::Document, m_searchQuery);
            co_await m_syncService->startFullBackgroundSync(options);
            // The controller may be destroyed during the sync, so this comes before its members
            // are used again.
            if (!self)
                co_return;
        }
        // Page and search are read after the sync, so a change made while it ran is respected.
        co_await m_documentRepository->refreshForDocuments(m_pages.current, pageSize, m_searchQuery);
    } catch (...) {
        const QString error = currentError();
        m_logger->error(QStringLiteral("Error al refrescar documentos: ") + error);
        if (self)
            showErrorLater(QStringLiteral("Error al cargar documentos: ") + error);
    }
}

QCoro::Task<void> DocumentsController::handleRefresh()
{
    co_await refreshData();
}

void DocumentsController::refresh()
{
    emit scrollToTopRequested();
    detached(handleRefresh(), QStringLiteral("Error al refrescar documentos"));
}

void DocumentsController::changePage(int page)
{
    if (!m_pages.canChangeTo(page))
        return;
    // The old page's rows stay visible until the stream delivers the new ones.
    ++m_listVersion;
    m_pages.current = page;
    listChanged();
    detached(m_documentRepository->refreshForDocuments(page, pageSize, m_searchQuery),
             QStringLiteral("Error al cambiar de página"));
}

QCoro::Task<void> DocumentsController::loadMore()
{
    // Scrolling near the end asks many times over; without this guard the same page would be
    // appended more than once.
    if (m_pages.loadingMore || !m_pages.hasNext())
        co_return;
    QPointer<DocumentsController> self(this);
    setLoadingMore(true);
    const int page = m_pages.adjacent(true);
    try {
        if (m_timings.loadMoreDelay.count() > 0)
            co_await QCoro::sleepFor(m_timings.loadMoreDelay);
        if (!self)
            co_return;
        const PaginatedItems<Document> next =
            co_await m_documentRepository->getPage(page, pageSize, DocumentRepository::DocumentsContext, m_searchQuery);
        if (!self)
            co_return;
        if (!next.data.isEmpty()) {
            // Without this, an in-place reload begun with pages 1 and 2 would put its rows back
            // over the list and lose page 3.
            ++m_listVersion;
            m_documents.append(next.data);
            m_pages.added(page, true);
            listChanged();
        }
    } catch (...) {
        // The flag must drop on failure too, or the guard above would refuse every later request
        // and postponed reloads would keep waiting.
        if (self)
            setLoadingMore(false);
        throw;
    }
    setLoadingMore(false);
}

void DocumentsController::requestLoadMore()
{
    detached(loadMore(), QStringLiteral("Error al cargar más documentos"));
}

void DocumentsController::onScrolled(double position, double maxExtent)
{
    // With an extent of 1000, position 800 asks for more and 799 does not. A list shorter than 200
    // asks at once.
    if (position + 200.0 >= maxExtent)
        requestLoadMore();
}

// ---- actions --------------------------------------------------------------------

void DocumentsController::handleDocumentAction(qint64 documentId, const QString &key)
{
    // The const view keeps the loop from detaching, and so copying, a list that shares its data.
    for (const Document &document : std::as_const(m_documents)) {
        if (document.id == documentId) {
            handleDocumentAction(document, key);
            return;
        }
    }
    Logger::shared()->warning(QStringLiteral("Acción \"%1\" sobre un documento que ya no está en la lista (%2)").arg(key).arg(documentId));
}

void DocumentsController::handleDocumentAction(const Document &document, const QString &key)
{
    const QString context = QStringLiteral("Error en la acción del documento");
    if (key == QLatin1String("pdf"))
        detached(m_files->generatePdf(document, QStringLiteral("A4")), context);
    else if (key == QLatin1String("view_ticket"))
        detached(m_files->generatePdf(document, QStringLiteral("TICKET")), context);
    else if (key == QLatin1String("ticket"))
        detached(m_files->printTicket(document), context);
    else if (key == QLatin1String("share_pdf"))
        detached(m_files->shareDocument(document, QStringLiteral("A4")), context);
    else if (key == QLatin1String("share_ticket"))
        detached(m_files->shareDocument(document, QStringLiteral("TICKET")), context);
    else if (key == QLatin1String("view_items"))
        detached(m_dialogs->showDocumentItems(document), context);
    else if (key == QLatin1String("view_payments"))
        detached(m_dialogs->showPaymentSummary(document), context);
}

