#pragma once

#include "core/date_time.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A warehouse as the item snapshot of a document or quotation line carries
// it under "warehouses". Read from and written to that JSON only.
struct Warehouse
{
    std::optional<qint64> id;
    std::optional<qint64> remoteId; // back-office id of the warehouse
    qint64 establishmentId = 0;
    std::optional<QString> description;
    DateTime createdAt = DateTime::now();
    std::optional<DateTime> updatedAt;
    std::optional<QString> syncStatus;

    // Throws FormatException when "description" or "sync_status" is neither
    // text nor null, or a present date is not ISO-8601 text. A missing
    // "created_at" reads as now.
    static Warehouse fromMap(const QVariantMap &map);

    // "id" carries the back-office id, only when set.
    QVariantMap toMapForApi() const;
};

Q_DECLARE_METATYPE(Warehouse)
