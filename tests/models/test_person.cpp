/*
 * Checks how Person converts to and from its three map forms: the database row, the back office
 * form and the local server form. The helpers load JSON fixtures and build andina(), a well-filled
 * record from which several tests derive their expected values by changing or resetting members.
 * Writers are compared with fixture maps, readers with Person objects through compareRecords(),
 * which itself goes through toMapForApiLocal(). The later tests give Person::fromMap() one unusual
 * value at a time and pin whether it is converted, reads as none or makes the read throw
 * FormatException.
 */
#include "models/app_exception.h"
#include "models/person.h"
#include "map_compare.h"

#include <QTest>

namespace {

QVariantMap personFixture(const char *name)
{
    // POS_MODELS_FIXTURES has to expand to a string literal, because the compiler joins it to "/"
    // inside QStringLiteral. The name passes through QLatin1String, so fixture file names must
    // stay within Latin-1.
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

// The last argument counts microseconds. The result of DateTime::local() is dereferenced straight
// away, so callers must pass fields that form a real date and time.
DateTime personLocal(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::local(y, mo, d, h, mi, s, us);
}

// The UTC counterpart, with the same precondition: personUtc(2024, 5, 2, 15, 0, 0, 250000) is a
// quarter of a second past 15:00 UTC.
DateTime personUtc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::utcFields(y, mo, d, h, mi, s, us);
}

// The shared sample record. The three writer fixtures describe it, and the "back office" and
// "local server" rows start from it, so a changed value here needs the same change in those JSON
// files. `comment` is left unset.
Person andina()
{
    Person p;
    p.id = 7;
    p.remoteId = 120;
    p.number = QStringLiteral("20512345678");
    p.name = QStringLiteral("Comercial Andina SAC");
    p.enabled = true;
    p.identityDocumentTypeId = QStringLiteral("6");
    p.identityDocumentType = QStringLiteral("RUC");
    p.tradeName = QStringLiteral("Andina");
    p.countryId = QStringLiteral("PE");
    p.departmentId = QStringLiteral("15");
    p.provinceId = QStringLiteral("1501");
    p.districtId = QStringLiteral("150101");
    p.address = QStringLiteral("Av. Arequipa 123");
    p.condition = QStringLiteral("HABIDO");
    p.state = QStringLiteral("ACTIVO");
    p.email = QStringLiteral("ventas@andina.pe");
    p.telephone = QStringLiteral("014567890");
    p.perceptionAgent = false;
    p.personTypeId = 2;
    p.contact = QStringLiteral("Rosa Quispe");
    p.percentagePerception = 2.0;
    p.type = QStringLiteral("customers");
    p.status = true;
    p.syncStatus = QStringLiteral("PENDING_UPDATE");
    // One stamp is local and the other UTC with a fraction of a second, so a single record
    // exercises both ways of writing a date.
    p.createdAt = personLocal(2024, 5, 1, 10, 20, 30);
    p.updatedAt = personUtc(2024, 5, 2, 15, 0, 0, 250000);
    return p;
}

// Compares every field; the local-server form shows which one differs.
void compareRecords(const Person &actual, const Person &expected)
{
    // The comparison macros return only from this helper when they fail, not from the test that
    // called it. Call it as the last step of a test, as both present callers do.
    POS_COMPARE_MAPS(actual.toMapForApiLocal(), expected.toMapForApiLocal());
    // The local-server form has no "sync_status" key, so a difference in this member would not
    // show in the map comparison above.
    QCOMPARE(actual.syncStatus, expected.syncStatus);
    QVERIFY(actual == expected);
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. A slot whose name ends in _data is
// not a test itself: it fills the table of rows for the slot of the same name, which then runs
// once per row.
class TestPerson : public QObject
{
    Q_OBJECT

private slots:
    void writersMatchTheKeyTables();
    void writersOfANewCustomer();
    void readsTheThreeForms_data();
    void readsTheThreeForms();
    void rowRoundTripKeepsPerceptionData();
    void optionalBooleans_data();
    void optionalBooleans();
    void perceptionPercentage_data();
    void perceptionPercentage();
    void textDates_data();
    void textDates();
    void strictTextsFailTheRead_data();
    void strictTextsFailTheRead();
};

void TestPerson::writersMatchTheKeyTables()
{
    const Person p = andina();
    POS_COMPARE_MAPS(p.toMapForDb(), personFixture("person_db.json"));
    POS_COMPARE_MAPS(p.toMapForApi(), personFixture("person_api.json"));
    POS_COMPARE_MAPS(p.toMapForApiLocal(), personFixture("person_api_local.json"));
}

void TestPerson::writersOfANewCustomer()
{
    Person p;
    p.number = QStringLiteral("99999999");
    p.name = QStringLiteral("Clientes varios");
    p.identityDocumentTypeId = QStringLiteral("0");
    p.type = QStringLiteral("customers");

    // A record that was never stored has no id. The row leaves the key out altogether, while an
    // unset `remoteId` or `status` is written as an explicit null.
    const QVariantMap row = p.toMapForDb();
    QVERIFY(!row.contains(QStringLiteral("id")));
    // The key is checked before its value because QVariantMap::value() returns an invalid QVariant
    // for a missing key, and that counts as null too.
    QVERIFY(row.contains(QStringLiteral("remote_id")));
    QVERIFY(row.value(QStringLiteral("remote_id")).isNull());
    QVERIFY(row.contains(QStringLiteral("status")));
    QVERIFY(row.value(QStringLiteral("status")).isNull());
    QVERIFY(row.value(QStringLiteral("enabled")).isNull());
    // Nothing above sets `syncStatus`, so this pins the value a newly built Person starts with.
    QCOMPARE(row.value(QStringLiteral("sync_status")).toString(), QStringLiteral("SYNCED"));
    QVERIFY(!row.contains(QStringLiteral("identity_document_type")));

    const QVariantMap api = p.toMapForApi();
    QVERIFY(!api.contains(QStringLiteral("id")));
    QVERIFY(!api.contains(QStringLiteral("remote_id")));
    QVERIFY(!api.contains(QStringLiteral("sync_status")));

    // Inside this function the variable hides the personLocal() helper. Unlike the other two
    // forms, this one keeps "id" as a null entry when there is no id.
    const QVariantMap personLocal = p.toMapForApiLocal();
    QVERIFY(personLocal.contains(QStringLiteral("id")));
    QVERIFY(personLocal.value(QStringLiteral("id")).isNull());
    QVERIFY(personLocal.value(QStringLiteral("remote_id")).isNull());
    QVERIFY(!personLocal.contains(QStringLiteral("sync_status")));
}

void TestPerson::readsTheThreeForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Person>("expected");

    // Members not assigned here, such as `remoteId`, `tradeName` and `email`, stay at their
    // defaults and are compared as such, so the fixture must not supply them.
    Person row;
    row.id = 3;
    row.number = QStringLiteral("45678912");
    row.name = QStringLiteral("Juan Pérez");
    row.enabled = true;
    row.identityDocumentTypeId = QStringLiteral("1");
    row.identityDocumentType = QStringLiteral("DNI");
    row.countryId = QStringLiteral("PE");
    row.address = QStringLiteral("Jr. Junín 456");
    row.telephone = QStringLiteral("987654321");
    row.perceptionAgent = false;
    row.comment = QStringLiteral("Cliente frecuente");
    row.type = QStringLiteral("customers");
    row.status = false; // soft-deleted
    row.syncStatus = QStringLiteral("PENDING_CREATE");
    row.createdAt = personLocal(2024, 5, 1, 10, 20, 30);
    row.updatedAt = personLocal(2024, 5, 1, 10, 20, 30);
    QTest::newRow("database row") << QStringLiteral("person_source_row.json") << row;

    // The back office's "id" lands in `id`; callers move it to `remoteId`.
    Person office = andina();
    // 120 is the number andina() holds as `remoteId`; reading the back office form puts it in `id`
    // and leaves `remoteId` without a value.
    office.id = 120;
    office.remoteId.reset();
    office.perceptionAgent = true;
    office.contact.reset();
    office.syncStatus = QString(QLatin1String("")); // no "sync_status" key
    office.createdAt = personUtc(2024, 5, 1, 10);
    office.updatedAt = personLocal(2024, 5, 1); // a date alone is local midnight
    QTest::newRow("back office") << QStringLiteral("person_source_backoffice.json") << office;

    Person served = andina();
    // The resets list what reading this source must leave as none. Members not touched here, such
    // as `id`, `remoteId` and `updatedAt`, must still come back equal to those of andina().
    served.countryId.reset();
    served.departmentId.reset();
    served.provinceId.reset();
    served.districtId.reset();
    served.address.reset();
    served.condition.reset();
    served.state.reset();
    served.email.reset();
    served.telephone.reset();
    served.perceptionAgent.reset();
    served.contact.reset();
    served.percentagePerception = 2.5;
    served.createdAt.reset();
    served.syncStatus = QString(QLatin1String(""));
    QTest::newRow("local server") << QStringLiteral("person_source_local.json") << served;
}

void TestPerson::readsTheThreeForms()
{
    QFETCH(QString, file);
    QFETCH(Person, expected);
    // The temporary made by toLatin1() lives until the end of the full expression, so the pointer
    // stays valid while personFixture() uses it.
    compareRecords(Person::fromMap(personFixture(file.toLatin1().constData())), expected);
}

void TestPerson::rowRoundTripKeepsPerceptionData()
{
    // A customer saved on this device (or sent by a client device in its row
    // form) keeps its perception data.
    Person p = andina();
    // Both values differ from those andina() sets (false and 2.0), and 0.5 would be lost if the
    // percentage went through a whole number.
    p.perceptionAgent = true;
    p.percentagePerception = 0.5;
    Person back = Person::fromMap(p.toMapForDb());
    back.identityDocumentType = p.identityDocumentType; // not a column
    compareRecords(back, p);
}

void TestPerson::optionalBooleans_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected"); // bool, or invalid for none

