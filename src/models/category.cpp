#include "category.h"

#include "value_readers.h"

namespace {

} // namespace

Category Category::fromMap(const QVariantMap &map)
{
    Category c;
    c.id = parseIntStrict(map.value(QStringLiteral("id")));
    c.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    c.name = readStringOrNullStrict(map.value(QStringLiteral("name")), QStringLiteral("name"))
                 .value_or(QStringLiteral("N/A"));
    c.createdAt = readIsoDateStrict(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    c.updatedAt = readIsoDateStrict(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    c.status = parseBoolStrict(map.value(QStringLiteral("status")));
    c.syncStatus = readStringOrNullStrict(map.value(QStringLiteral("sync_status")), QStringLiteral("sync_status"))
                       .value_or(QStringLiteral("SYNCED"));
    return c;
}

QVariantMap Category::toMapForDb() const
{
    // Both dates are required columns: a category that came without them is
    // stamped now rather than refused.
    const DateTime now = DateTime::now();
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("created_at"), (createdAt ? *createdAt : now).toIsoString());
    m.insert(QStringLiteral("updated_at"), (updatedAt ? *updatedAt : now).toIsoString());
    m.insert(QStringLiteral("status"), dbBool(status));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap Category::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("status"), status);
    return m;
}

QVariantMap Category::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("name"), name);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("status"), status);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

Category Category::copyWith(const Changes &changes) const
{
    Category c = *this;
    if (changes.id)
        c.id = changes.id;
    if (changes.name)
        c.name = *changes.name;
    if (changes.syncStatus)
        c.syncStatus = *changes.syncStatus;
    if (changes.updatedAt)
        c.updatedAt = changes.updatedAt;
    return c;
}
