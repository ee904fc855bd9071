// Users over a real SQLite file and the back-office double: the pull over
// every page with the split of the mixed module grants, matching by
// back-office id, and the reads in both modes.

#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "remote/user_repository.h"

#include "backoffice_fixture.h"
#include "log_text.h"

#include "core/installation_settings.h"
#include "core/preferences.h"

#include <QTest>

#include "await_task.h"

using TestSupport::await;
using TestSupport::caught;
using TestSupport::caughtVoid;
using TestSupport::outcome;
using TestSupport::logText;

namespace {

// Builds the ISO time for a day in May 2024, both parts padded to two digits: day 2 with the
// default hour gives 2024-05-02T09:00:00.000Z. A later day therefore means a newer record, which
// the sync mark checks rely on.
QString userRepositoryStamp(int day, int hour = 9)
{
    return QStringLiteral("2024-05-%1T%2:00:00.000Z").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
}

// A user as the back office sends it: its id under "id", no "remote_id".
QVariantMap serverUser(qint64 id, const QString &updatedAt, const QVariantList &appModuleUser = {})
{
    return {{"id", id},
            {"name", QStringLiteral("Usuario %1").arg(id)},
            {"email", QStringLiteral("u%1@tienda.pe").arg(id)},
            {"type", id == 1 ? "admin" : "seller"},
            {"establishment_id", 1},
            {"password_hash", QStringLiteral("SECRETHASH%1").arg(id)},
            {"password_salt", QStringLiteral("SECRETSALT%1").arg(id)},
            {"created_at", userRepositoryStamp(1)},
            {"updated_at", updatedAt},
            {"app_module_user", appModuleUser},
            {"user_permissions", QVariantList{QVariantMap{{"id", 900 + id}, {"user_id", id},
                                                          {"permission_id", "sales.discount"},
                                                          {"created_at", userRepositoryStamp(1)}}}}};
}

// The caller picks the key that carries the grant's own id, because the tests send it both as "id"
// and as "remote_id".
QVariantMap grant(const QVariant &appModuleId, const QString &idKey, qint64 grantId)
{
    QVariantMap entry{{idKey, grantId}};
    // An invalid QVariant leaves app_module_id out altogether, which gives a grant that points at
    // nothing.
    if (appModuleId.isValid())
        entry.insert(QStringLiteral("app_module_id"), appModuleId);
    return entry;
}

QList<QVariantMap> userRepositorySelect(const QString &sql, const QVariantList &args = {})
{
    return Sql::select(DatabaseHelper::instance().database(), sql, args);
}

// Turns a back-office id into the local key that the grant tables use in user_id. Without a
// matching row, value(0) yields an empty map and the result is 0, so 0 means "not stored".
qint64 localIdOf(qint64 remoteId)
{
    return userRepositorySelect(QStringLiteral("SELECT id FROM users WHERE remote_id = ?"), {remoteId}).value(0).value("id").toLongLong();
}

// Lists the Page parameter of each request as text, in the order of the given list, so one
// comparison checks both how many pages were asked for and their sequence.
QStringList pagesAsked(const QList<BackofficeDouble::Request> &requests)
{
    QStringList pages;
    for (const auto &r : requests)
        pages << r.queryValue(QStringLiteral("Page"));
    return pages;
}

} // namespace

// Each test seeds or scripts the back-office double, drives the repository through await() or
// outcome(), then checks three sides: the requests the double recorded, the rows in SQLite and the
// sync mark. Tests start with a repository that has a local store; those for client mode call
// useClientMode() first, which swaps it for one without.
class TestUserRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Taken from m_fixture in init() and not deleted here, so it must not be used once cleanup()
    // has reset the fixture.
    BackofficeDouble *m_double = nullptr;
    // Shared with the repository, so the test can change the base URL on the same provider object
    // that the repository was given.
    std::shared_ptr<UserApiProvider> m_provider;
    std::shared_ptr<UserLocalDataSource> m_store;
    std::unique_ptr<UserRepository> m_repo;

    QList<BackofficeDouble::Request> userLists() const
    {
        return m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/users"));
    }

    // Switches the test to client mode: the preferences and the provider both point at the double,
    // which now plays the shop server. The repository is rebuilt with a null store, so its reads
    // have to come over HTTP. Call it before setting up reads, since it replaces m_repo.
    void useClientMode()
    {
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        m_repo = std::make_unique<UserRepository>(m_provider, nullptr);
    }

    // The menu catalogue: module 3 (back-office 10), level 4 (back-office 20).
    void seedCatalogue()
    {
        // The local ids 3 and 4 differ on purpose from the back-office ids 10 and 20, so a test
        // can tell which of the two a grant row holds. parent_id refers to the local id 3.
        auto db = DatabaseHelper::instance().database();
        Sql::insert(db, QStringLiteral("module"),
                    {{"id", 3}, {"remote_id", 10}, {"value", "sales"}, {"description", "Ventas"}});
        Sql::insert(db, QStringLiteral("module_levels"),
                    {{"id", 4}, {"remote_id", 20}, {"value", "sales.pos"}, {"description", "POS"}, {"parent_id", 3}});
    }

