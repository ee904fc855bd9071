#pragma once

#include "core/date_time.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// The query of a back-office list request.
struct GlobalQueryFilter {
    std::optional<QString> column; // the column that value is searched in
    qint64 page = 1;               // counted from 1
    std::optional<QString> value;  // the search text; "" when nothing is typed
    qint64 pageSize = 10;
    std::optional<DateTime> dateEnd;
    std::optional<DateTime> dateStart;
    std::optional<qint64> around; // the back office's window flag (1 for documents, quotations, series)
    std::optional<QString> name;  // kept for callers, never sent
    std::optional<DateTime> lastSyncTime; // only records changed after it

    // Query parameters: "column", "Page", "value", "PageSize", "date_end",
    // "date_start", "around", "last_sync_time"; optional ones only when set.
    QVariantMap toMap() const;
    QVariantMap toJson() const { return toMap(); }
};

Q_DECLARE_METATYPE(GlobalQueryFilter)
