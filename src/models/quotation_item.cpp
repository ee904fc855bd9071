#include "quotation_item.h"

#include "value_readers.h"

namespace {

QVariant at(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key));
}

QVariant optionalInt(const std::optional<qint64> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// The amounts and texts both writers share, from "quantity" on, except the
// keys that only one of them has.
void writeAmounts(QVariantMap &m, const QuotationItem &l)
{
    m.insert(QStringLiteral("quantity"), l.quantity);
    m.insert(QStringLiteral("unit_value"), l.unitValue);
    m.insert(QStringLiteral("affectation_igv_type_id"), l.affectationIgvTypeId);
    m.insert(QStringLiteral("total_base_igv"), l.totalBaseIgv);
    m.insert(QStringLiteral("percentage_igv"), l.percentageIgv);
    m.insert(QStringLiteral("total_igv"), l.totalIgv);
    m.insert(QStringLiteral("total_base_isc"), l.totalBaseIsc);
    m.insert(QStringLiteral("percentage_isc"), l.percentageIsc);
    m.insert(QStringLiteral("total_isc"), l.totalIsc);
    m.insert(QStringLiteral("total_base_other_taxes"), l.totalBaseOtherTaxes);
    m.insert(QStringLiteral("percentage_other_taxes"), l.percentageOtherTaxes);
    m.insert(QStringLiteral("total_other_taxes"), l.totalOtherTaxes);
    m.insert(QStringLiteral("total_taxes"), l.totalTaxes);
    m.insert(QStringLiteral("price_type_id"), l.priceTypeId);
    m.insert(QStringLiteral("unit_price"), l.unitPrice);
    m.insert(QStringLiteral("total_value"), l.totalValue);
    m.insert(QStringLiteral("total_charge"), l.totalCharge);
    m.insert(QStringLiteral("total_discount"), l.totalDiscount);
    m.insert(QStringLiteral("total"), l.total);
    m.insert(QStringLiteral("additional_information"), l.additionalInformation);
    m.insert(QStringLiteral("warehouse_id"), optionalInt(l.warehouseId));
    m.insert(QStringLiteral("name_product_pdf"), l.nameProductPdf);
}

} // namespace

QuotationItem QuotationItem::fromMap(const QVariantMap &map)
{
    QuotationItem l;
    l.id = parseInt(at(map, "id"));
    l.remoteId = parseInt(at(map, "remote_id"));
    l.quotationId = parseInt(at(map, "quotation_id")).value_or(0);
    l.itemId = parseInt(at(map, "item_id")).value_or(0);
    l.remoteItemId = parseInt(at(map, "remote_item_id"));
    l.item = ItemSnapshot::parseItem(at(map, "item"));
    l.quantity = parseDouble(at(map, "quantity"));
    l.unitValue = parseDouble(at(map, "unit_value"));
    l.affectationIgvTypeId = parseString(at(map, "affectation_igv_type_id"));
    l.affectationIgvType = at(map, "affectation_igv_type");
    l.totalBaseIgv = parseDouble(at(map, "total_base_igv"));
    l.percentageIgv = parseDouble(at(map, "percentage_igv"));
    l.totalIgv = parseDouble(at(map, "total_igv"));
    l.systemIscTypeId = parseString(at(map, "system_isc_type_id"));
    l.totalBaseIsc = parseDouble(at(map, "total_base_isc"));
    l.percentageIsc = parseDouble(at(map, "percentage_isc"));
    l.totalIsc = parseDouble(at(map, "total_isc"));
    l.totalBaseOtherTaxes = parseDouble(at(map, "total_base_other_taxes"));
    l.percentageOtherTaxes = parseDouble(at(map, "percentage_other_taxes"));
    l.totalOtherTaxes = parseDouble(at(map, "total_other_taxes"));
    l.totalTaxes = parseDouble(at(map, "total_taxes"));
    l.priceTypeId = parseString(at(map, "price_type_id"));
    l.unitPrice = parseDouble(at(map, "unit_price"));
    l.totalValue = parseDouble(at(map, "total_value"));
    l.totalCharge = parseDouble(at(map, "total_charge"));
    l.totalDiscount = parseDouble(at(map, "total_discount"));
    l.total = parseDouble(at(map, "total"));
    l.attributes = readListStrict(map.value(QStringLiteral("attributes")), QStringLiteral("attributes"));
    l.charges = readListStrict(map.value(QStringLiteral("charges")), QStringLiteral("charges"));
    l.discounts = readListStrict(map.value(QStringLiteral("discounts")), QStringLiteral("discounts"));
    l.additionalInformation = parseString(at(map, "additional_information"));
    l.warehouseId = parseInt(at(map, "warehouse_id"));
    l.nameProductPdf = parseString(at(map, "name_product_pdf"));
    l.syncStatus = readStringOrNullStrict(at(map, "sync_status"), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    return l;
}

std::optional<Item2> QuotationItem::snapshot() const
{
    return ItemSnapshot::snapshotOf(item);
}

QVariantMap QuotationItem::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), QVariant::fromValue(*id));
    m.insert(QStringLiteral("remote_id"), optionalInt(remoteId));
    m.insert(QStringLiteral("quotation_id"), QVariant::fromValue(quotationId));
    m.insert(QStringLiteral("item_id"), QVariant::fromValue(itemId));
    m.insert(QStringLiteral("remote_item_id"), optionalInt(remoteItemId));
    m.insert(QStringLiteral("item"), ItemSnapshot::toRowValue(item));
    writeAmounts(m, *this);
    m.insert(QStringLiteral("system_isc_type_id"), systemIscTypeId);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap QuotationItem::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), QVariant::fromValue(*remoteId));
    // The back office knows the item by its own id only.
    m.insert(QStringLiteral("item_id"), optionalInt(remoteItemId));
    m.insert(QStringLiteral("quotation_id"), QVariant::fromValue(quotationId));
    m.insert(QStringLiteral("item"), ItemSnapshot::toApiValue(item));
    m.insert(QStringLiteral("affectation_igv_type"), affectationIgvType);
    writeAmounts(m, *this);
    m.insert(QStringLiteral("attributes"), attributes);
    m.insert(QStringLiteral("charges"), charges);
    m.insert(QStringLiteral("discounts"), discounts);
    return m;
}

QVariantMap QuotationItem::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), optionalInt(id));
    m.insert(QStringLiteral("remote_id"), optionalInt(remoteId));
    m.insert(QStringLiteral("quotation_id"), QVariant::fromValue(quotationId));
    m.insert(QStringLiteral("item_id"), QVariant::fromValue(itemId));
    m.insert(QStringLiteral("remote_item_id"), optionalInt(remoteItemId));
    const std::optional<Item2> s = snapshot();
    m.insert(QStringLiteral("item"), s ? QVariant(s->toJson()) : item);
    m.insert(QStringLiteral("affectation_igv_type"), affectationIgvType);
    writeAmounts(m, *this);
    m.insert(QStringLiteral("system_isc_type_id"), systemIscTypeId);
    m.insert(QStringLiteral("attributes"), attributes);
    m.insert(QStringLiteral("charges"), charges);
    m.insert(QStringLiteral("discounts"), discounts);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QuotationItem QuotationItem::copyWith(const Changes &changes) const
{
    QuotationItem l = *this;
    if (changes.quotationId)
        l.quotationId = *changes.quotationId;
    if (changes.remoteItemId)
        l.remoteItemId = changes.remoteItemId;
    return l;
}
