/*
 * Checks how user, permission, grant, module and level records are read from a QVariantMap and
 * written back as database rows, shop-server objects and back-office objects. Most tests pass a
 * map or JSON fixture through a static fromMap, then inspect the fields or compare a toMapFor...
 * result with a golden map. The _data tables vary one key at a time, which pins down which value
 * types a reader converts, replaces with a default or rejects with FormatException. The tests
 * share a clock fixed at kUserNow, so a default timestamp can be compared exactly.
 */
#include "models/module.h"
#include "models/module_user.h"
#include "models/user.h"
#include "models/user_permission.h"
#include "models/value_readers.h"

#include "map_compare.h"

#include <QTest>

namespace {

// Well away from the 2024 dates in the maps built here, so a createdAt equal to this value shows
// that the reader fell back to the clock instead of parsing the input.
const DateTime kUserNow = *DateTime::local(2026, 12, 14, 9, 30, 0);

// POS_MODELS_FIXTURES has to be a string literal, since it is joined to "/" at compile time.
// toMap() gives an empty map when the JSON root is not an object, so such a fixture shows up as
// missing keys in the test.
QVariantMap userFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

// The base that the table tests change one key of. The dates are here because User::fromMap throws
// when created_at is missing; without them, a failure row could pass for the wrong reason.
QVariantMap minimalUser()
{
    return {
        {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00")},
        {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T10:00:00")},
    };
}

// Keys that must be absent from the shop server's form. A new secret field on User needs its key
// added here for the loop in rowToEveryForm to cover it.
const QStringList kSecretKeys = {
    QStringLiteral("password"),      QStringLiteral("api_token"),     QStringLiteral("remember_token"),
    QStringLiteral("password_hash"), QStringLiteral("password_salt"),
};

} // namespace

// QTest runs each private slot as a test, except init, cleanup and the slots ending in _data,
// which fill the table for the test of the same name. Because a class with Q_OBJECT sits in a
// .cpp, its generated moc file is included at the very end.
class TestUser : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each test and again before each table row, but after the _data slot
    // has run. Table values must therefore not depend on the fixed clock.
    void init() { DateTime::setClock([] { return kUserNow; }); }
    // Runs after a failed test too, so the fixed clock does not outlive the test that needed it.
    void cleanup() { DateTime::resetClock(); }

    // ---- User --------------------------------------------------------------

    void rowToEveryForm()
    {
        const User u = User::fromMap(userFixture("user_row.json"));
        // Held in memory as read...
        QCOMPARE(u.password, std::optional<QString>(QStringLiteral("should-stay-in-memory")));
        QCOMPARE(u.apiToken, std::optional<QString>(QStringLiteral("tok-abc")));
        QCOMPARE(u.rememberToken, std::optional<QString>(QStringLiteral("remember-xyz")));
        QCOMPARE(u.createdAt.isUtc(), false);

        // ...but the row has neither password nor tokens, and the shop server's
        // form has no secret at all.
        POS_COMPARE_MAPS(u.toMapForDb(), userFixture("user_db_golden.json"));
        POS_COMPARE_MAPS(u.toMapForApiLocal(), userFixture("user_local_golden.json"));
        POS_COMPARE_MAPS(u.toMapForApi(), userFixture("user_api_golden.json"));
        // Repeats part of the golden comparison on purpose: if a secret were ever saved into the
        // golden file itself, that comparison would still pass and this loop would not.
        for (const QString &key : kSecretKeys)
            QVERIFY2(!u.toMapForApiLocal().contains(key), qPrintable(key));
    }

    // A client device reads the shop server's form back.
    void localFormReadsBack()
    {
        const User u = User::fromMap(userFixture("user_row.json"));
        const User back = User::fromMap(u.toMapForApiLocal());
        // Compares the two written forms, not the two users, because the users do differ: the
        // secrets are dropped on the way, as the empty passwordHash below shows.
        POS_COMPARE_MAPS(back.toMapForApiLocal(), u.toMapForApiLocal());
        QCOMPARE(back.passwordHash, std::nullopt);
        QCOMPARE(back.permissions.size(), 1);
        // An inactive grant has to survive the trip. A missing status reads as true, so losing the
        // key while writing would silently turn the grant active again.
        QCOMPARE(back.moduleLevelUsers.value(0).status, false);
    }

    void backOfficeObject()
    {
        const User u = User::fromMap(userFixture("user_backoffice.json"));
        QCOMPARE(u.id, std::optional<qint64>(21));
        QCOMPARE(u.remoteId, std::nullopt);
        QCOMPARE(u.establishmentId, 3);
        QCOMPARE(u.locked, true);
        // The optional is tested first, so an unread date fails the check instead of being
        // dereferenced.
        QVERIFY(u.emailVerifiedAt && u.emailVerifiedAt->isUtc());
        QCOMPARE(u.syncStatus, QStringLiteral("SYNCED"));

        // "user_permissions" null: the codes under "permissions" are used.
        QCOMPARE(u.permissions.size(), 2);
        QCOMPARE(u.permissions[0].permissionId, QStringLiteral("sales.modify_prices"));
        // A bare code carries no user, so the permission gets user 0, along with the SYNCED status
        // and the clock's time checked below.
        QCOMPARE(u.permissions[1].userId, 0);
        QCOMPARE(u.permissions[1].syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(u.permissions[1].createdAt, kUserNow);

        QCOMPARE(u.appModuleUser.size(), 2);
        // These grants stay as raw maps, looked up by key, and are not turned into ModuleUser
        // entries; that is why moduleUsers is empty.
        QCOMPARE(u.appModuleUser[1].value(QStringLiteral("remote_id")).toLongLong(), 401);
        QVERIFY(u.moduleUsers.isEmpty());

        // "status" is never read: every user is written active.
        const QVariantMap row = u.toMapForDb();
        // The row stores flags as the integers 0 and 1, while the back-office form checked below
        // keeps a real boolean.
        QCOMPARE(row.value(QStringLiteral("status")), QVariant(1));
        QCOMPARE(row.value(QStringLiteral("locked")), QVariant(1));
        QCOMPARE(row.value(QStringLiteral("email_verified_at")).toString(), QStringLiteral("2024-02-01T12:00:00.000Z"));
        QCOMPARE(u.toMapForApi().value(QStringLiteral("status")), QVariant(true));
    }

    void userValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // The value expected in the row from toMapForDb, so each case covers reading and writing
        // together.
        QTest::addColumn<QVariant>("written"); // as the row writes it back
        // Of the numbers and texts tried for locked, only the integer 1 locks the user: text "1"
        // and integer 2 both end as 0.
        QTest::newRow("locked text 1") << "locked" << QVariant(QStringLiteral("1")) << QVariant(0);
        QTest::newRow("locked int 1") << "locked" << QVariant(qlonglong(1)) << QVariant(1);
        QTest::newRow("locked int 2") << "locked" << QVariant(qlonglong(2)) << QVariant(0);
        // An invalid QVariant stands for a missing value in these tables. The key is still
        // inserted, so what is tested is a null under the key, not an absent key.
        QTest::newRow("locked missing") << "locked" << QVariant() << QVariant(0);
        QTest::newRow("establishment text") << "establishment_id" << QVariant(QStringLiteral("3")) << QVariant(qlonglong(3));
        QTest::newRow("establishment missing") << "establishment_id" << QVariant() << QVariant(qlonglong(0));
        // Text "3" is parsed to 3, but the double 3.0 is not accepted as an id and falls back to
        // 0, although it is a whole number.
        QTest::newRow("establishment double") << "establishment_id" << QVariant(3.0) << QVariant(qlonglong(0));
        QTest::newRow("name missing") << "name" << QVariant() << QVariant(QStringLiteral(""));
        QTest::newRow("type missing") << "type" << QVariant() << QVariant(QStringLiteral(""));
        QTest::newRow("sync missing") << "sync_status" << QVariant() << QVariant(QStringLiteral("SYNCED"));
        // A time without a zone stays local: it gains milliseconds when written but no trailing Z.
        // Compare email_verified_at in backOfficeObject, which is UTC and keeps its Z.
        QTest::newRow("created local") << "created_at" << QVariant(QStringLiteral("2024-05-01T10:00:00"))
                                       << QVariant(QStringLiteral("2024-05-01T10:00:00.000"));
        QTest::newRow("id text") << "id" << QVariant(QStringLiteral("8")) << QVariant(qlonglong(8));
    }
    void userValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, written);
        QVariantMap map = minimalUser();
        // insert() replaces an existing key, so the created_at case overrides the date from
        // minimalUser.
        map.insert(key, value);
        const QVariantMap row = User::fromMap(map).toMapForDb();
        // diff returns an empty text when the values match; otherwise the text becomes the failure
        // message.
        const QString d = TestSupport::diff(written, row.value(key));
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // Inputs that must stop the whole user from being read. A wrong type is not treated like a
    // missing value: a missing name becomes an empty text, but a boolean name throws.
    void userFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("created missing") << "created_at" << QVariant();
        QTest::newRow("updated d/m/y") << "updated_at" << QVariant(QStringLiteral("01/05/2024"));
        QTest::newRow("created epoch") << "created_at" << QVariant(qlonglong(1714557600));
        // An empty text is not taken as "not verified"; it fails like any other text that is not a
        // date.
        QTest::newRow("verified empty") << "email_verified_at" << QVariant(QStringLiteral(""));
        QTest::newRow("verified number") << "email_verified_at" << QVariant(qlonglong(5));
        QTest::newRow("email number") << "email" << QVariant(qlonglong(5));
        QTest::newRow("hash list") << "password_hash" << QVariant(QVariantList{});
        QTest::newRow("name bool") << "name" << QVariant(false);
        QTest::newRow("sync number") << "sync_status" << QVariant(qlonglong(1));
        QTest::newRow("module_user map") << "module_user" << QVariant(QVariantMap{});
        QTest::newRow("module_user of texts") << "module_user" << QVariant(QVariantList{QStringLiteral("10")});
        QTest::newRow("grant without module")
            << "module_user" << QVariant(QVariantList{QVariantMap{{QStringLiteral("user_id"), 4}}});
        // Text ids are allowed in grants if they hold a number: "4" is read as 4 in grantForms,
        // while "abc" throws.
        QTest::newRow("grant with text user")
            << "module_level_user"
            << QVariant(QVariantList{QVariantMap{{QStringLiteral("module_level_id"), 50},
                                                 {QStringLiteral("user_id"), QStringLiteral("abc")}}});
        QTest::newRow("permissions text") << "permissions" << QVariant(QStringLiteral("sales.x"));
        // An error inside a nested permission reaches the caller of User::fromMap. A permission
        // with no created_at would take the clock's time instead; only an unreadable one fails.
        QTest::newRow("permission bad date")
            << "user_permissions"
            << QVariant(QVariantList{QVariantMap{{QStringLiteral("created_at"), QStringLiteral("ayer")}}});
        QTest::newRow("raw grants of numbers") << "app_module_user" << QVariant(QVariantList{1, 2});
    }
    void userFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap map = minimalUser();
        map.insert(key, value);
        // Passes only for FormatException; another exception type, or none, fails the row.
        QVERIFY_THROWS_EXCEPTION(FormatException, User::fromMap(map));
    }

    void toMapForApiListsGrantIds()
    {
        User u;
        u.name = QStringLiteral("Ana");
        // Designated initialisers must follow the order in which ModuleUser declares its fields,
        // so reordering that struct breaks this line. The first grant is PENDING_DELETE to show
        // that its module id is still listed.
        u.moduleUsers = {ModuleUser{.id = {}, .remoteId = {}, .moduleId = 10, .userId = 1, .syncStatus = "PENDING_DELETE"},
                         ModuleUser{.id = {}, .remoteId = {}, .moduleId = 12, .userId = 1, .syncStatus = "SYNCED"}};
        const QVariantMap body = u.toMapForApi();
        // An unset id is left out of the map entirely, here and in the row below, whereas an unset
        // remote_id is written as null in the rows checked further on.
        QVERIFY(!body.contains(QStringLiteral("id")));
        const QString d = TestSupport::diff(QVariantList{qlonglong(10), qlonglong(12)}, body.value(QStringLiteral("module_ids")));
        QVERIFY2(d.isEmpty(), qPrintable(d));
        QCOMPARE(body.value(QStringLiteral("module_level_ids")).toList().size(), 0);
        QCOMPARE(body.value(QStringLiteral("status")), QVariant(true));
        QVERIFY(!u.toMapForDb().contains(QStringLiteral("id")));
    }

    // ---- UserPermission -------------------------------------------------

    void permissionFromAnyValue()
    {
        const UserPermission code = UserPermission::fromMap(QVariant(QStringLiteral("sales.modify_prices")));
        QCOMPARE(code.permissionId, QStringLiteral("sales.modify_prices"));
        QCOMPARE(code.syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(code.createdAt, kUserNow);
        QCOMPARE(code.id, std::nullopt);

        // A value that is neither text nor map does not throw here: it yields an empty code marked
        // ERROR_MAPPING, so one odd entry does not prevent the rest of a user from being read.
        const UserPermission odd = UserPermission::fromMap(QVariant(qlonglong(5)));
        QCOMPARE(odd.permissionId, QStringLiteral(""));
        QCOMPARE(odd.syncStatus, QStringLiteral("ERROR_MAPPING"));
        QCOMPARE(odd.userId, 0);

        // Ids are converted in both directions: the number 42 becomes the text "42" because codes
        // are texts, and the text "4" becomes the number 4.
        const UserPermission fromMap = UserPermission::fromMap(QVariant(QVariantMap{
            {QStringLiteral("permission_id"), qlonglong(42)}, {QStringLiteral("user_id"), QStringLiteral("4")}}));
        QCOMPARE(fromMap.permissionId, QStringLiteral("42"));
        QCOMPARE(fromMap.userId, 4);
        QCOMPARE(fromMap.createdAt, kUserNow);

        // The extra parentheses keep the commas inside the braces from being read as separators
        // between macro arguments.
        POS_COMPARE_MAPS(code.toMapForDb(),
                         (QVariantMap{{QStringLiteral("remote_id"), QVariant()},
                                      {QStringLiteral("user_id"), qlonglong(0)},
                                      {QStringLiteral("permission_id"), QStringLiteral("sales.modify_prices")},
                                      {QStringLiteral("created_at"), QStringLiteral("2026-12-14T09:30:00.000")},
                                      {QStringLiteral("sync_status"), QStringLiteral("SYNCED")}}));
    }

    // ---- grants ------------------------------------------------------------

    void grantForms()
    {
        const ModuleUser m = ModuleUser::fromMap({{QStringLiteral("module_id"), qlonglong(10)},
                                                  {QStringLiteral("user_id"), QStringLiteral("4")}});
        POS_COMPARE_MAPS(m.toMapForDb(), (QVariantMap{{QStringLiteral("remote_id"), QVariant()},
                                                      {QStringLiteral("module_id"), qlonglong(10)},
                                                      {QStringLiteral("user_id"), qlonglong(4)},
                                                      {QStringLiteral("sync_status"), QStringLiteral("SYNCED")}}));
        // Unlike the row, the shop server's form keeps the id key even when the grant has no id.
        QVERIFY(m.toMapForApiLocal().contains(QStringLiteral("id")));

        const ModuleLevelUser l = ModuleLevelUser::fromMap({{QStringLiteral("id"), qlonglong(3)},
                                                            {QStringLiteral("module_level_id"), qlonglong(50)},
                                                            {QStringLiteral("user_id"), qlonglong(4)},
                                                            {QStringLiteral("status"), false}});
        POS_COMPARE_MAPS(l.toMapForDb(), (QVariantMap{{QStringLiteral("id"), qlonglong(3)},
                                                      {QStringLiteral("remote_id"), QVariant()},
                                                      {QStringLiteral("module_level_id"), qlonglong(50)},
                                                      {QStringLiteral("user_id"), qlonglong(4)},
                                                      {QStringLiteral("status"), 0},
                                                      {QStringLiteral("sync_status"), QStringLiteral("SYNCED")}}));
    }

    // The rule for status: false and any integer other than 1 give false, while a missing value or
    // a type that is not read as a flag gives true. So integer 2 is false, but text "0" and double
    // 0.0 are true. For locked the fallback is the opposite, 0.
    void moduleStatus_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("missing") << QVariant() << true;
        QTest::newRow("int 0") << QVariant(qlonglong(0)) << false;
        QTest::newRow("int 1") << QVariant(qlonglong(1)) << true;
        QTest::newRow("int 2") << QVariant(qlonglong(2)) << false;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("double 0") << QVariant(0.0) << true;
    }
    void moduleStatus()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        // The ids are filled in so that status is the only thing that varies; the module and level
        // readers below accept a map holding nothing else.
        const QVariantMap grant{{QStringLiteral("module_level_id"), 1}, {QStringLiteral("user_id"), 1},
                                {QStringLiteral("status"), value}};
        QCOMPARE(ModuleLevelUser::fromMap(grant).status, expected);
        QCOMPARE(Module::fromMap({{QStringLiteral("status"), value}}).status, expected);
        QCOMPARE(ModuleLevel::fromMap({{QStringLiteral("status"), value}}).status, expected);
    }

    // ---- modules and levels -------------------------------------------

    void moduleAndLevelRows()
    {
        // Almost empty on purpose, to show the defaults: value becomes "N/A", status becomes 1,
        // and the text "10" is read as the number 10.
        const Module m = Module::fromMap({{QStringLiteral("remote_id"), QStringLiteral("10")}});
        POS_COMPARE_MAPS(m.toMapForDb(), (QVariantMap{{QStringLiteral("remote_id"), qlonglong(10)},
                                                      {QStringLiteral("value"), QStringLiteral("N/A")},
                                                      {QStringLiteral("description"), QVariant()},
                                                      {QStringLiteral("order_menu"), QVariant()},
                                                      {QStringLiteral("status"), 1},
                                                      {QStringLiteral("sync_status"), QStringLiteral("SYNCED")}}));

        // The input names its parent module_id, but the row writes it as parent_id. The missing
        // updated_at becomes null, so dates are optional for a level, unlike created_at for a
        // user.
        const ModuleLevel l = ModuleLevel::fromMap({{QStringLiteral("id"), qlonglong(5)},
                                                    {QStringLiteral("value"), QStringLiteral("pos_sale")},
                                                    {QStringLiteral("order_menu"), qlonglong(2)},
                                                    {QStringLiteral("module_id"), qlonglong(4)},
                                                    {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00Z")}});
        POS_COMPARE_MAPS(l.toMapForDb(), (QVariantMap{{QStringLiteral("id"), qlonglong(5)},
                                                      {QStringLiteral("remote_id"), QVariant()},
                                                      {QStringLiteral("value"), QStringLiteral("pos_sale")},
                                                      {QStringLiteral("description"), QVariant()},
                                                      {QStringLiteral("order_menu"), qlonglong(2)},
                                                      {QStringLiteral("parent_id"), qlonglong(4)},
                                                      {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00.000Z")},
                                                      {QStringLiteral("updated_at"), QVariant()},
                                                      {QStringLiteral("status"), 1},
                                                      {QStringLiteral("sync_status"), QStringLiteral("SYNCED")}}));

        // "parent_id" wins over "module_id"; neither gives 0.
        QCOMPARE(ModuleLevel::fromMap({{QStringLiteral("parent_id"), 9}, {QStringLiteral("module_id"), 4}}).parentId, 9);
        // An unreadable parent_id counts as absent, so the reader moves on to module_id and gives
        // 4 instead of throwing.
        QCOMPARE(ModuleLevel::fromMap({{QStringLiteral("parent_id"), QStringLiteral("x")},
                                       {QStringLiteral("module_id"), 4}}).parentId, 4);
        QCOMPARE(ModuleLevel::fromMap({}).parentId, 0);
    }

    void moduleReaderFailures()
    {
        // Only a missing value gets the "N/A" default; a number in its place is an error.
        QVERIFY_THROWS_EXCEPTION(FormatException, Module::fromMap({{QStringLiteral("value"), 3}}));
        QVERIFY_THROWS_EXCEPTION(FormatException, Module::fromMap({{QStringLiteral("description"), true}}));
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 ModuleLevel::fromMap({{QStringLiteral("updated_at"), QStringLiteral("ayer")}}));
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 ModuleAndLevels::fromMap({{QStringLiteral("modules"), QStringLiteral("pos")}}));
        QVERIFY_THROWS_EXCEPTION(FormatException, ModuleAndLevels::fromMap({{QStringLiteral("levels"), 1}}));
    }

    // Entries that are not maps are dropped, so the 5 leaves one module, and a null list reads as
    // empty. This is looser than User::fromMap, which rejects a module_user or app_module_user
    // list holding such entries.
    void moduleAndLevelsSkipsNonMaps()
    {
        const ModuleAndLevels ml = ModuleAndLevels::fromMap(
            {{QStringLiteral("modules"), QVariantList{QVariantMap{{QStringLiteral("value"), QStringLiteral("pos")}}, 5}},
             {QStringLiteral("levels"), QVariant()}});
        QCOMPARE(ml.modules.size(), 1);
        QCOMPARE(ml.modules[0].value, QStringLiteral("pos"));
        QVERIFY(ml.levels.isEmpty());
    }
};

// Starts the tests without creating an application object, so the code under test must not need
// one or an event loop.
QTEST_APPLESS_MAIN(TestUser)

#include "test_user.moc"
