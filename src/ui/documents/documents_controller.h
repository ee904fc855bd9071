#pragma once

#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"
#include "models/person.h"
#include "models/serie.h"
#include "printing/printer_device.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class CatalogsRepository;
class DocumentRepository;
class Logger;
class PdfService;
class PrinterService;
class SerieRepository;
class SyncService;
class TicketPrinter;

// The sales-documents screen's controller: which documents the list shows
// (mode "all", "electronic" or "notes"), the filters and their options, the
// pages (a paged table on tablets and desktops, an endless list on phones),
// the saved printer and the actions on one document (print, PDF, share, its
// payments and its lines). The payment screen prints through it too.
//
// Rows reach the view as plain maps with the texts and colours already
// worked out (DocumentDisplay), so the view holds no rules. The two dialogs
// (payments, lines) are request state: the awaiting coroutine opens them,
// the view draws them and answers with closePaymentSummary/closeDocumentItems.
class DocumentsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por las rutas /documents y /payment")

    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    // "Documentos", "C.P.E" or "N. Ventas".
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    // The type filter is hidden in notes mode.
    Q_PROPERTY(bool showTypeFilter READ showTypeFilter NOTIFY modeChanged)

    // The list: rows as maps (DocumentDisplay::row), paging and loading.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY documentsChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY documentsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY documentsChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY isLoadingMoreChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY documentsChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY documentsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY documentsChanged)
    Q_PROPERTY(int lastLoadedPage READ lastLoadedPage NOTIFY documentsChanged)
    // The back-to-top button: rows shown and a second page appended.
    Q_PROPERTY(bool showBackToTop READ showBackToTop NOTIFY documentsChanged)
    // The last load failed: the empty state shows this text.
    Q_PROPERTY(QString loadError READ loadError NOTIFY documentsChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)

    // Filter options: [{id, description}], the series offered as
    // [{id, description}] with the series code in both.
    Q_PROPERTY(QVariantList documentTypeOptions READ documentTypeOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList stateTypeOptions READ stateTypeOptions NOTIFY optionsChanged)
    Q_PROPERTY(QVariantList seriesOptions READ seriesOptions NOTIFY optionsChanged)

    // Filter selections, written by the view; in force after applyFilters.
    Q_PROPERTY(QString selectedDocumentTypeId READ selectedDocumentTypeId WRITE setSelectedDocumentTypeId NOTIFY
                   filtersChanged)
    Q_PROPERTY(QString selectedSeries READ selectedSeries WRITE setSelectedSeries NOTIFY filtersChanged)
    Q_PROPERTY(QString selectedStateTypeId READ selectedStateTypeId WRITE setSelectedStateTypeId NOTIFY filtersChanged)
    // The picker's row (its "id" local, "remote_id" the back-office id); an
    // empty map for none.
    Q_PROPERTY(QVariantMap selectedCustomer READ selectedCustomerRow WRITE setSelectedCustomerRow NOTIFY filtersChanged)
    Q_PROPERTY(QDateTime startDate READ startDate WRITE setStartDate NOTIFY filtersChanged)
    Q_PROPERTY(QDateTime endDate READ endDate WRITE setEndDate NOTIFY filtersChanged)
    Q_PROPERTY(QString numberText READ numberText WRITE setNumberText NOTIFY filtersChanged)
    Q_PROPERTY(bool showFilters READ showFilters WRITE setShowFilters NOTIFY showFiltersChanged)

    // A print (or other action) is running: the busy overlay shows
    // processingMessage and processingDocument ("B001-25").
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY processingChanged)
    Q_PROPERTY(QString processingMessage READ processingMessage NOTIFY processingChanged)
    Q_PROPERTY(QString processingDocument READ processingDocument NOTIFY processingChanged)
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY selectedPrinterChanged)
    Q_PROPERTY(QString selectedPrinterName READ selectedPrinterName NOTIFY selectedPrinterChanged)
    Q_PROPERTY(bool printLogo READ printLogo NOTIFY selectedPrinterChanged)

    // The payments dialog: {open, label, rows: [{label, date, method,
    // reference, amount}], total, paid, pending, pendingDue} (texts).
    Q_PROPERTY(QVariantMap paymentSummary READ paymentSummary NOTIFY paymentSummaryChanged)
    // The lines dialog: {open, label, countText, rows: [{position, name,
    // quantity, unitPrice, total}], total} (texts).
    Q_PROPERTY(QVariantMap documentItems READ documentItemsDialog NOTIFY documentItemsChanged)

