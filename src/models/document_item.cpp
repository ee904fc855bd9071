#include "document_item.h"

#include "record_fields.h"

namespace {

using namespace fields;

using L = DocumentItem;

// The item as the line sold it: the row and the local server's form keep
// the snapshot's stored form, the back office gets its own.
Field<L> itemSnapshot()
{
    Field<L> f;
    f.read = [](L &l, const QVariantMap &map, FieldSource) {
        l.item = ItemSnapshot::parseItem(map.value(QStringLiteral("item")));
    };
    f.write = [](const L &l, FieldWriter w, QVariantMap &out) {
        out.insert(QStringLiteral("item"),
                   w == ToApi ? ItemSnapshot::toApiValue(l.item) : ItemSnapshot::toRowValue(l.item));
    };
    return f;
}

const FieldTable<DocumentItem> kLineFields{
    ids(&L::id, &L::remoteId),
    intOr("document_id", &L::documentId).in(ToRow | ToLocal),
    intOr("item_id", &L::itemId).in(ToRow | ToLocal),
    optInt("remote_item_id", &L::remoteItemId).in(ToRow | ToLocal),
    // The back office knows the item by its own id only.
    backOfficeId("item_id", &L::remoteItemId),
    itemSnapshot(),
    number("quantity", &L::quantity),
    number("unit_value", &L::unitValue),
    text("affectation_igv_type_id", &L::affectationIgvTypeId),
    number("total_base_igv", &L::totalBaseIgv),
    number("percentage_igv", &L::percentageIgv),
    number("total_igv", &L::totalIgv),
    optInt("system_isc_type_id", &L::systemIscTypeId),
    number("total_base_isc", &L::totalBaseIsc),
    number("percentage_isc", &L::percentageIsc),
    number("total_isc", &L::totalIsc),
    number("total_base_other_taxes", &L::totalBaseOtherTaxes),
    number("percentage_other_taxes", &L::percentageOtherTaxes),
    number("total_other_taxes", &L::totalOtherTaxes),
    number("total_plastic_bag_taxes", &L::totalPlasticBagTaxes),
    number("total_taxes", &L::totalTaxes),
    optInt("price_type_id", &L::priceTypeId),
    number("unit_price", &L::unitPrice),
    number("total_value", &L::totalValue),
    number("total_charge", &L::totalCharge),
    number("total_discount", &L::totalDiscount),
    number("total", &L::total),
    optText("attributes", &L::attributes),
    optText("discounts", &L::discounts),
    optText("charges", &L::charges),
    optText("additional_information", &L::additionalInformation),
    optInt("warehouse_id", &L::warehouseId),
    optText("name_product_pdf", &L::nameProductPdf),
    // Only a missing state is "SYNCED"; an empty text stays empty.
    syncStatus(&L::syncStatus).in(ToRow),
};

} // namespace

DocumentItem DocumentItem::fromMap(const QVariantMap &map) { return kLineFields.read(map); }
QVariantMap DocumentItem::toMapForDb() const { return kLineFields.write(*this, ToRow); }
QVariantMap DocumentItem::toMapForApi() const { return kLineFields.write(*this, ToApi); }
QVariantMap DocumentItem::toMapForApiLocal() const { return kLineFields.write(*this, ToLocal); }
