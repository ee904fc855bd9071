/*
 * Pins down how point-of-sale catalogue models are read from loosely typed maps and written back,
 * using Qt Test. JSON fixtures go through a model's reader, and the result is compared either
 * field by field or as a map against an expected map from a fixture or built in place. Data-driven
 * tests start from a good fixture map or a small literal one and vary a key at a time, which
 * separates input that falls back to a default from input that must throw FormatException. The
 * clock is frozen around each test, so timestamps that default to the current time compare
 * exactly.
 */
#include "models/app_exception.h"
#include "models/catalog_selection_item.h"
#include "models/catalogs.h"
#include "map_compare.h"
#include "models/payment_method_type.h"
#include "models/serie.h"
#include "models/state_type.h"

#include <QTest>

#include <functional>

namespace {

// The fixture directory is a string literal macro joined to "/" at compile time, so it must be
// defined by the build. A document whose top level is not an object comes back as an empty map.
QVariantMap catalogFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QLatin1String(name)).toMap();
}

// A missing key, a non-list value or an empty list gives an empty map instead of failing, because
// value(0) on a QVariantList falls back to an invalid QVariant.
QVariantMap firstOf(const QVariantMap &object, const QString &key)
{
    return object.value(key).toList().value(0).toMap();
}

// A JSON null that is still present under its key.
QVariant jsonNull()
{
    // The variant holds a nullptr, so isValid() is true although isNull() is true as well. That is
    // what lets with() store it under a key, whereas a plain QVariant() removes the key.
    return QVariant::fromValue(nullptr);
}

// The base map with one key replaced; an invalid value removes the key.
QVariantMap with(QVariantMap base, const QString &key, const QVariant &value)
{
    // The test is isValid(), not isNull(): with(row, "sync_status", jsonNull()) keeps the key with
    // a null value, while with(row, "sync_status", QVariant()) drops the key. The base is taken by
    // value, so the caller's map stays as it was.
    if (value.isValid())
        base.insert(key, value);
    else
        base.remove(key);
    return base;
}

DateTime catalogLocal(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    // The result is dereferenced directly, so callers must pass fields that form a real date and
    // time.
    return *DateTime::local(y, mo, d, h, mi, s, us);
}

DateTime catalogUtc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int us = 0)
{
    return *DateTime::utcFields(y, mo, d, h, mi, s, us);
}

// Built once at program start. Being at namespace scope, it can be used by the captureless lambda
// that init() hands to the clock.
const DateTime catalogFixedNow = catalogLocal(2024, 8, 15, 11, 30, 0);

} // namespace