public:
    static constexpr int pageSize = 10;
    static inline const QString Route = QStringLiteral("/documents");

    // Every wait of the screen; tests set them to 0.
    struct Timings {
        std::chrono::milliseconds searchDebounce{500};
        std::chrono::milliseconds loadMoreDelay{300};
        std::chrono::milliseconds snackbarDelay{100};
    };
    // Timings for the instances made from now on.
    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings);

    // Takes its repositories and services from the container; subscribes to
    // the "documents" page stream and reads the saved printer.
    explicit DocumentsController(QObject *parent = nullptr);
    ~DocumentsController() override;

    // The screen's start: the mode from the route's arguments ({"mode": ...},
    // "all" otherwise), the sync service in server mode, the menu mark, the
    // first page, the series and catalogues and the search debounce. Runs
    // once; later visits only call setMode.
    void onInit(const QVariantMap &arguments = {});
    bool isInitialized() const { return m_initialized; }
    // At sign-out: stops listening and cancels the pending waits.
    void onClose();

    QString mode() const { return m_mode; }
    QString title() const;
    bool showTypeFilter() const { return m_mode != QLatin1String("notes"); }

    QList<Document> documents() const { return m_documents; }
    QVariantList rows() const;
    int rowCount() const { return int(m_documents.size()); }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    int currentPage() const { return m_currentPage; }
    int lastLoadedPage() const { return m_lastLoadedPage; }
    int totalPages() const { return m_totalPages; }
    int totalCount() const { return m_totalCount; }
    bool showBackToTop() const { return !m_documents.isEmpty() && m_lastLoadedPage > 1; }
    QString loadError() const { return m_loadError; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &text);

    QList<Serie> series() const { return m_series; }
    // The series the series filter offers: all, or those of the chosen type.
    QList<Serie> filteredSeries() const;
    QVariantList documentTypeOptions() const { return m_documentTypeOptions; }
    QVariantList stateTypeOptions() const { return m_stateTypeOptions; }
    QVariantList seriesOptions() const;

    QString selectedDocumentTypeId() const { return m_selectedDocumentTypeId; }
    void setSelectedDocumentTypeId(const QString &id);
    QString selectedSeries() const { return m_selectedSeries; }
    void setSelectedSeries(const QString &code);
    QString selectedStateTypeId() const { return m_selectedStateTypeId; }
    void setSelectedStateTypeId(const QString &id);
    std::optional<Person> selectedCustomer() const { return m_selectedCustomer; }
    void setSelectedCustomer(std::optional<Person> customer);
    QVariantMap selectedCustomerRow() const;
    void setSelectedCustomerRow(const QVariantMap &row);
    QDateTime startDate() const { return m_startDate; }
    void setStartDate(const QDateTime &date);
    QDateTime endDate() const { return m_endDate; }
    void setEndDate(const QDateTime &date);
    QString numberText() const { return m_numberText; }
    void setNumberText(const QString &text);
    bool showFilters() const { return m_showFilters; }
    void setShowFilters(bool on);

    bool isProcessing() const { return m_isProcessing; }
    QString processingMessage() const { return m_processingMessage; }
    QString processingDocument() const { return m_processingDocument; }
    std::optional<PrinterDevice> selectedPrinter() const { return m_selectedPrinter; }
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    QString selectedPrinterName() const { return m_selectedPrinter ? m_selectedPrinter->name : QString(); }
    bool printLogo() const { return m_printLogo; }

    QVariantMap paymentSummary() const { return m_paymentSummary; }
    QVariantMap documentItemsDialog() const { return m_documentItems; }

    // ---- list ------------------------------------------------------------

    // The list mode ("all" for an empty or unknown text): clears the
    // context, writes the order and the mode's filter and, once the first
    // page has arrived, reloads the series and page 1.
    Q_INVOKABLE void setMode(const QString &mode = QString());
    // Writes the selections into the context and reloads page 1.
    Q_INVOKABLE void applyFilters();
    // Clears every selection and filter and reloads page 1.
    Q_INVOKABLE void resetFilters();
    // The date range picker's answer (null dates clear the range).
    Q_INVOKABLE void setDateRange(const QVariant &start, const QVariant &end);
    // A document type was chosen: its first series is pre-selected.
    Q_INVOKABLE void updateAvailableSeries(const QString &code);
    // The paged table's page selector.
    Q_INVOKABLE void changePage(int page);
    // The refresh button, pull-to-refresh and back-to-top (not awaited).
    Q_INVOKABLE void refresh();
    // The phone list reached its end (not awaited).
    Q_INVOKABLE void requestLoadMore();
    // The phone list scrolled: within 200 px of the end asks for more.
    Q_INVOKABLE void onScrolled(double position, double maxExtent);

    QCoro::Task<void> refreshData();
    QCoro::Task<void> handleRefresh();
    // Reloads page 1 of the list (10 a page) without search text; a failure
    // is logged and shown ("Error actualizando documentos").
    QCoro::Task<void> forceRefreshDocuments();
    // Appends the next page after the load-more pause; rethrows a failure.
    QCoro::Task<void> loadMore();

    // ---- actions ---------------------------------------------------------

    // An action key of a row ("view_items", "pdf", "view_ticket", "ticket",
    // "view_payments", "share_pdf", "share_ticket") on the document at `row`
    // of the list; other keys do nothing. Returns at once.
    Q_INVOKABLE void handleDocumentAction(int row, const QString &key);
    void handleDocumentAction(const Document &document, const QString &key);

    // Prints the document's ticket: in mode 1 on this device when the
    // preference "selectedPrinterName" is set, else on the shop server; in
    // other modes on this device. Shows its progress and its outcome;
    // never throws. True only when the ticket was sent (to the printer, or
    // accepted by the shop server).
    QCoro::Task<bool> printTicket(Document document);
    // Finds, builds or fetches the PDF ("A4" or "TICKET") and opens it.
    QCoro::Task<void> generatePdf(Document document, QString format);
    // As generatePdf, then hands the file to the share sheet.
    QCoro::Task<void> shareDocument(Document document, QString format);
    // Opens the payments dialog; returns when it closes.
    QCoro::Task<void> showPaymentSummary(Document document);
    // Opens the lines dialog; returns when it closes.
    QCoro::Task<void> showDocumentItems(Document document);
    Q_INVOKABLE void closePaymentSummary();
    Q_INVOKABLE void closeDocumentItems();

    // Reads the printer preferences again (name, address, type, the raw
    // record and the logo switch). A printer is kept only when all three
    // keys are present.
    void loadSelectedPrinter();

    // "B001-25".
    static QString documentLabel(const Document &document);
    // The share text's type word.
    static QString documentTypeWord(const QString &code);

    // The company for receipts and PDFs: the stored one, else a placeholder
    // named "name".
    QCoro::Task<Company> currentCompany();
    // The branch of the preference "establishmentId" (1 when absent); throws
    // when it cannot be read.
    QCoro::Task<Establishment> currentEstablishment();

