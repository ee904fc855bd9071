#include "documents_controller.h"

#include "app/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "models/app_exception.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"
#include "printing/ticket_printer.h"
#include "document_display.h"

#include "frame/layout_controller.h"

#include "core/router.h"
#include "printing/pdf_storage.h"
#include "remote/catalogs_repository.h"
#include "remote/document_repository.h"
#include "remote/serie_repository.h"
#include "remote/sync_service.h"
#include "shell/print_share_service.h"


#include <QPointer>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

namespace {

QString currentError()
{
    return currentErrorText(QStringLiteral("error desconocido"));
}

int selectedMode()
{
    return int(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1));
}

DocumentsController::Timings &defaultTimings()
{
    static DocumentsController::Timings timings;
    return timings;
}

const QString kNotes = QStringLiteral("notes");
const QString kElectronic = QStringLiteral("electronic");
const QString kNoteType = QStringLiteral("80");
const QString kContext = DocumentRepository::DocumentsContext;

// "2024-05-01T00:00:00.000", local time.
QString isoLocal(const QDateTime &value)
{
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariantMap catalogItem(const QVariantMap &row)
{
    return {{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
            {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()}};
}

} // namespace

DocumentsController::DocumentsController(QObject *parent)
    : QObject(parent),
      m_documentRepository(Container::find<DocumentRepository>()),
      m_catalogsRepository(Container::findOrNull<CatalogsRepository>()),
      m_serieRepository(Container::findOrNull<SerieRepository>()),
      m_pdfService(Container::findOrNull<PdfService>()),
      m_ticketPrinter(new TicketPrinter(this)),
      m_logger(Logger::shared()),
      m_timings(defaultTimings())
{
    m_searchTimer.setSingleShot(true);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        m_currentPage = 1;
        emit documentsChanged();
        detached(m_documentRepository->refreshForDocuments(1, pageSize, m_searchQuery),
                 QStringLiteral("Error al buscar documentos"));
    });
    subscribeToDocumentsStream();
    loadSelectedPrinter();
    connect(m_ticketPrinter, &TicketPrinter::progress, this, &DocumentsController::setProcessing);
    DataChanges::instance().onChanged(DataChanges::Kind::documents, this, [this] { return forceRefreshDocuments(); });
}

DocumentsController::~DocumentsController()
{
    onClose();
}

QString DocumentsController::documentLabel(const Document &document)
{
    return document.series + QLatin1Char('-') + QString::number(document.number);
}

void DocumentsController::subscribeToDocumentsStream()
{
    QPointer<DocumentsController> self(this);
    m_subscription = m_documentRepository->documentsStreamForDocument()->listen(
        [self](const PageEvent<Document> &event) {
            if (!self)
                return;
            if (event.isError()) {
                // The skeleton goes; the empty state (or the rows shown so
                // far) stays with the message.
                self->m_isLoading = false;
                self->m_loadError = event.error;
                emit self->documentsChanged();
                self->showErrorLater(QStringLiteral("Error al cargar documentos: ") + event.error);
                return;
            }
            self->m_loadError.clear();
            self->m_documents = event.page->data;
            self->m_lastLoadedPage = 1;
            self->m_totalCount = int(event.page->totalCount);
            self->m_totalPages = int((event.page->totalCount + pageSize - 1) / pageSize);
            self->m_isLoading = false;
            emit self->documentsChanged();
        });
}

void DocumentsController::loadSelectedPrinter()
{
    try {
        const auto preferences = Preferences::instance();
        m_printLogo = PrinterService::printLogoEnabled(*preferences);
        m_selectedPrinter = PrinterService::loadSelectedPrinter(*preferences, PrinterService::SavedPrinterReader::Screen);
    } catch (const std::exception &error) {
        m_logger->error(QStringLiteral("Error al cargar impresora guardada: ") + exceptionText(error));
    }
    emit selectedPrinterChanged();
}

void DocumentsController::setProcessing(bool on, const QString &message, const QString &document)
{
    m_isProcessing = on;
    m_processingMessage = message;
    m_processingDocument = document;
    emit processingChanged();
}

