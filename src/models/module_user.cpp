#include "module_user.h"

#include "module.h"
#include "value_readers.h"

namespace {

qint64 requiredId(const QVariantMap &map, const QString &key)
{
    const auto v = parseIntStrict(map.value(key));
    if (!v)
        throwShapeError(key, "un entero");
    return *v;
}

QString syncStatusOf(const QVariantMap &map)
{
    const QVariant v = map.value(QStringLiteral("sync_status"));
    return isNullValue(v) ? QStringLiteral("SYNCED") : readStringStrict(v, QStringLiteral("sync_status"));
}

} // namespace

ModuleUser ModuleUser::fromMap(const QVariantMap &map)
{
    ModuleUser g;
    g.id = parseIntStrict(map.value(QStringLiteral("id")));
    g.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    g.moduleId = requiredId(map, QStringLiteral("module_id"));
    g.userId = requiredId(map, QStringLiteral("user_id"));
    g.syncStatus = syncStatusOf(map);
    return g;
}

QVariantMap ModuleUser::toMapForDb() const
{
    QVariantMap row = toMapForApiLocal();
    if (!id)
        row.remove(QStringLiteral("id"));
    return row;
}

QVariantMap ModuleUser::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("module_id"), moduleId);
    m.insert(QStringLiteral("user_id"), userId);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

ModuleLevelUser ModuleLevelUser::fromMap(const QVariantMap &map)
{
    ModuleLevelUser g;
    g.id = parseIntStrict(map.value(QStringLiteral("id")));
    g.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    g.moduleLevelId = requiredId(map, QStringLiteral("module_level_id"));
    g.userId = requiredId(map, QStringLiteral("user_id"));
    g.status = readModuleStatus(map.value(QStringLiteral("status")));
    g.syncStatus = syncStatusOf(map);
    return g;
}

QVariantMap ModuleLevelUser::toMapForDb() const
{
    QVariantMap row = toMapForApiLocal();
    if (!id)
        row.remove(QStringLiteral("id"));
    return row;
}

QVariantMap ModuleLevelUser::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("module_level_id"), moduleLevelId);
    m.insert(QStringLiteral("user_id"), userId);
    m.insert(QStringLiteral("status"), dbBool(status));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}
