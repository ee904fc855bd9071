#include "quotation.h"

#include "value_readers.h"

namespace {

QVariant at(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key));
}

QVariant optionalText(const std::optional<QString> &v)
{
    return v ? QVariant(*v) : QVariant();
}

QVariant optionalInt(const std::optional<qint64> &v)
{
    return v ? QVariant::fromValue(*v) : QVariant();
}

// The keys the three writers share, from "user_id" to "delivery_date".
void writeHead(QVariantMap &m, const Quotation &q)
{
    m.insert(QStringLiteral("user_id"), QVariant::fromValue(q.userId));
    m.insert(QStringLiteral("seller_id"), optionalInt(q.sellerId));
    m.insert(QStringLiteral("external_id"), optionalText(q.externalId));
    m.insert(QStringLiteral("establishment_id"), QVariant::fromValue(q.establishmentId));
    m.insert(QStringLiteral("establishment"), optionalText(q.establishment));
    m.insert(QStringLiteral("soap_type_id"), optionalText(q.soapTypeId));
    m.insert(QStringLiteral("state_type_id"), q.stateTypeId);
    m.insert(QStringLiteral("prefix"), optionalText(q.prefix));
    m.insert(QStringLiteral("date_of_issue"), isoText(q.dateOfIssue));
    m.insert(QStringLiteral("time_of_issue"), q.timeOfIssue);
    m.insert(QStringLiteral("date_of_due"), isoText(q.dateOfDue));
    m.insert(QStringLiteral("delivery_date"), optionalText(q.deliveryDate));
}

// The keys shared from "shipping_address" to "contact" (amounts included).
void writeBody(QVariantMap &m, const Quotation &q)
{
    m.insert(QStringLiteral("shipping_address"), q.shippingAddress);
    m.insert(QStringLiteral("currency_type_id"), q.currencyTypeId);
    m.insert(QStringLiteral("payment_method_type_id"), q.paymentMethodTypeId);
    m.insert(QStringLiteral("exchange_rate_sale"), q.exchangeRateSale);
    m.insert(QStringLiteral("total_prepayment"), q.totalPrepayment);
    m.insert(QStringLiteral("total_charge"), q.totalCharge);
    m.insert(QStringLiteral("total_discount"), q.totalDiscount);
    m.insert(QStringLiteral("total_exportation"), q.totalExportation);
    m.insert(QStringLiteral("total_free"), q.totalFree);
    m.insert(QStringLiteral("total_taxed"), q.totalTaxed);
    m.insert(QStringLiteral("total_unaffected"), q.totalUnaffected);
    m.insert(QStringLiteral("total_exonerated"), q.totalExonerated);
    m.insert(QStringLiteral("total_igv"), q.totalIgv);
    m.insert(QStringLiteral("total_igv_free"), q.totalIgvFree);
    m.insert(QStringLiteral("total_base_isc"), q.totalBaseIsc);
    m.insert(QStringLiteral("total_isc"), q.totalIsc);
    m.insert(QStringLiteral("total_base_other_taxes"), q.totalBaseOtherTaxes);
    m.insert(QStringLiteral("total_other_taxes"), q.totalOtherTaxes);
    m.insert(QStringLiteral("total_taxes"), q.totalTaxes);
    m.insert(QStringLiteral("total_value"), q.totalValue);
    m.insert(QStringLiteral("subtotal"), q.subtotal);
    m.insert(QStringLiteral("total"), q.total);
    m.insert(QStringLiteral("prepayments"), optionalText(q.prepayments));
    m.insert(QStringLiteral("related"), optionalText(q.related));
    m.insert(QStringLiteral("perception"), optionalText(q.perception));
    m.insert(QStringLiteral("detraction"), optionalText(q.detraction));
    m.insert(QStringLiteral("legends"), optionalText(q.legends));
    m.insert(QStringLiteral("filename"), optionalText(q.filename));
    m.insert(QStringLiteral("terms_condition"), optionalText(q.termsCondition));
    m.insert(QStringLiteral("referential_information"), q.referentialInformation);
    m.insert(QStringLiteral("account_number"), q.accountNumber);
    m.insert(QStringLiteral("phone"), q.phone);
    m.insert(QStringLiteral("contact"), q.contact);
}

