#pragma once

#include "record_fields.h"
#include "sale_parts.h"

// The fields of the parts in sale_parts.h, for the tables of the records that
// derive from them. A document reads its integers strictly (an integer or
// integer text) and a quotation leniently (a decimal number or text as well):
// `parse` says which.
namespace saleFields {

using IntParser = std::optional<qint64> (*)(const QVariant &);

// Who issued it: both ids, the user, the branch and the state.
template<typename R>
FieldGroup<R> issuer(IntParser parse)
{
    using namespace fields;
    return {
        ids<R>(&R::id, &R::remoteId, parse),
        intOr<R>("user_id", &R::userId, 0, parse),
        anyText<R>("external_id", &R::externalId),
        intOr<R>("establishment_id", &R::establishmentId, 0, parse),
        anyText<R>("establishment", &R::establishment),
        anyText<R>("soap_type_id", &R::soapTypeId),
        anyText<R>("state_type_id", &R::stateTypeId),
        anyText<R>("time_of_issue", &R::timeOfIssue),
    };
}

// To whom: the row and the local server's form name the local customer and
// keep the back office's id apart; the back office knows the customer by its
// own id only, as "customer_id". Then the customer's text as issued and the
// currency.
template<typename R>
FieldGroup<R> customer(IntParser parse)
{
    Field<R> ids;
    ids.read = [parse](R &r, const QVariantMap &map, FieldSource) {
        r.customerId = parse(map.value(QStringLiteral("customer_id"))).value_or(0);
        r.customerRemoteId = parse(map.value(QStringLiteral("customer_remote_id")));
    };
    ids.write = [](const R &r, FieldWriter w, QVariantMap &out) {
        if (w == ToApi) {
            out.insert(QStringLiteral("customer_id"), nullable(r.customerRemoteId));
            return;
        }
        out.insert(QStringLiteral("customer_id"), r.customerId);
        out.insert(QStringLiteral("customer_remote_id"), nullable(r.customerRemoteId));
    };
    return {
        ids,
        fields::anyText<R>("customer", &R::customer),
        fields::anyText<R>("currency_type_id", &R::currencyTypeId),
    };
}

// The JSON texts the back office keeps, passed on as they came.
template<typename R>
FieldGroup<R> backOfficeTexts()
{
    using namespace fields;
    return {
        anyText<R>("prepayments", &R::prepayments),
        anyText<R>("related", &R::related),
        anyText<R>("perception", &R::perception),
        anyText<R>("detraction", &R::detraction),
        anyText<R>("legends", &R::legends),
        anyText<R>("filename", &R::filename),
    };
}

template<typename R>
FieldGroup<R> totals()
{
    using fields::number;
    return {
        number<R>("total_prepayment", &R::totalPrepayment),
        number<R>("total_charge", &R::totalCharge),
        number<R>("total_discount", &R::totalDiscount),
        number<R>("total_exportation", &R::totalExportation),
        number<R>("total_free", &R::totalFree),
        number<R>("total_taxed", &R::totalTaxed),
        number<R>("total_unaffected", &R::totalUnaffected),
        number<R>("total_exonerated", &R::totalExonerated),
        number<R>("total_igv", &R::totalIgv),
        number<R>("total_base_isc", &R::totalBaseIsc),
        number<R>("total_isc", &R::totalIsc),
        number<R>("total_base_other_taxes", &R::totalBaseOtherTaxes),
        number<R>("total_other_taxes", &R::totalOtherTaxes),
        number<R>("total_taxes", &R::totalTaxes),
        number<R>("total_value", &R::totalValue),
        number<R>("total", &R::total),
    };
}

// The item a line sold or offered. The row and the local server's form name
// the local item and keep the back office's id apart; the back office knows
// the item by its own id only, as "item_id". The snapshot goes to the row in
// its stored form, to the back office in its own, and to the local server as
// `localItem` gives it. Then the warehouse it came from.
template<typename R>
FieldGroup<R> lineItem(IntParser parse, QVariant (*localItem)(const QVariant &))
{
    using namespace fields;
    const QString key = QStringLiteral("item");
    Field<R> snapshot;
    snapshot.read = [key](R &l, const QVariantMap &map, FieldSource) { l.item = ItemSnapshot::parseItem(map.value(key)); };
    snapshot.write = [key, localItem](const R &l, FieldWriter w, QVariantMap &out) {
        if (w == ToRow)
            out.insert(key, ItemSnapshot::toRowValue(l.item));
        else if (w == ToApi)
            out.insert(key, ItemSnapshot::toApiValue(l.item));
        else
            out.insert(key, localItem(l.item));
    };
    return {
        intOr<R>("item_id", &R::itemId, 0, parse).in(ToRow | ToLocal),
        optInt<R>("remote_item_id", &R::remoteItemId, parse).in(ToRow | ToLocal),
        backOfficeId<R>("item_id", &R::remoteItemId),
        snapshot,
        optInt<R>("warehouse_id", &R::warehouseId, parse),
    };
}

template<typename R>
FieldGroup<R> lineAmounts()
{
    using fields::number;
    return {
        number<R>("quantity", &R::quantity),
        number<R>("unit_value", &R::unitValue),
        number<R>("total_base_igv", &R::totalBaseIgv),
        number<R>("percentage_igv", &R::percentageIgv),
        number<R>("total_igv", &R::totalIgv),
        number<R>("total_base_isc", &R::totalBaseIsc),
        number<R>("percentage_isc", &R::percentageIsc),
        number<R>("total_isc", &R::totalIsc),
        number<R>("total_base_other_taxes", &R::totalBaseOtherTaxes),
        number<R>("percentage_other_taxes", &R::percentageOtherTaxes),
        number<R>("total_other_taxes", &R::totalOtherTaxes),
        number<R>("total_taxes", &R::totalTaxes),
        number<R>("unit_price", &R::unitPrice),
        number<R>("total_value", &R::totalValue),
        number<R>("total_charge", &R::totalCharge),
        number<R>("total_discount", &R::totalDiscount),
        number<R>("total", &R::total),
    };
}

} // namespace saleFields
