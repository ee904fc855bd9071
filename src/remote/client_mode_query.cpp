/*
 * Turns the filter's optional dates into query entries, each on its own; with neither set the map
 * is empty.
 */
#include "client_mode_query.h"

QVariantMap ClientModeQuery::issueDateRange(const GlobalQueryFilter &filter)
{
    QVariantMap query;
    if (filter.dateStart)
        query.insert(QStringLiteral("start_date"), filter.dateStart->toIsoString());
    if (filter.dateEnd)
        query.insert(QStringLiteral("end_date"), filter.dateEnd->toIsoString());
    return query;
}
