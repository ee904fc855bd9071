#include "item_unit_type.h"

#include "value_readers.h"

namespace {

// The first of the keys whose value is not null (null when none is).
QVariant firstPresent(const QVariantMap &map, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QVariant v = map.value(QLatin1String(key));
        if (!isNullValue(v))
            return v;
    }
    return {};
}

QVariant dateOrNow(const std::optional<DateTime> &d, const DateTime &now)
{
    return (d ? *d : now).toIsoString();
}

} // namespace

ItemUnitType ItemUnitType::fromMap(const QVariantMap &map)
{
    ItemUnitType u;
    u.id = parseIntStrict(map.value(QStringLiteral("id")));
    u.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    u.remoteItemId = parseIntStrict(map.value(QStringLiteral("remote_item_id")));
    u.description = parseStringOrNull(map.value(QStringLiteral("description")));
    u.itemId = parseIntStrictOr(firstPresent(map, {"item_id", "remote_item_id", "itemId"}), 0);
    u.warehouseId = parseIntStrictOr(firstPresent(map, {"warehouse_id", "warehouseId"}), 0);
    u.unitTypeId = parseStringOrNull(firstPresent(map, {"unit_type_id", "unitTypeId"}));
    u.quantityUnit = parseDoubleOrNull(firstPresent(map, {"quantity_unit", "quantityUnit"}));
    u.status = parseBoolStrict(map.value(QStringLiteral("status")));
    u.price1 = parseDoubleOrNull(map.value(QStringLiteral("price1")));
    u.price2 = parseDoubleOrNull(map.value(QStringLiteral("price2")));
    u.price3 = parseDoubleOrNull(map.value(QStringLiteral("price3")));
    u.priceDefault = parseIntStrictOr(firstPresent(map, {"price_default", "priceDefault"}), 1);
    u.createdAt = parseDateTimeD(firstPresent(map, {"created_at", "createdAt"}));
    u.updatedAt = parseDateTimeD(firstPresent(map, {"updated_at", "updatedAt"}));
    u.syncStatus = parseStringOrNull(firstPresent(map, {"sync_status", "syncStatus"}))
                       .value_or(QStringLiteral("SYNCED"));
    u.uuid = readStringOrNullStrict(map.value(QStringLiteral("uuid")), QStringLiteral("uuid"))
                 .value_or(QString(QLatin1String("")));
    return u;
}

QVariantMap ItemUnitType::toMapForDb() const
{
    const DateTime now = DateTime::now();
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("remote_item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("uuid"), nullable(uuid));
    m.insert(QStringLiteral("description"),
             description ? *description : unitTypeId ? *unitTypeId : QStringLiteral("Unidades"));
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("quantity_unit"), nullable(quantityUnit));
    m.insert(QStringLiteral("status"), dbBool(status.value_or(false)));
    m.insert(QStringLiteral("price1"), nullable(price1));
    m.insert(QStringLiteral("price2"), nullable(price2));
    m.insert(QStringLiteral("price3"), nullable(price3));
    m.insert(QStringLiteral("price_default"), priceDefault);
    m.insert(QStringLiteral("created_at"), dateOrNow(createdAt, now));
    m.insert(QStringLiteral("updated_at"), dateOrNow(updatedAt, now));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap ItemUnitType::toMapForApi() const
{
    const DateTime now = DateTime::now();
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("description"), nullable(description ? description : unitTypeId));
    m.insert(QStringLiteral("uuid"), uuid.value_or(QString(QLatin1String(""))));
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("quantity_unit"), quantityUnit.value_or(1.0));
    m.insert(QStringLiteral("price1"), price1.value_or(0.0));
    m.insert(QStringLiteral("price2"), price2.value_or(0.0));
    m.insert(QStringLiteral("price3"), price3.value_or(0.0));
    m.insert(QStringLiteral("price_default"), priceDefault);
    m.insert(QStringLiteral("created_at"), dateOrNow(createdAt, now));
    m.insert(QStringLiteral("updated_at"), dateOrNow(updatedAt, now));
    return m;
}

QVariantMap ItemUnitType::toMapForApiLocal() const
{
    const DateTime now = DateTime::now();
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("remote_item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("description"), nullable(description ? description : unitTypeId));
    m.insert(QStringLiteral("uuid"), uuid.value_or(QString(QLatin1String(""))));
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("quantity_unit"), quantityUnit.value_or(1.0));
    m.insert(QStringLiteral("status"), nullable(status));
    m.insert(QStringLiteral("price1"), price1.value_or(0.0));
    m.insert(QStringLiteral("price2"), price2.value_or(0.0));
    m.insert(QStringLiteral("price3"), price3.value_or(0.0));
    m.insert(QStringLiteral("price_default"), priceDefault);
    m.insert(QStringLiteral("created_at"), dateOrNow(createdAt, now));
    m.insert(QStringLiteral("updated_at"), dateOrNow(updatedAt, now));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

ItemUnitType ItemUnitType::copyWith(const Changes &c) const
{
    ItemUnitType u = *this;
    if (c.createdAt)
        u.createdAt = c.createdAt;
    if (c.description)
        u.description = c.description;
    if (c.itemId)
        u.itemId = *c.itemId;
    if (c.price1)
        u.price1 = c.price1;
    if (c.quantityUnit)
        u.quantityUnit = c.quantityUnit;
    if (c.remoteId)
        u.remoteId = c.remoteId;
    if (c.remoteItemId)
        u.remoteItemId = c.remoteItemId;
    if (c.status)
        u.status = c.status;
    if (c.syncStatus)
        u.syncStatus = *c.syncStatus;
    if (c.unitTypeId)
        u.unitTypeId = c.unitTypeId;
    if (c.updatedAt)
        u.updatedAt = c.updatedAt;
    if (c.uuid)
        u.uuid = c.uuid;
    return u;
}
