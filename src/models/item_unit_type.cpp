/*
 * Reads and writes the sale units of an item for the table row, the local server and the back
 * office, and picks the units a seller can choose from. Reading accepts snake-case and camel-case
 * keys, while writing uses the snake-case one and fills gaps with fallbacks that depend on the
 * form. sellsAlike compares units with such fallbacks applied, and appendActiveChoices relies on
 * it to keep duplicates out.
 */
#include "item_unit_type.h"

#include "record_fields.h"

#include <QStringList>

#include <algorithm>

namespace {

using namespace fields;

using U = ItemUnitType;

// The first of `count` values that is not null (null when none is).
const QVariant &firstPresent(const QVariant *const *values, int count)
{
    // Static because a reference to it is returned; a local value would be gone by the time the
    // caller reads it.
    static const QVariant none;
    for (int i = 0; i < count; ++i) {
        if (!isNullValue(*values[i]))
            return *values[i];
    }
    return none;
}

// Order matters: readers find their values by position in this list.
QStringList keyList(std::initializer_list<const char *> keys)
{
    QStringList out;
    for (const char *key : keys)
        out << QString::fromLatin1(key);
    return out;
}

// A field that may come under its camel-case key too (an item snapshot, a
// saved cart line): read from the first of `keys` that holds a value,
// written under the first.
template<typename T, typename ReadFn, typename WriteFn>
Field<U> eitherKey(std::initializer_list<const char *> keys, T U::*member, ReadFn read, WriteFn write)
{
    // make supplies the key and the writer; its reader knows only the first key and is replaced
    // below.
    Field<U> f = make(QString::fromLatin1(*keys.begin()), member, read, write);
    const int count = int(keys.size());
    f.read = Field<U>::Reader::ofKeys(keyList(keys),
                                      [count, member, read](U &u, const QVariant *const *values, FieldSource) {
                                          // The reader is not told which key matched, so only
                                          // readers that ignore their key argument fit here. For
                                          // the item id, a null "item_id", a "remote_item_id" of
                                          // 40 and an "itemId" of 7 give 40.
                                          u.*member = read(firstPresent(values, count), QString());
                                      });
    return f;
}

// This and the next helpers only adapt the parsers and writers to the signatures eitherKey
// expects.
std::optional<QString> anyTextOrNone(const QVariant &v, const QString &)
{
    return parseStringOrNull(v);
}

std::optional<double> numberOrNone(const QVariant &v, const QString &)
{
    return parseDoubleOrNull(v);
}

QVariant writeOptionalText(const std::optional<QString> &v, FieldWriter)
{
    return nullable(v);
}

QVariant writeOptionalNumber(const std::optional<double> &v, FieldWriter)
{
    return nullable(v);
}

QVariant writeInt(qint64 v, FieldWriter)
{
    return v;
}

// The unit's name, falling back to its code; the row, which needs one,
// falls back to "Unidades" last.
Field<U> description()
{
    Field<U> f = optAnyText("description", &U::description);
    f.write = [](const U &u, FieldWriter w, QVariantMap &out) {
        // Only an unset description falls back. With unit code "NIU" every form gets "NIU"; with
        // neither set, the row gets "Unidades" and the JSON forms null. A fallback stored in the
        // row reads back as a real description.
        const std::optional<QString> named = u.description ? u.description : u.unitTypeId;
        out.insert(QStringLiteral("description"),
                   w == ToRow ? QVariant(named.value_or(QStringLiteral("Unidades"))) : nullable(named));
    };
    return f;
}

// Read as a flag; the row stores 0/1 (none as 0), the local server's form
// a boolean or null, the back-office form leaves it out.
Field<U> status()
{
    return make(
               "status", &U::status,
               [](const QVariant &v, const QString &) { return std::optional<bool>(parseBoolStrict(v)); },
               [](const std::optional<bool> &v, FieldWriter w) {
                   // The reader always yields true or false, so none can reach this point only
                   // from a record whose status was not read from a map.
                   return w == ToRow ? QVariant(dbBool(v.value_or(false))) : nullable(v);
               })
        .in(ToRow | ToLocal);
}

// Missing dates are written as now, one instant for both.
Field<U> dates()
{
    Field<U> f = datesOrNow(&U::createdAt, &U::updatedAt);
    f.read = Field<U>::Reader::ofKeys(keyList({"created_at", "createdAt", "updated_at", "updatedAt"}),
                                      [](U &u, const QVariant *const *values, FieldSource) {
                                          // Values 0 and 1 are the two creation keys, 2 and 3 the
                                          // two update keys. Reordering the key list above without
                                          // changing these offsets would mix up the dates.
                                          u.createdAt = parseDateTimeD(firstPresent(values, 2));
                                          u.updatedAt = parseDateTimeD(firstPresent(values + 2, 2));
                                      });
    return f;
}

// Two entries write "item_id": the back-office form takes it from remoteItemId, the row and the
// local form from itemId. Their form masks keep them apart, so widening either would let one id
// overwrite the other.
const FieldTable<ItemUnitType> kUnitFields{
    ids(&U::id, &U::remoteId),
    optInt("remote_item_id", &U::remoteItemId).in(ToRow | ToLocal),
    // The back office knows the item by its own id only.
    backOfficeId("item_id", &U::remoteItemId),
    description(),
    eitherKey({"item_id", "remote_item_id", "itemId"}, &U::itemId,
              [](const QVariant &v, const QString &) { return parseIntStrictOr(v, 0); }, writeInt)
        .in(ToRow | ToLocal),
    eitherKey({"warehouse_id", "warehouseId"}, &U::warehouseId,
              [](const QVariant &v, const QString &) { return parseIntStrictOr(v, 0); }, writeInt),
    eitherKey({"unit_type_id", "unitTypeId"}, &U::unitTypeId, anyTextOrNone, writeOptionalText),
    eitherKey({"quantity_unit", "quantityUnit"}, &U::quantityUnit, numberOrNone, writeOptionalNumber).jsonOr(1.0),
    status(),
    optNumber("price1", &U::price1).jsonOr(0.0),
    optNumber("price2", &U::price2).jsonOr(0.0),
    optNumber("price3", &U::price3).jsonOr(0.0),
    eitherKey({"price_default", "priceDefault"}, &U::priceDefault,
              [](const QVariant &v, const QString &) { return parseIntStrictOr(v, 1); }, writeInt),
    dates(),
    eitherKey({"sync_status", "syncStatus"}, &U::syncStatus,
              [](const QVariant &v, const QString &) { return parseStringOrNull(v).value_or(QStringLiteral("SYNCED")); },
              asHeld)
        .in(ToRow | ToLocal),
    make(
        "uuid", &U::uuid,
        [](const QVariant &v, const QString &k) {
            // A null uuid is read as the same text the JSON forms write for none, so the member
            // holds a value after a read.
            return std::optional<QString>(readStringOrNullStrict(v, k).value_or(QString(QLatin1String(""))));
        },
        writeOptionalText)
        .jsonOr(QString(QLatin1String(""))),
};

} // namespace

