#pragma once

#include "bulk_rows.h"

#include "models/category.h"
#include "models/person.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// The stored rows of customers and categories received from the back office,
// as flat values written many to a statement. A pull of thousands of
// customers built each new row as a map three times over (the record's row,
// the record read back from it, its row again without the id) and wrote it
// with a statement of its own, which cost several times the write itself.
//
// A received record's row is its `toMapForDb` row without "id", with the
// back office's id as "remote_id" and "SYNCED" as its state, read back as a
// record and written again: reading and writing give back the same values
// (texts, numbers, flags and the ISO text of a date), so the flat row is
// that row written once. A layout lists its columns in the order a
// QVariantMap row lists its keys, and a row's values follow that order and
// are the very values, of the same types, the maps give.
namespace PulledRows {

struct Layout {
    QString table;
    QStringList columns;
    // INSERT OR REPLACE INTO table (columns) VALUES (...) for one row: the
    // text the generic insert of the same row prepares.
    QString oneRow;
};

// The layout of a record type's pulled rows; none when the records' maps
// give other columns or values than the flat rows (a field added to a
// record and not here), or while the tests have turned the flat rows off:
// the rows then go through the maps.
const Layout *layout(const Person &);
const Layout *layout(const Category &);

// Appends the pulled row of a received record under the back office's id
// `remoteId`; false, appending nothing, when the flat row cannot be the one
// the maps give (a category without both dates is stamped with the time
// its row is written).
bool append(QVariantList &out, const Person &received, qint64 remoteId);
bool append(QVariantList &out, const Category &received, qint64 remoteId);

// Inserts the rows of `values` (the layout's columns of each row, one row
// after another) as the generic insert inserts each (INSERT OR REPLACE,
// without an id: the table numbers them in order), through `rows`, many to
// a statement while enough are left and the rest
// one to a statement. After each
// statement `done(first, count, written)` is told of its rows (`first` is
// the place of the statement's first row): a statement that fails writes
// none of its rows (written false), and the ones after it go on.
void insert(BulkRows &rows, const Layout &layout, const QVariantList &values,
            const std::function<void(qsizetype first, qsizetype count, bool written)> &done);

// Off: no layout, so every pulled row goes through the maps, one statement
// a row (the tests compare the rows stored either way).
void setFlatRowsForTesting(bool on);

} // namespace PulledRows
