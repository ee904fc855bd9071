#include "user_permission.h"

#include "value_readers.h"

UserPermission UserPermission::fromMap(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<UserPermission>())
        return value.value<UserPermission>();
    if (isMapValue(value))
        return fromMap(toVariantMap(value));
    UserPermission p;
    if (isTextValue(value)) {
        p.permissionId = value.toString();
    } else {
        p.permissionId = QString(QLatin1String(""));
        p.syncStatus = QStringLiteral("ERROR_MAPPING");
    }
    return p;
}

UserPermission UserPermission::fromMap(const QVariantMap &map)
{
    UserPermission p;
    p.id = parseIntStrict(map.value(QStringLiteral("id")));
    p.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    p.userId = parseIntStrictOr(map.value(QStringLiteral("user_id")), 0);
    p.permissionId = parseString(map.value(QStringLiteral("permission_id")));
    const QVariant created = map.value(QStringLiteral("created_at"));
    if (!isNullValue(created)) {
        const auto d = isTextValue(created) ? DateTime::parseIso(created.toString()) : std::nullopt;
        if (!d)
            throwShapeError(QStringLiteral("created_at"), "una fecha ISO-8601");
        p.createdAt = *d;
    }
    const QVariant sync = map.value(QStringLiteral("sync_status"));
    if (!isNullValue(sync))
        p.syncStatus = readStringStrict(sync, QStringLiteral("sync_status"));
    return p;
}

QVariantMap UserPermission::toMapForDb() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("remote_id"), nullable(remoteId));
    row.insert(QStringLiteral("user_id"), userId);
    row.insert(QStringLiteral("permission_id"), permissionId);
    row.insert(QStringLiteral("created_at"), isoText(createdAt));
    row.insert(QStringLiteral("sync_status"), syncStatus);
    return row;
}
