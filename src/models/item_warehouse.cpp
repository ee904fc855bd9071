#include "item_warehouse.h"

#include "value_readers.h"

namespace {

QString syncStatusOf(const QVariantMap &map)
{
    return readStringOrNullStrict(map.value(QStringLiteral("sync_status")), QStringLiteral("sync_status"))
        .value_or(QStringLiteral("SYNCED"));
}

std::optional<QString> strictText(const QVariantMap &map, const QString &key)
{
    return readStringOrNullStrict(map.value(key), key);
}

} // namespace

// ---- stock per warehouse ------------------------------------------------------

ItemWarehouse ItemWarehouse::fromMap(const QVariantMap &map)
{
    ItemWarehouse w;
    w.id = parseIntStrict(map.value(QStringLiteral("id")));
    w.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    w.itemId = parseIntStrictOr(map.value(QStringLiteral("item_id")), 0);
    w.remoteItemId = parseIntStrictOr(map.value(QStringLiteral("remote_item_id")), 0);
    w.warehouseId = parseIntStrictOr(map.value(QStringLiteral("warehouse_id")), 0);
    w.stock = parseDouble(map.value(QStringLiteral("stock")));
    const auto created = readIsoDateStrict(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    if (!created)
        throwShapeError(QStringLiteral("created_at"), "una fecha ISO-8601");
    w.createdAt = *created;
    w.updatedAt = readIsoDateStrict(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    w.syncStatus = syncStatusOf(map);
    return w;
}

QVariantMap ItemWarehouse::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("remote_item_id"), remoteItemId);
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("stock"), stock);
    m.insert(QStringLiteral("created_at"), createdAt.toIsoString());
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap ItemWarehouse::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("remote_item_id"), remoteItemId);
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("stock"), stock);
    m.insert(QStringLiteral("created_at"), createdAt.toIsoString());
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    return m;
}

// ---- price per warehouse ------------------------------------------------------

ItemWarehousePrice ItemWarehousePrice::fromMap(const QVariantMap &map)
{
    ItemWarehousePrice p;
    p.id = parseIntStrict(map.value(QStringLiteral("id")));
    p.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    p.itemId = parseIntStrictOr(map.value(QStringLiteral("item_id")), 0);
    p.remoteItemId = parseIntStrictOr(map.value(QStringLiteral("remote_item_id")), 0);
    p.warehouseId = parseIntStrictOr(map.value(QStringLiteral("warehouse_id")), 0);
    p.price = parseDouble(map.value(QStringLiteral("price")));
    p.syncStatus = syncStatusOf(map);
    return p;
}

QVariantMap ItemWarehousePrice::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("remote_item_id"), nullable(remoteItemId));
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("price"), price);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap ItemWarehousePrice::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("warehouse_id"), warehouseId);
    m.insert(QStringLiteral("price"), price);
    return m;
}

// ---- lots -----------------------------------------------------------------------

ItemLots ItemLots::fromMap(const QVariantMap &map)
{
    ItemLots l;
    l.id = parseIntStrict(map.value(QStringLiteral("id")));
    l.series = strictText(map, QStringLiteral("series"));
    l.date = strictText(map, QStringLiteral("date"));
    l.itemId = parseIntStrict(map.value(QStringLiteral("item_id")));
    l.warehouseId = parseIntStrict(map.value(QStringLiteral("warehouse_id")));
    l.itemLoteableType = strictText(map, QStringLiteral("item_loteable_type"));
    l.itemLoteableId = parseIntStrict(map.value(QStringLiteral("item_loteable_id")));
    const QVariant hasSale = map.value(QStringLiteral("has_sale"));
    if (isBoolValue(hasSale))
        l.hasSale = hasSale.toBool();
    else if (!isNullValue(hasSale))
        throwShapeError(QStringLiteral("has_sale"), "un booleano");
    l.state = strictText(map, QStringLiteral("state"));
    l.lotCode = strictText(map, QStringLiteral("lot_code"));
    l.createdAt = parseDateTimeD(map.value(QStringLiteral("createdAt")));
    l.updatedAt = parseDateTimeD(map.value(QStringLiteral("updatedAt")));
    l.codeItem = strictText(map, QStringLiteral("code_item"));
    l.nameItem = strictText(map, QStringLiteral("name_item"));
    l.undItem = strictText(map, QStringLiteral("und_item"));
    l.status = strictText(map, QStringLiteral("status"));
    l.syncStatus = strictText(map, QStringLiteral("sync_status"));
    return l;
}
