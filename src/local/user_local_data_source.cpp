/*
 * Stores and loads user rows together with their module, module-level and permission grants, which
 * hang on the user's local id. Each write with grants runs in one guardedTransaction: the user row
 * goes first, because its id or its changed-row count decides whether the grants may follow, and
 * then the grants pass through ChildRows. The local edit applies the grants one by one by their
 * state, while the sync write replaces them wholesale. Lookups of a user go through guarded; the
 * module values and the id checks catch failures themselves and answer with an empty list or
 * false.
 */
#include "user_local_data_source.h"

#include "child_rows.h"

#include "models/app_exception.h"

#include <QSet>

namespace {

const QString kUsers = QStringLiteral("users");
const QString kModuleUser = QStringLiteral("module_user");
const QString kModuleLevelUser = QStringLiteral("module_level_user");
const QString kUserPermissions = QStringLiteral("user_permissions");
// Only updateUserWithRelations looks at this state, to turn the write of a grant into its
// deletion.
const QString kPendingDelete = QStringLiteral("PENDING_DELETE");

// Stores a grant of the user as a new row (its own id left out).
template<typename G>
void insertGrant(QSqlDatabase db, const QString &table, G grant, qint64 userId)
{
    // The parameter is a copy, so the caller's grant stays as it was. The id must be set before
    // toMapForDb builds the row, or the row would carry whatever user id the grant came with.
    grant.userId = userId;
    ChildRows::insertNew(db, table, grant.toMapForDb());
}

// Writes a grant of the user by its state (see ChildRows::writeByState); an
// id that is not one of this user's grants is a new grant.
template<typename G>
void writeGrantByState(QSqlDatabase db, const QString &table, G grant, qint64 userId, bool drop)
{
    // As in insertGrant, the owner is set on the copy before the map is built. The caller works
    // out `drop`, since the rule differs between the kinds of grant.
    grant.userId = userId;
    ChildRows::writeByState(db, table, QStringLiteral("user_id"), userId, grant.id, drop, grant.toMapForDb(),
                            ChildRows::UnknownId::InsertNew);
}

// Stores every grant of the user as new rows under `userId`.
void insertGrants(QSqlDatabase db, const User &user, qint64 userId)
{
    for (const ModuleUser &g : user.moduleUsers)
        insertGrant(db, kModuleUser, g, userId);
    for (const ModuleLevelUser &g : user.moduleLevelUsers)
        insertGrant(db, kModuleLevelUser, g, userId);
    for (const UserPermission &p : user.permissions)
        insertGrant(db, kUserPermissions, p, userId);
}

} // namespace

UserLocalDataSource::UserLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<User>(kUsers, helper, std::move(logger))
{
}

QVariantMap UserLocalDataSource::toMap(const User &user) const
{
    // Inserting into the map replaces an existing key, so the three NULLs must come after
    // toMapForDb has filled it.
    QVariantMap row = user.toMapForDb();
    // Never stored; written as NULL so a rewrite clears what an older copy held.
    row.insert(QStringLiteral("password"), QVariant());
    row.insert(QStringLiteral("api_token"), QVariant());
    row.insert(QStringLiteral("remember_token"), QVariant());
    return row;
}

QVariantMap UserLocalDataSource::toMapForApi(const User &user) const
{
    return backOfficeBody(user);
}

std::optional<User> UserLocalDataSource::getUserByEmail(const QString &email)
{
    // An inactive user gives the same empty result as an unknown address, because the status is
    // part of the query.
    return guarded(QStringLiteral("Error obteniendo usuario por su correo electrónico"),
                   [&] { return firstRecord(QStringLiteral(" WHERE email = ? AND status = 1 LIMIT 1"), {email}); });
}

std::optional<User> UserLocalDataSource::getUserWithRelations(qint64 remoteId)
{
    return guarded(QStringLiteral("Error al obtener usuario con sus modulos"), [&]() -> std::optional<User> {
        QSqlDatabase db = database();
        const auto row = Sql::selectOne(
            db, QStringLiteral("SELECT * FROM users WHERE remote_id = ? AND status = 1 LIMIT 1"), {remoteId});
        if (!row)
            return std::nullopt;
        // The search is by back-office id, but grants refer to the local one. For a row with id 3
        // and remote_id 57, a call with 57 must read the grants whose user_id is 3.
        const QVariant localId = row->value(QStringLiteral("id"));
        if (!localId.isValid())
            throw DatabaseException(QStringLiteral("Usuario sin id local"));

        // fromMap takes the user and the grants from a single map, so the child rows are added to
        // a copy of the row. The permissions go under "permissions", not under their table's name,
        // unlike the other two lists.
        QVariantMap map = *row;
        const QString byUser = QStringLiteral("user_id");
        map.insert(QStringLiteral("module_user"), ChildRows::of(db, kModuleUser, byUser, localId));
        map.insert(QStringLiteral("module_level_user"), ChildRows::of(db, kModuleLevelUser, byUser, localId));
        map.insert(QStringLiteral("permissions"), ChildRows::of(db, kUserPermissions, byUser, localId));
        return fromMap(map);
    });
}

