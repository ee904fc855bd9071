/*
 * Maps payment method types to and from rows and catalogue objects through one field table, with
 * its own lenient reader for the two dates.
 */
#include "payment_method_type.h"

#include "record_fields.h"

namespace {

using namespace fields;

// null gives none; an ISO-8601 text its date, any other text none;
// a value of another kind fails the read.
std::optional<DateTime> optionalIsoDate(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    // A value already holding a DateTime is taken as it is, with no trip through text.
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return v.value<DateTime>();
    if (isTextValue(v))
        return DateTime::parseIso(v.toString());
    throwShapeError(key, "una fecha ISO-8601");
}

// The code is a text id, so no remote id is read here. Both dates replace the default reader with
// optionalIsoDate, which lets an unparseable text pass as no date instead of failing the record.
const FieldTable<PaymentMethodType> kPaymentMethodFields{
    textId("id", &PaymentMethodType::id),
    optText("description", &PaymentMethodType::description),
    flag("has_card", &PaymentMethodType::hasCard),
    optInt("charge", &PaymentMethodType::charge),
    optInt("number_days", &PaymentMethodType::numberDays),
    flag("is_credit", &PaymentMethodType::isCredit),
    optDate("created_at", &PaymentMethodType::createdAt, optionalIsoDate),
    optDate("updated_at", &PaymentMethodType::updatedAt, optionalIsoDate),
    syncStatus(&PaymentMethodType::syncStatus).in(ToRow),
};

} // namespace

const FieldTable<PaymentMethodType> &PaymentMethodType::fieldTable() { return kPaymentMethodFields; }
template struct TableRecord<PaymentMethodType, ToRow | ToApi>;
