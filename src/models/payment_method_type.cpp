#include "payment_method_type.h"

#include "value_readers.h"

namespace {

// null gives none; an ISO-8601 text its date, any other text none;
// a value of another kind fails the read.
std::optional<DateTime> optionalIsoDate(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return v.value<DateTime>();
    if (isTextValue(v))
        return DateTime::parseIso(v.toString());
    throwShapeError(key, "una fecha ISO-8601");
}

} // namespace

PaymentMethodType PaymentMethodType::fromMap(const QVariantMap &map)
{
    PaymentMethodType p;
    p.id = readStringOrNullStrict(map.value(QStringLiteral("id")), QStringLiteral("id"));
    p.description = readStringOrNullStrict(map.value(QStringLiteral("description")), QStringLiteral("description"));
    p.hasCard = parseBoolStrict(map.value(QStringLiteral("has_card")));
    p.charge = parseIntStrict(map.value(QStringLiteral("charge")));
    p.numberDays = parseIntStrict(map.value(QStringLiteral("number_days")));
    p.isCredit = parseBoolStrict(map.value(QStringLiteral("is_credit")));
    p.createdAt = optionalIsoDate(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    p.updatedAt = optionalIsoDate(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    const QVariant sync = map.value(QStringLiteral("sync_status"));
    if (!isNullValue(sync))
        p.syncStatus = readStringStrict(sync, QStringLiteral("sync_status"));
    return p;
}

QVariantMap PaymentMethodType::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("has_card"), dbBool(hasCard));
    m.insert(QStringLiteral("charge"), nullable(charge));
    m.insert(QStringLiteral("number_days"), nullable(numberDays));
    m.insert(QStringLiteral("is_credit"), dbBool(isCredit));
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap PaymentMethodType::toMapForApi() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("has_card"), hasCard);
    m.insert(QStringLiteral("charge"), nullable(charge));
    m.insert(QStringLiteral("number_days"), nullable(numberDays));
    m.insert(QStringLiteral("is_credit"), isCredit);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    return m;
}
