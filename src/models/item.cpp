#include "item.h"

#include "record_fields.h"

#include <QHash>

namespace {

using namespace fields;

const QString pendingDelete = QStringLiteral("PENDING_DELETE");

// "description", with the name the shop shows: the description, or "N/A".
Field<Item> description()
{
    Field<Item> f = optAnyText("description", &Item::description);
    f.read = Field<Item>::Reader::ofKeys({QStringLiteral("description")},
                                         [](Item &i, const QVariant *const *values, FieldSource) {
                                             i.description = parseStringOrNull(*values[0]);
                                             i.name = i.description.value_or(QStringLiteral("N/A"));
                                             i.secondName = QStringLiteral("N/A");
                                         });
    return f;
}

// The unit's name: as sent, else looked up from the unit code, else the
// code itself. Read after "unit_type_id"; only the local server's form
// sends it.
Field<Item> unitTypeDescription()
{
    Field<Item> f = optAnyText("unit_type_description", &Item::unitTypeDescription).in(ToLocal);
    const auto read = [](Item &i, const QVariant *const *values, FieldSource) {
        const auto sent = parseStringOrNull(*values[0]);
        if (sent && !sent->isEmpty())
            i.unitTypeDescription = sent;
        else if (i.unitTypeId) {
            const auto known = Item::unitName(i.unitTypeId->toUpper().trimmed());
            i.unitTypeDescription = known ? known : i.unitTypeId;
        }
    };
    f.read = Field<Item>::Reader::ofKeys({QStringLiteral("unit_type_description")}, read);
    return f;
}

// A flag the back office may leave unset: the row and the local server's
// form say false for none, the back-office form null.
Field<Item> optionalTax(const QString &key, std::optional<bool> Item::*member)
{
    return flagOr(key, member, false).writtenFor(ToApi, [member](const Item &i) { return nullable(i.*member); });
}

// A list of children, read from their maps; written by children() below.
template<typename T>
Field<Item> childList(const char *key, QList<T> Item::*member)
{
    Field<Item> f;
    f.read = Field<Item>::Reader::ofChildren(QString::fromLatin1(key), member);
    return f;
}

// The children: read from their lists; the JSON forms carry the ones not
// waiting to be deleted (the back office no removed units either), the row
// none (they have tables of their own).
FieldGroup<Item> children()
{
    Field<Item> f;
    f.write = [](const Item &i, FieldWriter w, QVariantMap &out) {
        QVariantList units;
        for (const ItemUnitType &u : i.itemUnitTypes) {
            if (u.syncStatus == pendingDelete)
                continue;
            if (w == ToApi && u.status != false)
                units.append(u.toMapForApi());
            else if (w == ToLocal)
                units.append(u.toMapForApiLocal());
        }
        out.insert(QStringLiteral("item_unit_types"), units);

        QVariantList prices;
        for (const ItemWarehousePrice &p : i.itemWarehousePrices)
            if (p.syncStatus != pendingDelete)
                prices.append(p.toMapForApi());
        out.insert(QStringLiteral("item_warehouse_prices"), prices);

        if (w != ToLocal)
            return;
        QVariantList stocks;
        for (const ItemWarehouse &s : i.itemWarehouses)
            if (s.syncStatus != pendingDelete)
                stocks.append(s.toMapForApi());
        out.insert(QStringLiteral("item_warehouses"), stocks);
    };
    f.writers = ToApi | ToLocal;
    return {childList("lots", &Item::lots), childList("item_unit_types", &Item::itemUnitTypes),
            childList("item_warehouse_prices", &Item::itemWarehousePrices),
            childList("item_warehouses", &Item::itemWarehouses), f};
}

// Values only the JSON forms carry, never read from a map.
Field<Item> jsonFlag(const QString &key, std::optional<bool> Item::*member)
{
    return flagOr(key, member, false).writeOnly().in(ToApi | ToLocal);
}

const unsigned kJson = ToApi | ToLocal;

const FieldTable<Item> kItemFields{
    ids(&Item::id, &Item::remoteId),
    description(),
    // The shop server and its devices carry the shop's own product code;
    // the back office's form has no such key.
    optAnyText("internal_id", &Item::internalId).in(ToRow | ToLocal),
    optAnyText("unit_type_id", &Item::unitTypeId),
    unitTypeDescription(),
    optAnyText("currency_type_id", &Item::currencyTypeId).jsonOr(QStringLiteral("PEN")),
    number("sale_unit_price", &Item::saleUnitPrice),
    flagOr("purchase_has_igv", &Item::purchaseHasIgv, false),
    flagOr("has_igv", &Item::hasIgv, false),
    number("purchase_unit_price", &Item::purchaseUnitPrice),
    optNumber("amount_plastic_bag_taxes", &Item::amountPlasticBagTaxes).jsonOr(0.0),
    optAnyText("sale_affectation_igv_type_id", &Item::saleAffectationIgvTypeId),
    optAnyText("purchase_affectation_igv_type_id", &Item::purchaseAffectationIgvTypeId),
    optInt("category_id", &Item::categoryId),
    optInt("brand_id", &Item::brandId).in(ToRow),
    anyText("image", &Item::image),
    anyText("image_small", &Item::imageSmall),
    anyText("image_medium", &Item::imageMedium),
    optNumber("stock", &Item::stock).jsonOr(0.0),
    optNumber("stock_min", &Item::stockMin).jsonOr(0.0),
    optAnyText("lot_code", &Item::lotCode).in(ToRow),
    flagOr("lots_enabled", &Item::lotsEnabled, false),
    flagOr("series_enabled", &Item::seriesEnabled, false),
    flagOr("active", &Item::active, true),
    optInt("warehouse_id", &Item::warehouseId).jsonOr(qint64(1)),
    flag("status", &Item::status),
    flag("is_favorite", &Item::isFavorite),
    // Both dates are required columns: a record that came without them (a
    // download without dates, say) is stamped now rather than refused.
    datesOrNow(&Item::createdAt, &Item::updatedAt),
    optAnyText("full_description", &Item::fullDescription),
    optInt("production_area_id", &Item::productionAreaId).in(ToRow),
    optAnyText("barcode", &Item::barcode).jsonOr(QString(QLatin1String(""))),
    optionalTax("has_plastic_bag_taxes", &Item::hasPlasticBagTaxes),
    optionalTax("is_room", &Item::isRoom),
    optInt("sale_quantity", &Item::saleQuantity).in(ToRow),
    make(
        "sync_status", &Item::syncStatus,
        [](const QVariant &v, const QString &) { return parseStringOrNull(v).value_or(QStringLiteral("SYNCED")); },
        asHeld)
        .in(ToRow | ToLocal),
    children(),
    optDate("date_of_due", &Item::dateOfDue).writeOnly().in(kJson),
    jsonFlag("has_isc", &Item::hasIsc),
    jsonFlag("is_set", &Item::isSet),
    optNumber("percentage_of_profit", &Item::percentageOfProfit).writeOnly().in(kJson).jsonOr(0.0),
    jsonFlag("has_perception", &Item::hasPerception),
    jsonFlag("apply_store", &Item::applyStore),
};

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

const FieldTable<Item> &Item::fieldTable() { return kItemFields; }
template struct TableRecord<Item>;

Item Item::copyWith(const Changes &changes) const
{
    return withChanges(*this, changes.description, changes.id, changes.image, changes.imageMedium, changes.imageSmall,
                       changes.isFavorite, changes.itemUnitTypes, changes.itemWarehousePrices, changes.itemWarehouses,
                       changes.name, changes.remoteId, changes.saleUnitPrice, changes.stock, changes.syncStatus,
                       changes.warehouseId);
}
