#include "person_types.h"

#include "value_readers.h"

namespace {

const QString kId = QStringLiteral("id");
const QString kRemoteId = QStringLiteral("remote_id");
const QString kDescription = QStringLiteral("description");
const QString kCreatedAt = QStringLiteral("created_at");
const QString kUpdatedAt = QStringLiteral("updated_at");
const QString kSyncStatus = QStringLiteral("sync_status");

qint64 requiredInt(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!isIntValue(v))
        throwShapeError(key, "un entero");
    return v.toLongLong();
}

QString requiredText(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    if (!isTextValue(v))
        throwShapeError(key, "un texto");
    return v.toString();
}

} // namespace

PersonTypes PersonTypes::fromMap(const QVariantMap &map)
{
    PersonTypes t;
    t.id = requiredInt(map, kId);
    t.remoteId = requiredInt(map, kRemoteId);
    t.description = requiredText(map, kDescription);
    if (isNullValue(map.value(kCreatedAt)))
        throwShapeError(kCreatedAt, "una fecha");
    if (isNullValue(map.value(kUpdatedAt)))
        throwShapeError(kUpdatedAt, "una fecha");
    t.createdAt = readIsoDateRequired(map.value(kCreatedAt), kCreatedAt);
    t.updatedAt = readIsoDateRequired(map.value(kUpdatedAt), kUpdatedAt);
    t.syncStatus = requiredText(map, kSyncStatus);
    return t;
}

PersonTypes PersonTypes::fromApi(const QVariantMap &map)
{
    PersonTypes t;
    t.id = readIntStrict(map.value(kId), kId).value_or(0);
    t.remoteId = t.id;
    t.description = readStringStrict(map.value(kDescription), kDescription);
    const QVariant created = map.value(QStringLiteral("createdAt"));
    const QVariant updated = map.value(QStringLiteral("updatedAt"));
    t.createdAt = isNullValue(created) ? DateTime::now() : readIsoDateRequired(created, QStringLiteral("createdAt"));
    t.updatedAt = isNullValue(updated) ? DateTime::now() : readIsoDateRequired(updated, QStringLiteral("updatedAt"));
    t.syncStatus = QStringLiteral("SYNCED");
    return t;
}

QVariantMap PersonTypes::toMap() const
{
    return {{kId, id},
            {kRemoteId, remoteId},
            {kDescription, description},
            {kCreatedAt, createdAt.toIsoString()},
            {kUpdatedAt, updatedAt.toIsoString()},
            {kSyncStatus, syncStatus}};
}