// The keys shared from "sale_opportunity_id" to "alter_company"; "changed"
// is written by the caller in its own boolean form.
void writeTail(QVariantMap &m, const Quotation &q)
{
    m.insert(QStringLiteral("sale_opportunity_id"), optionalInt(q.saleOpportunityId));
    m.insert(QStringLiteral("created_at"), isoText(q.createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(q.updatedAt));
    m.insert(QStringLiteral("description"), q.description);
    m.insert(QStringLiteral("quotations_optional"), optionalText(q.quotationsOptional));
    m.insert(QStringLiteral("quotations_optional_value"), optionalText(q.quotationsOptionalValue));
    m.insert(QStringLiteral("number"), optionalText(q.number));
    m.insert(QStringLiteral("alter_company"), optionalText(q.alterCompany));
}

// What both JSON forms carry after the customer ids: the customer texts,
// the amounts, the lines and payments (in the back-office form, or in the
// local form that keeps both ids), the lists as held and the flags as JSON
// booleans.
void writeJsonRest(QVariantMap &m, const Quotation &q, bool localForm)
{
    m.insert(QStringLiteral("customer"), q.customer);
    m.insert(QStringLiteral("customer_name"), optionalText(q.customerName));
    writeBody(m, q);
    m.insert(QStringLiteral("changed"), q.changed);
    writeTail(m, q);
    m.insert(QStringLiteral("sync_status"), q.syncStatus);

    QVariantList items;
    items.reserve(q.items.size());
    for (const QuotationItem &line : q.items)
        items.append(localForm ? line.toMapForApiLocal() : line.toMapForApi());
    m.insert(QStringLiteral("items"), items);
    m.insert(QStringLiteral("charges"), q.charges);
    m.insert(QStringLiteral("discounts"), q.discounts);
    m.insert(QStringLiteral("attributes"), q.attributes);
    m.insert(QStringLiteral("guides"), q.guides);

    QVariantList payments;
    payments.reserve(q.payments.size());
    for (const QuotationPayment &p : q.payments)
        payments.append(localForm ? p.toMapForApiLocal() : p.toMapForApi());
    m.insert(QStringLiteral("payments"), payments);

    m.insert(QStringLiteral("has_client"), q.hasClient);
    m.insert(QStringLiteral("has_payment"), q.hasPayment);
    m.insert(QStringLiteral("supplier"), optionalText(q.supplier));
}

} // namespace

Quotation Quotation::fromMap(const QVariantMap &map)
{
    Quotation q;
    q.id = parseInt(at(map, "id"));
    q.remoteId = parseInt(at(map, "remote_id"));
    q.userId = parseInt(at(map, "user_id")).value_or(0);
    q.sellerId = parseInt(at(map, "seller_id"));
    q.externalId = parseString(at(map, "external_id"));
    q.establishmentId = parseInt(at(map, "establishment_id")).value_or(0);
    q.establishment = parseString(at(map, "establishment"));
    q.soapTypeId = parseString(at(map, "soap_type_id"));
    q.stateTypeId = parseString(at(map, "state_type_id"));
    q.stateTypeDescription = parseString(at(map, "state_type_description"));
    q.prefix = parseString(at(map, "prefix"));
    q.dateOfIssue = parseDateTimeB(at(map, "date_of_issue"));
    q.timeOfIssue = parseString(at(map, "time_of_issue"));
    q.dateOfDue = parseDateTimeNullableB(at(map, "date_of_due"));
    q.deliveryDate = parseString(at(map, "delivery_date"));
    q.customerId = parseInt(at(map, "customer_id")).value_or(0);
    q.customerRemoteId = parseInt(at(map, "customer_remote_id"));
    q.customer = parseString(at(map, "customer"));

    // The linked customer's name; a row without one falls back to the
    // customer text the quotation carries.
    const QVariant customerName = at(map, "customer_name");
    if (!isNullValue(customerName))
        q.customerName = parseString(customerName);
    else
        q.customerName = readStringOrNullStrict(at(map, "customer"), QStringLiteral("customer"));

    q.customerNavigation = readRecord<Person>(at(map, "customer_navigation"), QStringLiteral("customer_navigation"));
    q.shippingAddress = parseString(at(map, "shipping_address"));
    q.currencyTypeId = parseString(at(map, "currency_type_id"));
    q.paymentMethodTypeId = parseString(at(map, "payment_method_type_id"));
    q.exchangeRateSale = parseDouble(at(map, "exchange_rate_sale"));
    q.totalPrepayment = parseDouble(at(map, "total_prepayment"));
    q.totalCharge = parseDouble(at(map, "total_charge"));
    q.totalDiscount = parseDouble(at(map, "total_discount"));
    q.totalExportation = parseDouble(at(map, "total_exportation"));
    q.totalFree = parseDouble(at(map, "total_free"));
    q.totalTaxed = parseDouble(at(map, "total_taxed"));
    q.totalUnaffected = parseDouble(at(map, "total_unaffected"));
    q.totalExonerated = parseDouble(at(map, "total_exonerated"));
    q.totalIgv = parseDouble(at(map, "total_igv"));
    q.totalIgvFree = parseDouble(at(map, "total_igv_free"));
    q.totalBaseIsc = parseDouble(at(map, "total_base_isc"));
    q.totalIsc = parseDouble(at(map, "total_isc"));
    q.totalBaseOtherTaxes = parseDouble(at(map, "total_base_other_taxes"));
    q.totalOtherTaxes = parseDouble(at(map, "total_other_taxes"));
    q.totalTaxes = parseDouble(at(map, "total_taxes"));
    q.totalValue = parseDouble(at(map, "total_value"));
    q.subtotal = parseDouble(at(map, "subtotal"));
    q.total = parseDouble(at(map, "total"));
    q.prepayments = parseString(at(map, "prepayments"));
    q.related = parseString(at(map, "related"));
    q.perception = parseString(at(map, "perception"));
    q.detraction = parseString(at(map, "detraction"));
    q.legends = parseString(at(map, "legends"));
    q.filename = parseString(at(map, "filename"));
    q.termsCondition = parseString(at(map, "terms_condition"));
    q.referentialInformation = parseString(at(map, "referential_information"));
    q.accountNumber = parseString(at(map, "account_number"));
    q.phone = parseString(at(map, "phone"));
    q.contact = parseString(at(map, "contact"));
    q.changed = parseBool(at(map, "changed"));
    q.saleOpportunityId = parseInt(at(map, "sale_opportunity_id"));
    q.createdAt = parseDateTimeB(at(map, "created_at"));
    q.updatedAt = parseDateTimeNullableB(at(map, "updated_at"));
    q.description = parseString(at(map, "description"));
    q.quotationsOptional = parseString(at(map, "quotations_optional"));
    q.quotationsOptionalValue = parseString(at(map, "quotations_optional_value"));
    q.number = parseString(at(map, "number"));
    q.alterCompany = parseString(at(map, "alter_company"));
    q.items = readChildren<QuotationItem>(at(map, "items"), QStringLiteral("items"));
    q.charges = readListStrict(map.value(QStringLiteral("charges")), QStringLiteral("charges"));
    q.discounts = readListStrict(map.value(QStringLiteral("discounts")), QStringLiteral("discounts"));
    q.attributes = readListStrict(map.value(QStringLiteral("attributes")), QStringLiteral("attributes"));
    q.guides = readListStrict(map.value(QStringLiteral("guides")), QStringLiteral("guides"));
    q.payments = readChildren<QuotationPayment>(at(map, "payments"), QStringLiteral("payments"));
    q.hasClient = parseBool(at(map, "has_client"));
    q.hasPayment = parseBool(at(map, "has_payment"));
    q.supplier = parseString(at(map, "supplier"));
    q.syncStatus = readStringOrNullStrict(at(map, "sync_status"), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    return q;
}

QVariantMap Quotation::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), QVariant::fromValue(*id));
    m.insert(QStringLiteral("remote_id"), optionalInt(remoteId));
    writeHead(m, *this);
    m.insert(QStringLiteral("customer_id"), QVariant::fromValue(customerId));
    m.insert(QStringLiteral("customer_remote_id"), optionalInt(customerRemoteId));
    m.insert(QStringLiteral("customer"), customer);
    writeBody(m, *this);
    m.insert(QStringLiteral("changed"), dbBool(changed));
    writeTail(m, *this);
    m.insert(QStringLiteral("has_client"), dbBool(hasClient));
    m.insert(QStringLiteral("has_payment"), dbBool(hasPayment));
    m.insert(QStringLiteral("supplier"), optionalText(supplier));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap Quotation::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), QVariant::fromValue(*remoteId));
    writeHead(m, *this);
    // The back office knows the customer by its own id only.
    m.insert(QStringLiteral("customer_id"), optionalInt(customerRemoteId));
    writeJsonRest(m, *this, false);
    return m;
}

