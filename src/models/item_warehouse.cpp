#include "item_warehouse.h"

#include "record_fields.h"

namespace {

using namespace fields;

std::optional<QString> strictText(const QVariantMap &map, const QString &key) { return readStringOrNullStrict(map.value(key), key); }

const FieldTable<ItemWarehouse> kStockFields{
    ids(&ItemWarehouse::id, &ItemWarehouse::remoteId),
    intOr("item_id", &ItemWarehouse::itemId),
    intOr("remote_item_id", &ItemWarehouse::remoteItemId),
    intOr("warehouse_id", &ItemWarehouse::warehouseId),
    number("stock", &ItemWarehouse::stock),
    date("created_at", &ItemWarehouse::createdAt),
    optDate("updated_at", &ItemWarehouse::updatedAt),
    syncStatus(&ItemWarehouse::syncStatus).in(ToRow),
};

const FieldTable<ItemWarehousePrice> kPriceFields{
    ids(&ItemWarehousePrice::id, &ItemWarehousePrice::remoteId),
    intOr("item_id", &ItemWarehousePrice::itemId),
    // Read as 0 when missing; only the row keeps it.
    intOr("remote_item_id", &ItemWarehousePrice::remoteItemId).in(ToRow),
    intOr("warehouse_id", &ItemWarehousePrice::warehouseId),
    number("price", &ItemWarehousePrice::price),
    syncStatus(&ItemWarehousePrice::syncStatus).in(ToRow),
};

} // namespace

// ---- stock per warehouse ------------------------------------------------------

ItemWarehouse ItemWarehouse::fromMap(const QVariantMap &map) { return kStockFields.read(map); }
QVariantMap ItemWarehouse::toMapForDb() const { return kStockFields.write(*this, ToRow); }
QVariantMap ItemWarehouse::toMapForApi() const { return kStockFields.write(*this, ToApi); }

// ---- price per warehouse ------------------------------------------------------

ItemWarehousePrice ItemWarehousePrice::fromMap(const QVariantMap &map) { return kPriceFields.read(map); }
QVariantMap ItemWarehousePrice::toMapForDb() const { return kPriceFields.write(*this, ToRow); }
QVariantMap ItemWarehousePrice::toMapForApi() const { return kPriceFields.write(*this, ToApi); }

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
