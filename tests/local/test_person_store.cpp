/*
 * Exercises PersonLocalDataSource against the database behind DatabaseHelper: listing, counting,
 * inserting, updating and building the map for the API. Before each test, and before each row of a
 * data-driven one, init() makes a fixture, a logger and a store, and seeds six persons whose ids
 * the assertions rely on. The tests act through m_store and mostly check the outcome with direct
 * SQL on the persons table, so the store does not vouch for itself. Refused calls are checked by
 * their exception, by the text in the fixture's log and by an unchanged row count.
 */
#include "local/person_local_data_source.h"

#include "core/app_paths.h"
#include "models/app_exception.h"

#include <QTest>

#include "store_fixture.h"

namespace {

// Builds an active record without an id, leaving the database to assign one. The listings and the
// duplicate check consider active persons only, so a test that needs an inactive one clears status
// afterwards, as seed() does for Diego.
Person person(const QString &name, const QString &number, const QString &type = QStringLiteral("customers"),
              const QString &docType = QStringLiteral("1"))
{
    Person p;
    p.name = name;
    p.number = number;
    p.type = type;
    p.identityDocumentTypeId = docType;
    p.status = true;
    p.syncStatus = QStringLiteral("PENDING_CREATE");
    p.createdAt = DateTime::parseIso(u"2024-05-01T10:00:00.000");
    return p;
}

// Keeps the order of the result, so a single comparison checks both which persons came back and
// how they were sorted.
QStringList personStoreNames(const QList<Person> &list)
{
    QStringList out;
    for (const Person &p : list)
        out << p.name;
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, apart from init(), cleanup() and the _data slots, so
// helpers such as add() and seed() must stay above that section.
class TestPersonStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    std::shared_ptr<Logger> m_logger;
    std::unique_ptr<PersonLocalDataSource> m_store;

    // Asks DatabaseHelper for the connection at each call instead of keeping a handle, because
    // init() replaces the fixture between tests.
    QSqlDatabase db() { return DatabaseHelper::instance().database(); }
    // Stored directly, so that the fixture is not subject to the duplicate check.
    qint64 add(const Person &p) { return Sql::insert(db(), QStringLiteral("persons"), p.toMapForDb()); }
    // Counts the raw table, without the status and catalogue conditions of the listings: after
    // seed() the result is 6, although only four persons can be listed.
    qint64 personCount() { return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM persons")).toLongLong(); }

    // Ana, Bruno (supplier), Carla, Diego (inactive), Elena (type "9" not in
    // the catalogue), ÑANDÚ SAC (RUC).
    void seed()
    {
        // Type "9" is left out on purpose of the expected lists: Elena finds no catalogue row to
        // join. Adding one here would make her appear and break the expectations of
        // listAndCount_data().
        Sql::exec(db(), QStringLiteral("INSERT INTO cat_identity_document_types (id, description) VALUES "
                                       "('1', 'DNI'), ('6', 'RUC')"));
        // The order of insertion fixes the ids: Ana 1, Bruno 2, Carla 3, Diego 4, Elena 5, ÑANDÚ
        // SAC 6. Tests address Carla as 3 and expect 7 for the next insert, so reordering or
        // extending this list means changing them too.
        add(person(QStringLiteral("Ana"), QStringLiteral("10000001")));
        add(person(QStringLiteral("Bruno"), QStringLiteral("20000002"), QStringLiteral("suppliers")));
        add(person(QStringLiteral("Carla"), QStringLiteral("30000003")));
        Person diego = person(QStringLiteral("Diego"), QStringLiteral("40000004"));
        diego.status = false;
        add(diego);
        add(person(QStringLiteral("Elena"), QStringLiteral("50000005"), QStringLiteral("customers"),
                   QStringLiteral("9")));
        add(person(QStringLiteral("ÑANDÚ SAC"), QStringLiteral("20123456789"), QStringLiteral("customers"),
                   QStringLiteral("6")));
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_logger = m_fixture->logger();
        // The fixture must exist first, since the store takes its logger and works on the database
        // the fixture sets up.
        m_store = std::make_unique<PersonLocalDataSource>(DatabaseHelper::instance(), m_logger);
        seed();
    }
    void cleanup()
    {
        // The store goes before the fixture it was built on, the reverse of the order in init().
        m_store.reset();
        m_fixture.reset();
    }

    void listAndCount_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");

        const QStringList searchCols{QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("type")};
        // Inactive Diego and Elena (type missing from the catalogue) never appear.
        QTest::newRow("default order") << QVariantMap{} << QString() << QStringList{} << QString()
                                       << QStringList{"ÑANDÚ SAC", "Carla", "Bruno", "Ana"};
        // Same result as the default order, which is therefore highest id first: 6, 3, 2, 1.
        QTest::newRow("p.id DESC") << QVariantMap{} << QStringLiteral("p.id DESC") << QStringList{} << QString()
                                   << QStringList{"ÑANDÚ SAC", "Carla", "Bruno", "Ana"};
        // Names sort by bytes, not by Spanish rules: Ñ lies above the ASCII letters, so ÑANDÚ SAC
        // comes last rather than being placed near N.
        QTest::newRow("name ASC") << QVariantMap{} << QStringLiteral("name ASC") << QStringList{} << QString()
                                  << QStringList{"Ana", "Bruno", "Carla", "ÑANDÚ SAC"};
        // Numbers compare as text: "30000003" comes before "20123456789" because 3 is above 2,
        // though the second is the larger number. Within the 20s, the third character decides, 1
        // against 0.
        QTest::newRow("p.number desc") << QVariantMap{} << QStringLiteral("p.number desc") << QStringList{}
                                       << QString() << QStringList{"Carla", "ÑANDÚ SAC", "Bruno", "Ana"};
        QTest::newRow("suppliers") << QVariantMap{{"type", "suppliers"}} << QString() << QStringList{} << QString()
                                   << QStringList{"Bruno"};
        // An invalid QVariant means that the filter was not set. Comparing the column with NULL
        // instead would match no row and give an empty list.
        QTest::newRow("null filter ignored") << QVariantMap{{"type", QVariant()}} << QStringLiteral("id")
                                             << QStringList{} << QString()
                                             << QStringList{"Ana", "Bruno", "Carla", "ÑANDÚ SAC"};
        QTest::newRow("filter never shows inactive")
            << QVariantMap{{"name", "Diego"}} << QString() << QStringList{} << QString() << QStringList{};
        // One matching column is enough. "20" occurs in 20000002 and 20123456789, but in no name
        // or type, so a search that required all three columns would find nobody.
        QTest::newRow("search over name, number, type")
            << QVariantMap{} << QStringLiteral("id") << searchCols << QStringLiteral("20")
            << QStringList{"Bruno", "ÑANDÚ SAC"};
        QTest::newRow("search matches supplier type")
            << QVariantMap{} << QStringLiteral("id") << searchCols << QStringLiteral("suppl")
            << QStringList{"Bruno"};
        // The text goes in as typed, so upper-case accented letters match.
        QTest::newRow("search as typed") << QVariantMap{} << QStringLiteral("id") << searchCols
                                         << QStringLiteral("ÑANDÚ") << QStringList{"ÑANDÚ SAC"};
        QTest::newRow("empty search ignores columns")
            << QVariantMap{} << QStringLiteral("id") << searchCols << QString()
            << QStringList{"Ana", "Bruno", "Carla", "ÑANDÚ SAC"};
        // The filter narrows the search result: "20" alone finds Bruno and ÑANDÚ SAC, and Bruno
        // drops out as a supplier.
        QTest::newRow("search and filter") << QVariantMap{{"type", "customers"}} << QStringLiteral("id")
                                           << searchCols << QStringLiteral("20") << QStringList{"ÑANDÚ SAC"};
    }
    void listAndCount()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, orderBy);
        QFETCH(QStringList, columns);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);

        // Page size 50 is larger than the seeded table, so the page holds the whole result and its
        // length must equal the count. Passing the same arguments to both calls shows up any
        // difference between their conditions.
        QCOMPARE(personStoreNames(m_store->getPaginatedItems(50, 1, filters, orderBy, columns, search)), expected);
        QCOMPARE(m_store->getTotalCount(filters, columns, search), qint64(expected.size()));
    }

    void pagesAndJoinedDescription()
    {
        // Four persons are visible, so with three to a page the second page skips Ana, Bruno and
        // Carla and holds one, and the third is empty.
        const QList<Person> page2 = m_store->getPaginatedItems(3, 2, {}, QStringLiteral("name"));
        QCOMPARE(personStoreNames(page2), QStringList{"ÑANDÚ SAC"});
        QCOMPARE(page2.first().identityDocumentType, QStringLiteral("RUC"));
        QCOMPARE(page2.first().identityDocumentTypeId, QStringLiteral("6"));
        QCOMPARE(m_store->getPaginatedItems(3, 3, {}, QStringLiteral("name")).size(), 0);
        // Page 0 is treated as page 1; it must not lead to a negative offset.
        QCOMPARE(personStoreNames(m_store->getPaginatedItems(2, 0, {}, QStringLiteral("name"))), (QStringList{"Ana", "Bruno"}));
        // The remote-id look-up of the shop server: page size 1 and one filter.
        Sql::exec(db(), QStringLiteral("UPDATE persons SET remote_id = 77 WHERE name = 'Carla'"));
        const auto one = m_store->getPaginatedItems(1, 1, {{"remote_id", 77}});
        QCOMPARE(personStoreNames(one), QStringList{"Carla"});
        QCOMPARE(one.first().remoteId, std::optional<qint64>(77));
    }

    void foreignIdentifiersAreRefused_data()
    {
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QStringList>("columns");
        // Column names cannot be bound as SQL values, so the store has to check them against the
        // columns it knows. Each row gives one unacceptable name in one place and leaves the other
        // arguments harmless.
        QTest::newRow("unknown order column") << QVariantMap{} << QStringLiteral("customer_name DESC")
                                              << QStringList{};
        QTest::newRow("order injection") << QVariantMap{} << QStringLiteral("id; DROP TABLE persons")
                                         << QStringList{};
        QTest::newRow("order on the joined table") << QVariantMap{} << QStringLiteral("c.description")
                                                   << QStringList{};
        QTest::newRow("filter key injection") << QVariantMap{{"1=1 OR type", "x"}} << QString() << QStringList{};
        // Filter keys must be bare column names, whereas an order may carry the prefix, as "p.id
        // DESC" does in listAndCount_data().
        QTest::newRow("prefixed filter key") << QVariantMap{{"p.type", "customers"}} << QString() << QStringList{};
        QTest::newRow("search column injection") << QVariantMap{} << QString()
                                                 << QStringList{QStringLiteral("name) OR (1=1")};
    }
    void foreignIdentifiersAreRefused()
    {
        QFETCH(QVariantMap, filters);
        QFETCH(QString, orderBy);
        QFETCH(QStringList, columns);

        // The search text must not be empty here: an empty search ignores the columns, and the bad
        // search column would then go unnoticed.
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 m_store->getPaginatedItems(10, 1, filters, orderBy, columns, QStringLiteral("a")));
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo persons paginados")));
        if (orderBy.isEmpty()) { // the count takes no ordering
            QVERIFY_THROWS_EXCEPTION(AppException, m_store->getTotalCount(filters, columns, QStringLiteral("a")));
            QVERIFY(m_fixture->logText().contains(QStringLiteral("Error obteniendo conteo total de persons")));
        }
        QCOMPARE(personCount(), 6);
    }

    void insertRefusesActiveDuplicates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("refused");
        // Either the name or the number is enough for a refusal, and the type plays no part: the
        // new record is a customer, yet Bruno's number is refused although he is a supplier.
        QTest::newRow("same number, other name") << QStringLiteral("Andrea") << QStringLiteral("10000001") << true;
        QTest::newRow("same name, other number") << QStringLiteral("Carla") << QStringLiteral("99") << true;
        QTest::newRow("supplier's number") << QStringLiteral("Otro") << QStringLiteral("20000002") << true;
        QTest::newRow("name of an inactive person") << QStringLiteral("Diego") << QStringLiteral("99") << false;
        // The names are compared with case, so "ana" does not clash with "Ana".
        QTest::newRow("name differing in case") << QStringLiteral("ana") << QStringLiteral("99") << false;
        QTest::newRow("new") << QStringLiteral("Fabio") << QStringLiteral("60000006") << false;
    }
    void insertRefusesActiveDuplicates()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(bool, refused);

        Person p = person(name, number);
        p.id = 3; // a record's own id is never reused
        p.email = QStringLiteral("x@example.com");
        if (refused) {
            try {
                m_store->insertItem(p);
                // Reached only if the insert went through; QFAIL records the failure and returns
                // from the test.
                QFAIL("no exception");
            } catch (const PersonAlreadyExistsException &e) {
                // The message quotes the new record's name even when the number caused the clash,
                // as with "Andrea" and 10000001.
                QCOMPARE(e.message(),
                         QStringLiteral("Ya existe una persona con el nombre o documento de identidad \"") + name
                             + QLatin1Char('"'));
            }
            QVERIFY(m_fixture->logText().contains(QStringLiteral("Error insertando item en persons")));
            QCOMPARE(personCount(), 6);
            return;
        }
        const qint64 id = m_store->insertItem(p);
        // Six seeded rows make 7 the next id. Had the record's id 3 been used, the insert would
        // have hit Carla's row.
        QCOMPARE(id, 7);
        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM persons WHERE id = ?"), {id});
        QCOMPARE(row->value("name").toString(), name);
        QCOMPARE(row->value("number").toString(), number);
        QCOMPARE(row->value("email").toString(), QStringLiteral("x@example.com"));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_CREATE"));
        QCOMPARE(row->value("status").toInt(), 1);
        // Carla (id 3) is untouched
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT name FROM persons WHERE id = 3")).toString(),
                 QStringLiteral("Carla"));
    }

    void updateRewritesRow()
    {
        // An update may take another active person's name and number.
        Person carla = m_store->getItemById(3).value();
        carla.name = QStringLiteral("Ana");
        carla.number = QStringLiteral("10000001");
        carla.syncStatus = QStringLiteral("PENDING_UPDATE");
        // Unlike insertItem(), an update makes no duplicate check, so Carla may take over Ana's
        // data. The return value is the number of rows changed.
        QCOMPARE(m_store->updateItem(carla, 3), 1);
        const auto row = Sql::selectOne(db(), QStringLiteral("SELECT * FROM persons WHERE id = 3"));
        QCOMPARE(row->value("name").toString(), QStringLiteral("Ana"));
        QCOMPARE(row->value("sync_status").toString(), QStringLiteral("PENDING_UPDATE"));

        // A record carrying another row's id rewrites row 3 only; row 1 stays.
        carla.id = 1;
        // The name has to change again, because rows 1 and 3 are both called Ana by now and a
        // write to the wrong row would not show.
        carla.name = QStringLiteral("Carla otra vez");
        QCOMPARE(m_store->updateItem(carla, 3), 1);
        QCOMPARE(personCount(), 6);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT name FROM persons WHERE id = 1")).toString(),
                 QStringLiteral("Ana"));
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT name FROM persons WHERE id = 3")).toString(),
                 QStringLiteral("Carla otra vez"));
    }

    // A missing row is reported by an exception rather than by a result of 0, and the update must
    // not fall back to inserting the record.
    void updateOfMissingRowFails()
    {
        Person ghost = person(QStringLiteral("Nadie"), QStringLiteral("0"));
        ghost.id = 99;
        try {
            m_store->updateItem(ghost, 99);
            QFAIL("no exception");
        } catch (const PersonNotFoundException &e) {
            QCOMPARE(e.message(), QStringLiteral("No se encontró la persona con id 99"));
        }
        QVERIFY(m_fixture->logText().contains(QStringLiteral("Error actualizando item ID: 99 en persons")));
        QCOMPARE(personCount(), 6);
        QCOMPARE(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM persons WHERE name = 'Nadie'")).toInt(), 0);
    }

    void apiBodyCarriesBackOfficeId()
    {
        Person p = person(QStringLiteral("Ana"), QStringLiteral("10000001"));
        p.id = 5;
        // The local id 5 means nothing to the remote side, so without a remote id the body has no
        // id at all.
        QVariantMap body = m_store->toMapForApi(p);
        QVERIFY(!body.contains(QStringLiteral("id")));
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
        QCOMPARE(body.value("name").toString(), QStringLiteral("Ana"));

        // Once remoteId is set, its value travels under the key "id", and the column name
        // remote_id stays out of the body.
        p.remoteId = 812;
        body = m_store->toMapForApi(p);
        QCOMPARE(body.value("id").toLongLong(), 812);
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
    }
};

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestPersonStore)
#include "test_person_store.moc"
