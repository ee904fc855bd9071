#pragma once

#include "ui/widgets/page_window.h"
#include "ui/widgets/shown_pages.h"
#include "models/company.h"
#include "models/establishment.h"
#include "models/person.h"
#include "models/quotation.h"

#include "quotation_files.h"
#include "quotation_filters.h"
#include "quotation_items_detail.h"
#include "quotation_row_actions.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class Logger;
class QuotationRepository;
class SyncService;

// The quotations list ("/quotations"): a page of quotations with its
// filters (number, issue dates, customer, state) and paging by scrolling
// and by page number. Its parts: `filters`, `actions` (the actions on a
// quotation and the way to the quotation form), `files` (PDF, share,
// print) and `itemsDetail` (the lines dialog).
//
// Registered permanently (the list keeps its rows, filters and paging when
// the screen is left). How the views use it:
//  - bind to the properties, call the Q_INVOKABLEs;
//  - `filteredQuotations` are plain maps with every text a card or a row
//    shows (see QuotationRows::row);
//  - the line-items dialog is request state (`itemsDetail.open`, ...,
//    itemsDetail.close()); the annul confirmation and the messages go
//    through UiMessages.
class QuotationsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /quotations")

    // --- List ------------------------------------------------------------
    Q_PROPERTY(QVariantList filteredQuotations READ filteredQuotationsList NOTIFY quotationsChanged)
    Q_PROPERTY(int quotationCount READ quotationCount NOTIFY quotationsChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY loadingChanged)
    Q_PROPERTY(bool isLoadingPrevious READ isLoadingPrevious NOTIFY loadingChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY pagingChanged)
    Q_PROPERTY(int totalPages READ totalPages NOTIFY pagingChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY pagingChanged)
    Q_PROPERTY(int firstLoadedPage READ firstLoadedPage NOTIFY pagingChanged)
    Q_PROPERTY(int lastLoadedPage READ lastLoadedPage NOTIFY pagingChanged)
    // The last load failed: the empty panel shows it under its message.
    Q_PROPERTY(QString loadError READ loadError NOTIFY loadingChanged)

    // --- Filters -----------------------------------------------------------
    // The filters (number, dates, customer, state).
    Q_PROPERTY(QuotationFilters *filters READ filters CONSTANT)

    // --- Actions ---------------------------------------------------------------
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY processingChanged)
    Q_PROPERTY(QString processingMessage READ processingMessage NOTIFY processingChanged)
    Q_PROPERTY(QString processingDocument READ processingDocument NOTIFY processingChanged)
    // The row actions and the way to the form.
    Q_PROPERTY(QuotationRowActions *actions READ actions CONSTANT)
    // The PDF, share and print actions on a listed quotation.
    Q_PROPERTY(QuotationFiles *files READ files CONSTANT)
    // The line-items dialog ("Detalle de Cotización").
    Q_PROPERTY(QuotationItemsDetail *itemsDetail READ itemsDetail CONSTANT)

