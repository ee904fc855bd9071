#include "item.h"

#include "value_readers.h"

#include <QHash>

namespace {

const QString pendingDelete = QStringLiteral("PENDING_DELETE");

QVariant text(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key));
}

QVariant dateOrNow(const std::optional<DateTime> &d)
{
    return (d ? *d : DateTime::now()).toIsoString();
}

QString barcodeForJson(const std::optional<QString> &barcode)
{
    return barcode && !barcode->isEmpty() ? *barcode : QString(QLatin1String(""));
}

} // namespace

std::optional<QString> Item::unitName(const QString &code)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("BX"), QStringLiteral("Caja")},
        {QStringLiteral("CEN"), QStringLiteral("Ciento")},
        {QStringLiteral("DZN"), QStringLiteral("Docena")},
        {QStringLiteral("FOT"), QStringLiteral("Pies")},
        {QStringLiteral("GLL"), QStringLiteral("Galones")},
        {QStringLiteral("GRM"), QStringLiteral("Gramos")},
        {QStringLiteral("HUR"), QStringLiteral("Hora")},
        {QStringLiteral("INH"), QStringLiteral("Pulgadas")},
        {QStringLiteral("KGM"), QStringLiteral("Kilos")},
        {QStringLiteral("LTR"), QStringLiteral("Litros")},
        {QStringLiteral("MIL"), QStringLiteral("Millar")},
        {QStringLiteral("BE"), QStringLiteral("Fardo")},
        {QStringLiteral("MTR"), QStringLiteral("Metros")},
        {QStringLiteral("NIU"), QStringLiteral("Unidades")},
        {QStringLiteral("YRD"), QStringLiteral("Yardas")},
        {QStringLiteral("ZZ"), QStringLiteral("Servicio")},
    };
    const auto it = names.constFind(code);
    if (it == names.cend())
        return std::nullopt;
    return *it;
}

Item Item::fromMap(const QVariantMap &map)
{
    Item i;
    i.id = parseIntStrict(text(map, "id"));
    i.remoteId = parseIntStrict(text(map, "remote_id"));
    i.description = parseStringOrNull(text(map, "description"));
    i.name = i.description.value_or(QStringLiteral("N/A"));
    i.secondName = QStringLiteral("N/A");
    i.internalId = parseStringOrNull(text(map, "internal_id"));
    i.unitTypeId = parseStringOrNull(text(map, "unit_type_id"));

    // The unit's name: as sent, else looked up from the unit code, else the
    // code itself.
    const auto unitDescription = parseStringOrNull(text(map, "unit_type_description"));
    if (unitDescription && !unitDescription->isEmpty())
        i.unitTypeDescription = unitDescription;
    else if (i.unitTypeId) {
        const auto known = unitName(i.unitTypeId->toUpper().trimmed());
        i.unitTypeDescription = known ? known : i.unitTypeId;
    }

    i.currencyTypeId = parseStringOrNull(text(map, "currency_type_id"));
    i.saleUnitPrice = parseDouble(text(map, "sale_unit_price"));
    i.purchaseHasIgv = parseBoolStrict(text(map, "purchase_has_igv"));
    i.hasIgv = parseBoolStrict(text(map, "has_igv"));
    i.purchaseUnitPrice = parseDouble(text(map, "purchase_unit_price"));
    i.amountPlasticBagTaxes = parseDoubleOrNull(text(map, "amount_plastic_bag_taxes"));
    i.saleAffectationIgvTypeId = parseStringOrNull(text(map, "sale_affectation_igv_type_id"));
    i.purchaseAffectationIgvTypeId = parseStringOrNull(text(map, "purchase_affectation_igv_type_id"));
    i.categoryId = parseIntStrict(text(map, "category_id"));
    i.brandId = parseIntStrict(text(map, "brand_id"));
    i.image = parseString(text(map, "image"));
    i.imageSmall = parseString(text(map, "image_small"));
    i.imageMedium = parseString(text(map, "image_medium"));
    i.stock = parseDoubleOrNull(text(map, "stock"));
    i.stockMin = parseDoubleOrNull(text(map, "stock_min"));
    i.lotCode = parseStringOrNull(text(map, "lot_code"));
    i.lotsEnabled = parseBoolStrict(text(map, "lots_enabled"));
    i.seriesEnabled = parseBoolStrict(text(map, "series_enabled"));
    i.active = parseBoolStrict(text(map, "active"));
    i.warehouseId = parseIntStrict(text(map, "warehouse_id"));
    i.status = parseBoolStrict(text(map, "status"));
    i.isFavorite = parseBoolStrict(text(map, "is_favorite"));
    i.createdAt = parseDateTimeD(text(map, "created_at"));
    i.updatedAt = parseDateTimeD(text(map, "updated_at"));
    i.fullDescription = parseStringOrNull(text(map, "full_description"));
    i.productionAreaId = parseIntStrict(text(map, "production_area_id"));
    i.barcode = parseStringOrNull(text(map, "barcode"));
    i.hasPlasticBagTaxes = parseBoolStrict(text(map, "has_plastic_bag_taxes"));
    i.isRoom = parseBoolStrict(text(map, "is_room"));
    i.saleQuantity = parseIntStrict(text(map, "sale_quantity"));
    i.syncStatus = parseStringOrNull(text(map, "sync_status")).value_or(QStringLiteral("SYNCED"));

    i.lots = readChildMaps<ItemLots>(map.value(QStringLiteral("lots")), QStringLiteral("lots"));
    i.itemUnitTypes = readChildMaps<ItemUnitType>(map.value(QStringLiteral("item_unit_types")), QStringLiteral("item_unit_types"));
    i.itemWarehousePrices = readChildMaps<ItemWarehousePrice>(map.value(QStringLiteral("item_warehouse_prices")), QStringLiteral("item_warehouse_prices"));
    i.itemWarehouses = readChildMaps<ItemWarehouse>(map.value(QStringLiteral("item_warehouses")), QStringLiteral("item_warehouses"));
    return i;
}

