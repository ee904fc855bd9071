#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// Rows of a table that belong to one parent row (a sale's lines and
// payments, a user's grants): read as the list the parent's reader takes,
// and written one by one by their sync state inside the parent's
// transaction. Every statement names the parent, so a child id that is not
// the parent's own never touches another parent's rows.
namespace ChildRows {

// Every row of `table` whose `parentColumn` is `parentId`, in stored order,
// as the list the parent's reader takes. `extra` follows the parent's
// condition (" AND status = ?" with `extraArgs`, or " ORDER BY id").
QVariantList of(QSqlDatabase db, const QString &table, const QString &parentColumn, const QVariant &parentId,
                const QString &extra = {}, const QVariantList &extraArgs = {});

// Whether a child carries a local id (1 or more).
inline bool hasLocalId(const std::optional<qint64> &id)
{
    return id && *id >= 1;
}

// Stores `row` as a new row: its "id" is left out.
void insertNew(QSqlDatabase db, const QString &table, QVariantMap row);

// What an update does with a child id that no row of the parent has.
enum class UnknownId {
    Ignore,     // nothing is written
    InsertNew,  // the child is stored as a new row
};

// Writes one child of parent `parentId` by its state: a child to `drop` is
// deleted when it has a local id; one without a local id is stored as a
// new row; any other rewrites its row of this parent (`unknown` says what
// happens when there is none).
void writeByState(QSqlDatabase db, const QString &table, const QString &parentColumn, qint64 parentId,
                  const std::optional<qint64> &childId, bool drop, const QVariantMap &row, UnknownId unknown);

} // namespace ChildRows
