#include "document.h"

#include "value_readers.h"

namespace {

QVariant flag(bool b, bool json)
{
    return json ? QVariant(b) : QVariant(dbBool(b));
}

// The keys every form shares, from "currency_type_id" to "sync_status".
void writeBody(const Document &d, QVariantMap &m, bool json)
{
    m.insert(QStringLiteral("currency_type_id"), d.currencyTypeId);
    m.insert(QStringLiteral("payment_method_type_id"), d.paymentMethodTypeId);
    m.insert(QStringLiteral("purchase_order"), nullable(d.purchaseOrder));
    m.insert(QStringLiteral("plate_number"), nullable(d.plateNumber));
    m.insert(QStringLiteral("sale_note_id"), nullable(d.saleNoteId));
    m.insert(QStringLiteral("order_note_id"), nullable(d.orderNoteId));
    m.insert(QStringLiteral("exchange_rate_sale"), nullable(d.exchangeRateSale));
    m.insert(QStringLiteral("total_prepayment"), d.totalPrepayment);
    m.insert(QStringLiteral("total_charge"), d.totalCharge);
    m.insert(QStringLiteral("total_discount"), d.totalDiscount);
    m.insert(QStringLiteral("total_exportation"), d.totalExportation);
    m.insert(QStringLiteral("total_free"), d.totalFree);
    m.insert(QStringLiteral("total_taxed"), d.totalTaxed);
    m.insert(QStringLiteral("total_unaffected"), d.totalUnaffected);
    m.insert(QStringLiteral("total_exonerated"), d.totalExonerated);
    m.insert(QStringLiteral("total_igv"), d.totalIgv);
    m.insert(QStringLiteral("total_base_isc"), d.totalBaseIsc);
    m.insert(QStringLiteral("total_isc"), d.totalIsc);
    m.insert(QStringLiteral("total_base_other_taxes"), d.totalBaseOtherTaxes);
    m.insert(QStringLiteral("total_other_taxes"), d.totalOtherTaxes);
    m.insert(QStringLiteral("total_plastic_bag_taxes"), d.totalPlasticBagTaxes);
    m.insert(QStringLiteral("total_taxes"), d.totalTaxes);
    m.insert(QStringLiteral("total_value"), d.totalValue);
    m.insert(QStringLiteral("total"), d.total);
    m.insert(QStringLiteral("has_prepayment"), flag(d.hasPrepayment, json));
    m.insert(QStringLiteral("affectation_type_prepayment"), nullable(d.affectationTypePrepayment));
    m.insert(QStringLiteral("was_deducted_prepayment"), flag(d.wasDeductedPrepayment, json));
    m.insert(QStringLiteral("pending_amount_prepayment"), d.pendingAmountPrepayment);
    m.insert(QStringLiteral("charges"), nullable(d.charges));
    m.insert(QStringLiteral("discounts"), nullable(d.discounts));
    m.insert(QStringLiteral("prepayments"), nullable(d.prepayments));
    m.insert(QStringLiteral("guides"), nullable(d.guides));
    m.insert(QStringLiteral("related"), nullable(d.related));
    m.insert(QStringLiteral("perception"), nullable(d.perception));
    m.insert(QStringLiteral("detraction"), nullable(d.detraction));
    m.insert(QStringLiteral("legends"), nullable(d.legends));
    m.insert(QStringLiteral("additional_information"), nullable(d.additionalInformation));
    m.insert(QStringLiteral("filename"), nullable(d.filename));
    m.insert(QStringLiteral("hash"), nullable(d.hash));
    m.insert(QStringLiteral("qr"), nullable(d.qr));
    m.insert(QStringLiteral("has_xml"), flag(d.hasXml, json));
    m.insert(QStringLiteral("has_pdf"), flag(d.hasPdf, json));
    m.insert(QStringLiteral("has_cdr"), flag(d.hasCdr, json));
    m.insert(QStringLiteral("data_json"), nullable(d.dataJson));
    m.insert(QStringLiteral("send_server"), flag(d.sendServer, json));
    m.insert(QStringLiteral("success_shipping_status"), flag(d.successShippingStatus, json));
    m.insert(QStringLiteral("shipping_status"), nullable(d.shippingStatus));
    m.insert(QStringLiteral("success_sunat_shipping_status"), flag(d.successSunatShippingStatus, json));
    m.insert(QStringLiteral("sunat_shipping_status"), flag(d.sunatShippingStatus, json));
    m.insert(QStringLiteral("query_status"), nullable(d.queryStatus));
    m.insert(QStringLiteral("success_query_status"), json ? nullable(d.successQueryStatus) : dbBool(d.successQueryStatus));
    m.insert(QStringLiteral("total_canceled"), flag(d.totalCanceled, json));
    m.insert(QStringLiteral("soap_shipping_response"), d.soapShippingResponse);
    m.insert(QStringLiteral("created_at"), isoText(d.createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(d.updatedAt));
    m.insert(QStringLiteral("time_of_issue"), d.timeOfIssue);
    m.insert(QStringLiteral("date_of_due"), isoText(d.dateOfDue));
    m.insert(QStringLiteral("operation_type_id"), d.operationTypeId);
    m.insert(QStringLiteral("payment_condition_id"), d.paymentConditionId);
    m.insert(QStringLiteral("details"), nullable(d.details));
    m.insert(QStringLiteral("quotation_id"), nullable(d.quotationId));
    m.insert(QStringLiteral("sync_status"), d.syncStatus);
}

// The keys of the header before the customer, shared by every form.
void writeHead(const Document &d, QVariantMap &m)
{
    m.insert(QStringLiteral("user_id"), d.userId);
    m.insert(QStringLiteral("external_id"), nullable(d.externalId));
    m.insert(QStringLiteral("establishment_id"), d.establishmentId);
    m.insert(QStringLiteral("establishment"), nullable(d.establishment));
    m.insert(QStringLiteral("soap_type_id"), nullable(d.soapTypeId));
    m.insert(QStringLiteral("state_type_id"), d.stateTypeId);
    m.insert(QStringLiteral("ubl_version"), nullable(d.ublVersion));
    m.insert(QStringLiteral("group_id"), nullable(d.groupId));
    m.insert(QStringLiteral("document_type_id"), d.documentTypeId);
    m.insert(QStringLiteral("series"), d.series);
    m.insert(QStringLiteral("number"), d.number);
    m.insert(QStringLiteral("date_of_issue"), isoText(d.dateOfIssue));
    m.insert(QStringLiteral("customer"), d.customer);
}

} // namespace

Document Document::fromMap(const QVariantMap &map)
{
    auto value = [&map](const char *key) { return map.value(QString::fromLatin1(key)); };
    auto text = [&map](const char *key) { return parseString(map.value(QString::fromLatin1(key))); };

    Document d;
    d.id = parseIntStrict(value("id"));
    d.remoteId = parseIntStrict(value("remote_id"));
    d.userId = parseIntStrictOr(value("user_id"), 0);
    d.externalId = text("external_id");
    d.establishmentId = parseIntStrictOr(value("establishment_id"), 0);
    d.establishment = text("establishment");
    d.soapTypeId = text("soap_type_id");
    d.stateTypeId = text("state_type_id");
    d.stateTypeDescription = text("state_type_description");
    d.ublVersion = text("ubl_version");
    d.groupId = parseIntStrict(value("group_id"));
    d.documentTypeId = text("document_type_id");
    d.documentTypeDescription = text("document_type_description");
    d.series = text("series");
    d.seriesId = parseIntStrictOr(value("series_id"), 0);
    d.number = parseIntStrictOr(value("number"), 0);
    d.dateOfIssue = parseDateTime(value("date_of_issue"));
    d.customerId = parseIntStrictOr(value("customer_id"), 0);
    d.customerRemoteId = parseIntStrict(value("customer_remote_id"));
    d.customer = text("customer");
    d.currencyTypeId = text("currency_type_id");
    d.paymentMethodTypeId = parseIntStrictOr(value("payment_method_type_id"), 0);
    d.purchaseOrder = text("purchase_order");
    d.plateNumber = text("plate_number");
    d.saleNoteId = parseIntStrict(value("sale_note_id"));
    d.orderNoteId = parseIntStrict(value("order_note_id"));
    d.exchangeRateSale = parseDouble(value("exchange_rate_sale"));
    d.totalPrepayment = parseDouble(value("total_prepayment"));
    d.totalCharge = parseDouble(value("total_charge"));
    d.totalDiscount = parseDouble(value("total_discount"));
    d.totalExportation = parseDouble(value("total_exportation"));
    d.totalFree = parseDouble(value("total_free"));
    d.totalTaxed = parseDouble(value("total_taxed"));
    d.totalUnaffected = parseDouble(value("total_unaffected"));
    d.totalExonerated = parseDouble(value("total_exonerated"));
    d.totalIgv = parseDouble(value("total_igv"));
    d.totalBaseIsc = parseDouble(value("total_base_isc"));
    d.totalIsc = parseDouble(value("total_isc"));
    d.totalBaseOtherTaxes = parseDouble(value("total_base_other_taxes"));
    d.totalOtherTaxes = parseDouble(value("total_other_taxes"));
    d.totalPlasticBagTaxes = parseDouble(value("total_plastic_bag_taxes"));
    d.totalTaxes = parseDouble(value("total_taxes"));
    d.totalValue = parseDouble(value("total_value"));
    d.total = parseDouble(value("total"));
    d.hasPrepayment = parseBool(value("has_prepayment"));
    d.affectationTypePrepayment = text("affectation_type_prepayment");
    d.wasDeductedPrepayment = parseBool(value("was_deducted_prepayment"));
    d.pendingAmountPrepayment = parseDouble(value("pending_amount_prepayment"));
    d.charges = text("charges");
    d.discounts = text("discounts");
    d.prepayments = text("prepayments");
    d.guides = text("guides");
    d.related = text("related");
    d.perception = text("perception");
    d.detraction = text("detraction");
    d.legends = text("legends");
    d.additionalInformation = text("additional_information");
    d.filename = text("filename");
    d.hash = text("hash");
    d.qr = text("qr");
    d.hasXml = parseBool(value("has_xml"));
    d.hasPdf = parseBool(value("has_pdf"));
    d.hasCdr = parseBool(value("has_cdr"));
    d.dataJson = text("data_json");
    d.sendServer = parseBool(value("send_server"));
    d.successShippingStatus = parseBool(value("success_shipping_status"));
    d.shippingStatus = text("shipping_status");
    d.successSunatShippingStatus = parseBool(value("success_sunat_shipping_status"));
    d.sunatShippingStatus = parseBool(value("sunat_shipping_status"));
    d.queryStatus = text("query_status");
    const QVariant successQuery = value("success_query_status");
    if (isNullValue(successQuery))
        d.successQueryStatus = std::nullopt;
    else
        d.successQueryStatus = parseBool(successQuery);
    d.totalCanceled = parseBool(value("total_canceled"));
    d.soapShippingResponse = text("soap_shipping_response");
    d.createdAt = parseDateTime(value("created_at"));
    d.updatedAt = parseDateTimeNullable(value("updated_at"));
    d.timeOfIssue = text("time_of_issue");
    d.dateOfDue = parseDateTime(value("date_of_due"));
    d.operationTypeId = text("operation_type_id");
    d.paymentConditionId = parseStringOr(value("payment_condition_id"), QStringLiteral("01"));
    d.details = text("details");
    d.quotationId = parseIntStrict(value("quotation_id"));
    d.syncStatus = parseStringOr(value("sync_status"), QStringLiteral("SYNCED"));
    d.customerNavigation = readRecord<Person>(value("customer_navigation"), QStringLiteral("customer_navigation"));
    d.documentPayments = readChildren<DocumentPayment>(value("document_payments"), QStringLiteral("document_payments"));
    d.documentItems = readChildren<DocumentItem>(value("document_items"), QStringLiteral("document_items"));
    return d;
}

QVariantMap Document::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    writeHead(*this, m);
    m.insert(QStringLiteral("customer_id"), customerId);
    m.insert(QStringLiteral("customer_remote_id"), nullable(customerRemoteId));
    writeBody(*this, m, false);
    return m;
}

