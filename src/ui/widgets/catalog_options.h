#pragma once

#include <QList>
#include <QVariantList>
#include <QVariantMap>

// The options of a screen's drop-down list made from a catalogue's rows (as
// CatalogsRepository::getCatalogItemsForSelection gives them): one
// {"id", "description"} map a row, both as text, in the rows' order.
QVariantList catalogOptions(const QList<QVariantMap> &rows);
