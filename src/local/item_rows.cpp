#include "item_rows.h"

#include "models/value_readers.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace ItemRows {

namespace {

// The columns of each kind of row, in QVariantMap order (UTF-16 order of
// the names), and the values in the same order.

enum ItemColumn {
    IActive,
    IAmountPlasticBagTaxes,
    IBarcode,
    IBrandId,
    ICategoryId,
    ICreatedAt,
    ICurrencyTypeId,
    IDescription,
    IFullDescription,
    IHasIgv,
    IHasPlasticBagTaxes,
    IId,
    IImage,
    IImageMedium,
    IImageSmall,
    IInternalId,
    IIsFavorite,
    IIsRoom,
    ILotCode,
    ILotsEnabled,
    IProductionAreaId,
    IPurchaseAffectationIgvTypeId,
    IPurchaseHasIgv,
    IPurchaseUnitPrice,
    IRemoteId,
    ISaleAffectationIgvTypeId,
    ISaleQuantity,
    ISaleUnitPrice,
    ISeriesEnabled,
    IStatus,
    IStock,
    IStockMin,
    ISyncStatus,
    IUnitTypeId,
    IUpdatedAt,
    IWarehouseId,
    ItemColumnCount
};
constexpr std::array<const char *, ItemColumnCount> kItemColumns{
    "active",
    "amount_plastic_bag_taxes",
    "barcode",
    "brand_id",
    "category_id",
    "created_at",
    "currency_type_id",
    "description",
    "full_description",
    "has_igv",
    "has_plastic_bag_taxes",
    "id",
    "image",
    "image_medium",
    "image_small",
    "internal_id",
    "is_favorite",
    "is_room",
    "lot_code",
    "lots_enabled",
    "production_area_id",
    "purchase_affectation_igv_type_id",
    "purchase_has_igv",
    "purchase_unit_price",
    "remote_id",
    "sale_affectation_igv_type_id",
    "sale_quantity",
    "sale_unit_price",
    "series_enabled",
    "status",
    "stock",
    "stock_min",
    "sync_status",
    "unit_type_id",
    "updated_at",
    "warehouse_id",
};

enum UnitColumn {
    UCreatedAt,
    UDescription,
    UId,
    UItemId,
    UPrice1,
    UPrice2,
    UPrice3,
    UPriceDefault,
    UQuantityUnit,
    URemoteId,
    URemoteItemId,
    UStatus,
    USyncStatus,
    UUnitTypeId,
    UUpdatedAt,
    UUuid,
    UWarehouseId,
    UnitColumnCount
};
constexpr std::array<const char *, UnitColumnCount> kUnitColumns{
    "created_at", "description",  "id",         "item_id",        "price1",       "price2",
    "price3",     "price_default", "quantity_unit", "remote_id",  "remote_item_id", "status",
    "sync_status", "unit_type_id", "updated_at", "uuid",           "warehouse_id",
};

enum StockColumn {
    SCreatedAt,
    SId,
    SItemId,
    SRemoteId,
    SRemoteItemId,
    SStock,
    SSyncStatus,
    SUpdatedAt,
    SWarehouseId,
    StockColumnCount
};
constexpr std::array<const char *, StockColumnCount> kStockColumns{
    "created_at", "id", "item_id", "remote_id", "remote_item_id", "stock", "sync_status", "updated_at", "warehouse_id",
};

enum PriceColumn { PId, PItemId, PPrice, PRemoteId, PRemoteItemId, PSyncStatus, PWarehouseId, PriceColumnCount };
constexpr std::array<const char *, PriceColumnCount> kPriceColumns{
    "id", "item_id", "price", "remote_id", "remote_item_id", "sync_status", "warehouse_id",
};

template<std::size_t N>
Layout layoutOf(const std::array<const char *, N> &names)
{
    Layout out;
    for (const char *name : names)
        out.columns << QString::fromLatin1(name);
    out.id = out.columns.indexOf(QStringLiteral("id"));
    out.remoteId = out.columns.indexOf(QStringLiteral("remote_id"));
    return out;
}

// The keys a record's row map has, with "id".
bool sameColumns(const Layout &layout, QVariantMap row)
{
    row.insert(QStringLiteral("id"), QVariant());
    return row.keys() == layout.columns;
}

// "created_at" and "updated_at" as the records' row writers give them: a
// missing one is the current time, one instant for both.
void putDates(QVariant *row, const std::optional<DateTime> &created, const std::optional<DateTime> &updated,
              int createdAt, int updatedAt)
{
    if (created && updated) {
        row[createdAt] = created->toIsoString();
        row[updatedAt] = updated->toIsoString();
        return;
    }
    const DateTime now = DateTime::stampNow();
    row[createdAt] = (created ? *created : now).toIsoString();
    row[updatedAt] = (updated ? *updated : now).toIsoString();
}

template<std::size_t N>
void moveOut(std::vector<QVariant> &out, std::array<QVariant, N> &row)
{
    out.insert(out.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
}

QVariant flag(bool value)
{
    return QVariant(dbBool(value));
}

// The four tables' layouts, made once.
struct Layouts {
    Layout items = layoutOf(kItemColumns);
    Layout units = layoutOf(kUnitColumns);
    Layout stock = layoutOf(kStockColumns);
    Layout prices = layoutOf(kPriceColumns);
};

const Layouts &layouts()
{
    static const Layouts all;
    return all;
}

} // namespace

const Layout &items() { return layouts().items; }
const Layout &units() { return layouts().units; }
const Layout &stock() { return layouts().stock; }
const Layout &prices() { return layouts().prices; }

bool available()
{
    static const bool same = sameColumns(items(), Item{}.toMapForDb())
        && sameColumns(units(), ItemUnitType{}.toMapForDb()) && sameColumns(stock(), ItemWarehouse{}.toMapForDb())
        && sameColumns(prices(), ItemWarehousePrice{}.toMapForDb());
    return same;
}

void appendItem(std::vector<QVariant> &out, const Item &i, qint64 id)
{
    std::array<QVariant, ItemColumnCount> row;
    row[IActive] = flag(i.active.value_or(true));
    row[IAmountPlasticBagTaxes] = nullable(i.amountPlasticBagTaxes);
    row[IBarcode] = nullable(i.barcode);
    row[IBrandId] = nullable(i.brandId);
    row[ICategoryId] = nullable(i.categoryId);
    putDates(row.data(), i.createdAt, i.updatedAt, ICreatedAt, IUpdatedAt);
    row[ICurrencyTypeId] = nullable(i.currencyTypeId);
    row[IDescription] = nullable(i.description);
    row[IFullDescription] = nullable(i.fullDescription);
    row[IHasIgv] = flag(i.hasIgv.value_or(false));
    row[IHasPlasticBagTaxes] = flag(i.hasPlasticBagTaxes.value_or(false));
    row[IId] = QVariant::fromValue(id);
    row[IImage] = nullable(i.image);
    row[IImageMedium] = nullable(i.imageMedium);
    row[IImageSmall] = nullable(i.imageSmall);
    row[IInternalId] = nullable(i.internalId);
    row[IIsFavorite] = flag(i.isFavorite);
    row[IIsRoom] = flag(i.isRoom.value_or(false));
    row[ILotCode] = nullable(i.lotCode);
    row[ILotsEnabled] = flag(i.lotsEnabled.value_or(false));
    row[IProductionAreaId] = nullable(i.productionAreaId);
    row[IPurchaseAffectationIgvTypeId] = nullable(i.purchaseAffectationIgvTypeId);
    row[IPurchaseHasIgv] = flag(i.purchaseHasIgv.value_or(false));
    row[IPurchaseUnitPrice] = QVariant::fromValue(i.purchaseUnitPrice);
    row[IRemoteId] = nullable(i.remoteId);
    row[ISaleAffectationIgvTypeId] = nullable(i.saleAffectationIgvTypeId);
    row[ISaleQuantity] = nullable(i.saleQuantity);
    row[ISaleUnitPrice] = QVariant::fromValue(i.saleUnitPrice);
    row[ISeriesEnabled] = flag(i.seriesEnabled.value_or(false));
    row[IStatus] = flag(i.status);
    row[IStock] = nullable(i.stock);
    row[IStockMin] = nullable(i.stockMin);
    row[ISyncStatus] = QVariant::fromValue(i.syncStatus);
    row[IUnitTypeId] = nullable(i.unitTypeId);
    row[IWarehouseId] = nullable(i.warehouseId);
    moveOut(out, row);
}

void appendUnit(std::vector<QVariant> &out, const ItemUnitType &u)
{
    std::array<QVariant, UnitColumnCount> row;
    putDates(row.data(), u.createdAt, u.updatedAt, UCreatedAt, UUpdatedAt);
    // The unit's name, else its code, else "Unidades".
    const std::optional<QString> &named = u.description ? u.description : u.unitTypeId;
    row[UDescription] = QVariant(named.value_or(QStringLiteral("Unidades")));
    if (u.id)
        row[UId] = QVariant::fromValue(*u.id);
    row[UItemId] = QVariant::fromValue(u.itemId);
    row[UPrice1] = nullable(u.price1);
    row[UPrice2] = nullable(u.price2);
    row[UPrice3] = nullable(u.price3);
    row[UPriceDefault] = QVariant::fromValue(u.priceDefault);
    row[UQuantityUnit] = nullable(u.quantityUnit);
    row[URemoteId] = nullable(u.remoteId);
    row[URemoteItemId] = nullable(u.remoteItemId);
    row[UStatus] = flag(u.status.value_or(false));
    row[USyncStatus] = QVariant::fromValue(u.syncStatus);
    row[UUnitTypeId] = nullable(u.unitTypeId);
    row[UUuid] = nullable(u.uuid);
    row[UWarehouseId] = QVariant::fromValue(u.warehouseId);
    moveOut(out, row);
}

void appendStock(std::vector<QVariant> &out, const ItemWarehouse &s)
{
    std::array<QVariant, StockColumnCount> row;
    row[SCreatedAt] = isoText(s.createdAt);
    if (s.id)
        row[SId] = QVariant::fromValue(*s.id);
    row[SItemId] = QVariant::fromValue(s.itemId);
    row[SRemoteId] = nullable(s.remoteId);
    row[SRemoteItemId] = QVariant::fromValue(s.remoteItemId);
    row[SStock] = QVariant::fromValue(s.stock);
    row[SSyncStatus] = QVariant::fromValue(s.syncStatus);
    row[SUpdatedAt] = isoText(s.updatedAt);
    row[SWarehouseId] = QVariant::fromValue(s.warehouseId);
    moveOut(out, row);
}

void appendPrice(std::vector<QVariant> &out, const ItemWarehousePrice &p)
{
    std::array<QVariant, PriceColumnCount> row;
    if (p.id)
        row[PId] = QVariant::fromValue(*p.id);
    row[PItemId] = QVariant::fromValue(p.itemId);
    row[PPrice] = QVariant::fromValue(p.price);
    row[PRemoteId] = nullable(p.remoteId);
    row[PRemoteItemId] = nullable(p.remoteItemId);
    row[PSyncStatus] = QVariant::fromValue(p.syncStatus);
    row[PWarehouseId] = QVariant::fromValue(p.warehouseId);
    moveOut(out, row);
}

} // namespace ItemRows
