#pragma once

#include "base_local_data_source.h"

#include "core/date_time.h"
#include "models/cash.h"
#include "models/cash_document.h"
#include "models/cash_report.h"
#include "models/establishment.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Cash sessions (table "cash") with their links to sales documents, expense
// payments and sale notes (table "cash_documents"). A session is open while
// its state is 1. Saving a session saves its links in the same transaction;
// closing one ("PENDING_CLOSED") works out its income and final balance from
// the documents already linked to it.
class CashLocalDataSource : public BaseLocalDataSource<Cash>
{
public:
    explicit CashLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                 std::shared_ptr<Logger> logger = Logger::shared());

    // The back-office body: "id" is the back-office id (left out when the
    // session has none), no "remote_id".
    QVariantMap toMapForApi(const Cash &cash) const override;

    // One transaction: the session row (a row skipped by a conflict fails
    // the whole insert), then each of its links. Gives the new id.
    qint64 insertItem(const Cash &cash) override;
    // One transaction: the closing figures when the session is
    // "PENDING_CLOSED", the row, then each of its links. Gives the rows
    // changed; nothing is written for an id that has no row.
    int updateItem(const Cash &cash, qint64 id) override;

    // Closes the session and marks it "PENDING_DELETE".
    int softDeleteItem(qint64 id) override;

    // The session with all its links and its cashier's name, or none.
    std::optional<Cash> getCashWithRelationsById(qint64 id);
    // The user's newest open session, or none.
    std::optional<Cash> checkUserOpenCash(qint64 userId);
    // Applies the back office's copy of a session to local row id; a session
    // closed here is never reopened by it (only its links are merged); a
    // session whose change waits for a push keeps it (only its links are
    // merged).
    void updateCashFromApi(const Cash &cash, qint64 id);
    // The total of the valid sales linked to the user's open sessions
    // (each session's sales as sessionSales counts them); 0.0 when there is
    // none or on failure.
    double getTotalSalesByUserId(qint64 userId);

    // The one count of a session's sales, which the closing stores as its
    // income and every screen, report and ticket shows while it is open:
    // the totals of the sales documents linked to it (links not
    // "PENDING_DELETE"), in states "01", "03", "05" or "07", fee receipts
    // (type "14") left out, in soles (another currency times the document's
    // exchange rate, 1 when it has none), to 2 decimals.
    static double sessionSales(QSqlDatabase db, qint64 cashId);
    // The SQL condition on a sales document `alias` that counts it as a
    // valid sale of its session (as sessionSales counts them): the rule of
    // CashSales, which the report's rows read too.
    static QString validSaleCondition(const QString &alias);
    // Every session in that sync state with all its links, newest first.
    QList<Cash> getCashesWithRelations(const QString &syncStatus);

    // The cash report of one session. Throws when the session or the
    // company is missing; every other part falls back to a default.
    CashReport generateCashReport(qint64 cashId, const std::optional<DateTime> &startDate = std::nullopt,
                                  const std::optional<DateTime> &endDate = std::nullopt,
                                  std::optional<qint64> establishmentId = std::nullopt);

    // "Honorarios" for a fee receipt (type "14"), "Venta" for any other.
    static QString getTransactionType(const std::optional<QString> &documentTypeId);
    // Two decimals, a value halfway between two cents going away from zero.
    static double roundMoney(double value);

protected:
    // A page of sessions, newest id first, each with its cashier's name and
    // all its links; an open session also carries its sales (sessionSales).
    // Filters: "user_id", "state" ("true" or 1 for open),
    // "date_opening" and "date_closed" as {start, end}; other keys are
    // ignored. orderBy is not used. The search looks at the reference number
    // and the session id as text.
    QList<Cash> readPage(const ListQuery &query) override;
    // The number of sessions the pages above list in all.
    qint64 countPage(const ListQuery &query) override;

private:
    struct Conditions {
        QStringList terms;
        QVariantList args;
        QString whereClause() const;
    };
    Conditions listConditions(const ListQuery &query) const;

    // Saves one link under session cashId inside the caller's transaction:
    // a link of the same session and the same document (else expense
    // payment, else sale note) is updated in place, any other is added.
    // A `pulled` link (the back office's copy) is first matched by its
    // back-office id (the stored row keeps its local document), then a link
    // of this session to the local sale with that back-office document id
    // that still waits for its push takes the back office's id (keeping its
    // state); a link whose change waits for a push is never overwritten.
    void upsertCashDocument(QSqlDatabase db, const CashDocument &link, qint64 cashId, bool pulled = false);
    // The session closed, with income and final balance worked out from its
    // stored links (valid sales only). Never fails: on error the session
    // comes back closed and "PENDING_CLOSED" with its balances unchanged.
    Cash calculateFinalBalance(const Cash &cash, QSqlDatabase db);

    Establishment getEstablishmentData(QSqlDatabase db, qint64 cashId, std::optional<qint64> establishmentId);
    Establishment getDefaultEstablishment(QSqlDatabase db, qint64 cashId);
    QString getSellerName(QSqlDatabase db, qint64 userId);
    QList<PaymentMethodSummary> getPaymentMethodsSummary(QSqlDatabase db, qint64 cashId);
    QList<DocumentSummary> getDocumentsSummary(QSqlDatabase db, qint64 cashId,
                                                const std::optional<DateTime> &endDate,
                                                std::optional<qint64> establishmentId,
                                                const std::optional<DateTime> &startDate);
};