QStringList UserLocalDataSource::getUserModuleValues(qint64 userId)
{
    try {
        QSqlDatabase db = database();
        // The join accepts either id of a module, since a grant may hold the local or the
        // back-office one. Rows without a value are dropped in SQL, and the order by grant id
        // keeps the result stable between calls.
        const auto modules = Sql::select(db,
                                         QStringLiteral("SELECT m.value FROM module_user mu "
                                                        "INNER JOIN module m ON mu.module_id = m.id OR mu.module_id = m.remote_id "
                                                        "WHERE mu.user_id = ? AND m.value IS NOT NULL "
                                                        "ORDER BY mu.id, m.id"),
                                         {userId});
        const auto levels = Sql::select(db,
                                        QStringLiteral("SELECT ml.value FROM module_level_user mlu "
                                                       "INNER JOIN module_levels ml "
                                                       "ON mlu.module_level_id = ml.id OR mlu.module_level_id = ml.remote_id "
                                                       "WHERE mlu.user_id = ? AND ml.value IS NOT NULL "
                                                       "ORDER BY mlu.id, ml.id"),
                                        {userId});
        // In the order of the grants, each value once.
        QStringList values;
        // A value can come up twice, within one query or in both. Modules giving A, B, A and
        // levels giving B, C end as A, B, C: the set answers whether a value was seen, and the
        // list keeps the first position.
        QSet<QString> seen;
        for (const auto *rows : {&modules, &levels}) {
            for (const QVariantMap &row : *rows) {
                const QVariant v = row.value(QStringLiteral("value"));
                if (!v.isValid())
                    continue;
                const QString text = v.toString();
                if (!seen.contains(text)) {
                    seen.insert(text);
                    values << text;
                }
            }
        }
        return values;
    } catch (...) {
        // The caller gets the same empty list for a failed read as for a user without grants; only
        // the log tells them apart.
        handleFailure(QStringLiteral("Error al obtener valores de módulos para el usuario ") + QString::number(userId));
        return {};
    }
}

qint64 UserLocalDataSource::insertUserWithRelations(const User &user)
{
    return guardedTransaction(
        QStringLiteral("Error insertando usuario con relaciones en ") + tableName(),
        [&](QSqlDatabase &db) {
            // The grants need the id that this insert produces, so the order cannot be swapped. A
            // skipped row has no such id and is treated as a failure with the message given here.
            const qint64 userId = insertParentRow(
                db, user, QStringLiteral("No se pudo guardar el usuario: la base de datos omitió la fila"));
            insertGrants(db, user, userId);
            return userId;
        });
}

int UserLocalDataSource::updateUserWithRelations(const User &user, qint64 id)
{
    return guardedTransaction(QStringLiteral("Error al insertar usuario con relaciones"), [&](QSqlDatabase &db) {
        // The count is checked before any grant is touched.
        const int changed = rewriteRow(db, user, id);
        if (changed == 0)
            return 0; // no such user: no grants under an id nobody has
        // Only the grants listed in `user` are written; a stored grant missing from the lists
        // stays as it is. To take one away, it has to be passed with the pending-delete state.
        for (const ModuleUser &g : user.moduleUsers)
            writeGrantByState(db, kModuleUser, g, id, g.syncStatus == kPendingDelete);
        // A level grant has a second way out: with status false it is dropped even when its sync
        // state is not pending delete. Modules and permissions go by the sync state alone.
        for (const ModuleLevelUser &g : user.moduleLevelUsers)
            writeGrantByState(db, kModuleLevelUser, g, id, g.syncStatus == kPendingDelete || !g.status);
        for (const UserPermission &p : user.permissions)
            writeGrantByState(db, kUserPermissions, p, id, p.syncStatus == kPendingDelete);
        return changed;
    });
}

void UserLocalDataSource::updateUserWithRelationsFromSync(const User &user, qint64 localId)
{
    guardedTransaction(QStringLiteral("Error al sincronizar usuario con relaciones (Sync)"), [&](QSqlDatabase &db) {
        // Throwing here, before the removal below, makes the whole transaction fail instead of
        // leaving grants under an id without a user.
        if (rewriteRow(db, user, localId) == 0)
            throw DatabaseException(QStringLiteral("No se encontró el usuario con id ") + QString::number(localId));
        // Everything stored for the user goes, including grants changed locally, so that none the
        // back office no longer lists survives. The grants are then inserted without their own
        // ids, so a grant's local id should not be held across a sync.
        for (const QString &table : {kModuleUser, kModuleLevelUser, kUserPermissions})
            Sql::remove(db, table, QStringLiteral("user_id = ?"), {localId});
        insertGrants(db, user, localId);
    });
}

bool UserLocalDataSource::existsByEitherId(const QString &table, qint64 id, const QString &message)
{
    try {
        // The same number is bound twice, once for each column: a row with id 3 and remote_id 57
        // is found by 3 and by 57. The table name cannot be a bound value, so it is joined into
        // the text; the callers here pass fixed names.
        return Sql::selectOne(database(),
                              QStringLiteral("SELECT id FROM ") + table
                                  + QStringLiteral(" WHERE remote_id = ? OR id = ? LIMIT 1"),
                              {id, id})
            .has_value();
    } catch (...) {
        handleFailure(message);
        return false;
    }
}

bool UserLocalDataSource::isModuleId(qint64 id)
{
    // Both ids count, matching how getUserModuleValues joins a grant to its module.
    return existsByEitherId(QStringLiteral("module"), id, QStringLiteral("Error en isModuleId for ") + QString::number(id));
}

bool UserLocalDataSource::isModuleLevelId(qint64 id)
{
    return existsByEitherId(QStringLiteral("module_levels"), id,
                            QStringLiteral("Error en isModuleLevelId for ") + QString::number(id));
}
