#include "warehouse.h"

#include "value_readers.h"

namespace {

// null gives none; an ISO-8601 text is parsed; anything else fails the read.
std::optional<DateTime> readIsoDateStrict(const QVariant &v, const QString &key)
{
    if (isNullValue(v))
        return std::nullopt;
    if (isTextValue(v)) {
        if (const auto d = DateTime::parseIso(v.toString()))
            return d;
    }
    throwShapeError(key, "una fecha ISO-8601");
}

} // namespace

Warehouse Warehouse::fromMap(const QVariantMap &map)
{
    Warehouse w;
    w.id = parseIntStrict(map.value(QStringLiteral("id")));
    w.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    w.establishmentId = parseIntStrictOr(map.value(QStringLiteral("establishment_id")), 0);
    w.description = readStringOrNullStrict(map.value(QStringLiteral("description")), QStringLiteral("description"));
    const auto created = readIsoDateStrict(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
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
