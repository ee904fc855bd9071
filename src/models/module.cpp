#include "module.h"

#include "value_readers.h"

namespace {

QString readStrictTextOr(const QVariantMap &map, const QString &key, const QString &fallback)
{
    const QVariant v = map.value(key);
    return isNullValue(v) ? fallback : readStringStrict(v, key);
}

} // namespace

bool readModuleStatus(const QVariant &v)
{
    if (isBoolValue(v))
        return v.toBool();
    if (isIntValue(v))
        return v.toLongLong() == 1;
    return true;
}

Module Module::fromMap(const QVariantMap &map)
{
    Module m;
    m.id = parseIntStrict(map.value(QStringLiteral("id")));
    m.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    m.value = readStrictTextOr(map, QStringLiteral("value"), QStringLiteral("N/A"));
    m.description = readStringOrNullStrict(map.value(QStringLiteral("description")), QStringLiteral("description"));
    m.orderMenu = parseIntStrict(map.value(QStringLiteral("order_menu")));
    m.status = readModuleStatus(map.value(QStringLiteral("status")));
    m.syncStatus = readStrictTextOr(map, QStringLiteral("sync_status"), QStringLiteral("SYNCED"));
    return m;
}

QVariantMap Module::toMapForDb() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("remote_id"), nullable(remoteId));
    row.insert(QStringLiteral("value"), value);
    row.insert(QStringLiteral("description"), nullable(description));
    row.insert(QStringLiteral("order_menu"), nullable(orderMenu));
    row.insert(QStringLiteral("status"), dbBool(status));
    row.insert(QStringLiteral("sync_status"), syncStatus);
    return row;
}

ModuleLevel ModuleLevel::fromMap(const QVariantMap &map)
{
    ModuleLevel l;
    l.id = parseIntStrict(map.value(QStringLiteral("id")));
    l.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    l.value = readStrictTextOr(map, QStringLiteral("value"), QStringLiteral("N/A"));
    l.description = readStringOrNullStrict(map.value(QStringLiteral("description")), QStringLiteral("description"));
    l.orderMenu = parseIntStrict(map.value(QStringLiteral("order_menu")));
    auto parent = parseIntStrict(map.value(QStringLiteral("parent_id")));
    if (!parent)
        parent = parseIntStrict(map.value(QStringLiteral("module_id")));
    l.parentId = parent.value_or(0);
    l.createdAt = readIsoDateStrict(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    l.updatedAt = readIsoDateStrict(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    l.status = readModuleStatus(map.value(QStringLiteral("status")));
    l.syncStatus = readStrictTextOr(map, QStringLiteral("sync_status"), QStringLiteral("SYNCED"));
    return l;
}

QVariantMap ModuleLevel::toMapForDb() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("remote_id"), nullable(remoteId));
    row.insert(QStringLiteral("value"), value);
    row.insert(QStringLiteral("description"), nullable(description));
    row.insert(QStringLiteral("order_menu"), nullable(orderMenu));
    row.insert(QStringLiteral("parent_id"), parentId);
    row.insert(QStringLiteral("created_at"), isoText(createdAt));
    row.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    row.insert(QStringLiteral("status"), dbBool(status));
    row.insert(QStringLiteral("sync_status"), syncStatus);
    return row;
}

namespace {

template<typename T>
QList<T> readSkippingNonMaps(const QVariant &v, const QString &key)
{
    QList<T> out;
    if (isNullValue(v))
        return out;
    if (!isListValue(v))
        throwShapeError(key, "una lista");
    for (const QVariant &e : v.toList()) {
        if (e.metaType() == QMetaType::fromType<T>())
            out.append(e.value<T>());
        else if (isMapValue(e))
            out.append(T::fromMap(toVariantMap(e)));
    }
    return out;
}

} // namespace

ModuleAndLevels ModuleAndLevels::fromMap(const QVariantMap &map)
{
    ModuleAndLevels ml;
    ml.modules = readSkippingNonMaps<Module>(map.value(QStringLiteral("modules")), QStringLiteral("modules"));
    ml.levels = readSkippingNonMaps<ModuleLevel>(map.value(QStringLiteral("levels")), QStringLiteral("levels"));
    return ml;
}