void DocumentsController::showErrorLater(const QString &message)
{
    QPointer<DocumentsController> self(this);
    QTimer::singleShot(int(m_timings.snackbarDelay.count()), this, [self, message] {
        if (self)
            showSnackbarNow(message, SnackbarType::error);
    });
}

QCoro::Task<bool> DocumentsController::printTicket(Document document)
{
    // The printer chosen in the settings may have changed since this
    // controller was made.
    loadSelectedPrinter();
    co_return co_await m_ticketPrinter->printTicket(document);
}

QCoro::Task<Company> DocumentsController::currentCompany()
{
    return TicketPrinter::currentCompany();
}

QCoro::Task<Establishment> DocumentsController::currentEstablishment()
{
    return TicketPrinter::currentEstablishment();
}

QCoro::Task<void> DocumentsController::forceRefreshDocuments()
{
    QPointer<DocumentsController> self(this);
    m_currentPage = 1;
    m_lastLoadedPage = 1;
    emit documentsChanged();
    try {
        co_await m_documentRepository->refreshForDocuments(1, pageSize);
    } catch (...) {
        m_logger->error(QStringLiteral("Error forzando refresh de documentos: ") + currentError());
        if (self)
            showErrorLater(QStringLiteral("Error actualizando documentos"));
    }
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
    setMode(arguments.value(QStringLiteral("mode")).toString());
    if (selectedMode() == 2) {
        m_syncService = Container::findOrNull<SyncService>();
        if (!m_syncService)
            m_logger->error(QStringLiteral("Error al obtener el servicio de sincronización: ")
                            + QStringLiteral("SyncService no está registrado"));
    }
    QPointer<DocumentsController> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (auto layout = Container::findOrNull<LayoutController>())
            layout->setIndexFromRoute(Route, {{QStringLiteral("mode"), self->m_mode}});
    });
    m_isLoading = true;
    emit documentsChanged();
    detached(m_documentRepository->refreshForDocuments(1, pageSize), QStringLiteral("Error al cargar documentos"));
    detached(loadSeries(), QStringLiteral("Error al cargar las series"));
    loadSelectedPrinter();
}

void DocumentsController::onClose()
{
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
    if (m_mode == kNotes)
        return QStringLiteral("N. Ventas");
    if (m_mode == kElectronic)
        return QStringLiteral("C.P.E");
    return QStringLiteral("Documentos");
}

QVariantList DocumentsController::rows() const
{
    QVariantList out;
    out.reserve(m_documents.size());
    for (int i = 0; i < m_documents.size(); ++i)
        out.append(DocumentDisplay::row(m_documents.at(i), i));
    return out;
}

void DocumentsController::setSearchQuery(const QString &text)
{
    if (m_searchQuery == text)
        return;
    m_searchQuery = text;
    emit searchQueryChanged();
    if (m_initialized && !m_closed)
        m_searchTimer.start(int(m_timings.searchDebounce.count()));
}

QList<Serie> DocumentsController::filteredSeries() const
{
    if (m_selectedDocumentTypeId.isEmpty())
        return m_series;
    QList<Serie> out;
    for (const Serie &serie : m_series) {
        if (serie.documentTypeId == m_selectedDocumentTypeId)
            out.append(serie);
    }
    return out;
}

QVariantList DocumentsController::seriesOptions() const
{
    QVariantList out;
    for (const Serie &serie : filteredSeries())
        out.append(QVariantMap{{QStringLiteral("id"), serie.number}, {QStringLiteral("description"), serie.number}});
    return out;
}

void DocumentsController::setSelectedDocumentTypeId(const QString &id)
{
    if (m_selectedDocumentTypeId == id)
        return;
    m_selectedDocumentTypeId = id;
    emit filtersChanged();
    emit optionsChanged();
}

void DocumentsController::setSelectedSeries(const QString &code)
{
    if (m_selectedSeries == code)
        return;
    m_selectedSeries = code;
    emit filtersChanged();
}

void DocumentsController::setSelectedStateTypeId(const QString &id)
{
    if (m_selectedStateTypeId == id)
        return;
    m_selectedStateTypeId = id;
    emit filtersChanged();
}

void DocumentsController::setSelectedCustomer(std::optional<Person> customer)
{
    m_selectedCustomer = std::move(customer);
    emit filtersChanged();
}