QVariantMap Document::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    writeHead(*this, m);
    m.insert(QStringLiteral("series_id"), nullable(seriesId));
    // The back office knows the customer by its own id.
    m.insert(QStringLiteral("customer_id"), nullable(customerRemoteId));
    writeBody(*this, m, true);

    QVariantList lines;
    lines.reserve(documentItems.size());
    for (const DocumentItem &line : documentItems)
        lines.append(line.toMapForApi());
    QVariantList payments;
    payments.reserve(documentPayments.size());
    for (const DocumentPayment &p : documentPayments)
        payments.append(p.toMapForApi());
    m.insert(QStringLiteral("document_items"), lines);
    m.insert(QStringLiteral("document_payments"), payments);
    return m;
}

QVariantMap Document::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    writeHead(*this, m);
    m.insert(QStringLiteral("state_type_description"), stateTypeDescription);
    m.insert(QStringLiteral("document_type_description"), documentTypeDescription);
    m.insert(QStringLiteral("customer_id"), customerId);
    m.insert(QStringLiteral("customer_remote_id"), nullable(customerRemoteId));
    m.insert(QStringLiteral("customer_navigation"),
             customerNavigation ? QVariant(customerNavigation->toMapForApiLocal()) : QVariant());
    writeBody(*this, m, true);

    QVariantList lines;
    lines.reserve(documentItems.size());
    for (const DocumentItem &line : documentItems)
        lines.append(line.toMapForApiLocal());
    QVariantList payments;
    payments.reserve(documentPayments.size());
    for (const DocumentPayment &p : documentPayments)
        payments.append(p.toMapForApiLocal());
    m.insert(QStringLiteral("document_items"), lines);
    m.insert(QStringLiteral("document_payments"), payments);
    return m;
}
