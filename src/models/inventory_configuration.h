#pragma once

#include "core/date_time.h"
#include "table_record.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The tenant's two inventory switches: stock control and manual lot output.
struct InventoryConfiguration : TableRecord<InventoryConfiguration, ToRow | ToLocal>
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId;
    bool stockControl = false;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    bool manualLotesOutput = false;
    QString syncStatus = QStringLiteral("SYNCED");

    // fromMap reads an `inventory_configurations` row, the back office's
    // object or the body a client device sends. Dates that are not ISO-8601
    // text read as none; only a "sync_status" that is not text fails
    // (FormatException). toMapForDb writes "id" only when set;
    // toMapForApiLocal writes 7 keys, "id" always.
    static const FieldTable<InventoryConfiguration> &fieldTable();

    // A copy under the given local id (the current one when none is given),
    // always in state "PENDING_UPDATE".
    InventoryConfiguration copyWith(std::optional<qint64> id = std::nullopt) const;

    QString toString() const;
};

Q_DECLARE_METATYPE(InventoryConfiguration)
