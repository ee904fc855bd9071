/*
 * Converts a warehouse between its JSON map and the struct, though not symmetrically: the struct's
 * own id and the sync status are read but never written back, and the back-office id is read from
 * "remote_id" yet leaves as "id".
 */
#include "warehouse.h"

#include "value_readers.h"

namespace {

} // namespace

Warehouse Warehouse::fromMap(const QVariantMap &map)
{
    Warehouse w;
    w.id = parseIntStrict(map.value(QStringLiteral("id")));
    w.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    w.establishmentId = parseIntStrictOr(map.value(QStringLiteral("establishment_id")), 0);
    w.description = readStringOrNullStrict(map.value(QStringLiteral("description")), QStringLiteral("description"));
    const auto created = readIsoDateStrict(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    // An absent date becomes the present moment, so two reads of one map without it can differ;
    // updatedAt stays empty instead.
    w.createdAt = created ? *created : DateTime::now();
    w.updatedAt = readIsoDateStrict(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    w.syncStatus = readStringOrNullStrict(map.value(QStringLiteral("sync_status")), QStringLiteral("sync_status"));
    return w;
}

QVariantMap Warehouse::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("establishment_id"), establishmentId);
    m.insert(QStringLiteral("description"), nullable(description));
    m.insert(QStringLiteral("created_at"), createdAt.toIsoString());
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    return m;
}