private slots:
    // Qt Test runs this before every test function and every data row, so no test sees the objects
    // of another. The fixture is started before the provider reads its URL and before the
    // catalogue is written to the database.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        // The row counts and page numbers in the tests assume that the double serves only the
        // users a test seeds itself.
        m_double->clearRecords(QStringLiteral("users"));
        m_provider = std::make_shared<UserApiProvider>(m_double->apiUrl());
        m_store = std::make_shared<UserLocalDataSource>();
        m_repo = std::make_unique<UserRepository>(m_provider, m_store);
        seedCatalogue();
    }

    // Releases in reverse order of creation: the repository goes before the store and provider it
    // was built on, and the fixture with the double goes last.
    void cleanup()
    {
        m_repo.reset();
        m_store.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    // ---- the pull -----------------------------------------------------------------

    void firstPullTakesEveryPageAndSplitsTheGrants()
    {
        // User 1 carries four grants: 10 matches the seeded module, 20 the seeded level, 99
        // matches neither, and the last has no app_module_id. Only the first two may end up as
        // rows, one in each grant table.
        QList<QVariantMap> users;
        users << serverUser(1, userRepositoryStamp(2), {grant(10, "id", 71), grant(20, "remote_id", 72), grant(99, "id", 73),
                                          grant(QVariant(), "remote_id", 74)});
        // User 2 has only the unmatched grant 99, plus a module_user list of its own, to show
        // which source wins when the split yields nothing.
        QVariantMap own = serverUser(2, userRepositoryStamp(3), {grant(99, "id", 75)});
        own.insert(QStringLiteral("module_user"), QVariantList{QVariantMap{{"id", 80}, {"module_id", 11}, {"user_id", 2}}});
        users << own;
        for (qint64 id = 3; id <= 23; ++id)
            users << serverUser(id, userRepositoryStamp(4));
        m_double->seed(QStringLiteral("users"), users);

        QCOMPARE(outcome(m_repo->syncRemoteItems(true)), QStringLiteral("ok")); // an empty table fills from page 1

        // With 10 users a page, 23 users come as 10, 10, 3 and 0. The short third page does not
        // end the pull; the empty fourth one does.
        QCOMPARE(pagesAsked(userLists()), (QStringList{"1", "2", "3", "4"})); // page 4 is empty
        for (const auto &r : userLists()) {
            QCOMPARE(r.queryValue(QStringLiteral("PageSize")), QStringLiteral("10"));
            // A full pull must not send a time filter, or users older than the mark would be
            // missed.
            QVERIFY(!r.hasQuery(QStringLiteral("last_sync_time")));
        }
        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT id FROM users WHERE sync_status = 'SYNCED'")).size(), 23);

        const qint64 first = localIdOf(1);
        QVERIFY(first > 0);
        const auto modules = userRepositorySelect(QStringLiteral("SELECT * FROM module_user WHERE user_id = ?"), {first});
        QCOMPARE(modules.size(), 1);
        // module_id holds the back-office id 10, not the local id 3, while user_id holds the local
        // user id. The level row below follows the same rule with 20 instead of 4.
        QCOMPARE(modules[0].value("module_id").toLongLong(), 10);
        QCOMPARE(modules[0].value("remote_id").toLongLong(), 71);
        const auto levels = userRepositorySelect(QStringLiteral("SELECT * FROM module_level_user WHERE user_id = ?"), {first});
        QCOMPARE(levels.size(), 1);
        QCOMPARE(levels[0].value("module_level_id").toLongLong(), 20);
        // This grant sent its id under "remote_id" and the module grant used "id"; both land in
        // the remote_id column.
        QCOMPARE(levels[0].value("remote_id").toLongLong(), 72);
        QCOMPARE(levels[0].value("status").toInt(), 1);
        const auto permissions = userRepositorySelect(QStringLiteral("SELECT * FROM user_permissions WHERE user_id = ?"), {first});
        QCOMPARE(permissions.size(), 1);
        QCOMPARE(permissions[0].value("permission_id").toString(), QStringLiteral("sales.discount"));

        // Nothing split from its list: the user keeps its own module grants.
        const auto kept = userRepositorySelect(QStringLiteral("SELECT * FROM module_user WHERE user_id = ?"), {localIdOf(2)});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].value("module_id").toLongLong(), 11);
        QCOMPARE(kept[0].value("remote_id").toLongLong(), 80);

        // The stored back-office ids 10 and 20 are resolved through the catalogue to their values,
        // with modules and levels in one list.
        QCOMPARE(await(m_repo->getUserModuleValues(first)), (QStringList{"sales", "sales.pos"}));
        // The mark ends at the newest updated_at of the pull, day 4, although users 1 and 2 carry
        // earlier days.
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("users")), DateTime::parseIso(userRepositoryStamp(4)));
    }

    // Pulls user 1 twice with different grants. The row must be found again by its back-office id
    // and keep its local id, while its grants are replaced rather than merged.
    void laterPullsReplaceTheStoredUserAndItsGrants()
    {
        m_double->seed(QStringLiteral("users"), {serverUser(1, userRepositoryStamp(2), {grant(10, "id", 71)}), serverUser(2, userRepositoryStamp(2))});
        QCOMPARE(outcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        const qint64 first = localIdOf(1);

        // The new list holds a level grant and no module grant, so the module row 71 from the
        // first pull has to disappear.
        m_double->seed(QStringLiteral("users"), {serverUser(1, userRepositoryStamp(5), {grant(20, "id", 76)})});
        // Forgets the requests of the first pull, so the page and parameter checks below see the
        // second one alone.
        m_double->clearRequests();
        QCOMPARE(outcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        QCOMPARE(pagesAsked(userLists()), (QStringList{"1", "2"}));
        // The mark left by the first pull, day 2, is sent as the filter. Passing the expected
        // value through DateTime gives it the same text format as the request.
        QCOMPARE(userLists().first().queryValue(QStringLiteral("last_sync_time")), DateTime::parseIso(userRepositoryStamp(2))->toIsoString());

        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT id FROM users")).size(), 2);
        QCOMPARE(localIdOf(1), first);
        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT id FROM module_user WHERE user_id = ?"), {first}).size(), 0);
        const auto levels = userRepositorySelect(QStringLiteral("SELECT * FROM module_level_user WHERE user_id = ?"), {first});
        QCOMPARE(levels.size(), 1);
        QCOMPARE(levels[0].value("remote_id").toLongLong(), 76);
        // The same permission arrived in both pulls, so a single row shows that it was not added
        // twice.
        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT id FROM user_permissions WHERE user_id = ?"), {first}).size(), 1);

        // A full pull asks for everything from page 1 and still matches.
        m_double->clearRequests();
        QCOMPARE(outcome(m_repo->syncRemoteItems(true)), QStringLiteral("ok"));
        QCOMPARE(userLists().first().queryValue(QStringLiteral("Page")), QStringLiteral("1"));
        QVERIFY(!userLists().first().hasQuery(QStringLiteral("last_sync_time")));
        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT id FROM users")).size(), 2);
    }

    void aUserThatCannotBeStoredIsSkippedWithoutItsSecrets()
    {
        // User 3 cannot be stored because its grant has the text "x" where a module id belongs.
        // Its day 3 lies before days 6 and 7 of the two good users, so a mark taken from the
        // newest stored user would jump past it.
        m_double->seed(QStringLiteral("users"), {serverUser(1, userRepositoryStamp(6)),
                                                 serverUser(3, userRepositoryStamp(3), {grant(QStringLiteral("x"), "id", 77)}),
                                                 serverUser(4, userRepositoryStamp(7))});
        QCOMPARE(outcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        // One bad user does not stop the pull: the users before and after it are stored and the
        // outcome is still "ok".
        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT remote_id FROM users ORDER BY remote_id")).size(), 2);
        QCOMPARE(localIdOf(3), 0);
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("Error al guardar usuario sincronizado (id remoto 3)")), qPrintable(log));
        QVERIFY(!log.contains(QStringLiteral("SECRET")));
        // The mark stays before the skipped user, so the next pull asks again.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("users"));
        QVERIFY(mark && *mark < *DateTime::parseIso(userRepositoryStamp(3)));
    }

    void aServerThatIgnoresPagingDoesNotLoopForever()
    {
        // The handler returns the same two users whatever page is asked for, so an empty page
        // never comes. The pull has to stop when page 2 brings nothing new.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/users"), [](const auto &) {
            return BackofficeDouble::Reply::ok(QVariantList{serverUser(1, userRepositoryStamp(2)), serverUser(2, userRepositoryStamp(2))});
        });
        QCOMPARE(outcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        QCOMPARE(pagesAsked(userLists()), (QStringList{"1", "2"}));
        QCOMPARE(userRepositorySelect(QStringLiteral("SELECT id FROM users")).size(), 2);
        // The users are kept but no mark is set, so the next pull has no time to filter by.
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("users")));
    }

    // ---- reads ------------------------------------------------------------------------

    void localReads()
    {
        m_double->seed(QStringLiteral("users"), {serverUser(1, userRepositoryStamp(2)), serverUser(2, userRepositoryStamp(2))});
        QCOMPARE(outcome(m_repo->syncRemoteItems()), QStringLiteral("ok"));
        const auto user = await(m_repo->getUserWithRelationsById(1));
        QVERIFY(user);
        QCOMPARE(user->remoteId, std::optional<qint64>(1));
        QCOMPARE(await(m_repo->getUserPermissions(1)).size(), 1);
        // An unknown user gives an empty permission list here and an empty result in the next
        // check, not an error.
        QCOMPARE(await(m_repo->getUserPermissions(404)).size(), 0);
        QVERIFY(!await(m_repo->getUserWithRelationsById(404)));

        // The stream is taken before the refreshes, and latest() then shows what each of them
        // published. Page 3 of two users would be empty, so two rows prove that the requested page
        // was not used.
        auto stream = m_repo->usersStream();
        QCOMPARE(outcome(m_repo->refreshData(UserRepository::UsersContext, 3)), QStringLiteral("ok"));
        QCOMPARE(stream->latest()->page->data.size(), 2); // page 1, not page 3
        QCOMPARE(outcome(m_repo->refreshForUsers()), QStringLiteral("ok"));
        QCOMPARE(stream->latest()->page->totalCount, 2);
    }

    // Only a 200 reply with an object whose "values" is a list yields values. Other shapes and the
    // 500 reply must all give an empty list instead of a failure.
    void clientModeModuleValues_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("values") << 200 << QVariant(QVariantMap{{"values", QStringList{"sales", "sales.pos"}}})
                                << QStringList{"sales", "sales.pos"};
        QTest::newRow("no values") << 200 << QVariant(QVariantMap{{"other", 1}}) << QStringList{};
        QTest::newRow("values not a list") << 200 << QVariant(QVariantMap{{"values", "sales"}}) << QStringList{};
        QTest::newRow("a list") << 200 << QVariant(QVariantList{"sales"}) << QStringList{};
        QTest::newRow("server error") << 500 << QVariant(QVariantMap{{"error", "x"}}) << QStringList{};
    }
    void clientModeModuleValues()
    {
        QFETCH(int, status);
        QFETCH(QVariant, body);
        QFETCH(QStringList, values);
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("users/3/module-values"),
                             [=](const auto &) { return BackofficeDouble::Reply::ok(body, status); });
        QCOMPARE(await(m_repo->getUserModuleValues(3)), values);
        // Exactly one request per row, so even the server error is not retried.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("users/3/module-values")).size(), 1);
    }

    void clientModeReadsTheShopServer()
    {
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("users/*"), [](const auto &request) {
            // Only paths ending in /15 find a user, so both reads below must ask by back-office
            // id. Asking by the shop server's own id 4 would get the 404.
            if (!request.path.endsWith(QLatin1String("/15")))
                return BackofficeDouble::Reply::ok(QVariantMap{{"error", "Usuario no encontrado"}}, 404);
            QVariantMap user = serverUser(15, userRepositoryStamp(2));
            // The shop server's reply differs from the back office's: "id" is its local key 4, the
            // back-office id moves to "remote_id", and the permissions come under "permissions"
            // instead of "user_permissions".
            user.insert(QStringLiteral("id"), 4);
            user.insert(QStringLiteral("remote_id"), 15);
            user.remove(QStringLiteral("user_permissions"));
            user.insert(QStringLiteral("permissions"),
                        QVariantList{QVariantMap{{"id", 1}, {"user_id", 4}, {"permission_id", "sales.discount"},
                                                 {"created_at", userRepositoryStamp(1)}}});
            return BackofficeDouble::Reply::ok(user);
        });
        const auto user = await(m_repo->getUserWithRelationsById(15));
        QVERIFY(user);
        QCOMPARE(user->id, std::optional<qint64>(4));
        const auto permissions = await(m_repo->getUserPermissions(15));
        QCOMPARE(permissions.size(), 1);
        QCOMPARE(permissions.first().permissionId, QStringLiteral("sales.discount"));
        // User 16 gets the 404 reply, which turns into an empty list.
        QCOMPARE(await(m_repo->getUserPermissions(16)).size(), 0);

        // The pull needs the local store.
        QVERIFY(outcome(m_repo->syncRemoteItems()) != QStringLiteral("ok"));
        QVERIFY(logText().contains(QStringLiteral("Error al sincronizar cambios remotos para Usuarios: ")));
    }
};

// Runs the tests under QCoreApplication: there is an event loop for the network calls, but no
// display is needed.
QTEST_GUILESS_MAIN(TestUserRepository)
#include "test_user_repository.moc"