QVariantMap Quotation::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), optionalInt(id));
    m.insert(QStringLiteral("remote_id"), optionalInt(remoteId));
    writeHead(m, *this);
    m.insert(QStringLiteral("customer_id"), QVariant::fromValue(customerId));
    m.insert(QStringLiteral("customer_remote_id"), optionalInt(customerRemoteId));
    writeJsonRest(m, *this, true);
    return m;
}

Quotation Quotation::copyWith(const Changes &c) const
{
    Quotation q = *this;
    auto keepOr = [](auto &member, const auto &given) {
        if (given)
            member = *given;
    };
    keepOr(q.id, c.id);
    keepOr(q.remoteId, c.remoteId);
    keepOr(q.sellerId, c.sellerId);
    keepOr(q.prefix, c.prefix);
    keepOr(q.dateOfIssue, c.dateOfIssue);
    keepOr(q.dateOfDue, c.dateOfDue);
    keepOr(q.deliveryDate, c.deliveryDate);
    keepOr(q.customerId, c.customerId);
    keepOr(q.customerRemoteId, c.customerRemoteId);
    keepOr(q.customer, c.customer);
    keepOr(q.customerName, c.customerName);
    keepOr(q.shippingAddress, c.shippingAddress);
    keepOr(q.currencyTypeId, c.currencyTypeId);
    keepOr(q.paymentMethodTypeId, c.paymentMethodTypeId);
    keepOr(q.totalTaxed, c.totalTaxed);
    keepOr(q.totalExonerated, c.totalExonerated);
    keepOr(q.totalIgv, c.totalIgv);
    keepOr(q.totalTaxes, c.totalTaxes);
    keepOr(q.totalValue, c.totalValue);
    keepOr(q.total, c.total);
    keepOr(q.referentialInformation, c.referentialInformation);
    keepOr(q.accountNumber, c.accountNumber);
    keepOr(q.phone, c.phone);
    keepOr(q.contact, c.contact);
    keepOr(q.updatedAt, c.updatedAt);
    keepOr(q.description, c.description);
    keepOr(q.number, c.number);
    keepOr(q.items, c.items);
    keepOr(q.payments, c.payments);
    keepOr(q.syncStatus, c.syncStatus);
    return q;
}
