#include "quotation.h"

#include "record_fields.h"

namespace {

using namespace fields;

using Q = Quotation;

const unsigned kJson = ToApi | ToLocal;

// A date-time as the variant B reader gives it (anything unreadable is now).
Field<Q> dateB(const QString &key, DateTime Q::*member)
{
    return make(
        key, member, [](const QVariant &v, const QString &) { return parseDateTimeB(v); },
        [](const DateTime &v, FieldWriter) { return isoText(v); });
}

std::optional<DateTime> dateOrNoneB(const QVariant &v, const QString &)
{
    return parseDateTimeNullableB(v);
}

// Who asked: the row and the local server's form name the local customer
// and keep the back office's id apart; the back office knows the customer
// by its own id only, as "customer_id".
Field<Q> customerIds()
{
    Field<Q> f;
    f.read = [](Q &q, const QVariantMap &map, FieldSource) {
        q.customerId = parseInt(map.value(QStringLiteral("customer_id"))).value_or(0);
        q.customerRemoteId = parseInt(map.value(QStringLiteral("customer_remote_id")));
    };
    f.write = [](const Q &q, FieldWriter w, QVariantMap &out) {
        if (w == ToApi) {
            out.insert(QStringLiteral("customer_id"), nullable(q.customerRemoteId));
            return;
        }
        out.insert(QStringLiteral("customer_id"), q.customerId);
        out.insert(QStringLiteral("customer_remote_id"), nullable(q.customerRemoteId));
    };
    return f;
}

// The linked customer's name; a row without one falls back to the customer
// text the quotation carries. Only the JSON forms send it.
Field<Q> customerName()
{
    Field<Q> f = anyText("customer_name", &Q::customerName).in(kJson);
    f.read = [](Q &q, const QVariantMap &map, FieldSource) {
        const QVariant name = map.value(QStringLiteral("customer_name"));
        if (!isNullValue(name))
            q.customerName = parseString(name);
        else
            q.customerName = readStringOrNullStrict(map.value(QStringLiteral("customer")), QStringLiteral("customer"));
    };
    return f;
}

// Lines or payments, nested in the JSON forms in the same form as the
// quotation; the row has tables for them.
template<typename T>
Field<Q> children(const QString &key, QList<T> Q::*member)
{
    return make(
               key, member, [](const QVariant &v, const QString &k) { return readChildren<T>(v, k); },
               [](const QList<T> &list, FieldWriter w) {
                   QVariantList out;
                   out.reserve(list.size());
                   for (const T &e : list)
                       out.append(w == ToApi ? e.toMapForApi() : e.toMapForApiLocal());
                   return QVariant(out);
               })
        .in(kJson);
}

// A list passed through the JSON forms (null gives an empty list; another
// kind than a list fails); never stored.
Field<Q> passedList(const QString &key, QVariantList Q::*member)
{
    return make(key, member, readListStrict, [](const QVariantList &v, FieldWriter) { return QVariant(v); })
        .in(kJson);
}

// A quotation is read leniently: numbers and flags from text as well, any
// value as its text form where text is expected.
const FieldTable<Quotation> kQuotationFields{
    ids(&Q::id, &Q::remoteId, parseInt),
    intOr("user_id", &Q::userId, 0, parseInt),
    optInt("seller_id", &Q::sellerId, parseInt),
    anyText("external_id", &Q::externalId),
    intOr("establishment_id", &Q::establishmentId, 0, parseInt),
    anyText("establishment", &Q::establishment),
    anyText("soap_type_id", &Q::soapTypeId),
    anyText("state_type_id", &Q::stateTypeId),
    anyText("state_type_description", &Q::stateTypeDescription).readOnly(),
    anyText("prefix", &Q::prefix),
    dateB("date_of_issue", &Q::dateOfIssue),
    anyText("time_of_issue", &Q::timeOfIssue),
    optDate("date_of_due", &Q::dateOfDue, dateOrNoneB),
    anyText("delivery_date", &Q::deliveryDate),
    customerIds(),
    anyText("customer", &Q::customer),
    customerName(),
    make(
        "customer_navigation", &Q::customerNavigation,
        [](const QVariant &v, const QString &k) { return readRecord<Person>(v, k); },
        [](const std::optional<Person> &, FieldWriter) { return QVariant(); })
        .readOnly(),
    anyText("shipping_address", &Q::shippingAddress),
    anyText("currency_type_id", &Q::currencyTypeId),
    anyText("payment_method_type_id", &Q::paymentMethodTypeId),
    number("exchange_rate_sale", &Q::exchangeRateSale),
    number("total_prepayment", &Q::totalPrepayment),
    number("total_charge", &Q::totalCharge),
    number("total_discount", &Q::totalDiscount),
    number("total_exportation", &Q::totalExportation),
    number("total_free", &Q::totalFree),
    number("total_taxed", &Q::totalTaxed),
    number("total_unaffected", &Q::totalUnaffected),
    number("total_exonerated", &Q::totalExonerated),
    number("total_igv", &Q::totalIgv),
    number("total_igv_free", &Q::totalIgvFree),
    number("total_base_isc", &Q::totalBaseIsc),
    number("total_isc", &Q::totalIsc),
    number("total_base_other_taxes", &Q::totalBaseOtherTaxes),
    number("total_other_taxes", &Q::totalOtherTaxes),
    number("total_taxes", &Q::totalTaxes),
    number("total_value", &Q::totalValue),
    number("subtotal", &Q::subtotal),
    number("total", &Q::total),
    anyText("prepayments", &Q::prepayments),
    anyText("related", &Q::related),
    anyText("perception", &Q::perception),
    anyText("detraction", &Q::detraction),
    anyText("legends", &Q::legends),
    anyText("filename", &Q::filename),
    anyText("terms_condition", &Q::termsCondition),
    anyText("referential_information", &Q::referentialInformation),
    anyText("account_number", &Q::accountNumber),
    anyText("phone", &Q::phone),
    anyText("contact", &Q::contact),
    flag("changed", &Q::changed, parseBool),
    optInt("sale_opportunity_id", &Q::saleOpportunityId, parseInt),
    dateB("created_at", &Q::createdAt),
    optDate("updated_at", &Q::updatedAt, dateOrNoneB),
    anyText("description", &Q::description),
    anyText("quotations_optional", &Q::quotationsOptional),
    anyText("quotations_optional_value", &Q::quotationsOptionalValue),
    anyText("number", &Q::number),
    anyText("alter_company", &Q::alterCompany),
    children("items", &Q::items),
    passedList("charges", &Q::charges),
    passedList("discounts", &Q::discounts),
    passedList("attributes", &Q::attributes),
    passedList("guides", &Q::guides),
    children("payments", &Q::payments),
    flag("has_client", &Q::hasClient, parseBool),
    flag("has_payment", &Q::hasPayment, parseBool),
    anyText("supplier", &Q::supplier),
    syncStatus(&Q::syncStatus),
};

} // namespace

