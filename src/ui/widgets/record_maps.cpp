/*
 * Reduces catalogue rows to what a picker needs, the list form applying the single-row form to
 * each row.
 */
#include "record_maps.h"

namespace RecordMaps {

QVariantMap pickerEntry(const QVariantMap &row, bool numericId)
{
    const QVariant id = row.value(QStringLiteral("id"));
    // A missing id becomes 0 or an empty text, never an absent key.
    return {{QStringLiteral("id"), numericId ? QVariant(id.toInt()) : QVariant(id.toString())},
            {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()}};
}

QVariantList pickerEntries(const QList<QVariantMap> &rows, bool numericId)
{
    return mapRows(rows, [numericId](const QVariantMap &row) { return pickerEntry(row, numericId); });
}

} // namespace RecordMaps
