#pragma once

#include "models/item.h"

#include <QStringList>
#include <QVariant>

#include <vector>

// The stored rows of a downloaded product and of its sale units, stock rows
// and warehouse prices as flat values, without a map per row: a download
// writes thousands of them, and building each row as the records' own
// `toMapForDb` map (a key look-up and an allocation per column) cost more
// than writing it.
//
// Each kind of row has a fixed set of columns, "id" among them, listed in
// the order a QVariantMap row lists its keys; a row's values follow that
// order and are the very values (of the same types) `toMapForDb` gives,
// "id" included (an invalid value where the record has none, which the map
// leaves out). The store's tests compare the two for records with every
// field set and with every field empty.
namespace ItemRows {

struct Layout {
    QStringList columns;
    qsizetype id = -1;       // the place of "id" in `columns`
    qsizetype remoteId = -1; // the place of "remote_id"
};

const Layout &items();
const Layout &units();
const Layout &stock();
const Layout &prices();

// False when a layout's columns are not those its record's `toMapForDb`
// writes (with "id"): a field added to a record and not here. The callers
// then write the records' maps.
bool available();

// Appends the row of each record, in its layout's order. The product's row
// is given its local id; a child's row holds the child's own id (none:
// invalid), as its map does.
void appendItem(std::vector<QVariant> &out, const Item &item, qint64 id);
void appendUnit(std::vector<QVariant> &out, const ItemUnitType &unit);
void appendStock(std::vector<QVariant> &out, const ItemWarehouse &stock);
void appendPrice(std::vector<QVariant> &out, const ItemWarehousePrice &price);

} // namespace ItemRows
