#pragma once

#include "core/date_time.h"
#include "table_record.h"
#include "warehouse.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The stock of one item in one warehouse (table `item_warehouse`).
// Its one JSON form serves the back office and the local server alike.
struct ItemWarehouse : TableRecord<ItemWarehouse, ToRow | ToApi>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 itemId = 0; // the item's local id
    qint64 remoteItemId = 0; // the item's back-office id
    qint64 warehouseId = 0;
    double stock = 0.0;
    DateTime createdAt = DateTime::now();
    std::optional<DateTime> updatedAt;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap throws FormatException when "created_at" is missing or not
    // ISO-8601 text, when a present "updated_at" is not, or when
    // "sync_status" is neither text nor null.
    static const FieldTable<ItemWarehouse> &fieldTable();
};

// The sale price of one item in one warehouse (table `item_warehouse_prices`).
struct ItemWarehousePrice : TableRecord<ItemWarehousePrice, ToRow | ToApi>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    qint64 itemId = 0; // the item's local id, also in the JSON form
    std::optional<qint64> remoteItemId; // the reader gives 0 when missing
    qint64 warehouseId = 0;
    double price = 0.0;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap throws FormatException when "sync_status" is neither text nor
    // null.
    static const FieldTable<ItemWarehousePrice> &fieldTable();
};

// A lot or series entry as the back office sends it under an item's "lots".
// Read with the item and carried; never stored or sent back.
struct ItemLots
{
    std::optional<qint64> id;
    std::optional<QString> series;
    std::optional<QString> date; // kept as sent
    std::optional<qint64> itemId;
    std::optional<qint64> warehouseId;
    std::optional<QString> itemLoteableType;
    std::optional<qint64> itemLoteableId;
    std::optional<bool> hasSale;
    std::optional<QString> state;
    std::optional<QString> lotCode;
    std::optional<DateTime> createdAt; // from "createdAt" only
    std::optional<DateTime> updatedAt; // from "updatedAt" only
    std::optional<QString> codeItem;
    std::optional<QString> nameItem;
    std::optional<QString> undItem;
    std::optional<QString> status; // text, not a flag
    std::optional<QString> syncStatus;

    // Throws FormatException when a text key or "has_sale" holds another kind.
    static ItemLots fromMap(const QVariantMap &map);
    static const FieldTable<ItemLots> &fieldTable();
};

Q_DECLARE_METATYPE(ItemWarehouse)
Q_DECLARE_METATYPE(ItemWarehousePrice)
Q_DECLARE_METATYPE(ItemLots)