QVariantMap Item::toMapForDb() const
{
    // Both dates are required columns: a record that came without them (a
    // download without dates, say) is stamped now rather than refused.
    const DateTime now = DateTime::now();
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("currency_type_id"), nullable(currencyTypeId));
    m.insert(QStringLiteral("sale_unit_price"), saleUnitPrice);
    m.insert(QStringLiteral("purchase_has_igv"), dbBool(purchaseHasIgv.value_or(false)));
    m.insert(QStringLiteral("has_igv"), dbBool(hasIgv.value_or(false)));
    m.insert(QStringLiteral("purchase_unit_price"), purchaseUnitPrice);
    m.insert(QStringLiteral("amount_plastic_bag_taxes"), nullable(amountPlasticBagTaxes));
    m.insert(QStringLiteral("image"), nullable(image));
    m.insert(QStringLiteral("image_medium"), nullable(imageMedium));
    m.insert(QStringLiteral("image_small"), nullable(imageSmall));
    m.insert(QStringLiteral("stock"), nullable(stock));
    m.insert(QStringLiteral("active"), dbBool(active.value_or(true)));
    m.insert(QStringLiteral("created_at"), (createdAt ? *createdAt : now).toIsoString());
    m.insert(QStringLiteral("updated_at"), (updatedAt ? *updatedAt : now).toIsoString());
    m.insert(QStringLiteral("barcode"), nullable(barcode));
    m.insert(QStringLiteral("internal_id"), nullable(internalId));
    m.insert(QStringLiteral("has_plastic_bag_taxes"), dbBool(hasPlasticBagTaxes.value_or(false)));
    m.insert(QStringLiteral("sale_quantity"), nullable(saleQuantity));
    m.insert(QStringLiteral("production_area_id"), nullable(productionAreaId));
    m.insert(QStringLiteral("sale_affectation_igv_type_id"), nullable(saleAffectationIgvTypeId));
    m.insert(QStringLiteral("purchase_affectation_igv_type_id"), nullable(purchaseAffectationIgvTypeId));
    m.insert(QStringLiteral("is_room"), dbBool(isRoom.value_or(false)));
    m.insert(QStringLiteral("category_id"), nullable(categoryId));
    m.insert(QStringLiteral("brand_id"), nullable(brandId));
    m.insert(QStringLiteral("stock_min"), nullable(stockMin));
    m.insert(QStringLiteral("lot_code"), nullable(lotCode));
    m.insert(QStringLiteral("lots_enabled"), dbBool(lotsEnabled.value_or(false)));
    m.insert(QStringLiteral("series_enabled"), dbBool(seriesEnabled.value_or(false)));
    m.insert(QStringLiteral("warehouse_id"), nullable(warehouseId));
    m.insert(QStringLiteral("status"), dbBool(status));
    m.insert(QStringLiteral("is_favorite"), dbBool(isFavorite));
    m.insert(QStringLiteral("full_description"), nullable(fullDescription));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap Item::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("full_description"), nullable(fullDescription));
    m.insert(QStringLiteral("date_of_due"), isoText(dateOfDue));
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("sale_unit_price"), saleUnitPrice);
    m.insert(QStringLiteral("purchase_has_igv"), purchaseHasIgv.value_or(false));
    m.insert(QStringLiteral("has_igv"), hasIgv.value_or(false));
    m.insert(QStringLiteral("purchase_unit_price"), purchaseUnitPrice);
    m.insert(QStringLiteral("has_isc"), hasIsc.value_or(false));
    m.insert(QStringLiteral("currency_type_id"), currencyTypeId.value_or(QStringLiteral("PEN")));
    m.insert(QStringLiteral("amount_plastic_bag_taxes"), amountPlasticBagTaxes.value_or(0.0));
    m.insert(QStringLiteral("sale_affectation_igv_type_id"), nullable(saleAffectationIgvTypeId));
    m.insert(QStringLiteral("purchase_affectation_igv_type_id"), nullable(purchaseAffectationIgvTypeId));
    m.insert(QStringLiteral("is_set"), isSet.value_or(false));
    m.insert(QStringLiteral("category_id"), nullable(categoryId));
    m.insert(QStringLiteral("stock"), stock.value_or(0.0));
    m.insert(QStringLiteral("stock_min"), stockMin.value_or(0.0));
    m.insert(QStringLiteral("lots_enabled"), lotsEnabled.value_or(false));
    m.insert(QStringLiteral("series_enabled"), seriesEnabled.value_or(false));
    m.insert(QStringLiteral("percentage_of_profit"), percentageOfProfit.value_or(0.0));
    m.insert(QStringLiteral("has_perception"), hasPerception.value_or(false));
    m.insert(QStringLiteral("active"), active.value_or(true));
    m.insert(QStringLiteral("warehouse_id"), warehouseId.value_or(1));
    m.insert(QStringLiteral("status"), status);
    m.insert(QStringLiteral("is_favorite"), isFavorite);
    m.insert(QStringLiteral("apply_store"), applyStore.value_or(false));
    m.insert(QStringLiteral("created_at"), dateOrNow(createdAt));
    m.insert(QStringLiteral("updated_at"), dateOrNow(updatedAt));
    m.insert(QStringLiteral("has_plastic_bag_taxes"), nullable(hasPlasticBagTaxes));
    m.insert(QStringLiteral("is_room"), nullable(isRoom));
    m.insert(QStringLiteral("barcode"), barcodeForJson(barcode));

    QVariantList units;
    for (const ItemUnitType &u : itemUnitTypes)
        if (u.status != false && u.syncStatus != pendingDelete)
            units.append(u.toMapForApi());
    m.insert(QStringLiteral("item_unit_types"), units);

    QVariantList prices;
    for (const ItemWarehousePrice &p : itemWarehousePrices)
        if (p.syncStatus != pendingDelete)
            prices.append(p.toMapForApi());
    m.insert(QStringLiteral("item_warehouse_prices"), prices);

    m.insert(QStringLiteral("image"), nullable(image));
    m.insert(QStringLiteral("image_small"), nullable(imageSmall));
    m.insert(QStringLiteral("image_medium"), nullable(imageMedium));
    return m;
}

