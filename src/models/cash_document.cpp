/*
 * Defines how a cash session's link is read and written, through one field table that TableRecord
 * uses.
 */
#include "cash_document.h"

#include "record_fields.h"

namespace {

using namespace fields;

// The sync status is written to the row only, so it does not reach the back office.
const FieldTable<CashDocument> kCashDocumentFields{
    ids(&CashDocument::id, &CashDocument::remoteId),
    intOr("cash_id", &CashDocument::cashId),
    optInt("document_id", &CashDocument::documentId),
    optInt("expense_payment_id", &CashDocument::expensePaymentId),
    optInt("sale_note_id", &CashDocument::saleNoteId),
    syncStatus(&CashDocument::syncStatus).in(ToRow),
};

} // namespace

const FieldTable<CashDocument> &CashDocument::fieldTable() { return kCashDocumentFields; }
template struct TableRecord<CashDocument, ToRow | ToApi>;

CashDocument CashDocument::copyWith(const Changes &changes) const
{
    // Only these three can change; a new member of Changes must be passed here as well.
    return withChanges(*this, changes.cashId, changes.remoteId, changes.syncStatus);
}