// Qt Test runs each private slot as a test, except that a slot named X_data supplies the rows for
// X, and init() and cleanup() are hooks. QFETCH finds a column by its name and type, so a column
// declared in X_data must match the QFETCH in X exactly.
class TestCatalog : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again before each data row, so no test sees the real
    // time.
    void init() { DateTime::setClock([] { return catalogFixedNow; }); }
    // Runs even after a failed check, so the frozen clock does not outlive the test that needed
    // it.
    void cleanup() { DateTime::resetClock(); }

    // ---- series ----------------------------------------------------------------

    void serieWriters()
    {
        // One stored series goes through the three writers, each with its own golden map, so a key
        // added to or dropped from one format shows up without touching the other two.
        const QVariantMap golden = catalogFixture("catalog_serie_golden.json");
        const Serie stored = Serie::fromMap(catalogFixture("catalog_serie_sources.json").value("row").toMap());
        POS_COMPARE_MAPS(stored.toMapForDb(), golden.value("db"));
        POS_COMPARE_MAPS(stored.toMapForApi(), golden.value("api"));
        POS_COMPARE_MAPS(stored.toMapForApiLocal(), golden.value("api_local"));

        // A series that has never been stored: no id or remote id is assigned. Fields left unset
        // keep what a default-constructed Serie holds, so the "new_" golden maps pin those
        // defaults too.
        Serie fresh;
        fresh.documentTypeId = QStringLiteral("80");
        fresh.number = QStringLiteral("NV01");
        fresh.createdAt = catalogLocal(2024, 7, 1, 9);
        fresh.updatedAt = catalogLocal(2024, 7, 1, 9);
        fresh.syncStatus = QStringLiteral("PENDING_CREATE");
        POS_COMPARE_MAPS(fresh.toMapForDb(), golden.value("new_db"));
        POS_COMPARE_MAPS(fresh.toMapForApi(), golden.value("new_api"));
        POS_COMPARE_MAPS(fresh.toMapForApiLocal(), golden.value("new_api_local"));
    }

    void serieReadsEveryForm()
    {
        // The same fromMap() reads three shapes of a series: the database row, the back office's
        // object and the local server's object.
        const QVariantMap sources = catalogFixture("catalog_serie_sources.json");

        const Serie row = Serie::fromMap(sources.value("row").toMap());
        // QCOMPARE needs the same type on both sides, hence the explicit std::optional<qint64>.
        QCOMPARE(row.id, std::optional<qint64>(4));
        QCOMPARE(row.remoteId, std::optional<qint64>(31));
        QCOMPARE(row.establishmentId, 2);
        QCOMPARE(row.documentTypeId, QStringLiteral("03"));
        QCOMPARE(row.number, QStringLiteral("B001"));
        QVERIFY(row.contingency);
        // The two timestamps of one row are expected in different kinds, one UTC and one local, so
        // the reader has to keep the kind each text calls for instead of converting both to one.
        QCOMPARE(row.createdAt, catalogUtc(2024, 5, 1, 10, 20, 30));
        QCOMPARE(row.updatedAt, catalogLocal(2024, 6, 2, 8, 15, 0, 250000));
        QCOMPARE(row.correlative, 57);
        QCOMPARE(row.around, 1);
        QCOMPARE(row.syncStatus, QStringLiteral("PENDING_UPDATE"));

        // The back office's "id" is read as the id; "remote_id" is absent there.
        const Serie office = Serie::fromMap(sources.value("backoffice").toMap());
        QCOMPARE(office.id, std::optional<qint64>(31));
        QCOMPARE(office.remoteId, std::nullopt);
        QVERIFY(office.contingency);
        QVERIFY(office.updatedAt.isUtc());
        // The back office gives this time in UTC and the row gives it in local time, so the check
        // is for the same moment, not for identical values.
        QVERIFY(office.updatedAt.isAtSameMomentAs(row.updatedAt));
        QCOMPARE(office.syncStatus, QStringLiteral("SYNCED"));

        const Serie fromServer = Serie::fromMap(sources.value("local").toMap());
        // The sync status differs between the two objects, SYNCED here and PENDING_UPDATE in the
        // row, so they are compared through this writer's output and the status is checked apart.
        POS_COMPARE_MAPS(fromServer.toMapForApiLocal(), row.toMapForApiLocal());
        QCOMPARE(fromServer.syncStatus, QStringLiteral("SYNCED"));
    }

    void serieLenientFields_data()
    {
        // "key" is the input key that is changed and "field" the one that is checked afterwards.
        // An invalid "value" stands for a missing key, as with() removes it.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        // An absent counter becomes 1, not 0.
        QTest::newRow("correlative missing") << "correlative" << QVariant() << "correlative" << QVariant(1);
        QTest::newRow("correlative text") << "correlative" << QVariant("25") << "correlative" << QVariant(25);
        // Digits in text are parsed, but a double is not accepted as an integer even when it is
        // whole: 25.0 gives the default 1, not 25.
        QTest::newRow("correlative double") << "correlative" << QVariant(25.0) << "correlative" << QVariant(1);
        // The whole text has to be a number; "25a" gives the default 1 and not the leading 25.
        QTest::newRow("correlative junk") << "correlative" << QVariant("25a") << "correlative" << QVariant(1);
        QTest::newRow("around missing") << "around" << QVariant() << "around" << QVariant(1);
        QTest::newRow("establishment missing") << "establishment_id" << QVariant() << "establishment_id" << QVariant(1);
        QTest::newRow("contingency 1") << "contingency" << QVariant(1) << "contingency" << QVariant(true);
        QTest::newRow("contingency true") << "contingency" << QVariant(true) << "contingency" << QVariant(true);
        // The integer 1 and the boolean true count as set, but their text forms do not: both "1"
        // and "true" read as false, without an exception.
        QTest::newRow("contingency text 1") << "contingency" << QVariant("1") << "contingency" << QVariant(false);
        QTest::newRow("contingency text true") << "contingency" << QVariant("true") << "contingency" << QVariant(false);
        QTest::newRow("number missing") << "number" << QVariant() << "number" << QVariant(QString(""));
        QTest::newRow("sync missing") << "sync_status" << QVariant() << "sync_status" << QVariant("SYNCED");
        QTest::newRow("sync null") << "sync_status" << jsonNull() << "sync_status" << QVariant("SYNCED");
        // The SYNCED default replaces only a missing or null status. An empty text is a value of
        // its own and must survive the round trip.
        QTest::newRow("sync empty kept") << "sync_status" << QVariant("") << "sync_status" << QVariant(QString(""));
    }

    void serieLenientFields()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        // The rest of the row stays valid, so the outcome depends on the replaced key alone.
        const Serie s = Serie::fromMap(with(catalogFixture("catalog_serie_sources.json").value("row").toMap(), key, value));
        const QVariantMap row = s.toMapForDb();
        // The flag is checked on the object, independent of how the database row stores it. The
        // other fields are checked in the written row, which covers reader and writer together;
        // the type of "expected" selects text or integer comparison.
        if (field == QLatin1String("contingency"))
            QCOMPARE(s.contingency, expected.toBool());
        else if (expected.typeId() == QMetaType::QString)
            QCOMPARE(row.value(field).toString(), expected.toString());
        else
            QCOMPARE(row.value(field).toLongLong(), expected.toLongLong());
    }

    void serieStrictFailures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // A series cannot be read without a usable created_at: missing, null, numeric and empty
        // values throw instead of falling back to the clock.
        QTest::newRow("created_at missing") << "created_at" << QVariant();
        QTest::newRow("created_at null") << "created_at" << jsonNull();
        QTest::newRow("created_at epoch") << "created_at" << QVariant(qint64(1714550400));
        QTest::newRow("created_at empty") << "created_at" << QVariant("");
        QTest::newRow("updated_at words") << "updated_at" << QVariant("yesterday");
        // Only the expected date format is parsed; a date written with slashes is refused, not
        // guessed at.
        QTest::newRow("updated_at slashes") << "updated_at" << QVariant("01/05/2024");
        // Text fields are not converted from other types. This is stricter than the counters
        // above, where an unsuitable value quietly gives the default.
        QTest::newRow("document type number") << "document_type_id" << QVariant(1);
        QTest::newRow("number as number") << "number" << QVariant(1);
        QTest::newRow("sync as bool") << "sync_status" << QVariant(true);
    }

    void serieStrictFailures()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // The map is built outside the macro, so fromMap() is the only call under test there. An
        // exception of an unrelated type would fail the check as well.
        const QVariantMap map = with(catalogFixture("catalog_serie_sources.json").value("row").toMap(), key, value);
        QVERIFY_THROWS_EXCEPTION(FormatException, Serie::fromMap(map));
    }

    void serieCopyWith()
    {
        // With no arguments copyWith() must reproduce each column of the source row.
        const Serie s = Serie::fromMap(catalogFixture("catalog_serie_sources.json").value("backoffice").toMap());
        const Serie kept = s.copyWith();
        POS_COMPARE_MAPS(kept.toMapForDb(), s.toMapForDb());

        // The arguments replace the id and the sync status: the source has id 31 and SYNCED, the
        // copy gets 9 and PENDING_CREATE. The fields checked below must carry over.
        const Serie changed = s.copyWith(9, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(changed.id, std::optional<qint64>(9));
        QCOMPARE(changed.syncStatus, QStringLiteral("PENDING_CREATE"));
        QCOMPARE(changed.number, s.number);
        QCOMPARE(changed.correlative, s.correlative);
        QCOMPARE(changed.createdAt, s.createdAt);
    }

    // ---- state types and payment method types -------------------------------------

    void stateAndPaymentMethodTypes()
    {
        // Three forms of the same entries: the downloaded catalogue object, the database rows and
        // the JSON exchanged locally. The database row is the common form the others are compared
        // in.
        const QVariantMap object = catalogFixture("catalog_object.json");
        const QVariantMap rows = catalogFixture("catalog_rows.json");
        const QVariantMap json = catalogFixture("catalog_local_json.json");

        const QString st = QStringLiteral("state_types");
        const StateType state = StateType::fromMap(firstOf(object, st));
        POS_COMPARE_MAPS(state.toMapForDb(), firstOf(rows, st));
        POS_COMPARE_MAPS(state.toMapForApi(), firstOf(json, st));
        // Reading the row and the local JSON must both lead back to the same row, so no form loses
        // a stored column.
        POS_COMPARE_MAPS(StateType::fromMap(firstOf(rows, st)).toMapForDb(), firstOf(rows, st));
        POS_COMPARE_MAPS(StateType::fromMap(firstOf(json, st)).toMapForDb(), firstOf(rows, st));

        // Same circuit as for the state types: download to row, download to JSON, then row and
        // JSON back to row.
        const QString pm = QStringLiteral("payment_method_types");
        const PaymentMethodType method = PaymentMethodType::fromMap(firstOf(object, pm));
        POS_COMPARE_MAPS(method.toMapForDb(), firstOf(rows, pm));
        POS_COMPARE_MAPS(method.toMapForApi(), firstOf(json, pm));
        POS_COMPARE_MAPS(PaymentMethodType::fromMap(firstOf(rows, pm)).toMapForDb(), firstOf(rows, pm));
        POS_COMPARE_MAPS(PaymentMethodType::fromMap(firstOf(json, pm)).toMapForDb(), firstOf(rows, pm));
    }

    void codesWithoutId()
    {
        // A null id is accepted and becomes nullopt. The database map then leaves the "id" key
        // out, while the API map keeps it with a null value.
        const StateType state = StateType::fromMap({{"id", jsonNull()}, {"description", "Registrado"}});
        QCOMPARE(state.id, std::nullopt);
        // The extra parentheses keep the preprocessor from splitting the braced map at its commas
        // into several macro arguments.
        POS_COMPARE_MAPS(state.toMapForDb(), (QVariantMap{{"description", "Registrado"}, {"sync_status", "SYNCED"}}));
        POS_COMPARE_MAPS(state.toMapForApi(), (QVariantMap{{"id", QVariant()}, {"description", "Registrado"}}));

        // Even an empty map is readable: unset flags are written as 0, optional values as null and
        // the status as SYNCED, and the row again has no "id" key.
        const PaymentMethodType method = PaymentMethodType::fromMap({});
        const QVariantMap expectedRow{{"description", QVariant()}, {"has_card", 0},          {"charge", QVariant()},
                                      {"number_days", QVariant()}, {"is_credit", 0},         {"created_at", QVariant()},
                                      {"updated_at", QVariant()},  {"sync_status", "SYNCED"}};
        POS_COMPARE_MAPS(method.toMapForDb(), expectedRow);
        QVERIFY(method.toMapForApi().contains("id"));
    }

    void paymentMethodTypeFields()
    {
        // Unreadable content is tolerated here: the text "yesterday" gives no created_at, where a
        // series would throw. "3" is parsed to 3, but 2.5 gives no number_days instead of being
        // rounded, and the text "true" leaves has_card unset while the integer 1 sets is_credit.
        const PaymentMethodType p = PaymentMethodType::fromMap({{"id", "02"},
                                                                {"created_at", "yesterday"},
                                                                {"updated_at", "2024-05-01T10:00:00"},
                                                                {"has_card", "true"},
                                                                {"is_credit", 1},
                                                                {"charge", "3"},
                                                                {"number_days", 2.5}});
        QCOMPARE(p.createdAt, std::nullopt);
        // A timestamp without a zone is taken as local time.
        QCOMPARE(p.updatedAt, std::optional<DateTime>(catalogLocal(2024, 5, 1, 10)));
        QVERIFY(!p.hasCard);
        QVERIFY(p.isCredit);
        QCOMPARE(p.charge, std::optional<qint64>(3));
        QCOMPARE(p.numberDays, std::nullopt);
    }

    void stateAndPaymentMethodFailures_data()
    {
        QTest::addColumn<bool>("state");
        QTest::addColumn<QVariantMap>("map");
        // The wrong type throws even where the wrong content does not: text that is no date is
        // dropped, as shown above, but a number or a list in a date field is an error.
        QTest::newRow("state code as number") << true << QVariantMap{{"id", 5}, {"description", "Aceptado"}};
        QTest::newRow("state description as number") << true << QVariantMap{{"id", "05"}, {"description", 5}};
        QTest::newRow("state sync as number") << true << QVariantMap{{"id", "05"}, {"sync_status", 1}};
        // An empty map reads without error for this type, so the single key given in each of these
        // maps is what causes the exception.
        QTest::newRow("method code as number") << false << QVariantMap{{"id", 1}};
        QTest::newRow("method description as bool") << false << QVariantMap{{"description", true}};
        QTest::newRow("method created_at epoch") << false << QVariantMap{{"created_at", qint64(1714550400)}};
        QTest::newRow("method updated_at list") << false << QVariantMap{{"updated_at", QVariantList{}}};
        QTest::newRow("method sync as number") << false << QVariantMap{{"sync_status", 0}};
    }

    void stateAndPaymentMethodFailures()
    {
        QFETCH(bool, state);
        QFETCH(QVariantMap, map);
        if (state)
            QVERIFY_THROWS_EXCEPTION(FormatException, StateType::fromMap(map));
        else
            QVERIFY_THROWS_EXCEPTION(FormatException, PaymentMethodType::fromMap(map));
    }

    // ---- tax catalogues -----------------------------------------------------------------

    void catalogueDownloadAndRows()
    {
        const QVariantMap object = catalogFixture("catalog_object.json");
        const QVariantMap rows = catalogFixture("catalog_rows.json");

        // Each element of the catalogue object becomes its row; the row reads back unchanged.
        const auto check = [&](const QString &key, const std::function<QVariantMap(const QVariantMap &)> &fromApi,
                               const std::function<QVariantMap(const QVariantMap &)> &fromRow) {
            // Both fixtures must list their entries in the same order, because elements are paired
            // by index.
            const QVariantList elements = object.value(key).toList();
            const QVariantList expected = rows.value(key).toList();
            // Guards the expected[i] access below. A failed QCOMPARE returns from the lambda and
            // not from the test, so the later check() calls still run and report their own
            // catalogues.
            QCOMPARE(elements.size(), expected.size());
            for (int i = 0; i < elements.size(); ++i) {
                // Names the entry in the failure message, for example "document_types[0] download:
                // " followed by the difference.
                const QString where = key + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
                // An empty difference means the maps match.
                const QString d1 = TestSupport::diff(expected[i], fromApi(elements[i].toMap()));
                QVERIFY2(d1.isEmpty(), qPrintable(where + QStringLiteral(" download: ") + d1));
                // The expected row is also used as input, so reading and writing it must be
                // lossless.
                const QString d2 = TestSupport::diff(expected[i], fromRow(expected[i].toMap()));
                QVERIFY2(d2.isEmpty(), qPrintable(where + QStringLiteral(" row: ") + d2));
            }
        };
        // The generic lambdas receive a const QVariantMap through std::function, so "auto &m"
        // binds without a copy.
        check("affectation_igv_types", [](auto &m) { return CatAffectationIgvTypes::fromApi(m).toMap(); },
              [](auto &m) { return CatAffectationIgvTypes::fromMap(m).toMap(); });
        check("currency_types", [](auto &m) { return CatCurrencyTypes::fromApi(m).toMap(); },
              [](auto &m) { return CatCurrencyTypes::fromMap(m).toMap(); });
        check("document_types", [](auto &m) { return CatDocumentTypes::fromApi(m).toMap(); },
              [](auto &m) { return CatDocumentTypes::fromMap(m).toMap(); });
        check("identity_document_types", [](auto &m) { return CatIdentityDocumentTypes::fromApi(m).toMap(); },
              [](auto &m) { return CatIdentityDocumentTypes::fromMap(m).toMap(); });
        check("cat_payment_method_types", [](auto &m) { return CatPaymentMethodTypes::fromApi(m).toMap(); },
              [](auto &m) { return CatPaymentMethodTypes::fromMap(m).toMap(); });
        // The catalogue object's unit symbol is not taken.
        check("unitTypes", [](auto &m) { return CatUnitType::fromApi(m).toMap(); },
              [](auto &m) { return CatUnitType::fromMap(m).toMap(); });
        // Permissions have one reader for both forms, so the two lambdas are the same and only
        // their input differs.
        check("cat_permissions", [](auto &m) { return CatPermission::fromMap(m).toMapForDb(); },
              [](auto &m) { return CatPermission::fromMap(m).toMapForDb(); });
    }

    void catalogueElementDefaults()
    {
        // Only the code and the description are given. The code doubles as the remote id, the
        // missing short text becomes empty, and both timestamps come from the clock frozen in
        // init().
        const CatDocumentTypes d = CatDocumentTypes::fromApi({{"id", "01"}, {"description", "FACTURA"}});
        QCOMPARE(d.id, QStringLiteral("01"));
        QCOMPARE(d.remoteId, QStringLiteral("01"));
        QCOMPARE(d.short_, QString(""));
        QCOMPARE(d.active, std::nullopt);
        QCOMPARE(d.createdAt, catalogFixedNow);
        QCOMPARE(d.updatedAt, catalogFixedNow);
        QCOMPARE(d.syncStatus, QStringLiteral("SYNCED"));
        // On the object an unknown flag stays nullopt, but the row stores 0, so that distinction
        // does not reach the database.
        QCOMPARE(d.toMap().value("active"), QVariant(0));

        // A "sync_status" in the element is not read.
        const CatIdentityDocumentTypes i =
            CatIdentityDocumentTypes::fromApi({{"id", "1"}, {"description", "DNI"}, {"sync_status", "PENDING_UPDATE"}});
        QCOMPARE(i.syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(i.toMap().value("id"), QVariant("1"));
    }

    // SQLite keeps a code of digits in the integer "remote_id" column as a number.
    void storedCodeReadBack_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QVariant>("remoteId");
        QTest::addColumn<QString>("expected");
        // When the stored number equals the id read as a number, the id's own text is used: id
        // "01" with remote_id 1 gives "01", so the leading zero returns.
        QTest::newRow("leading zero kept") << QVariant("01") << QVariant(qint64(1)) << "01";
        QTest::newRow("plain digits") << QVariant("6") << QVariant(qint64(6)) << "6";
        QTest::newRow("text code") << QVariant("PEN") << QVariant("PEN") << "PEN";
        // If the numbers differ, the stored one wins and is turned into plain text: id "01" with
        // remote_id 3 gives "3". An id that is not all digits cannot be matched, so "X1" with 1
        // gives "1".
        QTest::newRow("other number") << QVariant("01") << QVariant(qint64(3)) << "3";
        QTest::newRow("code not digits") << QVariant("X1") << QVariant(qint64(1)) << "1";
    }

    void storedCodeReadBack()
    {
        QFETCH(QVariant, id);
        QFETCH(QVariant, remoteId);
        QFETCH(QString, expected);
        const QVariantMap row{{"id", id},          {"remote_id", remoteId}, {"description", "x"}, {"short", "FT"},
                              {"active", 1},       {"sync_status", "SYNCED"}, {"created_at", "2024-01-01T00:00:00.000"},
                              {"updated_at", "2024-01-01T00:00:00.000"}};
        const CatDocumentTypes d = CatDocumentTypes::fromMap(row);
        QCOMPARE(d.id, id.toString());
        QCOMPARE(d.remoteId, expected);
        // The currency reader also requires a symbol, which the shared row does not have.
        QCOMPARE(CatCurrencyTypes::fromMap(with(row, "symbol", "S/")).remoteId, expected);
    }

    void storedFlags_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        // A stored flag is set only by a number equal to 1, whether integer or double. The boolean
        // true, the text "1" and the number 2 all read as false, unlike a series' contingency,
        // which accepts true.
        QTest::newRow("1") << QVariant(1) << true;
        QTest::newRow("1.0") << QVariant(1.0) << true;
        QTest::newRow("0") << QVariant(0) << false;
        QTest::newRow("null") << jsonNull() << false;
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("text 1") << QVariant("1") << false;
        QTest::newRow("true") << QVariant(true) << false;
        QTest::newRow("2") << QVariant(2) << false;
    }

    void storedFlags()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        const QVariantMap base{{"id", "10"}, {"remote_id", "10"}, {"description", "Gravado"}, {"sync_status", "SYNCED"}};
        // The expected value is wrapped in an optional because a missing or null column must read
        // as false, not as nullopt.
        QCOMPARE(CatIdentityDocumentTypes::fromMap(with(base, "active", value)).active, std::optional<bool>(expected));
        // The same value goes into both flags, so one data row covers the two columns.
        const CatAffectationIgvTypes a = CatAffectationIgvTypes::fromMap(with(with(base, "free", value), "exportation", value));
        QCOMPARE(a.free, std::optional<bool>(expected));
        QCOMPARE(a.exportation, std::optional<bool>(expected));
    }

    void unitSymbol()
    {
        const QVariantMap row = firstOf(catalogFixture("catalog_rows.json"), "unitTypes");
        // The fixture row carries no unit symbol, which is allowed; a symbol that is present must
        // be kept by both the reader and the writer.
        QCOMPARE(CatUnitType::fromMap(row).symbol, std::nullopt);
        QCOMPARE(CatUnitType::fromMap(with(row, "symbol", "UND")).symbol, std::optional<QString>("UND"));
        QCOMPARE(CatUnitType::fromMap(with(row, "symbol", "UND")).toMap().value("symbol"), QVariant("UND"));
    }

    // An entry stored on this device has no "remote_id" and may have no
    // "updated_at": its code is its own and it changed when it was made.
    void rowWithoutRemoteIdOrUpdateReads()
    {
        const QVariantMap row = firstOf(catalogFixture("catalog_rows.json"), "document_types");
        // This local map hides the catalogLocal() helper for the rest of the function.
        QVariantMap catalogLocal = with(with(row, "remote_id", jsonNull()), "updated_at", jsonNull());
        // Setting the code here makes the expected remote id "03" come from this line, not from
        // the fixture.
        catalogLocal.insert("id", "03");
        const CatDocumentTypes read = CatDocumentTypes::fromMap(catalogLocal);
        QCOMPARE(read.remoteId, QStringLiteral("03"));
        QCOMPARE(read.updatedAt, read.createdAt);
        // The code filled in while reading is also written, so the next row does have a remote_id.
        QCOMPARE(read.toMap().value("remote_id"), QVariant("03"));
    }

    void catalogueReadFailures_data()
    {
        // The part before the colon selects the reader and the fixture file; the part after it is
        // the catalogue's key in that file.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("row: id missing") << "row:document_types" << "id" << QVariant();
        QTest::newRow("row: id number") << "row:document_types" << "id" << QVariant(1);
        QTest::newRow("row: description number") << "row:document_types" << "description" << QVariant(5);
        QTest::newRow("row: short missing") << "row:document_types" << "short" << QVariant();
        QTest::newRow("row: sync missing") << "row:document_types" << "sync_status" << QVariant();
        // Integers and text are accepted as a stored code, but a double is refused even when it is
        // whole.
        QTest::newRow("row: remote_id double") << "row:document_types" << "remote_id" << QVariant(1.0);
        QTest::newRow("row: created_at missing") << "row:document_types" << "created_at" << QVariant();
        QTest::newRow("row: updated_at words") << "row:document_types" << "updated_at" << QVariant("ayer");
        QTest::newRow("row: currency symbol null") << "row:currency_types" << "symbol" << jsonNull();
        // The unit symbol may be absent, but if present it has to be text; for currencies a null
        // symbol already throws.
        QTest::newRow("row: unit symbol number") << "row:unitTypes" << "symbol" << QVariant(3);
        // A download needs real booleans, so the integer 1 throws here although it is exactly what
        // a stored row uses for a set flag.
        QTest::newRow("api: active 1") << "api:document_types" << "active" << QVariant(1);
        QTest::newRow("api: active text") << "api:document_types" << "active" << QVariant("true");
        QTest::newRow("api: id number") << "api:document_types" << "id" << QVariant(1);
        QTest::newRow("api: short number") << "api:document_types" << "short" << QVariant(2);
        QTest::newRow("api: createdAt words") << "api:document_types" << "createdAt" << QVariant("hoy");
        QTest::newRow("api: updatedAt epoch") << "api:document_types" << "updatedAt" << QVariant(qint64(1700000000));
        QTest::newRow("api: free text") << "api:affectation_igv_types" << "free" << QVariant("false");
        QTest::newRow("api: symbol bool") << "api:currency_types" << "symbol" << QVariant(false);
    }

    void catalogueReadFailures()
    {
        QFETCH(QString, reader);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        const bool api = reader.startsWith(QLatin1String("api:"));
        // For example, "row:currency_types" gives "currency_types".
        const QString member = reader.mid(reader.indexOf(QLatin1Char(':')) + 1);
        const QVariantMap base = firstOf(catalogFixture(api ? "catalog_object.json" : "catalog_rows.json"), member);
        // An empty base would make the readers throw for the missing id, and a case with a
        // misspelt catalogue name would then pass for the wrong reason.
        QVERIFY(!base.isEmpty());
        const QVariantMap map = with(base, key, value);
        if (member == QLatin1String("document_types")) {
            if (api)
                QVERIFY_THROWS_EXCEPTION(FormatException, CatDocumentTypes::fromApi(map));
            else
                QVERIFY_THROWS_EXCEPTION(FormatException, CatDocumentTypes::fromMap(map));
        } else if (member == QLatin1String("currency_types")) {
            if (api)
                QVERIFY_THROWS_EXCEPTION(FormatException, CatCurrencyTypes::fromApi(map));
            else
                QVERIFY_THROWS_EXCEPTION(FormatException, CatCurrencyTypes::fromMap(map));
        } else if (member == QLatin1String("affectation_igv_types")) {
            // The data has only "api:" cases for this catalogue, so the prefix is not consulted; a
            // "row:" case would need its own branch.
            QVERIFY_THROWS_EXCEPTION(FormatException, CatAffectationIgvTypes::fromApi(map));
        } else {
            // Reached by the unit types, which have only "row:" cases. A new catalogue in the data
            // needs a branch above, or it would be read as a unit type.
            QVERIFY_THROWS_EXCEPTION(FormatException, CatUnitType::fromMap(map));
        }
    }

    // ---- permissions --------------------------------------------------------------------

    void permissionReaders()
    {
        // Unlike the other catalogues, a permission takes a numeric id and turns it into text, 7
        // to "7". The remote id is parsed from text, but the text "1" does not set the active
        // flag.
        const CatPermission a = CatPermission::fromMap({{"id", 7}, {"remote_id", "12"}, {"active", "1"}});
        QCOMPARE(a.id, QStringLiteral("7"));
        QCOMPARE(a.remoteId, std::optional<qint64>(12));
        QCOMPARE(a.name, QString(""));
        QCOMPARE(a.permissionType, QString(""));
        QCOMPARE(a.description, std::nullopt);
        QVERIFY(!a.active);
        QCOMPARE(a.syncStatus, QStringLiteral("SYNCED"));

        // A fractional remote id is dropped, not truncated to 12, whether it arrives as a number
        // or as text.
        QCOMPARE(CatPermission::fromMap({{"remote_id", 12.5}}).remoteId, std::nullopt);
        QCOMPARE(CatPermission::fromMap({{"remote_id", "12.5"}}).remoteId, std::nullopt);
        QCOMPARE(CatPermission::fromMap({{"remote_id", qint64(40)}}).remoteId, std::optional<qint64>(40));
        QCOMPARE(CatPermission::fromMap({}).id, QString(""));
        QVERIFY(CatPermission::fromMap({{"active", 1}}).active);

        // Here active is the boolean true, which counts as set just like the integer 1 above; the
        // row stores it as 1.
        const CatPermission stored = CatPermission::fromMap({{"id", "ver_reportes"},
                                                             {"remote_id", qint64(3)},
                                                             {"name", "Ver reportes"},
                                                             {"description", "Acceso a reportes"},
                                                             {"permission_type", "reports"},
                                                             {"active", true},
                                                             {"sync_status", "PENDING_UPDATE"}});
        const QVariantMap expected{{"id", "ver_reportes"},     {"remote_id", qint64(3)},        {"name", "Ver reportes"},
                                   {"description", "Acceso a reportes"}, {"permission_type", "reports"}, {"active", 1},
                                   {"sync_status", "PENDING_UPDATE"}};
        POS_COMPARE_MAPS(stored.toMapForDb(), expected);
    }

    void permissionFailures_data()
    {
        QTest::addColumn<QVariantMap>("map");
        // The tolerance shown for id and remote_id does not extend to the text fields, where
        // another type throws. An empty map is readable, so the one key in each map is the cause.
        QTest::newRow("name number") << QVariantMap{{"name", 3}};
        QTest::newRow("permission_type bool") << QVariantMap{{"permission_type", true}};
        QTest::newRow("description number") << QVariantMap{{"description", 1}};
        QTest::newRow("sync number") << QVariantMap{{"sync_status", 0}};
    }

    void permissionFailures()
    {
        QFETCH(QVariantMap, map);
        QVERIFY_THROWS_EXCEPTION(FormatException, CatPermission::fromMap(map));
    }

    // ---- selection items ---------------------------------------------------------------

    void selectionItem()
    {
        // Both the code and the description are required text and have no defaults: a numeric id,
        // a missing description and a null one each throw.
        const CatalogSelectionItem item = CatalogSelectionItem::fromMap({{"id", "01"}, {"description", "Efectivo"}});
        QCOMPARE(item.id, QStringLiteral("01"));
        QCOMPARE(item.description, QStringLiteral("Efectivo"));

        QVERIFY_THROWS_EXCEPTION(FormatException, CatalogSelectionItem::fromMap({{"id", 1}, {"description", "DNI"}}));
        QVERIFY_THROWS_EXCEPTION(FormatException, CatalogSelectionItem::fromMap({{"id", "1"}}));
        QVERIFY_THROWS_EXCEPTION(FormatException,
                                 CatalogSelectionItem::fromMap({{"id", "1"}, {"description", jsonNull()}}));
    }
};

// No application object is created, so tests added here must not depend on one, for example for an
// event loop. The .moc include has to stay because the Q_OBJECT class is declared in a source
// file.
QTEST_APPLESS_MAIN(TestCatalog)
#include "test_catalog.moc"
