/*
 * Turns the item snapshot of a sale line into a map or JSON text and back, driven by one field
 * table for the snapshot and one for its chosen sale unit. The ItemSnapshot functions sit on top
 * and take a line's value in whichever shape it arrives: parseItem on the way in, toRowValue and
 * toApiValue on the way out. They differ in strictness: text that cannot be read survives
 * parseItem and toRowValue unchanged, but makes toApiValue throw.
 */
#include "item2.h"

#include "record_fields.h"

#include "core/json_codec.h"

namespace {

using namespace fields;

// The snapshot has one JSON form; its table writes it as the local
// server's form (flags as booleans).
constexpr FieldWriter kJson = ToLocal;

// null stays null; any other value is a whole number, 0 when it is not one.
std::optional<qint64> readOptionalId(const QVariant &v, const QString &)
{
    // Null has to be caught here: the fallback below can only give a number, so "no category"
    // would turn into category 0.
    if (isNullValue(v))
        return std::nullopt;
    return parseIntStrictOr(v, 0);
}

// A list of children, each written in its back-office form.
template<typename T>
Field<Item2> childList(const QString &key, QList<T> Item2::*member)
{
    // The requested form is ignored on purpose of the format: children use their back-office form
    // although kJson is the local one, so a sale unit in a snapshot carries neither its status nor
    // its sync state.
    return make(
        key, member, [](const QVariant &v, const QString &k) { return readChildMaps<T>(v, k); },
        [](const QList<T> &list, FieldWriter) { return QVariant(writeEach(list, &T::toMapForApi)); });
}

Field<Item2> presentation()
{
    return make("presentation", &Item2::presentation, readJsonObject<Presentation>,
                [](const std::optional<Presentation> &p, FieldWriter) { return p ? QVariant(p->toJson()) : QVariant(); });
}

// Stricter than the snapshot around it. A "price1" sent as the number 12.5 is refused where the
// text "12.5" passes, and that one failure makes the whole snapshot unreadable.
const FieldTable<Presentation> kPresentationFields{
    make("id", &Presentation::id, readIntStrict, orNull),
    text("description", &Presentation::description),
    make("item_id", &Presentation::itemId, readIntStrict, orNull),
    text("unit_type_id", &Presentation::unitTypeId),
    text("quantity_unit", &Presentation::quantityUnit),
    text("price1", &Presentation::price1),
    text("price2", &Presentation::price2),
    text("price3", &Presentation::price3),
    make("price_default", &Presentation::priceDefault, readDoubleStrict, asHeld),
};

// These keys are also the format of lines already stored as JSON text, so after renaming one,
// older lines would read as if the field were absent.
const FieldTable<Item2> kSnapshotFields{
    number("aux_quantity", &Item2::auxQuantity),
    number("aux_sale_unit_price", &Item2::auxSaleUnitPrice),
    optAnyText("item_code", &Item2::itemCode),
    optAnyText("payment_status", &Item2::paymentStatus),
    intOr("id", &Item2::id),
    intOr("item_id", &Item2::itemId),
    // A snapshot without a back-office id reads back as 0.
    intOr("remote_id", &Item2::remoteId),
    make("production_area_id", &Item2::productionAreaId, readOptionalId, orNull),
    make("category_id", &Item2::categoryId, readOptionalId, orNull),
    optAnyText("full_description", &Item2::fullDescription),
    optAnyText("brand", &Item2::brand),
    optAnyText("category", &Item2::category),
    optAnyText("stock", &Item2::stock),
    optAnyText("internal_id", &Item2::internalId),
    optAnyText("description", &Item2::description),
    optAnyText("currency_type_id", &Item2::currencyTypeId),
    optAnyText("currency_type_symbol", &Item2::currencyTypeSymbol),
    number("sale_unit_price", &Item2::saleUnitPrice),
    optAnyText("purchase_unit_price", &Item2::purchaseUnitPrice),
    optAnyText("unit_type_id", &Item2::unitTypeId),
    optAnyText("sale_affectation_igv_type_id", &Item2::saleAffectationIgvTypeId),
    optAnyText("purchase_affectation_igv_type_id", &Item2::purchaseAffectationIgvTypeId),
    flag("calculate_quantity", &Item2::calculateQuantity),
    flag("has_igv", &Item2::hasIgv),
    optAnyText("amount_plastic_bag_taxes", &Item2::amountPlasticBagTaxes),
    childList("item_unit_types", &Item2::itemUnitTypes),
    childList("warehouses", &Item2::warehouses),
    presentation(),
    flag("lots_enabled", &Item2::lotsEnabled),
    flag("series_enabled", &Item2::seriesEnabled),
    number("unit_price", &Item2::unitPrice),
};

} // namespace

Presentation Presentation::fromJson(const QVariantMap &map) { return kPresentationFields.read(map); }
QVariantMap Presentation::toJson() const { return kPresentationFields.write(*this, kJson); }
Item2 Item2::fromMap(const QVariantMap &map) { return kSnapshotFields.read(map); }
QVariantMap Item2::toJson() const { return kSnapshotFields.write(*this, kJson); }

Item2 Item2JsonExtension::fromJsonString(const QString &text)
{
    QVariant decoded;
    try {
        decoded = Json::decode(text.toUtf8());
    } catch (const Json::ParseError &e) {
        // Rethrown as FormatException so that callers meet one error type for both bad JSON and a
        // bad snapshot.
        throw FormatException(QStringLiteral("El producto de la línea no es JSON válido: ") + QString::fromUtf8(e.what()));
    }
    // Valid JSON is not enough: a text such as [1] decodes without error but holds no fields to
    // read.
    if (!isMapValue(decoded))
        throw FormatException(QStringLiteral("El producto de la línea no es un objeto JSON"));
    return Item2::fromMap(toVariantMap(decoded));
}

QString Item2JsonExtension::toJsonString(const Item2 &snapshot)
{
    // Every line of every sale writes one: straight from the fields, the
    // same text as Json::encode(snapshot.toJson()).
    return QString::fromUtf8(kSnapshotFields.writeJson(snapshot, kJson));
}

QVariant ItemSnapshot::parseItem(const QVariant &value)
{
    if (isNullValue(value))
        return {};
    if (isTextValue(value)) {
        // The catch is wider than FormatException, so no decoding error stops the line from
        // loading. The text [1] fails the object check in fromJsonString and comes back as the
        // same text.
        try {
            return QVariant::fromValue(Item2JsonExtension::fromJsonString(value.toString()));
        } catch (const std::exception &) {
            // A stored text that is not a snapshot stays as it was.
            return value;
        }
    }
    if (isMapValue(value))
        return QVariant::fromValue(Item2::fromMap(toVariantMap(value)));
    // A value that is already an Item2 ends here, so parsing a line's item twice does no harm.
    return value;
}

std::optional<Item2> ItemSnapshot::snapshotOf(const QVariant &item)
{
    // Compares the exact type, because value<Item2>() on another type would give a default
    // snapshot with zero ids instead of none.
    if (item.metaType() == QMetaType::fromType<Item2>())
        return item.value<Item2>();
    return std::nullopt;
}

QVariant ItemSnapshot::toRowValue(const QVariant &item)
{
    if (isNullValue(item))
        return {};
    // The text written here is what parseItem decodes on the next load, so a snapshot goes out as
    // JSON and returns as an Item2.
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
    // Decoding and writing again, rather than passing the text on, gives the receiver a nested
    // object with the table's keys, including those the stored text lacked.
    if (isTextValue(item))
        return Item2JsonExtension::fromJsonString(item.toString()).toJson();
    if (isNullValue(item))
        return {};
    return item;
}