QVariantMap DocumentsController::selectedCustomerRow() const
{
    if (!m_selectedCustomer)
        return {};
    QVariantMap row = m_selectedCustomer->toMapForDb();
    row.insert(QStringLiteral("id"), m_selectedCustomer->id ? QVariant(*m_selectedCustomer->id) : QVariant(0));
    return row;
}

void DocumentsController::setSelectedCustomerRow(const QVariantMap &row)
{
    if (row.isEmpty()) {
        setSelectedCustomer(std::nullopt);
        return;
    }
    try {
        setSelectedCustomer(Person::fromMap(row));
    } catch (...) {
        m_logger->error(QStringLiteral("Cliente no válido para el filtro: ") + currentError());
        setSelectedCustomer(std::nullopt);
    }
}

void DocumentsController::setStartDate(const QDateTime &date)
{
    if (m_startDate == date)
        return;
    m_startDate = date;
    emit filtersChanged();
}

void DocumentsController::setEndDate(const QDateTime &date)
{
    if (m_endDate == date)
        return;
    m_endDate = date;
    emit filtersChanged();
}

void DocumentsController::setDateRange(const QVariant &start, const QVariant &end)
{
    const auto toDate = [](const QVariant &value) {
        return value.isValid() && !value.isNull() ? value.toDateTime() : QDateTime();
    };
    setStartDate(toDate(start));
    setEndDate(toDate(end));
}

void DocumentsController::setNumberText(const QString &text)
{
    if (m_numberText == text)
        return;
    m_numberText = text;
    emit filtersChanged();
}

void DocumentsController::setShowFilters(bool on)
{
    if (m_showFilters == on)
        return;
    m_showFilters = on;
    emit showFiltersChanged();
}

void DocumentsController::setLoadingMore(bool on)
{
    if (m_isLoadingMore == on)
        return;
    m_isLoadingMore = on;
    emit isLoadingMoreChanged();
}

// ---- modes and filters ----------------------------------------------------------

void DocumentsController::writeModeFilters()
{
    m_documentRepository->setFilterForContext(QStringLiteral("orderBy"), QStringLiteral("date_of_issue"), kContext);
    m_documentRepository->setFilterForContext(QStringLiteral("orderDir"), QStringLiteral("DESC"), kContext);
    if (m_mode == kNotes)
        m_documentRepository->setFilterForContext(QStringLiteral("document_type_id"), kNoteType, kContext);
    else if (m_mode == kElectronic)
        m_documentRepository->setFilterForContext(QStringLiteral("exclude_document_type_id"), kNoteType, kContext);
}

void DocumentsController::setMode(const QString &mode)
{
    m_documentRepository->clearDocumentContext();
    m_selectedDocumentTypeId.clear();
    m_mode = (mode == kNotes || mode == kElectronic) ? mode : QStringLiteral("all");
    writeModeFilters();
    if (m_mode == kNotes)
        m_selectedDocumentTypeId = kNoteType;
    emit modeChanged();
    emit filtersChanged();
    emit optionsChanged();
    if (!m_isLoading) {
        detached(loadSeries(), QStringLiteral("Error al cargar las series"));
        detached(refreshData(), QStringLiteral("Error al refrescar documentos"));
    }
}

