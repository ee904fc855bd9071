#include "quotation_payment.h"

#include "record_fields.h"

namespace {

using namespace fields;

using P = QuotationPayment;

// A quotation's payments are read leniently: any value gives its text form,
// numbers and flags are taken from text as well.
const FieldTable<QuotationPayment> kPaymentFields{
    ids(&P::id, &P::remoteId, parseInt),
    parentId(intOr("quotation_id", &P::quotationId, 0, parseInt), &P::remoteId),
    anyText("date_of_payment", &P::dateOfPayment),
    anyText("payment_method_type_id", &P::paymentMethodTypeId),
    flag("has_card", &P::hasCard, parseBool),
    anyText("card_brand_id", &P::cardBrandId),
    anyText("reference", &P::reference),
    number("change", &P::change),
    number("payment", &P::payment),
    anyText("glosa", &P::glosa),
    syncStatus(&P::syncStatus).in(ToRow | ToLocal),
};

} // namespace

const FieldTable<QuotationPayment> &QuotationPayment::fieldTable() { return kPaymentFields; }
template struct TableRecord<QuotationPayment>;

QuotationPayment QuotationPayment::copyWith(const Changes &changes) const
{
    return withChanges(*this, changes.id, changes.remoteId, changes.quotationId);
}
