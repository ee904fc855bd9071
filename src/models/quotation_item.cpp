#include "quotation_item.h"

#include "record_fields.h"

namespace {

using namespace fields;

using L = QuotationItem;

// The item as quoted: the row keeps the snapshot's stored form, the back
// office gets its own, the local server the snapshot's JSON (or the value
// as it came when it is no snapshot).
Field<L> itemSnapshot()
{
    Field<L> f;
    f.read = [](L &l, const QVariantMap &map, FieldSource) {
        l.item = ItemSnapshot::parseItem(map.value(QStringLiteral("item")));
    };
    f.write = [](const L &l, FieldWriter w, QVariantMap &out) {
        QVariant value;
        if (w == ToRow) {
            value = ItemSnapshot::toRowValue(l.item);
        } else if (w == ToApi) {
            value = ItemSnapshot::toApiValue(l.item);
        } else {
            const std::optional<Item2> s = l.snapshot();
            value = s ? QVariant(s->toJson()) : l.item;
        }
        out.insert(QStringLiteral("item"), value);
    };
    return f;
}

// A list passed through the JSON forms (null gives an empty list; another
// kind than a list fails); never stored.
Field<L> passedList(const QString &key, QVariantList L::*member)
{
    return make(key, member, readListStrict, [](const QVariantList &v, FieldWriter) { return QVariant(v); })
        .in(ToApi | ToLocal);
}

// A quotation's lines are read leniently: numbers from text as well, any
// value as its text form where text is expected.
const FieldTable<QuotationItem> kLineFields{
    ids(&L::id, &L::remoteId, parseInt),
    intOr("quotation_id", &L::quotationId, 0, parseInt),
    intOr("item_id", &L::itemId, 0, parseInt).in(ToRow | ToLocal),
    optInt("remote_item_id", &L::remoteItemId, parseInt).in(ToRow | ToLocal),
    // The back office knows the item by its own id only.
    backOfficeId("item_id", &L::remoteItemId),
    itemSnapshot(),
    number("quantity", &L::quantity),
    number("unit_value", &L::unitValue),
    anyText("affectation_igv_type_id", &L::affectationIgvTypeId),
    // Whatever the back office sends; never stored.
    make(
        "affectation_igv_type", &L::affectationIgvType, [](const QVariant &v, const QString &) { return v; },
        [](const QVariant &v, FieldWriter) { return v; })
        .in(ToApi | ToLocal),
    number("total_base_igv", &L::totalBaseIgv),
    number("percentage_igv", &L::percentageIgv),
    number("total_igv", &L::totalIgv),
    anyText("system_isc_type_id", &L::systemIscTypeId).in(ToRow | ToLocal),
    number("total_base_isc", &L::totalBaseIsc),
    number("percentage_isc", &L::percentageIsc),
    number("total_isc", &L::totalIsc),
    number("total_base_other_taxes", &L::totalBaseOtherTaxes),
    number("percentage_other_taxes", &L::percentageOtherTaxes),
    number("total_other_taxes", &L::totalOtherTaxes),
    number("total_taxes", &L::totalTaxes),
    anyText("price_type_id", &L::priceTypeId),
    number("unit_price", &L::unitPrice),
    number("total_value", &L::totalValue),
    number("total_charge", &L::totalCharge),
    number("total_discount", &L::totalDiscount),
    number("total", &L::total),
    passedList("attributes", &L::attributes),
    passedList("charges", &L::charges),
    passedList("discounts", &L::discounts),
    anyText("additional_information", &L::additionalInformation),
    optInt("warehouse_id", &L::warehouseId, parseInt),
    anyText("name_product_pdf", &L::nameProductPdf),
    syncStatus(&L::syncStatus).in(ToRow | ToLocal),
};

} // namespace

QuotationItem QuotationItem::fromMap(const QVariantMap &map) { return kLineFields.read(map); }
QVariantMap QuotationItem::toMapForDb() const { return kLineFields.write(*this, ToRow); }
QVariantMap QuotationItem::toMapForApi() const { return kLineFields.write(*this, ToApi); }
QVariantMap QuotationItem::toMapForApiLocal() const { return kLineFields.write(*this, ToLocal); }

std::optional<Item2> QuotationItem::snapshot() const
{
    return ItemSnapshot::snapshotOf(item);
}

QuotationItem QuotationItem::copyWith(const Changes &changes) const
{
    QuotationItem l = *this;
    replaceIfGiven(l.quotationId, changes.quotationId);
    replaceIfGiven(l.remoteItemId, changes.remoteItemId);
    return l;
}