void DocumentsController::applyFilters()
{
    try {
        const auto set = [this](const QString &key, const QVariant &value) {
            m_documentRepository->setFilterForContext(key, value, kContext);
        };
        if (!m_selectedDocumentTypeId.isEmpty()) {
            set(QStringLiteral("document_type_id"), m_selectedDocumentTypeId);
        } else if (m_mode == kElectronic) {
            set(QStringLiteral("exclude_document_type_id"), kNoteType);
            set(QStringLiteral("document_type_id"), QVariant());
        } else if (m_mode == kNotes) {
            set(QStringLiteral("document_type_id"), kNoteType);
        } else {
            set(QStringLiteral("document_type_id"), QVariant());
        }
        set(QStringLiteral("series"), m_selectedSeries.isEmpty() ? QVariant() : QVariant(m_selectedSeries));

        // A device with its own database stores the customer's local id in
        // its documents; the shop server is asked by back-office id.
        QVariant customer;
        if (m_selectedCustomer) {
            if (selectedMode() == 1) {
                if (m_selectedCustomer->remoteId && *m_selectedCustomer->remoteId > 0)
                    customer = *m_selectedCustomer->remoteId;
            } else if (m_selectedCustomer->id && *m_selectedCustomer->id > 0) {
                customer = *m_selectedCustomer->id;
            }
        }
        set(QStringLiteral("customer_id"), customer);
        set(QStringLiteral("state_type_id"),
            m_selectedStateTypeId.isEmpty() ? QVariant() : QVariant(m_selectedStateTypeId));

        if (m_startDate.isValid() || m_endDate.isValid()) {
            const QDateTime start = m_startDate.isValid() ? m_startDate : QDateTime(QDate(2020, 1, 1), QTime(0, 0));
            QDateTime end = m_endDate.isValid() ? m_endDate : DateTime::now().toQDateTime();
            // A day chosen in the picker (midnight) counts whole.
            if (m_endDate.isValid() && end.time() == QTime(0, 0))
                end = QDateTime(end.date(), QTime(23, 59, 59, 999), end.timeSpec());
            set(QStringLiteral("date_of_issue"),
                QVariantMap{{QStringLiteral("start"), isoLocal(start)}, {QStringLiteral("end"), isoLocal(end)}});
        } else {
            set(QStringLiteral("date_of_issue"), QVariant());
        }
        const QString number = m_numberText.trimmed();
        set(QStringLiteral("number"), number.isEmpty() ? QVariant() : QVariant(number));

        m_currentPage = 1;
        emit documentsChanged();
        detached(m_documentRepository->refreshForDocuments(1, pageSize), QStringLiteral("Error al aplicar filtros"));
        setShowFilters(false);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al aplicar filtros: ") + currentError());
        showErrorLater(QStringLiteral("Error al aplicar filtros"));
    }
}

void DocumentsController::resetFilters()
{
    m_selectedDocumentTypeId = m_mode == kNotes ? kNoteType : QString();
    m_selectedSeries.clear();
    m_selectedStateTypeId.clear();
    m_selectedCustomer.reset();
    m_startDate = QDateTime();
    m_endDate = QDateTime();
    m_numberText.clear();
    m_searchQuery.clear();
    m_documentRepository->clearFiltersForContext(kContext);
    writeModeFilters();
    m_currentPage = 1;
    emit filtersChanged();
    emit optionsChanged();
    emit searchQueryChanged();
    emit documentsChanged();
    detached(m_documentRepository->refreshForDocuments(1, pageSize, QString()),
             QStringLiteral("Error al limpiar filtros"));
    setShowFilters(false);
}

void DocumentsController::updateAvailableSeries(const QString &code)
{
    if (code.isEmpty())
        return;
    QString first;
    for (const Serie &serie : m_series) {
        if (serie.documentTypeId == code) {
            first = serie.number;
            break;
        }
    }
    setSelectedSeries(first);
}

QCoro::Task<void> DocumentsController::loadSeries()
{
    QPointer<DocumentsController> self(this);
    QStringList codes;
    try {
        if (!m_serieRepository)
            throw AppException(QStringLiteral("SerieRepository no está registrado"));
        const QList<Serie> loaded = co_await m_serieRepository->getSeries();
        if (!self)
            co_return;
        m_series = loaded;
        for (const Serie &serie : m_series) {
            if (!serie.documentTypeId.isEmpty() && !codes.contains(serie.documentTypeId))
                codes.append(serie.documentTypeId);
        }
    } catch (...) {
        const QString error = currentError();
        m_logger->error(QStringLiteral("Error al cargar las series: ") + error);
        if (!self)
            co_return;
        m_series.clear();
        showSnackbarNow(QStringLiteral("Error al cargar las series: ") + error, SnackbarType::error);
    }
    emit optionsChanged();
    co_await loadFilteredCatalogs(codes);
}

