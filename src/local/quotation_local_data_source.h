#pragma once

#include "base_local_data_source.h"

#include "models/quotation.h"

// Quotations (table "quotations") with their lines ("quotation_items") and
// payments ("quotation_payments").
//
// The list page and its count share one query shape: the quotation left-
// joined with its lines, its state's description and its customer, so a
// page and its total always agree. Search columns are "customer" or
// "customer_name" (both match the joined customer's name) or columns of
// "quotations"; filter keys are columns of "quotations", where
// "date_of_issue" and "created_at" also take a {"start", "end"} range map.
// Any other identifier fails the call before a query runs.
class QuotationLocalDataSource : public BaseLocalDataSource<Quotation>
{
public:
    explicit QuotationLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                      std::shared_ptr<Logger> logger = Logger::shared());

    // One quotation with its lines, payments and customer row; none when no
    // row has the id.
    std::optional<Quotation> getQuotationWithRelationsById(qint64 id);

    // Annuls a quotation: state "11", "PENDING_DELETE", stamped now. The row
    // and its children stay. Gives the rows changed (0 for an unknown id).
    // Quotations have no active flag, so this replaces the generic one.
    int softDeleteItem(qint64 id) override;

    // Stores a quotation with its lines and payments in one transaction. A
    // new quotation ("PENDING_CREATE", no local id) with a prefix takes its
    // number from the quotation series of its establishment, which then
    // advances; without such a series it keeps the number it carries. Lines
    // and payments of a new quotation are stored with new local ids. A
    // quotation without a back-office id gets an external id (a UUID) when
    // it has none. Gives the quotation's local id.
    qint64 insertItem(const Quotation &quotation) override;

    // Rewrites quotation `id` in one transaction: the header; all lines
    // when the quotation has any (each with a new local id); each payment by
    // its sync state. Fails, writing nothing, when no quotation has the id.
    // Gives the header rows changed.
    int updateItem(const Quotation &quotation, qint64 id) override;

    // The quotations in one sync state with their lines and payments, newest
    // `created_at` first, lines and payments by local id.
    QList<Quotation> getDocumentsWithRelations(const QString &syncStatus);

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Quotation &quotation) const override;

protected:
    // One page of quotations, annulled ones included, highest local id
    // first, each with its lines, payments, state label and customer. The
    // search text is matched as typed (LIKE, "%" on both sides). `orderBy`
    // is accepted for the common interface and not used.
    QList<Quotation> readPage(const ListQuery &query) override;
    // The number of distinct quotations the list would show over all pages.
    qint64 countPage(const ListQuery &query) override;

private:
    // Its terms are " AND ..." terms to follow "WHERE 1=1".
    struct Conditions : Condition {
        bool readsCustomer = false; // a term reads the customer's name (p.name)
    };
    Conditions listConditions(const ListQuery &query) const;
};
