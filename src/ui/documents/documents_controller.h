#pragma once

#include "ui/widgets/page_window.h"
#include "ui/widgets/shown_pages.h"
#include "document_dialogs.h"
#include "document_file_actions.h"
#include "document_list_filters.h"
#include "models/document.h"

#include <QCoroTask>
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

class DocumentRepository;
class Logger;
class SyncService;

// The sales-documents screen's controller: which documents the list shows
// (mode "all", "electronic" or "notes") and its pages (a paged table on
// tablets and desktops, an endless list on phones). Its parts hold the
// filters (`filters`), the file actions on one document (`files`: print,
// PDF, share) and the payments and lines dialogs (`dialogs`).
//
// Rows reach the view as plain maps with the texts and colours already
// worked out (DocumentDisplay), so the view holds no rules.
class DocumentsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por las rutas /documents y /payment")

    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    // "Documentos", "C.P.E" or "N. Ventas".
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)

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

    // The parts: the filters, the file actions (print, PDF, share) and the
    // two dialogs.
    Q_PROPERTY(DocumentListFilters *filters READ filters CONSTANT)
    Q_PROPERTY(DocumentFileActions *files READ files CONSTANT)
    Q_PROPERTY(DocumentDialogs *dialogs READ dialogs CONSTANT)

public:
    static constexpr int pageSize = 10;
    static inline const QString Route = QStringLiteral("/documents");
    // The list modes besides "all".
    static inline const QString NotesMode = QStringLiteral("notes");
    static inline const QString ElectronicMode = QStringLiteral("electronic");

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

    DocumentListFilters *filters() const { return m_filters; }
    DocumentFileActions *files() const { return m_files; }
    DocumentDialogs *dialogs() const { return m_dialogs; }
    std::shared_ptr<DocumentRepository> repository() const { return m_documentRepository; }

    QString mode() const { return m_mode; }
    QString title() const;

    QList<Document> documents() const { return m_documents; }
    // Made once per change of the list: a view reads the property again
    // for each value it takes from it.
    QVariantList rows() const;
    int rowCount() const { return int(m_documents.size()); }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_pages.loadingMore; }
    int currentPage() const { return m_pages.current; }
    int lastLoadedPage() const { return m_pages.last; }
    int totalPages() const { return m_pages.total; }
    int totalCount() const { return m_totalCount; }
    bool showBackToTop() const { return !m_documents.isEmpty() && m_pages.last > 1; }
    QString loadError() const { return m_loadError; }
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &text);

    // ---- list ------------------------------------------------------------

    // The list mode ("all" for an empty or unknown text): clears the
    // context, writes the order and the mode's filter and, once the first
    // page has arrived, reloads the series and page 1.
    Q_INVOKABLE void setMode(const QString &mode = QString());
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
    // Sales stored or annulled (here or on a till): the pages on screen are
    // read again with their search and filters and replace the rows in
    // place (no page, scroll or loading change). While the list loads (its
    // first page, more rows), the reading waits for the load to end; one
    // overtaken by a load is made again with the pages it left, one
    // overtaken by a new search is dropped (the search loads its page).
    QCoro::Task<void> reloadShownDocuments();
    // Appends the next page after the load-more pause; rethrows a failure.
    QCoro::Task<void> loadMore();
    // Back to page 1 and reloads it (not awaited; a failure is logged under
    // `failureContext`). A given search text replaces the search query.
    void reloadFirstPage(std::optional<QString> searchQuery, const QString &failureContext);
    // Shows an error snackbar after the snackbar pause.
    void showErrorLater(const QString &message);
    // Emits documentsChanged with the rows to be made anew.
    void listChanged();

    // ---- actions ---------------------------------------------------------

    // An action key of a row ("view_items", "pdf", "view_ticket", "ticket",
    // "view_payments", "share_pdf", "share_ticket") on the listed document
    // whose id is `documentId` (the row's "id"); other keys, and a document
    // no longer listed, do nothing. By id, not by position: rows shift when a
    // document arrives while a menu is open. Returns at once.
    Q_INVOKABLE void handleDocumentAction(qint64 documentId, const QString &key);
    void handleDocumentAction(const Document &document, const QString &key);

    // "B001-25".
    static QString documentLabel(const Document &document);

signals:
    // Around rows put in place of the shown ones (reloadShownDocuments):
    // the view stays where it is (see ScrollKeeper.qml).
    void rowsReloadingInPlace();
    void rowsReloadedInPlace();
    void modeChanged();
    void documentsChanged();
    void isLoadingMoreChanged();
    void searchQueryChanged();
    // The view scrolls its list back to the top.
    void scrollToTopRequested();

private:
    void subscribeToDocumentsStream();
    void setLoadingMore(bool on);

    std::shared_ptr<DocumentRepository> m_documentRepository;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<Logger> m_logger;
    Timings m_timings;
    QTimer m_searchTimer;
    bool m_initialized = false;
    bool m_closed = false;
    DocumentListFilters *m_filters;
    DocumentFileActions *m_files;
    DocumentDialogs *m_dialogs;

    QString m_mode = QStringLiteral("all");
    QList<Document> m_documents;
    bool m_isLoading = true;
    // Only appended to: its first page stays 1.
    PageWindow m_pages;
    int m_totalCount = 0;
    int m_subscription = 0;
    // Counts the changes of the pages shown (see reloadShownDocuments).
    int m_listVersion = 0;
    // A reload of what changed elsewhere asked while the list loads.
    OwedReload m_owedReload;
    QString m_loadError;
    QString m_searchQuery;
    // rows() as last made; dropped at each documentsChanged.
    // The rows of m_documents for the views, made on the first read after
    // a change (see listChanged).
    mutable std::optional<QVariantList> m_rows;
};