    // Text is compared without regard to case but is not trimmed: "TRUE" and "1" give true, while
    // " 1" and "yes" give false. An integer is true only when it is 1, so 2 gives false.
    QTest::newRow("text TRUE") << QVariant(QStringLiteral("TRUE")) << QVariant(true);
    QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << QVariant(true);
    QTest::newRow("blank then 1") << QVariant(QStringLiteral(" 1")) << QVariant(false);
    QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << QVariant(false);
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << QVariant();
    QTest::newRow("integer 1") << QVariant(qlonglong(1)) << QVariant(true);
    QTest::newRow("integer 2") << QVariant(qlonglong(2)) << QVariant(false);
    QTest::newRow("integer 0") << QVariant(qlonglong(0)) << QVariant(false);
    // A double is not taken as a boolean at all: 1.0 reads as none, not as true and not as false.
    QTest::newRow("double 1.0") << QVariant(1.0) << QVariant();
    QTest::newRow("false") << QVariant(false) << QVariant(false);
    QTest::newRow("missing") << QVariant() << QVariant();
}

void TestPerson::optionalBooleans()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // An invalid QVariant stands for "no value expected". Turning it into nullopt keeps none apart
    // from false, which toBool() alone would merge.
    const std::optional<bool> want = expected.isValid() ? std::optional<bool>(expected.toBool()) : std::nullopt;

    // The three keys follow one reading rule, so each table row is tried on all of them, every
    // time in a map of its own.
    for (const char *key : {"enabled", "status", "perception_agent"}) {
        QVariantMap map;
        // For the "missing" row the key is left out entirely, so that row tests an absent key and
        // not a null one.
        if (value.isValid())
            map.insert(QLatin1String(key), value);
        const Person p = Person::fromMap(map);
        const std::optional<bool> got = QLatin1String(key) == QLatin1String("enabled") ? p.enabled
            : QLatin1String(key) == QLatin1String("status")                            ? p.status
                                                                                       : p.perceptionAgent;
        // The key is the failure message, since the table row alone does not tell which of the
        // three members went wrong.
        QVERIFY2(got == want, key);
    }
}

