/*
 * Runs the local user store against a database that starts with no users for each test, and checks
 * what lands in the users, module_user, module_level_user and user_permissions tables. The small
 * builders make records with known values, a test passes them to m_store, and the outcome is read
 * back with plain SQL on the same connection, so a mistake in the store's own reading cannot hide
 * one in its writing. Expected ids such as 1, 2 and 3 count on those empty tables. The failure
 * tests also look for the logged message, the undone rows and the absence of secrets in the log.
 */
#include "local/user_local_data_source.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QTest>

#include "store_fixture.h"

namespace {

// The local id stays unset, as for a user not stored yet. The name comes from the remote id, so
// remote id 7 gives "Usuario 7", which the rollback test compares with. Hash and salt both begin
// with SECRET so that verifyNoSecretsLogged can find either with one search.
User user(const QString &email, qint64 remoteId)
{
    User u;
    u.remoteId = remoteId;
    u.name = QStringLiteral("Usuario ") + QString::number(remoteId);
    u.email = email;
    u.establishmentId = 1;
    u.type = QStringLiteral("seller");
    u.passwordHash = QStringLiteral("SECRET-HASH-b64");
    u.passwordSalt = QStringLiteral("SECRET-SALT-b64");
    return u;
}

// Without an id the grant counts as new when a user is updated; with one it points at a row
// already stored. The user id is left alone, since the store sets it from the user being written.
ModuleUser moduleGrant(qint64 moduleId, std::optional<qint64> remoteId = std::nullopt,
                       const QString &state = QStringLiteral("SYNCED"), std::optional<qint64> id = std::nullopt)
{
    ModuleUser g;
    g.id = id;
    g.remoteId = remoteId;
    g.moduleId = moduleId;
    g.syncStatus = state;
    return g;
}

// The status flag matters differently by path: an insert or a sync stores a grant that is off with
// status 0, while an ordinary update deletes its row, or skips it when it has no id.
ModuleLevelUser levelGrant(qint64 levelId, bool status = true, const QString &state = QStringLiteral("SYNCED"),
                           std::optional<qint64> id = std::nullopt)
{
    ModuleLevelUser g;
    g.id = id;
    g.moduleLevelId = levelId;
    g.status = status;
    g.syncStatus = state;
    return g;
}

// Passing a null QString as the code makes a permission that the table refuses, which is how the
// failure tests break a write after the user itself was acceptable.
UserPermission permission(const QString &code, const QString &state = QStringLiteral("SYNCED"),
                          std::optional<qint64> id = std::nullopt)
{
    UserPermission p;
    p.id = id;
    p.permissionId = code;
    p.syncStatus = state;
    return p;
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each run, including each
// row of a data-driven test. Slots ending in _data only supply those rows. The helpers sit outside
// the slots section so that they are not run as tests.
class TestUserStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    // Shared with the store; what the store logs through it is read back with
    // m_fixture->logText().
    std::shared_ptr<Logger> m_logger;
    std::unique_ptr<UserLocalDataSource> m_store;

    // Asks the same DatabaseHelper instance the store was built with, so tables changed or dropped
    // here are changed for the store too.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // The table and condition are pasted into the SQL text, so values belong in args, bound to the
    // question marks. The default condition "1" is true for each row and counts the whole table.
    qint64 count(const QString &table, const QString &where = QStringLiteral("1"), const QVariantList &args = {})
    {
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") + where,
                           args)
            .toLongLong();
    }
    // Ordering by id makes list positions follow the order of insertion, which the tests rely on
    // when they index the result.
    QList<QVariantMap> rows(const QString &table)
    {
        return Sql::select(db(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id"));
    }
    // Modules: local 1 (remote 101) "pos", local 2 (remote 102) "docs", local 3 no value.
    // Levels: local 1 (remote 201) "pos.sale", local 2 (remote 202) "pos".
    void seedModules()
    {
        // Remote ids of modules (101 to 103) and levels (201 and 202) do not overlap, so a match
        // on one of them shows which table answered. The value "pos" is in both tables on purpose,
        // to show that duplicates are merged.
        Sql::exec(db(), QStringLiteral("INSERT INTO module (id, remote_id, value) VALUES "
                                       "(1, 101, 'pos'), (2, 102, 'docs'), (3, 103, NULL)"));
        Sql::exec(db(), QStringLiteral("INSERT INTO module_levels (id, remote_id, value, parent_id) VALUES "
                                       "(1, 201, 'pos.sale', 1), (2, 202, 'pos', 1)"));
    }
    // The first search covers hash and salt, the second the clear password that tests put in the
    // record. It proves something only after a call that logged, so the failure tests first check
    // that the message is there.
    void verifyNoSecretsLogged()
    {
        const QString log = m_fixture->logText();
        QVERIFY(!log.contains(QStringLiteral("SECRET")));
        QVERIFY(!log.contains(QStringLiteral("clave-en-claro")));
    }

private slots:
    void init()
    {
        // The fixture has to exist before the other two: the logger is taken from it, and the
        // store needs the logger.
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
        m_store = std::make_unique<UserLocalDataSource>(DatabaseHelper::instance(), m_logger);
    }
    void cleanup()
    {
        // The store goes first, so that it never outlives the fixture it works with.
        m_store.reset();
        m_fixture.reset();
    }

    void insertStoresUserAndGrants()
    {
        // The record is loaded with values the store must not take over: its own id, clear-text
        // secrets, and a grant carrying another user id and row id.
        User u = user(QStringLiteral("ana@tienda.pe"), 500);
        u.id = 42; // ignored: SQLite gives the id
        u.password = QStringLiteral("clave-en-claro");
        u.apiToken = QStringLiteral("token-en-claro");
        u.rememberToken = QStringLiteral("remember-en-claro");
        u.syncStatus = QStringLiteral("PENDING_CREATE");
        ModuleUser foreign = moduleGrant(1, 9001);
        foreign.userId = 77; // the new user's id wins
        foreign.id = 5;
        u.moduleUsers = {foreign, moduleGrant(102, std::nullopt, QStringLiteral("PENDING_CREATE"))};
        u.moduleLevelUsers = {levelGrant(1), levelGrant(2, false)};
        u.permissions = {permission(QStringLiteral("sales.discount"))};

        const qint64 id = m_store->insertItem(u);
        // The first row of an empty table gets id 1, not the 42 in the record.
        QCOMPARE(id, 1);

        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
        QCOMPARE(row->value("remote_id").toLongLong(), 500);
        QCOMPARE(row->value("email").toString(), QStringLiteral("ana@tienda.pe"));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(row->value("password_hash").toString(), QStringLiteral("SECRET-HASH-b64"));
        QCOMPARE(row->value("password_salt").toString(), QStringLiteral("SECRET-SALT-b64"));
        // The clear password and both tokens were set on the record but must not be stored; an
        // invalid value means that nothing came back for that column. Hash and salt, checked
        // above, are what is kept.
        for (const char *secret : {"password", "api_token", "remember_token"})
            QVERIFY2(!row->value(QLatin1String(secret)).isValid(), secret);

        const auto modules = rows(QStringLiteral("module_user"));
        QCOMPARE(modules.size(), 2);
        QCOMPARE(modules[0].value("id").toLongLong(), 1); // not the grant's 5
        QCOMPARE(modules[0].value("remote_id").toLongLong(), 9001);
        QCOMPARE(modules[0].value("module_id").toLongLong(), 1);
        // The grant came with user id 77; the row must carry the id just given to the user.
        QCOMPARE(modules[0].value("user_id").toLongLong(), id);
        // The module id is stored as given, so 102 is not turned into a local module id here.
        QCOMPARE(modules[1].value("module_id").toLongLong(), 102);
        QCOMPARE(modules[1].value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        const auto levels = rows(QStringLiteral("module_level_user"));
        QCOMPARE(levels.size(), 2);
        QCOMPARE(levels[1].value("status").toInt(), 0); // stored even when off
        QCOMPARE(levels[1].value("user_id").toLongLong(), id);
        const auto perms = rows(QStringLiteral("user_permissions"));
        QCOMPARE(perms.size(), 1);
        QCOMPARE(perms[0].value("permission_id").toString(), QStringLiteral("sales.discount"));
        QCOMPARE(perms[0].value("user_id").toLongLong(), id);
    }

    // Both rows end in the same exception and the same empty grant tables, but reach them by
    // different routes: the users row not being written, or a grant failing once the user could be
    // written.
    void insertFailsWhole_data()
    {
        QTest::addColumn<bool>("userSkipped");
        // The users row breaks NOT NULL and insert-or-ignore skips it: no
        // grant may be stored under the id SQLite reported last.
        QTest::newRow("skipped user row") << true;
        // A grant that cannot be stored undoes the user row too.
        QTest::newRow("failing grant") << false;
    }
    void insertFailsWhole()
    {
        QFETCH(bool, userSkipped);
        // This earlier user makes the skipped case telling: after an ignored insert SQLite still
        // reports the last id as 1, so a store that trusted it would hang the new grants on this
        // user.
        m_store->insertUserWithRelations(user(QStringLiteral("otro@tienda.pe"), 499)); // id 1

        User u = user(QStringLiteral("ana@tienda.pe"), 500);
        u.password = QStringLiteral("clave-en-claro");
        u.moduleUsers = {moduleGrant(1)};
        if (userSkipped)
            u.type = QString(); // NULL
        else
            u.permissions = {permission(QString())}; // NULL permission_id

        QVERIFY_THROWS_EXCEPTION(AppException, m_store->insertUserWithRelations(u));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando usuario con relaciones en users")));
        verifyNoSecretsLogged();
        // One user is the earlier one. The module grant was valid by itself, so a count of 0 shows
        // that it was undone or never written.
        QCOMPARE(count(QStringLiteral("users")), 1);
        QCOMPARE(count(QStringLiteral("module_user")), 0);
        QCOMPARE(count(QStringLiteral("user_permissions")), 0);
        // A depth of 0 means the failed call closed its transaction; one left open would swallow
        // the writes that follow on this shared connection.
        QCOMPARE(DatabaseHelper::instance().transactionDepth(), 0);
    }

    void emailLookUp()
    {
        // Two rows share one email, and the first is switched off. The lookup must give nothing
        // while it is alone, then find the second, recognised by remote id 2.
        const qint64 inactive = m_store->insertUserWithRelations(user(QStringLiteral("ana@tienda.pe"), 1));
        Sql::exec(db(), QStringLiteral("UPDATE users SET status = 0 WHERE id = ?"), {inactive});
        QVERIFY(!m_store->getUserByEmail(QStringLiteral("ana@tienda.pe")));

        User active = user(QStringLiteral("ana@tienda.pe"), 2);
        active.moduleUsers = {moduleGrant(1)};
        m_store->insertUserWithRelations(active);
        const auto found = m_store->getUserByEmail(QStringLiteral("ana@tienda.pe"));
        QVERIFY(found);
        QCOMPARE(found->remoteId, std::optional<qint64>(2));
        QCOMPARE(found->passwordHash, std::optional<QString>(QStringLiteral("SECRET-HASH-b64")));
        QVERIFY(found->moduleUsers.isEmpty()); // without grants
        // compared exactly: no trimming, no case folding
        QVERIFY(!m_store->getUserByEmail(QStringLiteral("ANA@tienda.pe")));
        QVERIFY(!m_store->getUserByEmail(QStringLiteral(" ana@tienda.pe")));
    }

    void userWithRelations()
    {
        // Storing a neighbour first makes the local id of the next user 2 while its remote id is
        // 20, so mixing up the two kinds of id would show.
        m_store->insertUserWithRelations(user(QStringLiteral("x@tienda.pe"), 10)); // id 1, a neighbour
        User u = user(QStringLiteral("ana@tienda.pe"), 20);
        u.moduleUsers = {moduleGrant(1, 301), moduleGrant(2)};
        u.moduleLevelUsers = {levelGrant(1, false)};
        u.permissions = {permission(QStringLiteral("a")), permission(QStringLiteral("b"))};
        const qint64 id = m_store->insertUserWithRelations(u);
        // the neighbour's grants stay out
        Sql::exec(db(), QStringLiteral("INSERT INTO module_user (module_id, user_id) VALUES (9, 1)"));

        // The argument is the remote id, while the id in the result is the local one. Two module
        // grants, not three, prove that the neighbour's row was filtered out by user.
        const auto read = m_store->getUserWithRelations(20);
        QVERIFY(read);
        QCOMPARE(read->id, std::optional<qint64>(id));
        QCOMPARE(read->moduleUsers.size(), 2);
        QCOMPARE(read->moduleUsers[0].remoteId, std::optional<qint64>(301));
        QCOMPARE(read->moduleUsers[1].moduleId, 2);
        QCOMPARE(read->moduleLevelUsers.size(), 1);
        QCOMPARE(read->moduleLevelUsers[0].status, false);
        QCOMPARE(read->permissions.size(), 2);
        QCOMPARE(read->permissions[1].permissionId, QStringLiteral("b"));
        QCOMPARE(read->permissions[1].userId, id);

        // An unknown remote id and a user with status 0 give the same answer, an empty optional.
        QVERIFY(!m_store->getUserWithRelations(999));
        Sql::exec(db(), QStringLiteral("UPDATE users SET status = 0 WHERE id = ?"), {id});
        QVERIFY(!m_store->getUserWithRelations(20));
    }

    void moduleValues()
    {
        seedModules();
        User u = user(QStringLiteral("ana@tienda.pe"), 1);
        // "pos" granted by local id and by back-office id, and again as a level;
        // a module without a value and a grant naming no module add nothing.
        u.moduleUsers = {moduleGrant(102), moduleGrant(1), moduleGrant(101), moduleGrant(3), moduleGrant(55)};
        // Level 202 repeats "pos", and level 201 is granted with status off, yet "pos.sale" is
        // still expected below: this lookup does not look at the flag.
        u.moduleLevelUsers = {levelGrant(202), levelGrant(201, false)};
        const qint64 id = m_store->insertUserWithRelations(u);
        m_store->insertUserWithRelations(user(QStringLiteral("otro@tienda.pe"), 2));

        // Seven grants come down to three values: 102 gives docs; 1, 101 and 202 all give pos; 201
        // gives pos.sale; 3 and 55 give nothing. The list is free of duplicates and in
        // alphabetical order.
        QCOMPARE(m_store->getUserModuleValues(id), (QStringList{"docs", "pos", "pos.sale"}));
        QCOMPARE(m_store->getUserModuleValues(id + 1), QStringList{});

        // With the table gone the query fails. The store must log the error with the user id and
        // return an empty list, not throw, so a caller cannot tell this from a user without
        // modules.
        Sql::exec(db(), QStringLiteral("DROP TABLE module_levels"));
        QCOMPARE(m_store->getUserModuleValues(id), QStringList{});
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error al obtener valores de módulos para el usuario ")
                                   + QString::number(id)));
    }

    void updateWritesGrantsByState()
    {
        User u = user(QStringLiteral("ana@tienda.pe"), 7);
        u.moduleUsers = {moduleGrant(1), moduleGrant(2)};
        u.moduleLevelUsers = {levelGrant(1), levelGrant(2)};
        u.permissions = {permission(QStringLiteral("a")), permission(QStringLiteral("b"))};
        const qint64 id = m_store->insertUserWithRelations(u);
        const qint64 other = m_store->insertUserWithRelations(user(QStringLiteral("otro@tienda.pe"), 8));

        // a clear password left by an older copy is cleared by the rewrite
        Sql::exec(db(), QStringLiteral("UPDATE users SET password = 'clave-vieja', api_token = 't' WHERE id = ?"), {id});

        // Reading the user back gives each grant its row id, and the update decides by it: a grant
        // with an id is changed or deleted, one without is inserted. Index 0 is row 1 and index 1
        // is row 2 in each table.
        User edit = m_store->getUserWithRelations(7).value();
        edit.name = QStringLiteral("Ana María");
        edit.password = QStringLiteral("clave-en-claro");
        edit.syncStatus = QStringLiteral("PENDING_UPDATE");
        // modules: 1 deleted, 2 updated, 3 new, a new one already deleted skipped
        edit.moduleUsers[0].syncStatus = QStringLiteral("PENDING_DELETE");
        edit.moduleUsers[1].moduleId = 20;
        edit.moduleUsers[1].userId = other; // the user's id wins
        edit.moduleUsers.append(moduleGrant(3));
        edit.moduleUsers.append(moduleGrant(4, std::nullopt, QStringLiteral("PENDING_DELETE")));
        // levels: 1 switched off (deleted), a new one that is off is skipped, 3 new
        edit.moduleLevelUsers[0].status = false;
        edit.moduleLevelUsers.append(levelGrant(9, false));
        edit.moduleLevelUsers.append(levelGrant(3));
        // permissions: "b" deleted, "a" kept, a new one already deleted skipped
        edit.permissions[1].syncStatus = QStringLiteral("PENDING_DELETE");
        edit.permissions.append(permission(QStringLiteral("c"), QStringLiteral("PENDING_DELETE")));

        // The result is the number of users rows changed, not of grants.
        QCOMPARE(m_store->updateItem(edit, id), 1);

        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
        QCOMPARE(row->value("name").toString(), QStringLiteral("Ana María"));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));
        // The rewrite must empty both columns: the old values put in by SQL go, and the clear
        // password in the edited record is not written either.
        QVERIFY(!row->value("password").isValid());
        QVERIFY(!row->value("api_token").isValid());

