#include "document_payment.h"

#include "record_fields.h"

namespace {

using namespace fields;

using P = DocumentPayment;

const FieldTable<DocumentPayment> kPaymentFields{
    ids(&P::id, &P::remoteId),
    parentId(intOr("document_id", &P::documentId), &P::remoteId),
    // ISO text only: a date-only text is local midnight, anything else now.
    make("date_of_payment", &P::dateOfPayment, byValue(parseDateTimeE), asIso),
    text("payment_method_type_id", &P::paymentMethodTypeId),
    flag("has_card", &P::hasCard),
    optInt("card_brand_id", &P::cardBrandId),
    optText("reference", &P::reference),
    number("change", &P::change),
    number("payment", &P::payment),
    optText("evidence", &P::evidence),
    // The column defaults to 1, but a map without the key reads as inactive.
    flag("status", &P::status),
    syncStatus(&P::syncStatus).in(ToRow),
};

} // namespace

const FieldTable<DocumentPayment> &DocumentPayment::fieldTable() { return kPaymentFields; }
template struct TableRecord<DocumentPayment>;
