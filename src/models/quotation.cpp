#include "quotation.h"

#include "sale_fields.h"

namespace {

using namespace fields;

using Q = Quotation;

const unsigned kJson = ToApi | ToLocal;

// A date-time as the variant B reader gives it (anything unreadable is now).
Field<Q> dateB(const QString &key, DateTime Q::*member)
{
    return make(key, member, byValue(parseDateTimeB), asIso);
}

std::optional<DateTime> dateOrNoneB(const QVariant &v, const QString &)
{
    return parseDateTimeNullableB(v);
}

// "created_at" as the variant B reader reads it, except that a quotation
// that comes without a readable one (a body posted without it) gets this
// system's stamp.
Field<Q> creationStamp()
{
    return make(QStringLiteral("created_at"), &Q::createdAt,
                byValue([](const QVariant &v) { return readDateTimeB(v).value_or(DateTime::stampNow()); }),
                asIso);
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

// A quotation is read leniently: numbers and flags from text as well, any
// value as its text form where text is expected.
const FieldTable<Quotation> kQuotationFields{
    saleFields::issuer<Q>(parseInt),
    optInt("seller_id", &Q::sellerId, parseInt),
    anyText("state_type_description", &Q::stateTypeDescription).readOnly(),
    anyText("prefix", &Q::prefix),
    dateB("date_of_issue", &Q::dateOfIssue),
    optDate("date_of_due", &Q::dateOfDue, dateOrNoneB),
    anyText("delivery_date", &Q::deliveryDate),
    saleFields::customer<Q>(parseInt),
    customerName(),
    nestedRecord("customer_navigation", &Q::customerNavigation).readOnly(),
    anyText("shipping_address", &Q::shippingAddress),
    anyText("payment_method_type_id", &Q::paymentMethodTypeId),
    number("exchange_rate_sale", &Q::exchangeRateSale),
    saleFields::totals<Q>(),
    number("total_igv_free", &Q::totalIgvFree),
    number("subtotal", &Q::subtotal),
    saleFields::backOfficeTexts<Q>(),
    anyText("terms_condition", &Q::termsCondition),
    anyText("referential_information", &Q::referentialInformation),
    anyText("account_number", &Q::accountNumber),
    anyText("phone", &Q::phone),
    anyText("contact", &Q::contact),
    flag("changed", &Q::changed, parseBool),
    optInt("sale_opportunity_id", &Q::saleOpportunityId, parseInt),
    creationStamp(),
    optDate("updated_at", &Q::updatedAt, dateOrNoneB),
    anyText("description", &Q::description),
    anyText("quotations_optional", &Q::quotationsOptional),
    anyText("quotations_optional_value", &Q::quotationsOptionalValue),
    anyText("number", &Q::number),
    anyText("alter_company", &Q::alterCompany),
    // Lines and payments, nested in the JSON forms in the same form as the
    // quotation; the row has tables for them.
    nested("items", &Q::items),
    passedList("charges", &Q::charges),
    passedList("discounts", &Q::discounts),
    passedList("attributes", &Q::attributes),
    passedList("guides", &Q::guides),
    nested("payments", &Q::payments),
    flag("has_client", &Q::hasClient, parseBool),
    flag("has_payment", &Q::hasPayment, parseBool),
    anyText("supplier", &Q::supplier),
    syncStatus(&Q::syncStatus),
};

} // namespace

const FieldTable<Quotation> &Quotation::fieldTable() { return kQuotationFields; }
template struct TableRecord<Quotation>;

Quotation Quotation::copyWith(const Changes &changes) const
{
    return withChanges(*this, changes.id, changes.remoteId, changes.sellerId, changes.prefix, changes.dateOfIssue,
                       changes.dateOfDue, changes.deliveryDate, changes.customerId, changes.customerRemoteId,
                       changes.customer, changes.customerName, changes.shippingAddress, changes.currencyTypeId,
                       changes.paymentMethodTypeId, changes.totalTaxed, changes.totalExonerated, changes.totalIgv,
                       changes.totalTaxes, changes.totalValue, changes.total, changes.referentialInformation,
                       changes.accountNumber, changes.phone, changes.contact, changes.updatedAt, changes.description,
                       changes.number, changes.items, changes.payments, changes.syncStatus);
}
