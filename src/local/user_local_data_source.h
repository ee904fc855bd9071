#pragma once

#include "base_local_data_source.h"

#include "models/user.h"

#include <QStringList>

// The tenant's users (table "users") with their grants: modules
// ("module_user"), module levels ("module_level_user") and permissions
// ("user_permissions"). A grant's user_id is the user's local id; its module
// or level id may be the local id or the back-office id of that row.
//
// A user's row never holds the clear password nor the tokens; the password
// hash and salt are stored for the shop server's sign-in and never logged.
class UserLocalDataSource : public BaseLocalDataSource<User>
{
public:
    explicit UserLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                 std::shared_ptr<Logger> logger = Logger::shared());

    // User::toMapForDb with "password", "api_token" and "remember_token"
    // written as NULL, so that a rewrite also clears any older value.
    QVariantMap toMap(const User &user) const override;
    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const User &user) const override;

    // The active user with exactly this e-mail (no grants), or none.
    std::optional<User> getUserByEmail(const QString &email);
    // The active user with this back-office id and all its grants, or none.
    std::optional<User> getUserWithRelations(qint64 remoteId);
    // The distinct values of the modules, then of the module levels, granted
    // to the user with this local id. On failure: logged, empty list.
    QStringList getUserModuleValues(qint64 userId);

    // One transaction: the user row, then every grant under the new id.
    // A user row that the database skipped fails the whole write.
    qint64 insertUserWithRelations(const User &user);
    // One transaction: the user row, then each grant by its state (deleted
    // when "PENDING_DELETE" or, for a level grant, when its status is
    // false; inserted without a local id; updated otherwise). Gives the user
    // rows changed; when no user has the id nothing is written and 0 is given.
    int updateUserWithRelations(const User &user, qint64 id);

    // The back office's copy replaces the user and all its grants, in one
    // transaction. Fails when no user has the local id.
    void updateUserWithRelationsFromSync(const User &user, qint64 localId);

    // Whether a "module" (resp. "module_levels") row has the id as its
    // remote_id or its id. Never throws: a failure is logged and gives false.
    bool isModuleId(qint64 id);
    bool isModuleLevelId(qint64 id);

    // The generic writes are the writes with grants.
    qint64 insertItem(const User &user) override { return insertUserWithRelations(user); }
    int updateItem(const User &user, qint64 id) override { return updateUserWithRelations(user, id); }

private:
    bool existsByEitherId(const QString &table, qint64 id, const QString &message);
};