const FieldTable<ItemUnitType> &ItemUnitType::fieldTable() { return kUnitFields; }
template struct TableRecord<ItemUnitType>;

ItemUnitType ItemUnitType::copyWith(const Changes &changes) const
{
    // The local id, warehouse, second and third prices and default price carry over, as no change
    // is passed for them. The sync state also stays unless the caller gives a new one.
    return withChanges(*this, changes.createdAt, changes.description, changes.itemId, changes.price1,
                       changes.quantityUnit, changes.remoteId, changes.remoteItemId, changes.status, changes.syncStatus,
                       changes.unitTypeId, changes.updatedAt, changes.uuid);
}

// Unset values count as their defaults: "NIU" with no quantity at price 5 matches "NIU" with
// quantity 1 at price 5. Description, warehouse and the other prices are ignored, and numbers must
// be exactly equal.
bool ItemUnitType::sellsAlike(const ItemUnitType &other) const
{
    return unitTypeId.value_or(QString()) == other.unitTypeId.value_or(QString())
           && quantityUnit.value_or(1.0) == other.quantityUnit.value_or(1.0)
           && price1.value_or(0.0) == other.price1.value_or(0.0);
}

void ItemUnitType::appendActiveChoices(QList<ItemUnitType> &choices, const QList<ItemUnitType> &units)
{
    for (const ItemUnitType &unit : units) {
        // A unit whose status is unset counts as inactive and is not offered.
        if (!unit.status.value_or(false))
            continue;
        // The check covers entries already in the list as well as those added in this loop, so
        // lists can be merged over several calls. The first of two like units stays, with its own
        // description and other prices.
        if (std::none_of(choices.cbegin(), choices.cend(), [&](const ItemUnitType &c) { return c.sellsAlike(unit); }))
            choices.append(unit);
    }
}
