/*
 * Reads and writes the rows of one parent, using the connection the caller passes so that the work
 * joins the caller's transaction. writeByState picks between delete, insert and update from the
 * drop flag and the child's local id.
 */
#include "child_rows.h"

#include "sql.h"

QVariantList ChildRows::of(QSqlDatabase db, const QString &table, const QString &parentColumn,
                           const QVariant &parentId, const QString &extra, const QVariantList &extraArgs)
{
    QVariantList out;
    // extra is joined on directly, so it must start with a space, and its arguments are bound
    // after parentId.
    const QList<QVariantMap> rows = Sql::select(db,
                                                QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE ")
                                                    + parentColumn + QStringLiteral(" = ?") + extra,
                                                QVariantList{parentId} + extraArgs);
    out.reserve(rows.size());
    for (const QVariantMap &row : rows)
        out.append(row);
    return out;
}

void ChildRows::insertNew(QSqlDatabase db, const QString &table, QVariantMap row)
{
    row.remove(QStringLiteral("id"));
    Sql::insert(db, table, row, Sql::Conflict::Replace);
}

// parentId only selects existing rows; row must already carry the parent column, since a new row
// is stored as given.
void ChildRows::writeByState(QSqlDatabase db, const QString &table, const QString &parentColumn, qint64 parentId,
                             const std::optional<qint64> &childId, bool drop, const QVariantMap &row,
                             UnknownId unknown)
{
    const QString ownRow = QStringLiteral("id = ? AND ") + parentColumn + QStringLiteral(" = ?");
    if (drop) {
        if (hasLocalId(childId))
            Sql::remove(db, table, ownRow, {*childId, parentId});
        return;
    }
    if (!hasLocalId(childId)) {
        insertNew(db, table, row);
        return;
    }
    const int updated = Sql::update(db, table, row, ownRow, {*childId, parentId}, Sql::Conflict::Replace);
    // Child 7 of another parent matches nothing here, so InsertNew stores a copy under a new id.
    if (updated <= 0 && unknown == UnknownId::InsertNew)
        insertNew(db, table, row);
}
