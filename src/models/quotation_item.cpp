#include "quotation_item.h"

#include "sale_fields.h"

namespace {

using namespace fields;

using L = QuotationItem;

// The local server gets the snapshot's JSON, or the value as it came when it
// is no snapshot.
QVariant localItem(const QVariant &item)
{
    const std::optional<Item2> s = ItemSnapshot::snapshotOf(item);
    return s ? QVariant(s->toJson()) : item;
}

// A quotation's lines are read leniently: numbers from text as well, any
// value as its text form where text is expected.
const FieldTable<QuotationItem> kLineFields{
    ids<L>(&L::id, &L::remoteId, parseInt),
    intOr("quotation_id", &L::quotationId, 0, parseInt),
    saleFields::lineItem<L>(parseInt, localItem),
    saleFields::lineAmounts<L>(),
    anyText("affectation_igv_type_id", &L::affectationIgvTypeId),
    // Whatever the back office sends; never stored.
    make(
        "affectation_igv_type", &L::affectationIgvType, [](const QVariant &v, const QString &) { return v; },
        [](const QVariant &v, FieldWriter) { return v; })
        .in(ToApi | ToLocal),
    anyText("system_isc_type_id", &L::systemIscTypeId).in(ToRow | ToLocal),
    anyText("price_type_id", &L::priceTypeId),
    passedList("attributes", &L::attributes),
    passedList("charges", &L::charges),
    passedList("discounts", &L::discounts),
    anyText("additional_information", &L::additionalInformation),
    anyText("name_product_pdf", &L::nameProductPdf),
    syncStatus(&L::syncStatus).in(ToRow | ToLocal),
};

} // namespace

const FieldTable<QuotationItem> &QuotationItem::fieldTable() { return kLineFields; }
template struct TableRecord<QuotationItem>;

QuotationItem QuotationItem::copyWith(const Changes &changes) const
{
    return withChanges(*this, changes.quotationId, changes.remoteItemId);
}
