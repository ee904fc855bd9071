/*
 * Checks the map readers and writers of Company and Establishment, which treat bad input
 * differently. Company::fromMap demands both dates and throws FormatException for wrongly typed
 * text, while Establishment::fromMap accepts an empty map and replaces unusable values with null,
 * zero or the current time. Fixtures go through fromMap and then a writer, and the result is
 * compared with a golden map or, for single values, through the row the writer produces. The
 * Company tests also pin down which output may carry credentials. A frozen clock makes the
 * substituted dates predictable.
 */
#include "models/company.h"
#include "models/establishment.h"
#include "models/value_readers.h"

#include "map_compare.h"

#include <QTest>

namespace {

const DateTime kCompanyNow = *DateTime::local(2026, 12, 14, 9, 30, 0);

QVariantMap companyFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

// The smallest company the reader takes.
QVariantMap minimalCompany()
{
    // Only the two dates are required. Tests add one key to this map, or overwrite a date in it,
    // so that the outcome depends on that key alone.
    return {
        {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00")},
        {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T10:00:00")},
    };
}

// Seven columns. The shop map must lack them all, while the row must have them all: there the
// certificate keeps its value and the other six are written as null.
const QStringList kCredentialKeys = {
    QStringLiteral("soap_username"),        QStringLiteral("soap_password"),
    QStringLiteral("certificate"),          QStringLiteral("soap_username_guides"),
    QStringLiteral("soap_password_guides"), QStringLiteral("soap_clientid_guides"),
    QStringLiteral("soap_clientsecret_guides"),
};

} // namespace

class TestCompany : public QObject
{
    Q_OBJECT

private slots:
    void init() { DateTime::setClock([] { return kCompanyNow; }); }
    void cleanup() { DateTime::resetClock(); }

    // ---- Company ---------------------------------------------------------

    void backOfficeObjectToEveryForm()
    {
        const Company c = Company::fromMap(companyFixture("company_backoffice.json"));
        // The back office's "id" lands in id; the object names no "remote_id".
        QCOMPARE(c.id, std::optional<qint64>(7));
        QCOMPARE(c.remoteId, std::nullopt);
        QCOMPARE(c.syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(c.soapPassword, std::optional<QString>(QStringLiteral("moddatos")));
        QVERIFY(c.createdAt.isUtc());

        // Back-office body: no "id" without remoteId, credentials as held.
        POS_COMPARE_MAPS(c.toMapForApi(), companyFixture("company_backoffice_api_golden.json"));
        // Row: "id" as held, the six service credentials always null.
        POS_COMPARE_MAPS(c.toMapForDb(), companyFixture("company_backoffice_db_golden.json"));

        // Before this, the record held id 7 but no remoteId and its body had no "id". Setting
        // remoteId is what makes the key appear, so the body's "id" depends on remoteId and not on
        // id.
        Company withRemote = c;
        withRemote.remoteId = 7;
        QVariantMap api = companyFixture("company_backoffice_api_golden.json");
        api.insert(QStringLiteral("id"), qlonglong(7));
        POS_COMPARE_MAPS(withRemote.toMapForApi(), api);
    }

    void rowToRowAndShopMap()
    {
        const Company c = Company::fromMap(companyFixture("company_row.json"));
        QCOMPARE(c.modulesAndLevels.modules.size(), 2);
        QCOMPARE(c.modulesAndLevels.levels.size(), 1);
        QCOMPARE(c.modulesAndLevels.modules[1].status, false);
        QCOMPARE(c.modulesAndLevels.levels[0].parentId, 10);

        // The reader takes the modules from this key, but toMapForDb does not write it back, so it
        // has to leave the expected map before the comparison.
        QVariantMap row = companyFixture("company_row.json");
        row.remove(QStringLiteral("modules_and_levels"));
        POS_COMPARE_MAPS(c.toMapForDb(), row);
        POS_COMPARE_MAPS(c.toShopMap(), companyFixture("company_shop_golden.json"));
    }

    // The shop map is what the local server serves and the cash report embeds:
    // no credential key at all, even when the record holds every credential.
    void shopMapCarriesNoCredentials()
    {
        Company c = Company::fromMap(companyFixture("company_backoffice.json"));
        // Confirms first that the record really holds credentials. Otherwise their absence from
        // the shop map could simply come from empty fields.
        QVERIFY(c.certificate && c.soapUsername && c.soapClientsecretGuides);
        const QVariantMap shop = c.toShopMap();
        const QVariantMap row = c.toMapForDb();
        for (const QString &key : kCredentialKeys) {
            QVERIFY2(!shop.contains(key), qPrintable(key));
            QVERIFY2(row.contains(key), qPrintable(key)); // the stored row keeps its columns
        }
        // The sizes also catch a key added by mistake under another name: 25 row columns less the
        // 7 credential keys leave 18. A new column in either writer means updating these counts.
        QCOMPARE(shop.size(), 18);
        QCOMPARE(row.size(), 25);
        QCOMPARE(row.value(QStringLiteral("certificate")).toString(), QStringLiteral("cert_20601234567.pem"));

        // A client device reads the shop map back into a company.
        const Company fromShop = Company::fromMap(shop);
        QCOMPARE(fromShop.name, c.name);
        QCOMPARE(fromShop.certificate, std::nullopt);
        QCOMPARE(fromShop.soapPassword, std::nullopt);
        QCOMPARE(fromShop.createdAt, c.createdAt);
        POS_COMPARE_MAPS(fromShop.toShopMap(), shop);
    }

    // Integers are read leniently: true becomes 1 and the text "12" becomes 12, but a double such
    // as 6.0, a list or the text "x7" becomes null instead of an error. An incoming sync_status is
    // dropped, and the row says SYNCED.
    void readerValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("written"); // as the row writes it back
        QTest::newRow("id true") << "id" << QVariant(true) << QVariant(qlonglong(1));
        QTest::newRow("id false") << "id" << QVariant(false) << QVariant(qlonglong(0));
        QTest::newRow("id text") << "id" << QVariant(QStringLiteral("12")) << QVariant(qlonglong(12));
        QTest::newRow("amazonia text 1") << "operation_amazonia" << QVariant(QStringLiteral("1")) << QVariant(qlonglong(1));
        QTest::newRow("amazonia true") << "operation_amazonia" << QVariant(true) << QVariant(qlonglong(1));
        QTest::newRow("doc type double") << "identity_document_type_id" << QVariant(6.0) << QVariant();
        QTest::newRow("doc type list") << "identity_document_type_id" << QVariant(QVariantList{6}) << QVariant();
        QTest::newRow("remote id garbage") << "remote_id" << QVariant(QStringLiteral("x7")) << QVariant();
        QTest::newRow("number missing") << "number" << QVariant() << QVariant();
        QTest::newRow("name missing") << "name" << QVariant() << QVariant(QStringLiteral(""));
        QTest::newRow("trade name empty") << "trade_name" << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
        QTest::newRow("sync status ignored") << "sync_status" << QVariant(QStringLiteral("PENDING_UPDATE"))
                                             << QVariant(QStringLiteral("SYNCED"));
        QTest::newRow("created date only") << "created_at" << QVariant(QStringLiteral("2024-05-01"))
                                           << QVariant(QStringLiteral("2024-05-01T00:00:00.000"));
        // A date with an offset is converted to UTC: 10:00 at -05:00 is written as 15:00 with a Z.
        // The date-only case above becomes midnight with no zone mark.
        QTest::newRow("created with offset") << "created_at" << QVariant(QStringLiteral("2024-05-01T10:00:00-05:00"))
                                             << QVariant(QStringLiteral("2024-05-01T15:00:00.000Z"));
    }
    void readerValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, written);
        QVariantMap map = minimalCompany();
        // For the "missing" cases this stores an invalid QVariant under the key, so the reader
        // meets a null value and not an absent key.
        map.insert(key, value);
        const QVariantMap row = Company::fromMap(map).toMapForDb();
        // QVariantMap::value also gives an invalid QVariant for an absent key, so without this
        // check a dropped column would pass in the cases that expect null.
        QVERIFY(row.contains(key));
        const QString d = TestSupport::diff(written, row.value(key));
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // Unlike the integer fields, text fields do not convert: a number, flag or list is an error.
    // Dates must be text in an accepted format, so null, day-first text and an epoch integer all
    // throw.
    void readerFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("created missing") << "created_at" << QVariant();
        QTest::newRow("updated missing") << "updated_at" << QVariant();
        QTest::newRow("created d/m/y") << "created_at" << QVariant(QStringLiteral("01/05/2024"));
        QTest::newRow("created empty") << "created_at" << QVariant(QStringLiteral(""));
        QTest::newRow("created epoch") << "created_at" << QVariant(qlonglong(1714557600000));
        QTest::newRow("number as number") << "number" << QVariant(qlonglong(20601234567));
        QTest::newRow("name as number") << "name" << QVariant(qlonglong(5));
        QTest::newRow("trade name bool") << "trade_name" << QVariant(true);
        QTest::newRow("logo list") << "logo" << QVariant(QVariantList{QStringLiteral("a")});
        QTest::newRow("password number") << "soap_password" << QVariant(qlonglong(1234));
    }
    void readerFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap map = minimalCompany();
        map.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(FormatException, Company::fromMap(map));
    }

    void modulesAndLevelsReader()
    {
        QVariantMap map = minimalCompany();
        const Company none = Company::fromMap(map);
        QVERIFY(none.modulesAndLevels.modules.isEmpty() && none.modulesAndLevels.levels.isEmpty());

        // A value of the wrong kind as a whole, here a list or a text, is ignored and gives no
        // modules or levels. Only a map with a broken list inside it throws, as the end of this
        // test shows.
        for (const QVariant &odd : {QVariant(QVariantList{QVariantMap{}}), QVariant(QStringLiteral("x"))}) {
            map.insert(QStringLiteral("modules_and_levels"), odd);
            const Company c = Company::fromMap(map);
            QVERIFY(c.modulesAndLevels.modules.isEmpty() && c.modulesAndLevels.levels.isEmpty());
        }

        ModuleAndLevels held;
        Module pos;
        pos.value = QStringLiteral("pos");
        held.modules.append(pos);
        map.insert(QStringLiteral("modules_and_levels"), QVariant::fromValue(held));
        // The reader also accepts a ModuleAndLevels already wrapped in a QVariant. value(0) gives
        // a default Module if the list is empty, so a failure is reported as a mismatch and not as
        // an out-of-range access.
        QCOMPARE(Company::fromMap(map).modulesAndLevels.modules.value(0).value, QStringLiteral("pos"));

        // A malformed list inside the map is an error of the modules reader.
        map.insert(QStringLiteral("modules_and_levels"), QVariantMap{{QStringLiteral("modules"), QStringLiteral("x")}});
        QVERIFY_THROWS_EXCEPTION(FormatException, Company::fromMap(map));
    }

    // A company with no id still writes the "id" column, as null. The service credentials set here
    // are withheld from the row but still go into the back-office body, which shows that the row
    // writer blanks them and the record keeps them.
    void neverStoredCompanyRow()
    {
        Company c;
        c.name = QStringLiteral("Bodega");
        c.soapUsername = QStringLiteral("user");
        c.soapClientsecretGuides = QStringLiteral("secret");
        const QVariantMap row = c.toMapForDb();
        QVERIFY(row.contains(QStringLiteral("id")));
        QVERIFY(isNullValue(row.value(QStringLiteral("id"))));
        QVERIFY(isNullValue(row.value(QStringLiteral("soap_username"))));
        QVERIFY(isNullValue(row.value(QStringLiteral("soap_clientsecret_guides"))));
        QVERIFY(!c.toMapForApi().contains(QStringLiteral("id")));
        QCOMPARE(c.toMapForApi().value(QStringLiteral("soap_username")).toString(), QStringLiteral("user"));
    }

    // ---- Establishment ---------------------------------------------------

    void establishmentRowToEveryForm()
    {
        const Establishment e = Establishment::fromMap(companyFixture("company_establishment_row.json"));
        POS_COMPARE_MAPS(e.toMapForDb(), companyFixture("company_establishment_db_golden.json"));
        POS_COMPARE_MAPS(e.toMapForApi(), companyFixture("company_establishment_api_golden.json"));
        POS_COMPARE_MAPS(e.toMapForApiLocal(), companyFixture("company_establishment_local_golden.json"));
        // The shop server's form reads back to the same record.
        POS_COMPARE_MAPS(Establishment::fromMap(e.toMapForApiLocal()).toMapForApiLocal(), e.toMapForApiLocal());
    }

    void establishmentFromBackOffice()
    {
        const Establishment e = Establishment::fromMap(companyFixture("company_establishment_backoffice.json"));
        QCOMPARE(e.id, std::optional<qint64>(12));
        QCOMPARE(e.remoteId, std::nullopt);
        QCOMPARE(e.provinceId, std::optional<QString>(QStringLiteral("1501")));
        QCOMPARE(e.email, std::nullopt);
        QCOMPARE(e.telephone, std::optional<QString>(QStringLiteral("42")));
        QCOMPARE(e.code, QStringLiteral("1"));
        QCOMPARE(e.customerId, std::optional<qint64>(9));
        QCOMPARE(e.logo, std::nullopt);
        QCOMPARE(e.defaultDocumentType03, true);
        QCOMPARE(e.printerDocumentType01, true);
        QCOMPARE(e.printerDocumentType03, true);
        QCOMPARE(e.printerDocumentType80, false);
        // Epoch integers are milliseconds (no seconds rule), read as local time.
        QCOMPARE(e.createdAt.toIsoString(), QStringLiteral("2024-05-01T05:00:00.000"));
        // The text ends in Z, so it reads the same in any time zone. The createdAt text above is
        // local time converted from an epoch, so its expected hour holds only when the process
        // runs in the matching zone.
        QCOMPARE(e.updatedAt.toIsoString(), QStringLiteral("2024-05-02T14:15:30.000Z"));
        QCOMPARE(e.syncStatus, QStringLiteral(""));
        QCOMPARE(e.toMapForDb().value(QStringLiteral("sync_status")), QVariant(QStringLiteral("")));
    }

    // Each case reads a map with a single key, which works because Establishment requires none.
    // Text is parsed where it fits, so "15" gives 15 and "true" gives 1, while "yes" gives 0.
    // Doubles are not converted: 15.0 gives a null id and 1.0 a cleared flag.
    void establishmentTolerantValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("written"); // as the row writes it back
        QTest::newRow("country empty") << "country_id" << QVariant(QStringLiteral("")) << QVariant();
        QTest::newRow("description missing") << "description" << QVariant() << QVariant(QStringLiteral(""));
        QTest::newRow("address missing") << "address" << QVariant() << QVariant(QStringLiteral(""));
        QTest::newRow("remote id text") << "remote_id" << QVariant(QStringLiteral("15")) << QVariant(qlonglong(15));
        QTest::newRow("remote id double") << "remote_id" << QVariant(15.0) << QVariant();
        QTest::newRow("flag missing") << "printer_document_type_01" << QVariant() << QVariant(0);
        QTest::newRow("flag text true") << "printer_document_type_01" << QVariant(QStringLiteral("true")) << QVariant(1);
        QTest::newRow("flag text yes") << "printer_document_type_01" << QVariant(QStringLiteral("yes")) << QVariant(0);
        QTest::newRow("flag double") << "printer_document_type_01" << QVariant(1.0) << QVariant(0);
        // From here on, unusable dates become the frozen time. The expected text comes from the
        // constant and not from the clock, since QtTest runs a _data function before init() has
        // replaced the clock.
        QTest::newRow("created missing") << "created_at" << QVariant() << QVariant(kCompanyNow.toIsoString());
        QTest::newRow("created d/m/y") << "created_at" << QVariant(QStringLiteral("2024/05/01")) << QVariant(kCompanyNow.toIsoString());
        // Taken as milliseconds, this value lies about 285,000 years after 1970. The reader treats
        // it as unusable and falls back to the current time like the other bad dates.
        QTest::newRow("created huge epoch") << "created_at" << QVariant(qlonglong(9'000'000'000'000'000LL))
                                            << QVariant(kCompanyNow.toIsoString());
        QTest::newRow("created double") << "created_at" << QVariant(12.5) << QVariant(kCompanyNow.toIsoString());
        QTest::newRow("sync status kept") << "sync_status" << QVariant(QStringLiteral("PENDING_UPDATE"))
                                          << QVariant(QStringLiteral("PENDING_UPDATE"));
    }
    void establishmentTolerantValues()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, written);
        const QVariantMap row = Establishment::fromMap({{key, value}}).toMapForDb();
        const QString d = TestSupport::diff(written, row.value(key));
        QVERIFY2(d.isEmpty(), qPrintable(d));
    }

    // With no ids set, each form treats them differently: the row omits "id" but keeps
    // "remote_id", the back-office body omits "id", and the local form writes "id" as null. This
    // differs from Company, whose row holds a null "id".
    void establishmentIdsByForm()
    {
        const Establishment e = Establishment::fromMap({});
        QVERIFY(!e.toMapForDb().contains(QStringLiteral("id")));
        QVERIFY(e.toMapForDb().contains(QStringLiteral("remote_id")));
        QVERIFY(!e.toMapForApi().contains(QStringLiteral("id")));
        QVERIFY(e.toMapForApiLocal().contains(QStringLiteral("id")));
        QVERIFY(isNullValue(e.toMapForApiLocal().value(QStringLiteral("id"))));
        QVERIFY(!e.toMapForApiLocal().contains(QStringLiteral("sync_status")));
    }
};

// This main creates no application object, so the tests here cannot rely on a QCoreApplication.
// The moc file is included below because the Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestCompany)

#include "test_company.moc"