signals:
    void modeChanged();
    void documentsChanged();
    void isLoadingMoreChanged();
    void searchQueryChanged();
    void optionsChanged();
    void filtersChanged();
    void showFiltersChanged();
    void processingChanged();
    void selectedPrinterChanged();
    void paymentSummaryChanged();
    void documentItemsChanged();
    // The view scrolls its list back to the top.
    void scrollToTopRequested();

private:
    QCoro::Task<QString> generatePdfLocally(Document document, QString format);
    // Mode 1: the PDF of the stored document made by the local server and
    // saved; gives its path. Throws without a stored document or a PDF.
    QCoro::Task<QString> savePdfFromLocalServer(std::optional<Document> stored, QString format);
    QCoro::Task<void> shareFile(QString path, Document document, QString format);
    QCoro::Task<void> loadSeries();
    QCoro::Task<void> loadFilteredCatalogs(QStringList codes);
    QCoro::Task<void> reload(int page, std::optional<QString> searchQuery, QString failureLog,
                             QString failureMessage);
    void viewPdfFile(const QString &path);
    void writeModeFilters();
    void subscribeToDocumentsStream();
    void setProcessing(bool on, const QString &message, const QString &document);
    void setLoadingMore(bool on);
    void showErrorLater(const QString &message);

    std::shared_ptr<DocumentRepository> m_documentRepository;
    std::shared_ptr<CatalogsRepository> m_catalogsRepository;
    std::shared_ptr<SerieRepository> m_serieRepository;
    std::shared_ptr<PdfService> m_pdfService;
    TicketPrinter *m_ticketPrinter;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<Logger> m_logger;
    Timings m_timings;
    QTimer m_searchTimer;
    bool m_initialized = false;
    bool m_closed = false;

    QString m_mode = QStringLiteral("all");
    QList<Document> m_documents;
    bool m_isLoading = true;
    bool m_isLoadingMore = false;
    int m_currentPage = 1;
    int m_lastLoadedPage = 1;
    int m_totalPages = 1;
    int m_totalCount = 0;
    int m_subscription = 0;
    QString m_loadError;
    QString m_searchQuery;

    QList<Serie> m_series;
    QVariantList m_documentTypeOptions;
    QVariantList m_stateTypeOptions;
    QString m_selectedDocumentTypeId;
    QString m_selectedSeries;
    QString m_selectedStateTypeId;
    std::optional<Person> m_selectedCustomer;
    QDateTime m_startDate;
    QDateTime m_endDate;
    QString m_numberText;
    bool m_showFilters = false;

    bool m_isProcessing = false;
    QString m_processingMessage = QStringLiteral("Generando PDF...");
    QString m_processingDocument;
    std::optional<PrinterDevice> m_selectedPrinter;
    bool m_printLogo = true;

    QVariantMap m_paymentSummary;
    QVariantMap m_documentItems;
};
