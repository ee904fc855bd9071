/*
 * Turns a list filter into query parameters: the page and its size always go out, the optional
 * values only when set, and dates as ISO text.
 */
#include "global_query_filter.h"

QVariantMap GlobalQueryFilter::toMap() const
{
    QVariantMap out;
    if (column)
        out.insert(QStringLiteral("column"), *column);
    out.insert(QStringLiteral("Page"), page);
    // Tests presence, not content: a held "" is still sent.
    if (value)
        out.insert(QStringLiteral("value"), *value);
    out.insert(QStringLiteral("PageSize"), pageSize);
    if (dateEnd)
        out.insert(QStringLiteral("date_end"), dateEnd->toIsoString());
    if (dateStart)
        out.insert(QStringLiteral("date_start"), dateStart->toIsoString());
    if (around)
        out.insert(QStringLiteral("around"), *around);
    if (lastSyncTime)
        out.insert(QStringLiteral("last_sync_time"), lastSyncTime->toIsoString());
    return out;
}