QCoro::Task<void> DocumentsController::loadFilteredCatalogs(QStringList codes)
{
    QPointer<DocumentsController> self(this);
    try {
        if (!m_catalogsRepository)
            throw AppException(QStringLiteral("CatalogsRepository no está registrado"));
        const QList<QVariantMap> types =
            co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("cat_document_types"));
        const QList<QVariantMap> states =
            co_await m_catalogsRepository->getCatalogItemsForSelection(QStringLiteral("state_types"));
        if (!self)
            co_return;
        m_stateTypeOptions.clear();
        for (const QVariantMap &row : states)
            m_stateTypeOptions.append(catalogItem(row));
        m_documentTypeOptions.clear();
        for (const QVariantMap &row : types) {
            const QVariant id = row.value(QStringLiteral("id"));
            if (!id.isValid() || id.isNull())
                continue;
            const QString code = id.toString();
            if (!codes.contains(code))
                continue;
            if (m_mode == kNotes && code != kNoteType)
                continue;
            if (m_mode == kElectronic && code == kNoteType)
                continue;
            m_documentTypeOptions.append(catalogItem(row));
        }
        if (m_mode == kNotes && m_selectedDocumentTypeId.isEmpty()) {
            m_selectedDocumentTypeId = kNoteType;
            emit filtersChanged();
        }
        emit optionsChanged();
    } catch (...) {
        const QString error = currentError();
        m_logger->error(QStringLiteral("Error al cargar catálogo filtrado: ") + error);
        if (self)
            showErrorLater(QStringLiteral("Error al cargar tipos de comprobantes: ") + error);
    }
}

// ---- loading --------------------------------------------------------------------

