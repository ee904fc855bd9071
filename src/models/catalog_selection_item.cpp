/*
 * Builds a picker option strictly: the id is checked before the description, and neither gets a
 * default.
 */
#include "catalog_selection_item.h"

#include "value_readers.h"

CatalogSelectionItem CatalogSelectionItem::fromMap(const QVariantMap &map)
{
    const QString id = QStringLiteral("id");
    const QString description = QStringLiteral("description");
    return {readTextRequired(map.value(id), id), readTextRequired(map.value(description), description)};
}
