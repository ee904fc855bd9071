#pragma once

#include "core/date_time.h"
#include "record_changes.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One sale unit of an item: the unit itself, a box, a dozen... with the
// number of base units it holds, up to three prices and which one is the
// default. Kept in `item_unit_types`; nested in the item's JSON, in the item
// snapshot of a document line and in a saved cart line.
struct ItemUnitType : TableRecord<ItemUnitType>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    std::optional<qint64> remoteItemId; // the item's back-office id
    std::optional<QString> description;
    qint64 itemId = 0; // the item's local id
    qint64 warehouseId = 0;
    std::optional<QString> unitTypeId; // unit-of-measure code, e.g. "NIU"
    std::optional<double> quantityUnit; // base units held by one of this unit
    std::optional<bool> status; // false once the unit is removed
    std::optional<double> price1;
    std::optional<double> price2;
    std::optional<double> price3;
    qint64 priceDefault = 1; // which of price1..price3 is the default
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");
    std::optional<QString> uuid;

    // fromMap reads a row, a back-office or local-server object, the JSON of
    // an item snapshot or of a saved cart line; most keys also have a
    // camel-case form. It throws FormatException when "uuid" holds something
    // other than text.
    // toMapForDb writes missing dates as the current local time (one instant
    // for both); the row's description falls back to the unit code, then
    // "Unidades".
    // toMapForApi: "id" is the back-office id (only when set), "item_id" the
    // item's back-office id.
    static const FieldTable<ItemUnitType> &fieldTable();

    // Fields a copy may replace; a field left empty keeps its value. `id`,
    // `warehouseId`, `price2`, `price3` and `priceDefault` always stay.
    struct Changes
    {
        Change<&ItemUnitType::createdAt> createdAt;
        Change<&ItemUnitType::description> description;
        Change<&ItemUnitType::itemId> itemId;
        Change<&ItemUnitType::price1> price1;
        Change<&ItemUnitType::quantityUnit> quantityUnit;
        Change<&ItemUnitType::remoteId> remoteId;
        Change<&ItemUnitType::remoteItemId> remoteItemId;
        Change<&ItemUnitType::status> status;
        Change<&ItemUnitType::syncStatus> syncStatus;
        Change<&ItemUnitType::unitTypeId> unitTypeId;
        Change<&ItemUnitType::updatedAt> updatedAt;
        Change<&ItemUnitType::uuid> uuid;
    };
    ItemUnitType copyWith(const Changes &changes) const;

    // The same thing to sell: the unit code, the factor and the price a cart
    // line takes (a missing factor is 1, a missing price 0, as the choosers
    // show them).
    bool sellsAlike(const ItemUnitType &other) const;

    // Appends the active units of `units` that sell unlike every unit
    // already in `choices` (an item's own unit is often stored among its
    // units too, and is offered once).
    static void appendActiveChoices(QList<ItemUnitType> &choices, const QList<ItemUnitType> &units);
};

Q_DECLARE_METATYPE(ItemUnitType)
