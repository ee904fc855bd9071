#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One option of a picker or filter: a catalogue code and what the picker
// shows. Built from the "id" and "description" columns of a catalogue table,
// from the local server's catalogue look-up, or in code for fixed lists.
struct CatalogSelectionItem
{
    QString id;
    QString description;

    // Throws FormatException when "id" or "description" is missing or not text.
    static CatalogSelectionItem fromMap(const QVariantMap &map);
};

Q_DECLARE_METATYPE(CatalogSelectionItem)
