#include "document_item.h"

#include "sale_fields.h"

namespace {

using namespace fields;

using L = DocumentItem;

const FieldTable<DocumentItem> kLineFields{
    ids<L>(&L::id, &L::remoteId),
    intOr("document_id", &L::documentId).in(ToRow | ToLocal),
    // The local server gets the snapshot in its stored form, as the row.
    saleFields::lineItem<L>(parseIntStrict, ItemSnapshot::toRowValue),
    saleFields::lineAmounts<L>(),
    text("affectation_igv_type_id", &L::affectationIgvTypeId),
    optInt("system_isc_type_id", &L::systemIscTypeId),
    number("total_plastic_bag_taxes", &L::totalPlasticBagTaxes),
    optInt("price_type_id", &L::priceTypeId),
    optText("attributes", &L::attributes),
    optText("discounts", &L::discounts),
    optText("charges", &L::charges),
    optText("additional_information", &L::additionalInformation),
    optText("name_product_pdf", &L::nameProductPdf),
    // Only a missing state is "SYNCED"; an empty text stays empty.
    syncStatus(&L::syncStatus).in(ToRow),
};

} // namespace

const FieldTable<DocumentItem> &DocumentItem::fieldTable() { return kLineFields; }
template struct TableRecord<DocumentItem>;
