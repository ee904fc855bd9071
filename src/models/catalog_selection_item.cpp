#include "catalog_selection_item.h"

#include "value_readers.h"

namespace {

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!isTextValue(v))
        throwShapeError(key, "un texto");
    return v.toString();
}

} // namespace

CatalogSelectionItem CatalogSelectionItem::fromMap(const QVariantMap &map)
{
    return {requiredText(map, QStringLiteral("id")), requiredText(map, QStringLiteral("description"))};
}