Quotation Quotation::fromMap(const QVariantMap &map) { return kQuotationFields.read(map); }
QVariantMap Quotation::toMapForDb() const { return kQuotationFields.write(*this, ToRow); }
QVariantMap Quotation::toMapForApi() const { return kQuotationFields.write(*this, ToApi); }
QVariantMap Quotation::toMapForApiLocal() const { return kQuotationFields.write(*this, ToLocal); }

Quotation Quotation::copyWith(const Changes &c) const
{
    Quotation q = *this;
    replaceIfGiven(q.id, c.id);
    replaceIfGiven(q.remoteId, c.remoteId);
    replaceIfGiven(q.sellerId, c.sellerId);
    replaceIfGiven(q.prefix, c.prefix);
    replaceIfGiven(q.dateOfIssue, c.dateOfIssue);
    replaceIfGiven(q.dateOfDue, c.dateOfDue);
    replaceIfGiven(q.deliveryDate, c.deliveryDate);
    replaceIfGiven(q.customerId, c.customerId);
    replaceIfGiven(q.customerRemoteId, c.customerRemoteId);
    replaceIfGiven(q.customer, c.customer);
    replaceIfGiven(q.customerName, c.customerName);
    replaceIfGiven(q.shippingAddress, c.shippingAddress);
    replaceIfGiven(q.currencyTypeId, c.currencyTypeId);
    replaceIfGiven(q.paymentMethodTypeId, c.paymentMethodTypeId);
    replaceIfGiven(q.totalTaxed, c.totalTaxed);
    replaceIfGiven(q.totalExonerated, c.totalExonerated);
    replaceIfGiven(q.totalIgv, c.totalIgv);
    replaceIfGiven(q.totalTaxes, c.totalTaxes);
    replaceIfGiven(q.totalValue, c.totalValue);
    replaceIfGiven(q.total, c.total);
    replaceIfGiven(q.referentialInformation, c.referentialInformation);
    replaceIfGiven(q.accountNumber, c.accountNumber);
    replaceIfGiven(q.phone, c.phone);
    replaceIfGiven(q.contact, c.contact);
    replaceIfGiven(q.updatedAt, c.updatedAt);
    replaceIfGiven(q.description, c.description);
    replaceIfGiven(q.number, c.number);
    replaceIfGiven(q.items, c.items);
    replaceIfGiven(q.payments, c.payments);
    replaceIfGiven(q.syncStatus, c.syncStatus);
    return q;
}
