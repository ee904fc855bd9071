#include "receipt_quotation.h"

#include "core/json_codec.h"
#include "core/number_text.h"

#include <QVariantMap>

namespace {

// An absent text becomes an invalid QVariant and not an empty text, so "not given" and "given but
// empty" stay apart in the map.
QVariant optionalText(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// An empty list counts as absent, so the document line holds no value instead of the text of an
// empty array.
std::optional<QString> listAsJson(const QVariantList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    return Json::encodeToString(list);
}

} // namespace

DocumentItem QuotationReceipt::toDocumentItem(const QuotationItem &line)
{
    DocumentItem d;
    d.itemId = line.itemId;
    d.remoteItemId = line.remoteItemId;
    d.item = line.item;
    d.quantity = line.quantity;
    d.unitValue = line.unitValue;
    d.affectationIgvTypeId = line.affectationIgvTypeId;
    d.totalBaseIgv = line.totalBaseIgv;
    d.percentageIgv = line.percentageIgv;
    d.totalIgv = line.totalIgv;
    d.totalTaxes = line.totalTaxes;
    d.unitPrice = line.unitPrice;
    d.totalValue = line.totalValue;
    d.total = line.total;
    d.totalBaseIsc = 0.0;
    d.percentageIsc = 0.0;
    d.totalIsc = 0.0;
    d.totalBaseOtherTaxes = 0.0;
    d.percentageOtherTaxes = 0.0;
    d.totalOtherTaxes = 0.0;
    d.totalCharge = 0.0;
    // Does not hide a discount on paper: DocumentReceipt::lineDiscount works it out from quantity,
    // unitPrice and total, which are copied above.
    d.totalDiscount = 0.0;
    d.priceTypeId = NumberText::parseInteger(line.priceTypeId).value_or(1);
    d.attributes = listAsJson(line.attributes);
    d.charges = listAsJson(line.charges);
    d.discounts = listAsJson(line.discounts);
    d.syncStatus = QStringLiteral("SYNCED");
    return d;
}

Document QuotationReceipt::toDocument(const Quotation &q)
{
    Document d;
    d.id = q.id.value_or(0);
    d.userId = q.userId;
    d.establishmentId = q.establishmentId;
    d.stateTypeId = q.stateTypeId;
    d.customerId = q.customerId;
    d.customer = q.customer;
    d.currencyTypeId = q.currencyTypeId;
    d.dateOfIssue = q.dateOfIssue;
    d.timeOfIssue = q.timeOfIssue;
    d.createdAt = q.createdAt;
    d.customerNavigation = q.customerNavigation;
    // This code is not one of the sales-note codes, so the receipt prints the tax breakdown. The
    // receipt takes its title from the code and does not read the description set below.
    d.documentTypeId = QStringLiteral("COT");
    d.documentTypeDescription = QStringLiteral("COTIZACIÓN");
    d.series = q.prefix.value_or(QString());
    // A missing or unreadable number becomes 0. With prefix "COT" and number "45" the receipt
    // shows "COT - 00000045".
    d.number = q.number ? NumberText::parseInteger(*q.number).value_or(0) : 0;
    d.paymentMethodTypeId = NumberText::parseInteger(q.paymentMethodTypeId).value_or(1);
    // The receipt formats a due date in every case, so a quotation without one gets the current
    // time. validity_date below stays null then, which keeps the difference visible in the JSON.
    d.dateOfDue = q.dateOfDue ? *q.dateOfDue : DateTime::now();
    d.totalTaxed = q.totalTaxed;
    d.totalExonerated = q.totalExonerated;
    d.totalIgv = q.totalIgv;
    d.totalTaxes = q.totalTaxes;
    d.totalValue = q.totalValue;
    d.total = q.total;
    // Printed by the receipt as its OBSERVACION row when not empty; the same text also goes into
    // the JSON.
    d.additionalInformation = q.description;

    // Holds none of the customer_* keys that the receipt looks up, so the customer's identity
    // number and address on paper come from customerNavigation.
    QVariantMap data;
    data.insert(QStringLiteral("validity_date"), q.dateOfDue ? QVariant(q.dateOfDue->toIsoString()) : QVariant());
    data.insert(QStringLiteral("delivery_time"), optionalText(q.deliveryDate));
    data.insert(QStringLiteral("shipping_address"), q.shippingAddress);
    data.insert(QStringLiteral("contact"), q.contact);
    data.insert(QStringLiteral("phone"), q.phone);
    data.insert(QStringLiteral("observation"), q.description);
    data.insert(QStringLiteral("referential_info"), q.referentialInformation);
    data.insert(QStringLiteral("account_number"), q.accountNumber);
    d.dataJson = Json::encodeToString(data);

    for (const QuotationItem &line : q.items)
        d.documentItems.append(toDocumentItem(line));
    return d;
}

QByteArray QuotationReceipt::generateQuotationReceiptData(const Company &company, const Quotation &quotation,
                                                          const Establishment &establishment,
                                                          const std::optional<QByteArray> &logo,
                                                          const ReceiptOptions &options)
{
    return DocumentReceipt::generateDocumentReceiptData(company, toDocument(quotation), establishment, logo,
                                                        options);
}
