/*
 * Copies two fields out of each row as text; a key the row lacks becomes an empty string in its
 * option.
 */
#include "catalog_options.h"

QVariantList catalogOptions(const QList<QVariantMap> &rows)
{
    QVariantList options;
    options.reserve(rows.size());
    for (const QVariantMap &row : rows)
        options.append(QVariantMap{{QStringLiteral("id"), row.value(QStringLiteral("id")).toString()},
                                   {QStringLiteral("description"), row.value(QStringLiteral("description")).toString()}});
    return options;
}