void TestPerson::perceptionPercentage_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected"); // double, or invalid for none

    QTest::newRow("text 2.5") << QVariant(QStringLiteral("2.5")) << QVariant(2.5);
    QTest::newRow("integer 2") << QVariant(qlonglong(2)) << QVariant(2.0);
    QTest::newRow("double") << QVariant(0.75) << QVariant(0.75);
    QTest::newRow("text abc") << QVariant(QStringLiteral("abc")) << QVariant();
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << QVariant();
    // QVariant itself would convert true to 1.0, so this row pins that a boolean is refused as a
    // number.
    QTest::newRow("true") << QVariant(true) << QVariant();
    QTest::newRow("null") << QVariant() << QVariant();
}

void TestPerson::perceptionPercentage()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    // The key is inserted even when the value is invalid, so the "null" row tests a key that is
    // present and holds null.
    const Person p = Person::fromMap({{QStringLiteral("percentage_perception"), value}});
    // Presence is compared first; the dereference below runs only once both sides are known to
    // hold a value.
    QCOMPARE(p.percentagePerception.has_value(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(*p.percentagePerception, expected.toDouble());
}

void TestPerson::textDates_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<std::optional<DateTime>>("expected");

    QTest::newRow("date alone") << QVariant(QStringLiteral("2024-05-01"))
                                << std::optional<DateTime>(personLocal(2024, 5, 1));
    QTest::newRow("UTC instant") << QVariant(QStringLiteral("2024-05-01T10:00:00Z"))
                                 << std::optional<DateTime>(personUtc(2024, 5, 1, 10));
    QTest::newRow("blank separator") << QVariant(QStringLiteral("2024-05-01 10:20:30"))
                                     << std::optional<DateTime>(personLocal(2024, 5, 1, 10, 20, 30));
    // A text in an unsupported layout reads as none and does not fail the read, unlike the wrongly
    // typed texts in strictTextsFailTheRead().
    QTest::newRow("day/month/year") << QVariant(QStringLiteral("01/05/2024")) << std::optional<DateTime>();
    QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << std::optional<DateTime>();
    // 1714557600000 milliseconds is 2024-05-01 10:00 UTC, the instant of the "UTC instant" row,
    // yet as a number it reads as none.
    QTest::newRow("epoch number") << QVariant(qlonglong(1714557600000)) << std::optional<DateTime>();
    QTest::newRow("null") << QVariant() << std::optional<DateTime>();
}

