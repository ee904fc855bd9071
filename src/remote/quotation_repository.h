#pragma once

#include "base_repository.h"
#include "quotation_api_provider.h"
#include "local/quotation_local_data_source.h"

#include "models/company.h"
#include "models/establishment.h"
#include "models/quotation.h"

#include <QByteArray>

// Quotations: the local store in modes 0 and 2 (pushed to and pulled from
// the back office), the shop server in client mode. Every list read and
// refresh goes to the one list context "quotations".
class QuotationRepository : public BaseRepository<Quotation>
{
public:
    static inline const QString QuotationsContext = QStringLiteral("quotations");
    static inline const QString SyncTable = QStringLiteral("quotations");
    static constexpr int quotationsPageSize = 20;
    static constexpr int pullPageSize = 10;

    // `localDataSource` is null in client mode.
    QuotationRepository(std::shared_ptr<QuotationApiProvider> provider,
                        std::shared_ptr<QuotationLocalDataSource> localDataSource,
                        std::shared_ptr<Logger> logger = Logger::shared());

    const std::shared_ptr<QuotationApiProvider> &quotationProvider() const { return m_provider; }

    // Refreshes the context "quotations", whatever context is named.
    QCoro::Task<void> refreshData(QString context = DefaultContext, std::optional<int> page = std::nullopt,
                                  std::optional<int> pageSize = std::nullopt,
                                  std::optional<QString> searchQuery = std::nullopt) override;
    // Page `page` of 20 quotations, no search text.
    QCoro::Task<void> refreshForQuotations(int page);
    void clearQuotationContext();

    // One page of the context. In client mode the context's issue-date
    // range ("date_of_issue" {"start", "end"}) goes as "start_date" and
    // "end_date", as the shop server reads it.
    QCoro::Task<PaginatedItems<Quotation>> getPage(int page, int pageSize, QString context = DefaultContext,
                                                   std::optional<QString> searchQuery = std::nullopt);

    // The quotation with its lines and payments, or none.
    QCoro::Task<std::optional<Quotation>> getQuotationWithRelationsById(qint64 id);
    // Stores a new quotation ("PENDING_CREATE") or, in client mode, sends
    // it; gives its id. A refusal of the shop server is an ApiException.
    QCoro::Task<std::optional<qint64>> createQuotation(Quotation quotation);
    // Stores a changed quotation ("PENDING_UPDATE" once the back office
    // knows it, else still "PENDING_CREATE") or, in client mode, sends it.
    QCoro::Task<void> updateQuotation(Quotation quotation);
    // Annuls a quotation (state "11", "PENDING_DELETE"); in client mode asks
    // the shop server, whose refusal is an ApiException.
    QCoro::Task<void> deleteQuotation(qint64 id);
    // Client mode: the shop server renders the quotation ("A4" or "TICKET").
    QCoro::Task<std::optional<QByteArray>> generatePdfOnLocalServer(Quotation quotation, Company company,
                                                                    Establishment establishment, QString format);

    // The pull (modes 0 and 2): a first fill over the last two months, else
    // what changed since the table's sync mark (the whole window when
    // `fullSync`), matched by back-office id, else a quotation of this shop
    // still waiting for its push is adopted (by external_id, else
    // establishment, prefix and number; the number only takes rows without
    // an external id when the pulled one has one): it takes the back-office
    // id and keeps its state. A quotation whose local change waits for a
    // push is never overwritten. Refreshes the list afterwards; a failure is
    // rethrown after the refresh.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override;
    // The push (modes 0 and 2): creations, then updates, then annulments,
    // one quotation at a time (a creation that already has a back-office id
    // goes as an update); an accepted quotation becomes "SYNCED" unless it
    // changed while its request was out, a refused one keeps its pending
    // state. A quotation goes with its customer's back-office id: one whose
    // customer was made here and has not reached the back office yet
    // (refused, or the link lost) is not sent and stays pending until a push
    // after the customer's; reported as a creation is, it never holds the
    // quotations' download back (the pull keeps its change). Refreshes the
    // list afterwards; then a failure reading the lists is rethrown, or
    // refused quotations are reported by PushIncomplete.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // Start of the pull window: the same day two calendar months back
    // (overflow carried into the next month), 00:00 local time.
    static DateTime pullWindowStart(const DateTime &now);

protected:
    // In client mode the issue-date range goes as "start_date" and "end_date".
    QVariantMap remoteListFilters(const QVariantMap &contextFilters) const override;

private:
    static QVariantMap clientModeFilters(const QVariantMap &contextFilters);

    // Pull steps; a record that cannot be read or stored is logged and skipped.
    void storePulledRow(const QVariant &row, PullMarks &marks);
    void storePulledQuotation(const Quotation &received, PullMarks &marks);

    // Push steps; each sends one quotation read by the list (one changed
    // since is left to a later pass), writes the answer back only over a
    // row that did not change while the request was out, notes a refused
    // or failing quotation in the report and never throws.
    QCoro::Task<void> pushCreation(Quotation quotation, PushReport &report);
    QCoro::Task<void> pushUpdate(Quotation quotation, PushReport &report);
    QCoro::Task<void> pushAnnulment(Quotation quotation, PushReport &report);
    // The stored header of a listed quotation while it is still as listed.
    std::optional<QVariantMap> listedRow(const Quotation &quotation);
    // POSTs the quotation as a creation; on success writes the reply back
    // under its local id with `syncStatus` and gives the back-office id.
    // When the stored row is no longer `before` only the back-office id is
    // kept (its change and state stay) and none is given.
    QCoro::Task<std::optional<qint64>> createRemote(Quotation quotation, const QString &syncStatus,
                                                    const QVariantMap &before, PushReport &report);
    // Puts the back-office id of the quotation's customer into `quotation`
    // when the stored customer (by its local id) has one; false when the
    // customer was made here and still waits for its own push.
    bool takeCustomersBackOfficeId(Quotation &quotation);
    // A quotation whose customer still waits for its push is not sent: it
    // is logged and noted as refused in the report (true), and stays pending.
    bool holdsBackForItsCustomer(Quotation &quotation, PushReport &report);
    // Writes the back office's copy over the stored quotation.
    void writeBack(const Quotation &stored, const Quotation &reply, qint64 remoteId, const QString &syncStatus);

    std::shared_ptr<QuotationApiProvider> m_provider;
    std::shared_ptr<QuotationLocalDataSource> m_store;
};
