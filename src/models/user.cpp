#include "user.h"

#include "value_readers.h"

namespace {

QList<UserPermission> readPermissions(const QVariantMap &map)
{
    QVariant v = map.value(QStringLiteral("user_permissions"));
    QString key = QStringLiteral("user_permissions");
    if (isNullValue(v)) {
        v = map.value(QStringLiteral("permissions"));
        key = QStringLiteral("permissions");
    }
    QList<UserPermission> out;
    if (isNullValue(v))
        return out;
    if (!isListValue(v))
        throwShapeError(key, "una lista");
    for (const QVariant &e : v.toList())
        out.append(UserPermission::fromMap(e));
    return out;
}

QList<QVariantMap> readRawGrants(const QVariant &v)
{
    QList<QVariantMap> out;
    if (isNullValue(v))
        return out;
    if (!isListValue(v))
        throwShapeError(QStringLiteral("app_module_user"), "una lista");
    for (const QVariant &e : v.toList()) {
        if (!isMapValue(e))
            throwShapeError(QStringLiteral("app_module_user"), "una lista de objetos");
        out.append(toVariantMap(e));
    }
    return out;
}

template<typename T>
QVariantList localForms(const QList<T> &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const T &e : list)
        out.append(e.toMapForApiLocal());
    return out;
}

// Fields shared by the row and the shop-server form, after "remote_id".
void insertProfile(const User &u, QVariantMap &m)
{
    m.insert(QStringLiteral("name"), u.name);
    m.insert(QStringLiteral("email"), nullable(u.email));
    m.insert(QStringLiteral("email_verified_at"), isoText(u.emailVerifiedAt));
    m.insert(QStringLiteral("establishment_id"), u.establishmentId);
    m.insert(QStringLiteral("type"), u.type);
    m.insert(QStringLiteral("locked"), dbBool(u.locked));
    m.insert(QStringLiteral("status"), dbBool(User::status));
    m.insert(QStringLiteral("identity_document_type_id"), nullable(u.identityDocumentTypeId));
    m.insert(QStringLiteral("number"), nullable(u.number));
    m.insert(QStringLiteral("address"), nullable(u.address));
    m.insert(QStringLiteral("telephone"), nullable(u.telephone));
    m.insert(QStringLiteral("created_at"), isoText(u.createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(u.updatedAt));
    m.insert(QStringLiteral("sync_status"), u.syncStatus);
}

} // namespace

User User::fromMap(const QVariantMap &map)
{
    const auto v = [&map](const char *key) { return map.value(QString::fromLatin1(key)); };
    const auto text = [&map](const char *key) {
        const QString k = QString::fromLatin1(key);
        return readStringOrNullStrict(map.value(k), k);
    };
    User u;
    u.id = parseIntStrict(v("id"));
    u.remoteId = parseIntStrict(v("remote_id"));
    u.name = readStringStrict(v("name"), QStringLiteral("name"));
    u.email = text("email");
    if (!isNullValue(v("email_verified_at")))
        u.emailVerifiedAt = readIsoDateRequired(v("email_verified_at"), QStringLiteral("email_verified_at"));
    u.password = text("password");
    u.apiToken = text("api_token");
    u.establishmentId = parseIntStrictOr(v("establishment_id"), 0);
    u.type = readStringStrict(v("type"), QStringLiteral("type"));
    u.locked = parseBoolStrict(v("locked"));
    u.identityDocumentTypeId = parseIntStrict(v("identity_document_type_id"));
    u.number = text("number");
    u.address = text("address");
    u.telephone = text("telephone");
    u.rememberToken = text("remember_token");
    u.createdAt = readIsoDateRequired(v("created_at"), QStringLiteral("created_at"));
    u.updatedAt = readIsoDateRequired(v("updated_at"), QStringLiteral("updated_at"));
    u.passwordHash = text("password_hash");
    u.passwordSalt = text("password_salt");
    if (!isNullValue(v("sync_status")))
        u.syncStatus = readStringStrict(v("sync_status"), QStringLiteral("sync_status"));
    u.moduleUsers = readChildren<ModuleUser>(v("module_user"), QStringLiteral("module_user"));
    u.moduleLevelUsers = readChildren<ModuleLevelUser>(v("module_level_user"), QStringLiteral("module_level_user"));
    u.permissions = readPermissions(map);
    u.appModuleUser = readRawGrants(v("app_module_user"));
    return u;
}

QVariantMap User::toMapForDb() const
{
    QVariantMap row;
    if (id)
        row.insert(QStringLiteral("id"), *id);
    row.insert(QStringLiteral("remote_id"), nullable(remoteId));
    insertProfile(*this, row);
    row.insert(QStringLiteral("password_hash"), nullable(passwordHash));
    row.insert(QStringLiteral("password_salt"), nullable(passwordSalt));
    return row;
}

QVariantMap User::toMapForApi() const
{
    QVariantList moduleIds, levelIds;
    for (const ModuleUser &g : moduleUsers)
        moduleIds.append(g.moduleId);
    for (const ModuleLevelUser &g : moduleLevelUsers)
        levelIds.append(g.moduleLevelId);

    QVariantMap body;
    if (remoteId)
        body.insert(QStringLiteral("id"), *remoteId);
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("email"), nullable(email));
    body.insert(QStringLiteral("password"), nullable(password));
    body.insert(QStringLiteral("establishment_id"), establishmentId);
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("module_ids"), moduleIds);
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("module_level_ids"), levelIds);
    return body;
}

QVariantMap User::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    insertProfile(*this, m);
    m.insert(QStringLiteral("module_user"), localForms(moduleUsers));
    m.insert(QStringLiteral("module_level_user"), localForms(moduleLevelUsers));
    QVariantList perms;
    for (const UserPermission &p : permissions)
        perms.append(p.toMapForDb());
    m.insert(QStringLiteral("permissions"), perms);
    return m;
}