void TestPerson::textDates()
{
    QFETCH(QVariant, value);
    QFETCH(std::optional<DateTime>, expected);
    const Person p = Person::fromMap({{QStringLiteral("created_at"), value}, {QStringLiteral("updated_at"), value}});
    QVERIFY(p.createdAt == expected);
    QVERIFY(p.updatedAt == expected);
    // Whether the value is local or UTC decides how it is written later, so that flag is checked
    // beside the equality.
    if (expected)
        QCOMPARE(p.createdAt->isUtc(), expected->isUtc());
}

void TestPerson::strictTextsFailTheRead_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Values of another type are not turned into text: the number 123 throws instead of becoming
    // "123". The same holds for a code made of digits, so a "district_id" of 150101 has to arrive
    // as a text.
    QTest::newRow("trade_name number") << QStringLiteral("trade_name") << QVariant(qlonglong(123));
    QTest::newRow("address bool") << QStringLiteral("address") << QVariant(true);
    QTest::newRow("email double") << QStringLiteral("email") << QVariant(1.5);
    QTest::newRow("telephone list") << QStringLiteral("telephone") << QVariant(QVariantList{QStringLiteral("1")});
    QTest::newRow("comment map") << QStringLiteral("comment") << QVariant(QVariantMap{{QStringLiteral("a"), 1}});
    QTest::newRow("district_id number") << QStringLiteral("district_id") << QVariant(qlonglong(150101));
}

void TestPerson::strictTextsFailTheRead()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // The base map is the one that reads without failure in the "database row" case, so an
    // exception here comes from the single key replaced below.
    QVariantMap map = personFixture("person_source_row.json");
    map.insert(key, value);
    QVERIFY_THROWS_EXCEPTION(FormatException, Person::fromMap(map));

    map.insert(key, QVariant()); // null reads as none
    const QVariantMap back = Person::fromMap(map).toMapForApiLocal();
    QVERIFY(back.value(key).isNull());
}

// No application object is created, as these tests only convert values. The class with Q_OBJECT
// lives in this source file, so the moc output has to be included after it.
QTEST_APPLESS_MAIN(TestPerson)
#include "test_person.moc"
