#pragma once

#include "base_local_data_source.h"

#include "models/document.h"

#include <optional>

class BulkRows;

// Sales documents (table "documents") with their lines ("document_items")
// and payments ("document_payments").
//
// A sale is stored in one transaction: its number from the series, the
// header, the lines, the stock decrease of every sold item, the payments and
// the series advance, and a new document's link to its cashier's open cash
// session (a new sale whose cashier has none is not stored at all). Either
// all of it is written or none of it, except the link, whose failure is only
// logged.
//
// The list page and its count share one query shape, so a page and its total
// always agree. Search columns are columns of "documents", where
// "customer_name" and "customerName" stand for the name as sold
// ("customer"); filter keys are columns of "documents" plus
// "exclude_document_type_id". Any other identifier fails the call before a
// query runs; values are always bound.
class DocumentLocalDataSource : public BaseLocalDataSource<Document>
{
public:
    explicit DocumentLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                     std::shared_ptr<Logger> logger = Logger::shared());

    // One document with all its lines, its active payments and its customer
    // row; none when no row has the id.
    std::optional<Document> getDocumentWithRelationsById(qint64 id);

    // The documents in one sync state with their lines, payments and the
    // back-office id of their series, newest `created_at` first, lines and
    // payments by local id.
    QList<Document> getDocumentsWithRelations(const QString &syncStatus);

    // Rewrites the header row of document `id` with the back-office copy;
    // lines and payments stay as stored.
    void updateDocumentFromApi(const Document &document, qint64 id);

    // Voids a document: state "11", "PENDING_DELETE", stamped now. The row
    // stays listed. Gives the rows changed (0 for an unknown id). Documents
    // have no active flag, so this replaces the generic soft delete.
    int softDeleteItem(qint64 id) override;

    // Stores a sale and gives its new local id. A sale already held under
    // its external id is answered with that sale's id. A document new to
    // the shop (no back-office id) whose user has no open cash session is
    // refused with NoOpenCashSessionException, storing nothing. A new
    // document gets an external id (a UUID) when it has none,
    // lowers the stock of each sold item in the
    // warehouse of its establishment, in base units of the line's sale unit;
    // when it is also "PENDING_CREATE" it takes the next number of the
    // series row of its establishment, document type and series text, which
    // then advances. A missing series, a row the database refuses or any
    // failing step stores nothing at all. In the same transaction, under a
    // savepoint, a new document is linked to its user's open cash session; a
    // failure of that link is only logged and the sale is still stored.
    // Pulled copies (with a back-office id) are never refused, numbered,
    // taken out of stock or linked.
    qint64 insertItem(const Document &document) override;

    // Rewrites document `id` in one transaction: the header, then each line
    // and payment by its sync state ("PENDING_DELETE" deletes it, no local
    // id inserts it, otherwise it is updated in place). Only children of this
    // document are updated or deleted. Numbers, stock, series and cash links
    // are not touched. Fails, writing nothing, when no document has the id.
    // Gives the header rows changed.
    int updateItem(const Document &document, qint64 id) override;

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Document &document) const override;

    // A line's quantity in base units: times the snapshot's
    // presentation.quantity_unit when there is a readable one.
    double quantityInBaseUnits(const QVariant &snapshotText, double quantity) const;

protected:
    // One page of documents not "DELETED" (voided ones included), newest
    // `created_at` first, then highest id, each with its state and document
    // type labels, all its lines and all its payments. The search text is
    // matched as typed (LIKE, "%" on both sides). Filters:
    //   "date_of_issue", "created_at": {"start", "end"} range, either end
    //       optional;
    //   "state_type_id", "document_type_id", "series", "number",
    //       "customer_id": a list means "one of";
    //   "exclude_document_type_id": document type differs from the value;
    //   any other column: equals the value's text form.
    // Null values add nothing. `orderBy` is accepted for the common
    // interface and not used.
    QList<Document> readPage(const ListQuery &query) override;
    // The number of documents the list would show over all pages under the
    // same search and filters. Without arguments: every document not "DELETED".
    qint64 countPage(const ListQuery &query) override;

private:
    // Its terms are " AND ..." terms to follow "WHERE 1=1".
    Condition listConditions(const ListQuery &query) const;

    std::optional<qint64> openCashIdInTransaction(BulkRows &rows, qint64 userId);
    void lowerStock(BulkRows &rows, qint64 warehouseId, qint64 itemId, double quantity);
    void linkToCash(QSqlDatabase &db, BulkRows &rows, qint64 cashId, qint64 documentId);
};
