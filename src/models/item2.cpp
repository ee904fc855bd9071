#include "item2.h"

#include "value_readers.h"

#include "core/json_codec.h"

namespace {

QVariant value(const QVariantMap &map, const char *key)
{
    return map.value(QString::fromLatin1(key));
}

// null stays null; any other value is a whole number, 0 when it is not one.
std::optional<qint64> readOptionalId(const QVariant &v)
{
    if (isNullValue(v))
        return std::nullopt;
    return parseIntStrictOr(v, 0);
}

} // namespace

Presentation Presentation::fromJson(const QVariantMap &map)
{
    auto text = [&map](const char *key) {
        const QString k = QString::fromLatin1(key);
        return readStringStrict(map.value(k), k);
    };

    Presentation p;
    p.id = readIntStrict(value(map, "id"), QStringLiteral("id"));
    p.description = text("description");
    p.itemId = readIntStrict(value(map, "item_id"), QStringLiteral("item_id"));
    p.unitTypeId = text("unit_type_id");
    p.quantityUnit = text("quantity_unit");
    p.price1 = text("price1");
    p.price2 = text("price2");
    p.price3 = text("price3");
    p.priceDefault = readDoubleStrict(value(map, "price_default"), QStringLiteral("price_default"));
    return p;
}

QVariantMap Presentation::toJson() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("description"), description);
    m.insert(QStringLiteral("item_id"), nullable(itemId));
    m.insert(QStringLiteral("unit_type_id"), unitTypeId);
    m.insert(QStringLiteral("quantity_unit"), quantityUnit);
    m.insert(QStringLiteral("price1"), price1);
    m.insert(QStringLiteral("price2"), price2);
    m.insert(QStringLiteral("price3"), price3);
    m.insert(QStringLiteral("price_default"), priceDefault);
    return m;
}

Item2 Item2::fromMap(const QVariantMap &map)
{
    auto text = [&map](const char *key) { return parseStringOrNull(value(map, key)); };

    Item2 s;
    s.auxQuantity = parseDouble(value(map, "aux_quantity"));
    s.auxSaleUnitPrice = parseDouble(value(map, "aux_sale_unit_price"));
    s.itemCode = text("item_code");
    s.paymentStatus = text("payment_status");
    s.id = parseIntStrictOr(value(map, "id"), 0);
    s.itemId = parseIntStrictOr(value(map, "item_id"), 0);
    // A snapshot without a back-office id reads back as 0.
    s.remoteId = parseIntStrictOr(value(map, "remote_id"), 0);
    s.productionAreaId = readOptionalId(value(map, "production_area_id"));
    s.categoryId = readOptionalId(value(map, "category_id"));
    s.fullDescription = text("full_description");
    s.brand = text("brand");
    s.category = text("category");
    s.stock = text("stock");
    s.internalId = text("internal_id");
    s.description = text("description");
    s.currencyTypeId = text("currency_type_id");
    s.currencyTypeSymbol = text("currency_type_symbol");
    s.saleUnitPrice = parseDouble(value(map, "sale_unit_price"));
    s.purchaseUnitPrice = text("purchase_unit_price");
    s.unitTypeId = text("unit_type_id");
    s.saleAffectationIgvTypeId = text("sale_affectation_igv_type_id");
    s.purchaseAffectationIgvTypeId = text("purchase_affectation_igv_type_id");
    s.calculateQuantity = parseBoolStrict(value(map, "calculate_quantity"));
    s.hasIgv = parseBoolStrict(value(map, "has_igv"));
    s.amountPlasticBagTaxes = text("amount_plastic_bag_taxes");
    s.itemUnitTypes = readChildMaps<ItemUnitType>(value(map, "item_unit_types"), QStringLiteral("item_unit_types"));
    s.warehouses = readChildMaps<Warehouse>(value(map, "warehouses"), QStringLiteral("warehouses"));
    const QVariant presentation = value(map, "presentation");
    if (!isNullValue(presentation)) {
        if (!isMapValue(presentation))
            throwShapeError(QStringLiteral("presentation"), "un objeto");
        s.presentation = Presentation::fromJson(toVariantMap(presentation));
    }
    s.lotsEnabled = parseBoolStrict(value(map, "lots_enabled"));
    s.seriesEnabled = parseBoolStrict(value(map, "series_enabled"));
    s.unitPrice = parseDouble(value(map, "unit_price"));
    return s;
}

