/*
 * Maps stock, price and lot records between QVariantMap and structs through constant field tables,
 * each entry tying a key to a member. Stock and price hand their table to the TableRecord base,
 * whose readers and writers work from it; a lot calls its table's read() directly. The tables are
 * namespace-scope objects, so static initialisers in other source files must not depend on them:
 * the order between files is unspecified.
 */
#include "item_warehouse.h"

#include "record_fields.h"

namespace {

using namespace fields;

// "created_at" uses the required date reader and "updated_at" the optional one. The sync state is
// limited to the row writer, so the JSON form carries none.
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

using Lot = ItemLots;

// A lot is read only: the item carries it, never stores or sends it.
const FieldTable<ItemLots> kLotFields{
    optInt("id", &Lot::id),
    optText("series", &Lot::series),
    optText("date", &Lot::date),
    optInt("item_id", &Lot::itemId),
    optInt("warehouse_id", &Lot::warehouseId),
    optText("item_loteable_type", &Lot::itemLoteableType),
    optInt("item_loteable_id", &Lot::itemLoteableId),
    make("has_sale", &Lot::hasSale, readBoolOrNullStrict, orNull),
    optText("state", &Lot::state),
    optText("lot_code", &Lot::lotCode),
    looseDate("createdAt", &Lot::createdAt),
    looseDate("updatedAt", &Lot::updatedAt),
    optText("code_item", &Lot::codeItem),
    optText("name_item", &Lot::nameItem),
    optText("und_item", &Lot::undItem),
    optText("status", &Lot::status),
    optText("sync_status", &Lot::syncStatus),
};

} // namespace

// ---- stock per warehouse ------------------------------------------------------

const FieldTable<ItemWarehouse> &ItemWarehouse::fieldTable() { return kStockFields; }
// The flags must equal those of the base class in the header; otherwise this instantiates another
// specialisation than the one ItemWarehouse inherits.
template struct TableRecord<ItemWarehouse, ToRow | ToApi>;

// ---- price per warehouse ------------------------------------------------------

const FieldTable<ItemWarehousePrice> &ItemWarehousePrice::fieldTable() { return kPriceFields; }
template struct TableRecord<ItemWarehousePrice, ToRow | ToApi>;

// ---- lots -----------------------------------------------------------------------

ItemLots ItemLots::fromMap(const QVariantMap &map)
{
    // A failed field ends the whole read by exception, so no half-filled lot is returned.
    return kLotFields.read(map);
}

const FieldTable<ItemLots> &ItemLots::fieldTable() { return kLotFields; }
