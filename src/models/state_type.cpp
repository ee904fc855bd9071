#include "state_type.h"

#include "value_readers.h"

StateType StateType::fromMap(const QVariantMap &map)
{
    StateType s;
    s.id = readStringOrNullStrict(map.value(QStringLiteral("id")), QStringLiteral("id"));
    s.description = readStringStrict(map.value(QStringLiteral("description")), QStringLiteral("description"));
    const QVariant sync = map.value(QStringLiteral("sync_status"));
    if (!isNullValue(sync))
        s.syncStatus = readStringStrict(sync, QStringLiteral("sync_status"));
    return s;
}

QVariantMap StateType::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("description"), description);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap StateType::toMapForApi() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("description"), description);
    return m;
}
