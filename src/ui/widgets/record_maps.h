#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// How the screens hand stored records to QML: one map a record, where a key
// that is absent means none.
namespace RecordMaps {

// Inserts `value` under `key` only when it is set.
template<typename T>
void insertPresent(QVariantMap &map, const QString &key, const std::optional<T> &value)
{
    if (value)
        map.insert(key, *value);
}

// A map holding the record's local "id" and back-office "remoteId", each
// only when set: the start of a record's map.
template<typename Record>
QVariantMap withIds(const Record &record)
{
    QVariantMap map;
    insertPresent(map, QStringLiteral("id"), record.id);
    insertPresent(map, QStringLiteral("remoteId"), record.remoteId);
    return map;
}

// Each row as `toMap` gives it, in the rows' order.
template<typename Row, typename ToMap>
QVariantList mapRows(const QList<Row> &rows, ToMap toMap)
{
    QVariantList out;
    out.reserve(rows.size());
    for (const Row &row : rows)
        out.append(toMap(row));
    return out;
}

// A catalogue row ({"id", "description", ...}) as a picker's entry:
// {"id", "description"}, the id a text or, with `numericId`, a number.
QVariantMap pickerEntry(const QVariantMap &row, bool numericId = false);
QVariantList pickerEntries(const QList<QVariantMap> &rows, bool numericId = false);

} // namespace RecordMaps
