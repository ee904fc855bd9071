/*
 * Reads and writes a user account through one field table, whose last entry handles the grants
 * together. Reading takes nested grant records, permissions from either of two keys, and raw
 * grants kept as plain maps; the local server's form nests the first three again. The back-office
 * body is built by hand, with module and level grants reduced to lists of ids.
 */
#include "user.h"

#include "record_fields.h"

namespace {

using namespace fields;

QList<UserPermission> readPermissions(const QVariantMap &map)
{
    // "user_permissions" wins over "permissions"; the second key is looked at only when the first
    // is missing or null, so an empty list under the first ends the search. `key` follows the
    // choice so that the error names the list that was read.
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
        // Only the shape is checked here; the keys inside each grant are kept as received.
        out.append(toVariantMap(e));
    }
    return out;
}

// Every user the system holds is active: the row and the shop-server form
// say so as 1.
Field<User> activeStatus()
{
    Field<User> f;
    // Only a writer is set: the status is a class constant, so a user has nothing to read it into.
    f.write = [](const User &, FieldWriter, QVariantMap &out) { out.insert(QStringLiteral("status"), dbBool(User::status)); };
    return f;
}

Field<User> grants()
{
    Field<User> f;
    // Each list is replaced, and a missing key gives an empty one. A user read from its row, which
    // has no grants, therefore starts with four empty lists.
    f.read = [](User &u, const QVariantMap &map, FieldSource) {
        u.moduleUsers = readChildren<ModuleUser>(map.value(QStringLiteral("module_user")), QStringLiteral("module_user"));
        u.moduleLevelUsers = readChildren<ModuleLevelUser>(map.value(QStringLiteral("module_level_user")),
                                                           QStringLiteral("module_level_user"));
        u.permissions = readPermissions(map);
        u.appModuleUser = readRawGrants(map.value(QStringLiteral("app_module_user")));
    };
    f.write = [](const User &u, FieldWriter, QVariantMap &out) {
        out.insert(QStringLiteral("module_user"), writeEach(u.moduleUsers, &ModuleUser::toMapForApiLocal));
        out.insert(QStringLiteral("module_level_user"),
                   writeEach(u.moduleLevelUsers, &ModuleLevelUser::toMapForApiLocal));
        out.insert(QStringLiteral("permissions"), writeEach(u.permissions, &UserPermission::toMapForDb));
    };
    // Keeps the nested lists out of the stored row.
    f.writers = ToLocal;
    return f;
}

// The row and the shop-server form; the back-office form is written apart.
const FieldTable<User> kUserFields{
    ids(&User::id, &User::remoteId),
    text("name", &User::name),
    optText("email", &User::email),
    optDate("email_verified_at", &User::emailVerifiedAt),
    optText("password", &User::password).readOnly(),
    optText("api_token", &User::apiToken).readOnly(),
    intOr("establishment_id", &User::establishmentId),
    text("type", &User::type),
    intFlag("locked", &User::locked),
    activeStatus(),
    optInt("identity_document_type_id", &User::identityDocumentTypeId),
    optText("number", &User::number),
    optText("address", &User::address),
    optText("telephone", &User::telephone),
    optText("remember_token", &User::rememberToken).readOnly(),
    date("created_at", &User::createdAt),
    date("updated_at", &User::updatedAt),
    optText("password_hash", &User::passwordHash).in(ToRow),
    optText("password_salt", &User::passwordSalt).in(ToRow),
    syncStatus(&User::syncStatus),
    grants(),
};

} // namespace

const FieldTable<User> &User::fieldTable() { return kUserFields; }
template struct TableRecord<User, ToRow | ToLocal>;

QVariantMap User::toMapForApi() const
{
    QVariantList moduleIds, levelIds;
    // The ids keep the order of the grants, and repeated ones are not merged.
    for (const ModuleUser &g : moduleUsers)
        moduleIds.append(g.moduleId);
    for (const ModuleLevelUser &g : moduleLevelUsers)
        levelIds.append(g.moduleLevelId);

    QVariantMap body;
    // The local id is not sent. Without a remote id the key is left out, whereas an unset email or
    // password is sent as null.
    if (remoteId)
        body.insert(QStringLiteral("id"), *remoteId);
    body.insert(QStringLiteral("name"), name);
    body.insert(QStringLiteral("email"), nullable(email));
    body.insert(QStringLiteral("password"), nullable(password));
    body.insert(QStringLiteral("establishment_id"), establishmentId);
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("module_ids"), moduleIds);
    // Goes out as the boolean true, not as the 1 of the row and shop-server forms.
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("module_level_ids"), levelIds);
    return body;
}