QVariantMap Item2::toJson() const
{
    QVariantList units;
    units.reserve(itemUnitTypes.size());
    for (const ItemUnitType &u : itemUnitTypes)
        units.append(u.toMapForApi());
    QVariantList stores;
    stores.reserve(warehouses.size());
    for (const Warehouse &w : warehouses)
        stores.append(w.toMapForApi());

    QVariantMap m;
    m.insert(QStringLiteral("aux_quantity"), auxQuantity);
    m.insert(QStringLiteral("aux_sale_unit_price"), auxSaleUnitPrice);
    m.insert(QStringLiteral("item_code"), nullable(itemCode));
    m.insert(QStringLiteral("payment_status"), nullable(paymentStatus));
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("item_id"), itemId);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("production_area_id"), nullable(productionAreaId));
    m.insert(QStringLiteral("category_id"), nullable(categoryId));
    m.insert(QStringLiteral("full_description"), nullable(fullDescription));
    m.insert(QStringLiteral("brand"), nullable(brand));
    m.insert(QStringLiteral("category"), nullable(category));
    m.insert(QStringLiteral("stock"), nullable(stock));
    m.insert(QStringLiteral("internal_id"), nullable(internalId));
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("currency_type_id"), nullable(currencyTypeId));
    m.insert(QStringLiteral("currency_type_symbol"), nullable(currencyTypeSymbol));
    m.insert(QStringLiteral("sale_unit_price"), saleUnitPrice);
    m.insert(QStringLiteral("purchase_unit_price"), nullable(purchaseUnitPrice));
    m.insert(QStringLiteral("unit_type_id"), nullable(unitTypeId));
    m.insert(QStringLiteral("sale_affectation_igv_type_id"), nullable(saleAffectationIgvTypeId));
    m.insert(QStringLiteral("purchase_affectation_igv_type_id"), nullable(purchaseAffectationIgvTypeId));
    m.insert(QStringLiteral("calculate_quantity"), calculateQuantity);
    m.insert(QStringLiteral("has_igv"), hasIgv);
    m.insert(QStringLiteral("amount_plastic_bag_taxes"), nullable(amountPlasticBagTaxes));
    m.insert(QStringLiteral("item_unit_types"), units);
    m.insert(QStringLiteral("warehouses"), stores);
    m.insert(QStringLiteral("presentation"), presentation ? QVariant(presentation->toJson()) : QVariant());
    m.insert(QStringLiteral("lots_enabled"), lotsEnabled);
    m.insert(QStringLiteral("series_enabled"), seriesEnabled);
    m.insert(QStringLiteral("unit_price"), unitPrice);
    return m;
}

Item2 Item2JsonExtension::fromJsonString(const QString &text)
{
    QVariant decoded;
    try {
        decoded = Json::decode(text.toUtf8());
    } catch (const Json::ParseError &e) {
        throw FormatException(QStringLiteral("El producto de la línea no es JSON válido: ") + QString::fromUtf8(e.what()));
    }
    if (!isMapValue(decoded))
        throw FormatException(QStringLiteral("El producto de la línea no es un objeto JSON"));
    return Item2::fromMap(toVariantMap(decoded));
}

QString Item2JsonExtension::toJsonString(const Item2 &snapshot)
{
    return Json::encodeToString(snapshot.toJson());
}

QVariant ItemSnapshot::parseItem(const QVariant &value)
{
    if (isNullValue(value))
        return {};
    if (isTextValue(value)) {
        try {
            return QVariant::fromValue(Item2JsonExtension::fromJsonString(value.toString()));
        } catch (const std::exception &) {
            // A stored text that is not a snapshot stays as it was.
            return value;
        }
    }
    if (isMapValue(value))
        return QVariant::fromValue(Item2::fromMap(toVariantMap(value)));
    return value;
}

std::optional<Item2> ItemSnapshot::snapshotOf(const QVariant &item)
{
    if (item.metaType() == QMetaType::fromType<Item2>())
        return item.value<Item2>();
    return std::nullopt;
}

QVariant ItemSnapshot::toRowValue(const QVariant &item)
{
    if (isNullValue(item))
        return {};
    if (item.metaType() == QMetaType::fromType<Item2>())
        return Item2JsonExtension::toJsonString(item.value<Item2>());
    if (isTextValue(item))
        return item.toString();
    return textForm(item);
}

QVariant ItemSnapshot::toApiValue(const QVariant &item)
{
    if (item.metaType() == QMetaType::fromType<Item2>())
        return item.value<Item2>().toJson();
    if (isTextValue(item))
        return Item2JsonExtension::fromJsonString(item.toString()).toJson();
    if (isNullValue(item))
        return {};
    return item;
}