public:
    struct Timings {
        std::chrono::milliseconds loadMoreDelay{300};
    };

    static constexpr int pageSize = 20;
    static inline const QString Route = QStringLiteral("/quotations");
    static inline const QString FormRoute = QStringLiteral("/quotation-form");

    explicit QuotationsController(QObject *parent = nullptr);
    ~QuotationsController() override;

    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings) { m_timings = timings; }

    // Start-up: the sync service when registered, the context cleared, the
    // first load (not awaited by onInit; awaited by the returned task of
    // refreshData) and the saved printer.
    void onInit();
    void onClose();

    // --- List ------------------------------------------------------------
    QCoro::Task<void> refreshData(bool forceSync = false, bool showLoader = true);
    // Quotations stored elsewhere (a till): the pages on screen are read
    // again with their filters and replace the rows in place (no page,
    // scroll or loading change). While the list loads (a first load, a
    // refresh, more rows), the reading waits for the load to end; a reading
    // overtaken by one is made again with the pages it left.
    QCoro::Task<void> reloadShownQuotations();
    QCoro::Task<void> loadDocuments(int page);
    QCoro::Task<void> loadMoreTask();
    QCoro::Task<void> loadPreviousTask();
    // The screen's controls (fire and forget).
    Q_INVOKABLE void refresh(bool forceSync = false, bool showLoader = true);
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void loadPrevious();
    Q_INVOKABLE void changePage(int page);
    Q_INVOKABLE void resetFilters();
    // The card grid's scroll listener: distances in pixels from the top and
    // from the end of the content.
    Q_INVOKABLE void listScrolled(double fromTop, double fromEnd);

    // --- Parts -------------------------------------------------------------
    QuotationRowActions *actions() const { return m_actions; }
    QuotationFiles *files() const { return m_files; }
    QuotationFilters *filters() const { return m_filters; }
    QuotationItemsDetail *itemsDetail() const { return m_itemsDetail; }
    const std::shared_ptr<QuotationRepository> &repository() const { return m_repository; }
    // The sync service of server mode, else null (looked up by onInit).
    const std::shared_ptr<SyncService> &syncService() const { return m_syncService; }
    // The busy veil: on, with the step and the quotation it is for.
    void setProcessing(bool on, const QString &message, const QString &document);

    // --- Getters ---------------------------------------------------------------
    const QList<Quotation> &quotations() const { return m_quotations; }
    const QList<Quotation> &filteredQuotations() const { return m_filteredQuotations; }
    QVariantList filteredQuotationsList() const;
    int quotationCount() const { return int(m_filteredQuotations.size()); }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_pages.loadingMore; }
    bool isLoadingPrevious() const { return m_pages.loadingPrevious; }
    int currentPage() const { return m_pages.current; }
    int totalPages() const { return m_pages.total; }
    int totalCount() const { return m_totalCount; }
    int firstLoadedPage() const { return m_pages.first; }
    int lastLoadedPage() const { return m_pages.last; }
    QString loadError() const { return m_loadError; }
    bool isProcessing() const { return m_isProcessing; }
    QString processingMessage() const { return m_processingMessage; }
    QString processingDocument() const { return m_processingDocument; }

signals:
    void quotationsChanged();
    void loadingChanged();
    void pagingChanged();
    void processingChanged();
    // The card grid jumps by `dy` pixels (rows put in front) or to its top.
    void scrollByRequested(double dy);
    // Around rows put in place of the shown ones (reloadShownQuotations):
    // the views stay where they are (see ScrollKeeper.qml).
    void rowsReloadingInPlace();
    void rowsReloadedInPlace();

private:
    QCoro::Task<void> loadLocalData();
    void applyFiltersToRepository();
    void applyLocalFilters();
    void setLoading(bool value);
    // The page next to the loaded ones, after them or, with `atTop`, before
    // them; rows already held are not added again.
    QCoro::Task<void> loadAdjacentPage(int page, bool atTop);

    Timings m_timings;
    std::shared_ptr<QuotationRepository> m_repository;
    std::shared_ptr<SyncService> m_syncService;
    std::shared_ptr<Logger> m_logger;

    QList<Quotation> m_quotations;
    QList<Quotation> m_filteredQuotations;
    PageWindow m_pages;
    int m_totalCount = 0;
    // Counts the changes of the pages shown (see reloadShownQuotations).
    int m_listVersion = 0;
    // A reload of what changed elsewhere asked while the list loads.
    OwedReload m_owedReload;
    bool m_isLoading = true;
    // A load of the list has started (before it there is nothing to reload).
    bool m_listed = false;
    QString m_loadError;

    bool m_isProcessing = false;
    QString m_processingMessage;
    QString m_processingDocument;

    QuotationFilters *m_filters;
    QuotationFiles *m_files;
    QuotationItemsDetail *m_itemsDetail;
    QuotationRowActions *m_actions;
};