QCoro::Task<void> DocumentsController::refreshData()
{
    QPointer<DocumentsController> self(this);
    m_currentPage = 1;
    m_lastLoadedPage = 1;
    emit documentsChanged();
    try {
        if (m_syncService) {
            SyncService::Options options = SyncService::Options::forModel(SyncService::Model::Document, m_searchQuery);
            co_await m_syncService->startFullBackgroundSync(options);
            if (!self)
                co_return;
        }
        co_await m_documentRepository->refreshForDocuments(m_currentPage, pageSize, m_searchQuery);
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
    if (page < 1 || page > m_totalPages || page == m_currentPage)
        return;
    m_currentPage = page;
    emit documentsChanged();
    detached(m_documentRepository->refreshForDocuments(page, pageSize, m_searchQuery),
             QStringLiteral("Error al cambiar de página"));
}

QCoro::Task<void> DocumentsController::loadMore()
{
    if (m_isLoadingMore || m_currentPage >= m_totalPages)
        co_return;
    QPointer<DocumentsController> self(this);
    setLoadingMore(true);
    const int page = m_currentPage + 1;
    try {
        if (m_timings.loadMoreDelay.count() > 0)
            co_await QCoro::sleepFor(m_timings.loadMoreDelay);
        if (!self)
            co_return;
        const PaginatedItems<Document> next =
            co_await m_documentRepository->getPage(page, pageSize, kContext, m_searchQuery);
        if (!self)
            co_return;
        if (!next.data.isEmpty()) {
            m_documents.append(next.data);
            m_currentPage = page;
            m_lastLoadedPage = page;
            emit documentsChanged();
        }
    } catch (...) {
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
    if (position + 200.0 >= maxExtent)
        requestLoadMore();
}

// ---- actions --------------------------------------------------------------------

void DocumentsController::handleDocumentAction(int row, const QString &key)
{
    if (row < 0 || row >= m_documents.size())
        return;
    handleDocumentAction(m_documents.at(row), key);
}

void DocumentsController::handleDocumentAction(const Document &document, const QString &key)
{
    const QString context = QStringLiteral("Error en la acción del documento");
    if (key == QLatin1String("pdf"))
        detached(generatePdf(document, QStringLiteral("A4")), context);
    else if (key == QLatin1String("view_ticket"))
        detached(generatePdf(document, QStringLiteral("TICKET")), context);
    else if (key == QLatin1String("ticket"))
        detached(printTicket(document), context);
    else if (key == QLatin1String("share_pdf"))
        detached(shareDocument(document, QStringLiteral("A4")), context);
    else if (key == QLatin1String("share_ticket"))
        detached(shareDocument(document, QStringLiteral("TICKET")), context);
    else if (key == QLatin1String("view_items"))
        detached(showDocumentItems(document), context);
    else if (key == QLatin1String("view_payments"))
        detached(showPaymentSummary(document), context);
}

namespace {

QString kindOf(const QString &format)
{
    return format == QLatin1String("A4") ? QStringLiteral("pdf") : QStringLiteral("ticket");
}

} // namespace

void DocumentsController::viewPdfFile(const QString &path)
{
    try {
        if (!PrintShareService().open(PdfStorage::nativePath(path)))
            showSnackbarNow(QStringLiteral("No se pudo abrir el archivo. Causa: ")
                                + QStringLiteral("no hay un visor disponible para ") + PdfStorage::nativePath(path),
                            SnackbarType::error);
    } catch (...) {
        showSnackbarNow(QStringLiteral("Error inesperado al intentar abrir el PDF: ") + currentError(),
                        SnackbarType::error);
    }
}

QCoro::Task<QString> DocumentsController::generatePdfLocally(Document document, QString format)
{
    try {
        const std::optional<Document> stored =
            co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
        const Company company = co_await currentCompany();
        const Establishment establishment = co_await currentEstablishment();
        if (!m_pdfService)
            throw AppException(QStringLiteral("Error al generar: servicio de PDF no disponible"));
        const Document full = stored.value_or(document);
        const ResponseModel result =
            co_await m_pdfService->createExampleInvoiceObject(company, full, establishment, format, false);
        if (!result.success)
            throw AppException(QStringLiteral("Error al generar: ") + result.message);
        co_return PdfStorage::save(result.bytes.value_or(QByteArray()), full, kindOf(format));
    } catch (...) {
        m_logger->error(QStringLiteral("Error generando PDF localmente: ") + currentError());
        throw;
    }
}

QCoro::Task<QString> DocumentsController::savePdfFromLocalServer(std::optional<Document> stored, QString format)
{
    if (!stored)
        throw AppException(QStringLiteral("No se pudo obtener los datos completos del documento"));
    const Company company = co_await currentCompany();
    const Establishment establishment = co_await currentEstablishment();
    const std::optional<QByteArray> bytes
        = co_await m_documentRepository->generatePdfOnLocalServer(company, *stored, establishment, format);
    if (!bytes || bytes->isEmpty())
        throw AppException(QStringLiteral("No se pudo generar el PDF en el servidor local"));
    co_return PdfStorage::save(*bytes, *stored, kindOf(format));
}

QCoro::Task<void> DocumentsController::generatePdf(Document document, QString format)
{
    QPointer<DocumentsController> self(this);
    const QString label = documentLabel(document);
    setProcessing(true, QStringLiteral("Generando PDF..."), label);
    try {
        if (document.documentItems.isEmpty()) {
            showSnackbarNow(QStringLiteral("El documento no tiene items para generar PDF"), SnackbarType::warning);
        } else {
            const QString kind = kindOf(format);
            const std::optional<Document> stored =
                co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
            if (!self)
                co_return;
            // A stored file is reused only while it is newer than the
            // document's last change.
            if (const auto existing = PdfStorage::existing(stored.value_or(document), kind)) {
                viewPdfFile(*existing);
                showSnackbarNow(QStringLiteral("PDF abierto desde almacenamiento local"), SnackbarType::success);
            } else {
                QString path;
                if (selectedMode() == 1) {
                    try {
                        path = co_await savePdfFromLocalServer(stored, format);
                        if (self) {
                            viewPdfFile(path);
                            showSnackbarNow(QStringLiteral("PDF generado en servidor local correctamente"),
                                            SnackbarType::success);
                        }
                    } catch (...) {
                        m_logger->error(QStringLiteral("Error al generar PDF en servidor local: ") + currentError());
                        if (!stored)
                            throw;
                        path.clear();
                    }
                }
                if (path.isEmpty()) {
                    path = co_await generatePdfLocally(stored.value_or(document), format);
                    if (!self)
                        co_return;
                    viewPdfFile(path);
                    showSnackbarNow(QStringLiteral("PDF generado y guardado correctamente"), SnackbarType::success);
                    setProcessing(true, QStringLiteral("PDF generado correctamente"), label);
                }
            }
        }
    } catch (...) {
        const QString error = currentError();
        m_logger->error(QStringLiteral("Error al generar PDF: ") + error);
        showSnackbarNow(QStringLiteral("Error: ") + error, SnackbarType::error);
    }
    if (self)
        setProcessing(false, QString(), QString());
}

QString DocumentsController::documentTypeWord(const QString &code)
{
    if (code == QLatin1String("01"))
        return QStringLiteral("Factura");
    if (code == QLatin1String("03"))
        return QStringLiteral("Boleta");
    if (code == QLatin1String("80"))
        return QStringLiteral("Nota de venta");
    return QStringLiteral("comprobante");
}

QCoro::Task<void> DocumentsController::shareFile(QString path, Document document, QString format)
{
    try {
        PrintShareService::checkWritten(path);
        const Company company = co_await currentCompany();
        const QString text = PrintShareService::greeting(DateTime::now().toQDateTime()) + QStringLiteral(", le adjuntamos su ")
            + documentTypeWord(document.documentTypeId) + QStringLiteral(", atte: ") + company.name;
        if (!PrintShareService().share(path, text)) {
            m_logger->error(QStringLiteral("Error al compartir genéricamente: no se pudo abrir la carpeta"));
            throw AppException(QStringLiteral("No hay aplicaciones disponibles para compartir"));
        }
        showSnackbarNow((format == QLatin1String("A4") ? QStringLiteral("PDF") : QStringLiteral("Ticket"))
                            + QStringLiteral(" listo para compartir"),
                        SnackbarType::success);
    } catch (...) {
        m_logger->error(QStringLiteral("Error compartiendo archivo existente: ") + currentError());
        throw;
    }
}

QCoro::Task<void> DocumentsController::shareDocument(Document document, QString format)
{
    QPointer<DocumentsController> self(this);
    const QString label = documentLabel(document);
    setProcessing(true, QStringLiteral("Preparando documento para compartir..."), label);
    try {
        if (document.documentItems.isEmpty()) {
            showSnackbarNow(QStringLiteral("El documento no tiene items para generar PDF"), SnackbarType::warning);
        } else {
            const QString kind = kindOf(format);
            const std::optional<Document> stored =
                co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
            if (!self)
                co_return;
            const Document full = stored.value_or(document);
            if (const auto existing = PdfStorage::existing(full, kind)) {
                co_await shareFile(*existing, full, format);
            } else {
                bool done = false;
                if (selectedMode() == 1) {
                    try {
                        const QString path = co_await savePdfFromLocalServer(stored, format);
                        co_await shareFile(path, *stored, format);
                        done = true;
                    } catch (...) {
                        m_logger->error(QStringLiteral("Error al generar PDF en servidor local: ") + currentError());
                    }
                }
                if (!done) {
                    if (self)
                        setProcessing(true, QStringLiteral("Generando PDF para compartir..."), label);
                    const QString path = co_await generatePdfLocally(full, format);
                    co_await shareFile(path, full, format);
                    if (self)
                        setProcessing(true, QStringLiteral("PDF generado correctamente"), label);
                }
            }
        }
    } catch (...) {
        const QString error = currentError();
        m_logger->error(QStringLiteral("Error al compartir: ") + error);
        const QString lower = error.toLower();
        if (lower.contains(QStringLiteral("permission")) || lower.contains(QStringLiteral("permiso")))
            showSnackbarNow(QStringLiteral("Error de permisos al acceder al archivo"), SnackbarType::error);
        else if (lower.contains(QStringLiteral("no hay aplicaciones")))
            showSnackbarNow(error, SnackbarType::warning);
        else
            showSnackbarNow(QStringLiteral("Error al compartir: ") + error, SnackbarType::error);
    }
    if (self)
        setProcessing(false, QString(), QString());
}

// ---- payments and lines -----------------------------------------------------------

QCoro::Task<void> DocumentsController::showPaymentSummary(Document document)
{
    QPointer<DocumentsController> self(this);
    try {
        Document full = document;
        if (full.documentPayments.isEmpty()) {
            const std::optional<Document> stored =
                co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
            if (!self)
                co_return;
            if (!stored) {
                showSnackbarNow(QStringLiteral("No se pudo cargar la información de pagos."), SnackbarType::warning);
                co_return;
            }
            full = *stored;
        }
        double paid = 0.0;
        QVariantList rows;
        int position = 0;
        for (const DocumentPayment &payment : full.documentPayments) {
            ++position;
            paid += payment.payment;
            rows.append(QVariantMap{
                {QStringLiteral("label"),
                 QStringLiteral("PAGO - ") + QString::number(payment.id ? *payment.id : qint64(position))},
                {QStringLiteral("date"), DocumentDisplay::formatDate(payment.dateOfPayment)},
                {QStringLiteral("method"), DocumentDisplay::paymentMethodName(payment.paymentMethodTypeId)},
                {QStringLiteral("reference"), payment.reference.value_or(QString())},
                {QStringLiteral("amount"), DocumentDisplay::amount(payment.payment)}});
        }
        // Cents, so that 0.1 + 0.2 against 0.3 leaves nothing pending.
        const qint64 pendingCents = qRound64(full.total * 100.0) - qRound64(paid * 100.0);
        m_paymentSummary = {{QStringLiteral("open"), true},
                            {QStringLiteral("label"), documentLabel(full)},
                            {QStringLiteral("rows"), rows},
                            {QStringLiteral("total"), DocumentDisplay::amount(full.total)},
                            {QStringLiteral("paid"), DocumentDisplay::amount(paid)},
                            {QStringLiteral("pending"), DocumentDisplay::amount(std::max<qint64>(pendingCents, 0) / 100.0)},
                            {QStringLiteral("pendingDue"), pendingCents > 0}};
        emit paymentSummaryChanged();
        co_await qCoro(this, &DocumentsController::paymentSummaryChanged);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al mostrar resumen de pagos: ") + currentError());
        showSnackbarNow(QStringLiteral("Error al cargar pagos."), SnackbarType::error);
    }
}

void DocumentsController::closePaymentSummary()
{
    if (!m_paymentSummary.value(QStringLiteral("open")).toBool())
        return;
    m_paymentSummary.clear();
    emit paymentSummaryChanged();
}

QCoro::Task<void> DocumentsController::showDocumentItems(Document document)
{
    QPointer<DocumentsController> self(this);
    try {
        Document full = document;
        if (full.documentItems.isEmpty()) {
            const std::optional<Document> stored =
                co_await m_documentRepository->getDocumentWithRelationsById(document.id.value_or(0));
            if (!self)
                co_return;
            if (!stored || stored->documentItems.isEmpty()) {
                showSnackbarNow(QStringLiteral("No hay items para mostrar o no se pudo cargar la información."),
                                SnackbarType::warning);
                co_return;
            }
            full = *stored;
        }
        QVariantList rows;
        int position = 0;
        for (const DocumentItem &line : full.documentItems) {
            ++position;
            rows.append(QVariantMap{
                {QStringLiteral("position"), position},
                {QStringLiteral("name"), DocumentDisplay::lineName(line)},
                {QStringLiteral("quantity"), QString::number(line.quantity, 'f', 2) + QStringLiteral(" unid.")},
                {QStringLiteral("unitPrice"), QStringLiteral("x  S/ ") + QString::number(line.unitPrice, 'f', 2)},
                {QStringLiteral("total"), DocumentDisplay::amount(line.total)}});
        }
        const int count = int(full.documentItems.size());
        m_documentItems = {{QStringLiteral("open"), true},
                           {QStringLiteral("label"), documentLabel(full)},
                           {QStringLiteral("countText"),
                            QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"))},
                           {QStringLiteral("rows"), rows},
                           {QStringLiteral("total"), DocumentDisplay::amount(full.total)}};
        emit documentItemsChanged();
        co_await qCoro(this, &DocumentsController::documentItemsChanged);
    } catch (...) {
        m_logger->error(QStringLiteral("Error showing document items: ") + currentError());
        showSnackbarNow(QStringLiteral("Error al mostrar items"), SnackbarType::error);
    }
}

void DocumentsController::closeDocumentItems()
{
    if (!m_documentItems.value(QStringLiteral("open")).toBool())
        return;
    m_documentItems.clear();
    emit documentItemsChanged();
}