        // Turns each row into "id:value@user", so one comparison covers which rows are left, what
        // they hold and whose they are.
        auto pairs = [&](const QString &table, const char *column) {
            QStringList out;
            for (const auto &r : rows(table))
                out << r.value("id").toString() + QLatin1Char(':') + r.value(column).toString() + QLatin1Char('@')
                        + r.value("user_id").toString();
            return out;
        };
        const QString u1 = QString::number(id);
        // Row 1 is gone, row 2 kept its id but moved from module 2 to 20, and row 3 is the new
        // grant. Had the update deleted and reinserted everything, row 2 would not have kept its
        // id.
        QCOMPARE(pairs(QStringLiteral("module_user"), "module_id"), (QStringList{"2:20@" + u1, "3:3@" + u1}));
        QCOMPARE(pairs(QStringLiteral("module_level_user"), "module_level_id"),
                 (QStringList{"2:2@" + u1, "3:3@" + u1}));
        // Only "a" is left, under its first id; "b" was deleted and "c", marked for deletion
        // before it was ever stored, never got a row.
        QCOMPARE(pairs(QStringLiteral("user_permissions"), "permission_id"), (QStringList{"1:a@" + u1}));
        verifyNoSecretsLogged();
    }

    // Grants addressed by another user's row ids are never taken over or
    // deleted: the one to delete stays, the one to change becomes new.
    void updateLeavesOtherUsersGrants()
    {
        User owner = user(QStringLiteral("ana@tienda.pe"), 7);
        owner.moduleUsers = {moduleGrant(1), moduleGrant(2)};
        const qint64 ownerId = m_store->insertUserWithRelations(owner);
        const qint64 otherId = m_store->insertUserWithRelations(user(QStringLiteral("otro@tienda.pe"), 8));
        // Read back to get grants that carry the owner's row ids, 1 and 2, which are then handed
        // to the other user.
        const User stored = m_store->getUserWithRelations(7).value();

        User edit = m_store->getItemById(otherId).value();
        ModuleUser take = stored.moduleUsers[0];
        take.moduleId = 30;
        ModuleUser drop = stored.moduleUsers[1];
        drop.syncStatus = QStringLiteral("PENDING_DELETE");
        edit.moduleUsers = {take, drop};
        // Still 1, because the user row itself is updated; grant ids that belong to someone else
        // do not make the call fail.
        QCOMPARE(m_store->updateItem(edit, otherId), 1);

        const auto owners = rows(QStringLiteral("module_user"));
        QStringList out;
        for (const auto &r : owners)
            out << r.value("module_id").toString() + QLatin1Char('@') + r.value("user_id").toString();
        const QString o = QString::number(ownerId), x = QString::number(otherId);
        // Both of the owner's rows are unchanged, even the one marked for deletion. The changed
        // grant became a third row under the other user, last because rows are read in id order.
        QCOMPARE(out, (QStringList{"1@" + o, "2@" + o, "30@" + x}));
    }

    void updateOfMissingUserWritesNothing()
    {
        User ghost = user(QStringLiteral("ana@tienda.pe"), 7);
        ghost.moduleUsers = {moduleGrant(1)};
        ghost.permissions = {permission(QStringLiteral("a"))};
        // A missing user is reported as 0 rows, without an exception. The grants must not be
        // written in that case, or they would belong to user id 99, which does not exist.
        QCOMPARE(m_store->updateUserWithRelations(ghost, 99), 0);
        QCOMPARE(count(QStringLiteral("users")), 0);
        QCOMPARE(count(QStringLiteral("module_user")), 0);
        QCOMPARE(count(QStringLiteral("user_permissions")), 0);
    }

    void updateKeepsOtherUsersRow()
    {
        const qint64 first = m_store->insertUserWithRelations(user(QStringLiteral("a@tienda.pe"), 1));
        const qint64 second = m_store->insertUserWithRelations(user(QStringLiteral("b@tienda.pe"), 2));
        User edit = m_store->getItemById(second).value();
        // The id passed as the argument chooses the row. If the one in the record were used, the
        // first user would be overwritten or replaced, which the count of 2 and the unchanged
        // email rule out.
        edit.id = first; // stale id in the record
        edit.name = QStringLiteral("Beto");
        QCOMPARE(m_store->updateUserWithRelations(edit, second), 1);
        QCOMPARE(count(QStringLiteral("users")), 2);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT email FROM users WHERE id = ?"), {first}).toString(),
                 QStringLiteral("a@tienda.pe"));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT name FROM users WHERE id = ?"), {second}).toString(),
                 QStringLiteral("Beto"));
    }

    void updateFailureRollsBack()
    {
        User u = user(QStringLiteral("ana@tienda.pe"), 7);
        u.permissions = {permission(QStringLiteral("a"))};
        const qint64 id = m_store->insertUserWithRelations(u);

        User edit = m_store->getUserWithRelations(7).value();
        edit.name = QStringLiteral("Cambiado");
        // The edit mixes a rename, a deletion and an insert that could each succeed with one
        // permission that cannot be stored, so the checks below show that the whole update is
        // undone together.
        edit.permissions[0].syncStatus = QStringLiteral("PENDING_DELETE");
        edit.moduleUsers = {moduleGrant(1)};
        edit.permissions.append(permission(QString())); // cannot be stored
        QVERIFY_THROWS_EXCEPTION(AppException, m_store->updateUserWithRelations(edit, id));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error al insertar usuario con relaciones")));
        verifyNoSecretsLogged();
        // The query needs no condition because there is just one user. The old name is back,
        // permission "a" is still there, and the new module grant is not.
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT name FROM users")).toString(), QStringLiteral("Usuario 7"));
        QCOMPARE(count(QStringLiteral("user_permissions")), 1);
        QCOMPARE(count(QStringLiteral("module_user")), 0);
    }

    void syncOverwriteReplacesGrants()
    {
        User local = user(QStringLiteral("ana@tienda.pe"), 7);
        // One grant is synced and one is still waiting to be created; the overwrite drops both, so
        // local changes not yet sent do not survive it.
        local.moduleUsers = {moduleGrant(1, 11), moduleGrant(2, std::nullopt, QStringLiteral("PENDING_CREATE"))};
        local.moduleLevelUsers = {levelGrant(1)};
        local.permissions = {permission(QStringLiteral("a"))};
        const qint64 id = m_store->insertUserWithRelations(local);
        User neighbour = user(QStringLiteral("otro@tienda.pe"), 8);
        neighbour.moduleUsers = {moduleGrant(1)};
        // The neighbour's grant takes row 3 of module_user, after the two above. It must come
        // through both overwrites untouched.
        const qint64 other = m_store->insertUserWithRelations(neighbour);

        User remote = user(QStringLiteral("ana.nueva@tienda.pe"), 7);
        remote.id = id;
        // The last argument gives this grant row id 1, which one of the user's old grants holds.
        // The sync must ignore it and let SQLite number the new row.
        ModuleUser g = moduleGrant(5, 55, QStringLiteral("SYNCED"), 1);
        g.userId = 7; // the back-office user id: stored under the local one
        remote.moduleUsers = {g};
        // A level grant that is off is stored with status 0 here, unlike in an ordinary update.
        ModuleLevelUser l = levelGrant(4, false);
        l.remoteId = 44;
        remote.moduleLevelUsers = {l};
        remote.permissions = {permission(QStringLiteral("b")), permission(QStringLiteral("c"))};
        m_store->updateUserWithRelationsFromSync(remote, id);

        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT email FROM users WHERE id = ?"), {id}).toString(),
                 QStringLiteral("ana.nueva@tienda.pe"));
        const auto modules = Sql::select(db(), QStringLiteral("SELECT * FROM module_user WHERE user_id = ?"), {id});
        QCOMPARE(modules.size(), 1);
        QCOMPARE(modules[0].value("module_id").toLongLong(), 5);
        QCOMPARE(modules[0].value("remote_id").toLongLong(), 55);
        // Rows 1 to 3 were in use before the overwrite, so an id above 3 shows a fresh insert and
        // not a reused row.
        QVERIFY(modules[0].value("id").toLongLong() > 3); // a new local id
        const auto levels = Sql::select(db(), QStringLiteral("SELECT * FROM module_level_user WHERE user_id = ?"), {id});
        QCOMPARE(levels.size(), 1);
        QCOMPARE(levels[0].value("remote_id").toLongLong(), 44);
        QCOMPARE(levels[0].value("status").toInt(), 0);
        QCOMPARE(count(QStringLiteral("user_permissions"), QStringLiteral("user_id = ?"), {id}), 2);
        // User id 7 is the remote one; a row under it would be a grant that no local user owns.
        QCOMPARE(count(QStringLiteral("module_user"), QStringLiteral("user_id = 7")), 0);
        QCOMPARE(count(QStringLiteral("module_user"), QStringLiteral("user_id = ?"), {other}), 1);

        // A back-office user without grants ends with none.
        User bare = user(QStringLiteral("ana.nueva@tienda.pe"), 7);
        // This record has no local id, so the argument alone names the user. Empty grant lists
        // mean "has none", not "leave as they are".
        m_store->updateUserWithRelationsFromSync(bare, id);
        for (const char *table : {"module_user", "module_level_user", "user_permissions"})
            QCOMPARE(count(QLatin1String(table), QStringLiteral("user_id = ?"), {id}), 0);
        QCOMPARE(count(QStringLiteral("module_user")), 1); // the neighbour's
    }

    void syncOverwriteFailsWhole_data()
    {
        QTest::addColumn<bool>("missingUser");
        QTest::newRow("no user with the local id") << true;
        QTest::newRow("grant that cannot be stored") << false;
    }
    // Here a missing user is an exception, whereas updateUserWithRelations returns 0 for it.
    void syncOverwriteFailsWhole()
    {
        QFETCH(bool, missingUser);
        User local = user(QStringLiteral("ana@tienda.pe"), 7);
        local.moduleUsers = {moduleGrant(1)};
        const qint64 id = m_store->insertUserWithRelations(local);

        User remote = user(QStringLiteral("cambio@tienda.pe"), 7);
        remote.moduleUsers = {moduleGrant(2)};
        if (!missingUser)
            remote.permissions = {permission(QString())};
        // In the first case the record is valid and only local id 99 is wrong; in the second the
        // id is right and the permission breaks the write.
        QVERIFY_THROWS_EXCEPTION(AppException, m_store->updateUserWithRelationsFromSync(remote, missingUser ? 99 : id));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error al sincronizar usuario con relaciones (Sync)")));
        verifyNoSecretsLogged();
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT email FROM users")).toString(),
                 QStringLiteral("ana@tienda.pe"));
        // The overwrite replaces old grants, so finding module 1 here, and not module 2, shows
        // that nothing of the failed call was kept.
        const auto modules = rows(QStringLiteral("module_user"));
        QCOMPARE(modules.size(), 1);
        QCOMPARE(modules[0].value("module_id").toLongLong(), 1);
        QCOMPARE(modules[0].value("user_id").toLongLong(), id);
    }

    void moduleIdLookUps()
    {
        // Either kind of id is accepted, local or back-office, but only from the matching table:
        // 201 is no module and 101 is no level.
        seedModules();
        QVERIFY(m_store->isModuleId(1));     // local id
        QVERIFY(m_store->isModuleId(102));   // back-office id only
        QVERIFY(!m_store->isModuleId(201));  // a level's id
        QVERIFY(m_store->isModuleLevelId(2));
        QVERIFY(m_store->isModuleLevelId(201));
        QVERIFY(!m_store->isModuleLevelId(101));

        Sql::exec(db(), QStringLiteral("DROP TABLE module"));
        Sql::exec(db(), QStringLiteral("DROP TABLE module_levels"));
        // Id 1 was a match in module before the tables were dropped. A failing query must answer
        // false and leave a log line naming the method and the id.
        QVERIFY(!m_store->isModuleId(1));
        QVERIFY(!m_store->isModuleLevelId(1));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error en isModuleId for 1")));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error en isModuleLevelId for 1")));
    }

    void apiBody()
    {
        User u = user(QStringLiteral("ana@tienda.pe"), 0);
        // The builder set remote id 0, which is still a value; reset makes it absent, as for a
        // user the back office does not know yet.
        u.remoteId.reset();
        u.id = 3;
        u.moduleUsers = {moduleGrant(1), moduleGrant(2)};
        QVariantMap body = m_store->toMapForApi(u);
        // The local id 3 must not be sent, since the receiver would take it for one of its own
        // ids. The grants shrink to a plain list of module ids.
        QVERIFY(!body.contains(QStringLiteral("id")));
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
        QCOMPARE(body.value("module_ids").toList(), (QVariantList{1, 2}));

        u.remoteId = 900;
        body = m_store->toMapForApi(u);
        // Once there is a remote id it travels under the key "id", with no separate remote_id.
        // Hash and salt stay on the device.
        QCOMPARE(body.value("id").toLongLong(), 900);
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
        QVERIFY(!body.contains(QStringLiteral("password_hash")));
        QVERIFY(!body.contains(QStringLiteral("password_salt")));
    }

    void genericPageOverUsers()
    {
        User a = user(QStringLiteral("ana@tienda.pe"), 1);
        a.name = QStringLiteral("Ana");
        m_store->insertItem(a);
        User b = user(QStringLiteral("beto@tienda.pe"), 2);
        b.name = QStringLiteral("Beto");
        m_store->insertItem(b);
        // The search ignores case, so "ANA" finds Ana by name or email, while nothing in Beto's
        // two fields contains it. Both users match the establishment filter, so the search alone
        // narrows the page to one.
        const auto page = m_store->getPaginatedItems(10, 1, {{"establishment_id", 1}}, QStringLiteral("name"),
                                                     {QStringLiteral("name"), QStringLiteral("email")},
                                                     QStringLiteral("ANA"));
        QCOMPARE(page.size(), 1);
        QCOMPARE(page[0].name, QStringLiteral("Ana"));
        // A filter key has to be a column name. One that carries a piece of SQL must end in an
        // exception and not widen the result.
        QVERIFY_THROWS_EXCEPTION(AppException, m_store->getPaginatedItems(10, 1, {{"password_hash LIKE '%' OR 1", 1}}));
    }
};

// The guiless variant starts an application object without a GUI, so the tests run without a
// display. The moc file is included after it because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestUserStore)
#include "test_user_store.moc"