QVariantMap Item::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("full_description"), nullable(fullDescription));
    m.insert(QStringLiteral("date_of_due"), isoText(dateOfDue));
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("unit_type_description"), nullable(unitTypeDescription));
    m.insert(QStringLiteral("sale_unit_price"), saleUnitPrice);
    m.insert(QStringLiteral("purchase_has_igv"), purchaseHasIgv.value_or(false));
    m.insert(QStringLiteral("has_igv"), hasIgv.value_or(false));
    m.insert(QStringLiteral("purchase_unit_price"), purchaseUnitPrice);
    m.insert(QStringLiteral("image"), nullable(image));
    m.insert(QStringLiteral("image_medium"), nullable(imageMedium));
    m.insert(QStringLiteral("has_isc"), hasIsc.value_or(false));
    m.insert(QStringLiteral("currency_type_id"), currencyTypeId.value_or(QStringLiteral("PEN")));
    m.insert(QStringLiteral("amount_plastic_bag_taxes"), amountPlasticBagTaxes.value_or(0.0));
    m.insert(QStringLiteral("sale_affectation_igv_type_id"), nullable(saleAffectationIgvTypeId));
    m.insert(QStringLiteral("purchase_affectation_igv_type_id"), nullable(purchaseAffectationIgvTypeId));
    m.insert(QStringLiteral("is_set"), isSet.value_or(false));
    m.insert(QStringLiteral("category_id"), nullable(categoryId));
    m.insert(QStringLiteral("stock"), stock.value_or(0.0));
    m.insert(QStringLiteral("stock_min"), stockMin.value_or(0.0));
    m.insert(QStringLiteral("lots_enabled"), lotsEnabled.value_or(false));
    m.insert(QStringLiteral("series_enabled"), seriesEnabled.value_or(false));
    m.insert(QStringLiteral("percentage_of_profit"), percentageOfProfit.value_or(0.0));
    m.insert(QStringLiteral("has_perception"), hasPerception.value_or(false));
    m.insert(QStringLiteral("active"), active.value_or(true));
    m.insert(QStringLiteral("warehouse_id"), warehouseId.value_or(1));
    m.insert(QStringLiteral("status"), status);
    m.insert(QStringLiteral("is_favorite"), isFavorite);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    m.insert(QStringLiteral("apply_store"), applyStore.value_or(false));
    m.insert(QStringLiteral("created_at"), dateOrNow(createdAt));
    m.insert(QStringLiteral("updated_at"), dateOrNow(updatedAt));
    m.insert(QStringLiteral("has_plastic_bag_taxes"), hasPlasticBagTaxes.value_or(false));
    m.insert(QStringLiteral("is_room"), isRoom.value_or(false));
    m.insert(QStringLiteral("barcode"), barcodeForJson(barcode));

    QVariantList units;
    for (const ItemUnitType &u : itemUnitTypes)
        if (u.syncStatus != pendingDelete)
            units.append(u.toMapForApiLocal());
    m.insert(QStringLiteral("item_unit_types"), units);

    QVariantList prices;
    for (const ItemWarehousePrice &p : itemWarehousePrices)
        if (p.syncStatus != pendingDelete)
            prices.append(p.toMapForApi());
    m.insert(QStringLiteral("item_warehouse_prices"), prices);

    QVariantList stocks;
    for (const ItemWarehouse &w : itemWarehouses)
        if (w.syncStatus != pendingDelete)
            stocks.append(w.toMapForApi());
    m.insert(QStringLiteral("item_warehouses"), stocks);

    m.insert(QStringLiteral("image_small"), nullable(imageSmall));
    return m;
}

Item Item::copyWith(const Changes &c) const
{
    Item i = *this;
    if (c.description)
        i.description = c.description;
    if (c.id)
        i.id = c.id;
    if (c.image)
        i.image = c.image;
    if (c.imageMedium)
        i.imageMedium = c.imageMedium;
    if (c.imageSmall)
        i.imageSmall = c.imageSmall;
    if (c.isFavorite)
        i.isFavorite = *c.isFavorite;
    if (c.itemUnitTypes)
        i.itemUnitTypes = *c.itemUnitTypes;
    if (c.itemWarehousePrices)
        i.itemWarehousePrices = *c.itemWarehousePrices;
    if (c.itemWarehouses)
        i.itemWarehouses = *c.itemWarehouses;
    if (c.name)
        i.name = *c.name;
    if (c.remoteId)
        i.remoteId = c.remoteId;
    if (c.saleUnitPrice)
        i.saleUnitPrice = *c.saleUnitPrice;
    if (c.stock)
        i.stock = c.stock;
    if (c.syncStatus)
        i.syncStatus = *c.syncStatus;
    if (c.warehouseId)
        i.warehouseId = c.warehouseId;
    return i;
}
