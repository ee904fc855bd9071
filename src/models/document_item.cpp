#include "document_item.h"

#include "value_readers.h"

namespace {

// The keys every form shares, from "quantity" to "name_product_pdf".
void writeBody(const DocumentItem &l, QVariantMap &m)
{
    m.insert(QStringLiteral("quantity"), l.quantity);
    m.insert(QStringLiteral("unit_value"), l.unitValue);
    m.insert(QStringLiteral("affectation_igv_type_id"), l.affectationIgvTypeId);
    m.insert(QStringLiteral("total_base_igv"), l.totalBaseIgv);
    m.insert(QStringLiteral("percentage_igv"), l.percentageIgv);
    m.insert(QStringLiteral("total_igv"), l.totalIgv);
    m.insert(QStringLiteral("system_isc_type_id"), nullable(l.systemIscTypeId));
    m.insert(QStringLiteral("total_base_isc"), l.totalBaseIsc);
    m.insert(QStringLiteral("percentage_isc"), l.percentageIsc);
    m.insert(QStringLiteral("total_isc"), l.totalIsc);
    m.insert(QStringLiteral("total_base_other_taxes"), l.totalBaseOtherTaxes);
    m.insert(QStringLiteral("percentage_other_taxes"), l.percentageOtherTaxes);
    m.insert(QStringLiteral("total_other_taxes"), l.totalOtherTaxes);
    m.insert(QStringLiteral("total_plastic_bag_taxes"), l.totalPlasticBagTaxes);
    m.insert(QStringLiteral("total_taxes"), l.totalTaxes);
    m.insert(QStringLiteral("price_type_id"), nullable(l.priceTypeId));
    m.insert(QStringLiteral("unit_price"), l.unitPrice);
    m.insert(QStringLiteral("total_value"), l.totalValue);
    m.insert(QStringLiteral("total_charge"), l.totalCharge);
    m.insert(QStringLiteral("total_discount"), l.totalDiscount);
    m.insert(QStringLiteral("total"), l.total);
    m.insert(QStringLiteral("attributes"), nullable(l.attributes));
    m.insert(QStringLiteral("discounts"), nullable(l.discounts));
    m.insert(QStringLiteral("charges"), nullable(l.charges));
    m.insert(QStringLiteral("additional_information"), nullable(l.additionalInformation));
    m.insert(QStringLiteral("warehouse_id"), nullable(l.warehouseId));
    m.insert(QStringLiteral("name_product_pdf"), nullable(l.nameProductPdf));
}

} // namespace

DocumentItem DocumentItem::fromMap(const QVariantMap &map)
{
    auto value = [&map](const char *key) { return map.value(QString::fromLatin1(key)); };
    auto text = [&map](const char *key) {
        const QString k = QString::fromLatin1(key);
        return readStringOrNullStrict(map.value(k), k);
    };

    DocumentItem l;
    l.id = parseIntStrict(value("id"));
    l.remoteId = parseIntStrict(value("remote_id"));
    l.documentId = parseIntStrictOr(value("document_id"), 0);
    l.itemId = parseIntStrictOr(value("item_id"), 0);
    l.remoteItemId = parseIntStrict(value("remote_item_id"));
    l.item = ItemSnapshot::parseItem(value("item"));
    l.quantity = parseDouble(value("quantity"));
    l.unitValue = parseDouble(value("unit_value"));
    l.affectationIgvTypeId = text("affectation_igv_type_id").value_or(QString(QLatin1String("")));
    l.totalBaseIgv = parseDouble(value("total_base_igv"));
    l.percentageIgv = parseDouble(value("percentage_igv"));
    l.totalIgv = parseDouble(value("total_igv"));
    l.systemIscTypeId = parseIntStrict(value("system_isc_type_id"));
    l.totalBaseIsc = parseDouble(value("total_base_isc"));
    l.percentageIsc = parseDouble(value("percentage_isc"));
    l.totalIsc = parseDouble(value("total_isc"));
    l.totalBaseOtherTaxes = parseDouble(value("total_base_other_taxes"));
    l.percentageOtherTaxes = parseDouble(value("percentage_other_taxes"));
    l.totalOtherTaxes = parseDouble(value("total_other_taxes"));
    l.totalPlasticBagTaxes = parseDouble(value("total_plastic_bag_taxes"));
    l.totalTaxes = parseDouble(value("total_taxes"));
    l.priceTypeId = parseIntStrict(value("price_type_id"));
    l.unitPrice = parseDouble(value("unit_price"));
    l.totalValue = parseDouble(value("total_value"));
    l.totalCharge = parseDouble(value("total_charge"));
    l.totalDiscount = parseDouble(value("total_discount"));
    l.total = parseDouble(value("total"));
    l.attributes = text("attributes");
    l.discounts = text("discounts");
    l.charges = text("charges");
    l.additionalInformation = text("additional_information");
    l.warehouseId = parseIntStrict(value("warehouse_id"));
    l.nameProductPdf = text("name_product_pdf");
    // Only a missing state is "SYNCED"; an empty text stays empty.
    l.syncStatus = text("sync_status").value_or(QStringLiteral("SYNCED"));
    return l;
}

QVariantMap DocumentItem::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("document_id"), nullable(documentId));
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("remote_item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("item"), ItemSnapshot::toRowValue(item));
    writeBody(*this, m);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap DocumentItem::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("item"), ItemSnapshot::toApiValue(item));
    writeBody(*this, m);
    return m;
}

QVariantMap DocumentItem::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("document_id"), nullable(documentId));
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("remote_item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("item"), ItemSnapshot::toRowValue(item));
    writeBody(*this, m);
    return m;
}
