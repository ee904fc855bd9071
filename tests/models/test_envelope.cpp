/*
 * Checks how JSON maps become envelope models and go back to JSON, and how the back-office
 * addresses are put together. Maps come from literals or fixture files, pass through a static
 * fromJson, and the resulting fields or the toJson output are compared with expected values.
 * Failure tests go through formatError where the message text matters, and through a plain
 * exception check where only the type does. The BackofficeAddress settings are state shared across
 * tests, so they are reset after every test run.
 */
#include "models/api_response.h"
#include "models/app_environment.h"
#include "models/app_exception.h"
#include "models/auth_models.h"
#include "models/global_query_filter.h"
#include "models/identity_lookup.h"
#include "map_compare.h"
#include "models/metadata.h"
#include "models/paginated_items.h"
#include "models/value_readers.h"

#include "core/backoffice_address.h"

#include <QTest>

#include <stdexcept>

namespace {

// POS_MODELS_FIXTURES has to be a string literal, because it is joined to the slash at compile
// time. toMap() gives an empty map when the loaded value is not an object, so a wrong fixture
// shows up later as failed comparisons.
QVariantMap envelopeFixture(const char *name)
{
    return TestSupport::loadJson(QStringLiteral(POS_MODELS_FIXTURES "/") + QString::fromLatin1(name)).toMap();
}

// The message of the FormatException that fn throws; fails the test otherwise.
template<typename Fn>
QString formatError(Fn fn)
{
    try {
        // Only FormatException is caught here. Another exception type leaves this helper and ends
        // the test as an unexpected exception, so a model that lets a foreign error through does
        // not pass.
        fn();
    } catch (const FormatException &e) {
        return e.message();
    }
    // This placeholder does not begin with the prefixes the callers look for, so their startsWith
    // check fails and prints it.
    return QStringLiteral("<no FormatException>");
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them in declaration order. A
// slot named like a test plus "_data" supplies its rows, and the test then runs once per row.
class TestEnvelope : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this after each test function and after each data row. Without it, a template
    // or host set by one address row would still apply to the next row or test.
    void cleanup()
    {
        BackofficeAddress::reset();
    }

    // ---- ApiResponse ---------------------------------------------------------
    void apiResponseWithOnlyNullData()
    {
        // The key is present with a null value, which must still reach the converter. The -1 can
        // only come from the lambda, so it proves that its result is stored. With the other keys
        // absent, meta stays unset, success is true and message gets its default text.
        bool converterSawNull = false;
        const auto r = ApiResponse<qint64>::fromJson({{QStringLiteral("data"), QVariant()}}, [&](const QVariant &v) {
            converterSawNull = isNullValue(v);
            return qint64(-1);
        });
        QVERIFY(converterSawNull);
        QCOMPARE(r.data, qint64(-1));
        QVERIFY(!r.meta);
        QVERIFY(r.success);
        QCOMPARE(r.message, QStringLiteral("Operación exitosa."));
    }

    void apiResponseOfAPage()
    {
        const auto r = ApiResponse<PaginatedItems<QString>>::fromJson(envelopeFixture("envelope_items_page.json"),
                                                                       [](const QVariant &v) {
            // The converter fills only the items. The paging numbers checked below come from
            // r.meta, which fromJson reads from the envelope itself.
            PaginatedItems<QString> page;
            for (const QVariant &e : v.toList())
                page.data.append(parseString(e.toMap().value(QStringLiteral("description"))));
            return page;
        });
        // The parentheses around the list are needed: the preprocessor does not treat braces as
        // grouping, so the comma between the two strings would otherwise split the macro argument.
        QCOMPARE(r.data.data, (QList<QString>{QStringLiteral("Gaseosa"), QStringLiteral("Galletas")}));
        QVERIFY(r.meta);
        QCOMPARE(r.meta->totalCount, 35);
        QCOMPARE(r.meta->pageSize, 20);
        QCOMPARE(r.meta->currentPage, 2);
        QCOMPARE(r.meta->totalPages, 2);
        QCOMPARE(r.meta->hasNextPage, false);
        QCOMPARE(r.meta->hasPreviousPage, true);
        QCOMPARE(r.meta->totalAmount, 120.0);
        QVERIFY(r.success);
        QCOMPARE(r.message, QStringLiteral("Listado de productos"));
    }

    // Each row gives the input, whether the converter throws, and a fragment that the final
    // message has to contain.
    void apiResponseFailures_data()
    {
        QTest::addColumn<QVariantMap>("json");
        QTest::addColumn<bool>("converterThrows");
        QTest::addColumn<QString>("cause");

        // A valid body to start from. The helper below copies it and adds one bad key, so a row
        // built with it can fail for one reason only.
        const QVariantMap ok{{QStringLiteral("data"), 1}};
        auto with = [&](const char *key, const QVariant &v) {
            QVariantMap m = ok;
            m.insert(QString::fromLatin1(key), v);
            return m;
        };
        QTest::newRow("no data") << QVariantMap{{QStringLiteral("success"), true}} << false
                                 << QStringLiteral("La respuesta no contiene el campo \"data\"");
        // QVariant could convert both the text "true" and the number 1 to a boolean. This row and
        // the next require the reader to refuse them instead.
        QTest::newRow("success as text") << with("success", QStringLiteral("true")) << false
                                         << QStringLiteral("Se esperaba un booleano en \"success\"");
        QTest::newRow("success as 1") << with("success", 1) << false
                                      << QStringLiteral("Se esperaba un booleano en \"success\"");
        QTest::newRow("message as number") << with("message", 5) << false
                                           << QStringLiteral("Se esperaba un texto en \"message\"");
        QTest::newRow("meta as list") << with("meta", QVariantList{1}) << false
                                      << QStringLiteral("Se esperaba un objeto en \"meta\"");
        // The fault lies inside the nested object. The inner Metadata message must survive within
        // the outer one, which is why the test looks for the cause with contains and not at a
        // fixed position.
        QTest::newRow("meta with text count")
            << with("meta", QVariantMap{{QStringLiteral("totalCount"), QStringLiteral("35")}}) << false
            << QStringLiteral("Error parsing Metadata: ");
        QTest::newRow("converter fails") << ok << true << QStringLiteral("no es una lista");
    }

    void apiResponseFailures()
    {
        QFETCH(QVariantMap, json);
        QFETCH(bool, converterThrows);
        QFETCH(QString, cause);
        const QString message = formatError([&] {
            ApiResponse<QVariant>::fromJson(json, [&](const QVariant &v) -> QVariant {
                // This is not a FormatException, so the row passes only if fromJson catches it and
                // rethrows it as one with the original text kept.
                if (converterThrows)
                    throw std::runtime_error("no es una lista");
                return v;
            });
        });
        QVERIFY2(message.startsWith(QStringLiteral("Error parsing ApiResponse: ")), qPrintable(message));
        QVERIFY2(message.contains(cause), qPrintable(message));
    }

    // Writes the same response twice: first with meta unset, where the key must be left out
    // entirely, then with meta filled in.
    void apiResponseToJson()
    {
        ApiResponse<QList<qint64>> r;
        r.data = {4, 5};
        r.success = false;
        r.message = QStringLiteral("No se pudo guardar");
        auto convert = [](const QList<qint64> &ids) {
            QVariantList out;
            for (qint64 id : ids)
                out.append(id);
            return QVariant(out);
        };
        QVariantMap expected{
            {QStringLiteral("data"), QVariantList{qint64(4), qint64(5)}},
            {QStringLiteral("success"), false},
            {QStringLiteral("message"), QStringLiteral("No se pudo guardar")},
        };
        POS_COMPARE_MAPS(r.toJson(convert), expected);

        // Only totalCount is set, so the expected map also pins the defaults of a fresh Metadata:
        // page size 10, current page 1, one page in total and both flags false. The zero
        // totalAmount is not written.
        r.meta = Metadata{};
        r.meta->totalCount = 2;
        expected.insert(QStringLiteral("meta"),
                        QVariantMap{{QStringLiteral("totalCount"), qint64(2)},
                                    {QStringLiteral("pageSize"), qint64(10)},
                                    {QStringLiteral("currentPage"), qint64(1)},
                                    {QStringLiteral("totalPages"), qint64(1)},
                                    {QStringLiteral("hasNextPage"), false},
                                    {QStringLiteral("hasPreviousPage"), false}});
        POS_COMPARE_MAPS(r.toJson(convert), expected);
    }

    // ---- Metadata ---------------------------------------------------------------
    void metadataFromJson_data()
    {
        QTest::addColumn<QVariantMap>("json");
        QTest::addColumn<qint64>("totalCount");
        QTest::addColumn<qint64>("pageSize");
        QTest::addColumn<qint64>("currentPage");
        QTest::addColumn<bool>("hasNextPage");
        QTest::addColumn<double>("totalAmount");

        QTest::newRow("Pascal case, defaults")
            << QVariantMap{{QStringLiteral("TotalCount"), 35}, {QStringLiteral("PageSize"), 20}} << qint64(35)
            << qint64(20) << qint64(1) << false << 0.0;
        // With both spellings present, the camel case value 5 is taken and the Pascal case 9 is
        // ignored.
        QTest::newRow("camel case wins") << QVariantMap{{QStringLiteral("totalCount"), 5}, {QStringLiteral("TotalCount"), 9}}
                                         << qint64(5) << qint64(10) << qint64(1) << false << 0.0;
        // A null counts as absent. totalCount therefore falls through to the Pascal case 9, while
        // currentPage has no second spelling here and ends at its default of 1.
        QTest::newRow("null camel falls back")
            << QVariantMap{{QStringLiteral("totalCount"), QVariant()},
                           {QStringLiteral("TotalCount"), 9},
                           {QStringLiteral("currentPage"), QVariant()},
                           {QStringLiteral("HasNextPage"), true}}
            << qint64(9) << qint64(10) << qint64(1) << true << 0.0;
        // An integer is accepted for the amount and widened, so 40 is read as 40.0.
        QTest::newRow("integer amount") << QVariantMap{{QStringLiteral("totalAmount"), 40}} << qint64(0) << qint64(10)
                                        << qint64(1) << false << 40.0;
        QTest::newRow("empty") << QVariantMap{} << qint64(0) << qint64(10) << qint64(1) << false << 0.0;
    }

    void metadataFromJson()
    {
        QFETCH(QVariantMap, json);
        const Metadata m = Metadata::fromJson(json);
        QTEST(m.totalCount, "totalCount");
        QTEST(m.pageSize, "pageSize");
        QTEST(m.currentPage, "currentPage");
        // No row supplies totalPages or hasPreviousPage, so these two are compared with fixed
        // defaults instead of columns.
        QCOMPARE(m.totalPages, 1);
        QTEST(m.hasNextPage, "hasNextPage");
        QCOMPARE(m.hasPreviousPage, false);
        QTEST(m.totalAmount, "totalAmount");
    }

    void metadataFailures_data()
    {
        QTest::addColumn<QVariantMap>("json");
        QTest::newRow("count as text") << QVariantMap{{QStringLiteral("totalCount"), QStringLiteral("35")}};
        // Whole-valued doubles are refused for integer fields: 20.0 fails although it equals 20.
        // The reverse, an integer given for the amount, is allowed.
        QTest::newRow("Pascal count as double") << QVariantMap{{QStringLiteral("PageSize"), 20.0}};
        QTest::newRow("flag as 1") << QVariantMap{{QStringLiteral("hasNextPage"), 1}};
        QTest::newRow("amount as text") << QVariantMap{{QStringLiteral("totalAmount"), QStringLiteral("12.5")}};
    }

    void metadataFailures()
    {
        QFETCH(QVariantMap, json);
        const QString message = formatError([&] { Metadata::fromJson(json); });
        // The prefix includes the start of the type complaint, so a failure for some other reason
        // would not satisfy the check.
        QVERIFY2(message.startsWith(QStringLiteral("Error parsing Metadata: Se esperaba")), qPrintable(message));
    }

    void metadataToJsonWritesAmountOnlyWhenNotZero()
    {
        Metadata m;
        m.totalCount = 35;
        m.pageSize = 20;
        m.currentPage = 2;
        m.totalPages = 2;
        m.hasPreviousPage = true;
        QVariantMap expected{
            {QStringLiteral("totalCount"), qint64(35)},     {QStringLiteral("pageSize"), qint64(20)},
            {QStringLiteral("currentPage"), qint64(2)},     {QStringLiteral("totalPages"), qint64(2)},
            {QStringLiteral("hasNextPage"), false},         {QStringLiteral("hasPreviousPage"), true},
        };
        // totalAmount is still zero at this point, so the expected map has no such key.
        POS_COMPARE_MAPS(m.toJson(), expected);

        m.totalAmount = 12.5;
        expected.insert(QStringLiteral("totalAmount"), 12.5);
        POS_COMPARE_MAPS(m.toJson(), expected);
        // what is written reads back the same
        const Metadata back = Metadata::fromJson(m.toJson());
        QCOMPARE(back.totalCount, 35);
        QCOMPARE(back.hasPreviousPage, true);
        QCOMPARE(back.totalAmount, 12.5);
    }

    // ---- GlobalQueryFilter ----------------------------------------------------------
    void filterToMapWithEmptySearch()
    {
        GlobalQueryFilter f;
        f.page = 2;
        f.pageSize = 10;
        // A null search text must still be written, as an empty string under "value". The name set
        // on the next line is absent from the expected map, so toMap does not send it. Note the
        // mixed key case, "Page" and "PageSize" beside "value".
        f.value = QString();
        f.name = QStringLiteral("Gaseosa");
        const QVariantMap expected{
            {QStringLiteral("Page"), qint64(2)},
            {QStringLiteral("value"), QStringLiteral("")},
            {QStringLiteral("PageSize"), qint64(10)},
        };
        POS_COMPARE_MAPS(f.toMap(), expected);
        POS_COMPARE_MAPS(f.toJson(), expected);
    }

    void filterToMapWithEverySet()
    {
        GlobalQueryFilter f;
        f.column = QStringLiteral("description");
        f.page = 3;
        f.value = QStringLiteral("gaseosa");
        f.pageSize = 20;
        // The two local times and the one built from UTC fields cover both kinds of DateTime, and
        // lastSyncTime also carries 123 milliseconds. The text expected for each is held in the
        // fixture.
        f.dateEnd = DateTime::local(2025, 7, 31, 23, 59, 59);
        f.dateStart = DateTime::utcFields(2025, 7, 1, 5);
        f.around = 1;
        f.lastSyncTime = DateTime::local(2025, 7, 3, 9, 5, 0, 123);
        POS_COMPARE_MAPS(f.toMap(), envelopeFixture("envelope_filter_full.json"));
    }

    // ---- identity look-ups ------------------------------------------------------------
    void rucAnswerReadAndRelayed()
    {
        const SunatApiResponse r = SunatApiResponse::fromJson(envelopeFixture("envelope_ruc_answer.json"));
        QVERIFY(r.success);
        QCOMPARE(r.message, QStringLiteral("Consulta exitosa"));
        QVERIFY(r.data);
        QCOMPARE(r.data->ruc, QStringLiteral("20512345678"));
        QCOMPARE(r.data->razonSocial, QStringLiteral("INVERSIONES EL SOL S.A.C."));
        QCOMPARE(r.data->nombreORazonSocial, QStringLiteral("INVERSIONES EL SOL S.A.C."));
        // The two status fields must stay unset, while direccion below is expected to be empty
        // text.
        QVERIFY(!r.data->estadoDelContribuyente);
        QVERIFY(!r.data->condicionDeDomicilio);
        QCOMPARE(r.data->direccion, QStringLiteral(""));
        // The output is compared with a fixture of its own, not with the input, so the relayed
        // form is pinned separately from the received one.
        POS_COMPARE_MAPS(r.toJson(), envelopeFixture("envelope_ruc_relayed.json"));
        // a client reading the relayed answer gets the same data
        const SunatApiResponse again = SunatApiResponse::fromJson(r.toJson());
        QCOMPARE(again.data->razonSocial, r.data->razonSocial);
        QCOMPARE(again.data->ruc, r.data->ruc);
    }

    // The two names differ here, so the test shows that each field keeps its own value when both
    // keys are present.
    void rucAnswerPrefersRazonSocialAndReadsTextForms()
    {
        const QVariantMap data{{QStringLiteral("razonSocial"), QStringLiteral("BODEGA LUCY E.I.R.L.")},
                               {QStringLiteral("nombreORazonSocial"), QStringLiteral("LUCY")},
                               {QStringLiteral("ubigeo"), 150101},
                               {QStringLiteral("estadoDelContribuyente"), QStringLiteral("ACTIVO")}};
        const SunatResponseData d = SunatResponseData::fromJson(data);
        QCOMPARE(d.razonSocial, QStringLiteral("BODEGA LUCY E.I.R.L."));
        QCOMPARE(d.nombreORazonSocial, QStringLiteral("LUCY"));
        // The input is the number 150101, which this field accepts and stores as text.
        QCOMPARE(d.ubigeo, QStringLiteral("150101"));
        QCOMPARE(d.estadoDelContribuyente, QStringLiteral("ACTIVO"));
    }

    void dniAnswerReadAndRelayed()
    {
        const ServiceResponse r = ServiceResponse::fromJson(envelopeFixture("envelope_dni_answer.json"));
        QVERIFY(r.data);
        QCOMPARE(r.data->nombre, QStringLiteral("QUISPE MAMANI, ROSA ELENA"));
        QCOMPARE(r.data->numeroDocumento, QStringLiteral("45678912"));
        // The full name arrives as one string and is not split: the separate name parts remain
        // unset even though the comma would allow a guess.
        QVERIFY(!r.data->nombres);
        QVERIFY(!r.data->apellidoPaterno);
        QVERIFY(!r.data->apellidoMaterno);
        QVERIFY(!r.data->direccion);
        POS_COMPARE_MAPS(r.toJson(), envelopeFixture("envelope_dni_relayed.json"));
    }

    // Null data is a valid answer for both look-up types, not an error. It is written back as an
    // explicit null, unlike the meta of ApiResponse, whose key is dropped when unset.
    void lookUpAnswerWithoutData()
    {
        const QVariantMap json{{QStringLiteral("success"), false},
                               {QStringLiteral("message"), QStringLiteral("RUC no encontrado")},
                               {QStringLiteral("data"), QVariant()}};
        const SunatApiResponse r = SunatApiResponse::fromJson(json);
        QVERIFY(!r.data);
        QVERIFY(!r.success);
        const QVariantMap expected{{QStringLiteral("data"), QVariant()},
                                   {QStringLiteral("success"), false},
                                   {QStringLiteral("message"), QStringLiteral("RUC no encontrado")}};
        POS_COMPARE_MAPS(r.toJson(), expected);
        QVERIFY(!ServiceResponse::fromJson(json).data);
    }

    // Both success and message are required here, and a null message counts as missing.
    // ApiResponse is more lenient and fills in defaults for them.
    void lookUpAnswerFailures_data()
    {
        QTest::addColumn<QVariantMap>("json");
        const QVariantMap data{{QStringLiteral("ruc"), QStringLiteral("20512345678")}};
        QTest::newRow("only data") << QVariantMap{{QStringLiteral("data"), data}};
        QTest::newRow("no message") << QVariantMap{{QStringLiteral("success"), true}};
        QTest::newRow("null message") << QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("message"), QVariant()}};
        QTest::newRow("success as text")
            << QVariantMap{{QStringLiteral("success"), QStringLiteral("true")}, {QStringLiteral("message"), QStringLiteral("ok")}};
        QTest::newRow("message as number") << QVariantMap{{QStringLiteral("success"), true}, {QStringLiteral("message"), 1}};
        QTest::newRow("data as text") << QVariantMap{{QStringLiteral("success"), true},
                                                     {QStringLiteral("message"), QStringLiteral("ok")},
                                                     {QStringLiteral("data"), QStringLiteral("20512345678")}};
    }

    void lookUpAnswerFailures()
    {
        // Every row goes through both look-up types, so they must keep the same rules. Only the
        // exception type is checked, not the wording.
        QFETCH(QVariantMap, json);
        QVERIFY_THROWS_EXCEPTION(FormatException, SunatApiResponse::fromJson(json));
        QVERIFY_THROWS_EXCEPTION(FormatException, ServiceResponse::fromJson(json));
    }

    void lookUpRequestBody()
    {
        const ServiceRequest request{QStringLiteral("45678912"), 8};
        POS_COMPARE_MAPS(request.toJson(), (QVariantMap{{QStringLiteral("value"), QStringLiteral("45678912")},
                                                        {QStringLiteral("maxLength"), qint64(8)}}));
    }

    // ---- sign-in ------------------------------------------------------------------------
    void signInBody()
    {
        const RequestAuthModel body{QStringLiteral("caja1@bodega.pe"), QStringLiteral("s3creta")};
        POS_COMPARE_MAPS(body.toJson(), (QVariantMap{{QStringLiteral("username"), QStringLiteral("caja1@bodega.pe")},
                                                     {QStringLiteral("password"), QStringLiteral("s3creta")}}));
    }

    // An invalid QVariant stands for "no user key". The other rows show that the shape of user,
    // even a bare number, does not stop the token from being read.
    void signInAnswer_data()
    {
        QTest::addColumn<QVariant>("user");
        QTest::newRow("no user") << QVariant();
        QTest::newRow("user object") << QVariant(QVariantMap{{QStringLiteral("id"), 3}});
        QTest::newRow("user as number") << QVariant(7);
    }

    void signInAnswer()
    {
        QFETCH(QVariant, user);
        QVariantMap json{{QStringLiteral("token"), QStringLiteral("eyJhbGciOiJIUzI1NiJ9.e30.c2ln")}};
        // An invalid value leaves the key out altogether instead of inserting a null.
        if (user.isValid())
            json.insert(QStringLiteral("user"), user);
        QCOMPARE(ResponseAuthModel::fromJson(json).token, QStringLiteral("eyJhbGciOiJIUzI1NiJ9.e30.c2ln"));
    }

    // Covers a token that is missing, null and of the wrong type. The number is not turned into
    // text, in contrast to ubigeo in the look-up data.
    void signInAnswerWithoutTokenFails()
    {
        QVERIFY_THROWS_EXCEPTION(FormatException, ResponseAuthModel::fromJson({}));
        QVERIFY_THROWS_EXCEPTION(FormatException, ResponseAuthModel::fromJson({{QStringLiteral("token"), QVariant()}}));
        QVERIFY_THROWS_EXCEPTION(FormatException, ResponseAuthModel::fromJson({{QStringLiteral("token"), 12345}}));
    }

    // ---- back-office address ------------------------------------------------------------
    void environmentAddresses_data()
    {
        QTest::addColumn<QString>("urlTemplate");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("subdomain");
        QTest::addColumn<QString>("baseUrl");

        // An empty template column means that the test leaves the built-in template in place. That
        // template puts the subdomain and the host together, joined by a dot.
        QTest::newRow("default template") << QString() << QStringLiteral("ventas.example") << QStringLiteral("shop1")
                                          << QStringLiteral("https://shop1.ventas.example/");
        // An empty subdomain is not rejected, and the dot before the host stays in the result.
        QTest::newRow("empty subdomain") << QString() << QStringLiteral("ventas.example") << QString()
                                         << QStringLiteral("https://.ventas.example/");
        // This template has no placeholder, so the subdomain does not appear in the address. Its
        // closing slash is kept and not doubled.
        QTest::newRow("test server") << QStringLiteral("http://127.0.0.1:18080/") << QString() << QStringLiteral("shop1")
                                     << QStringLiteral("http://127.0.0.1:18080/");
        // The closing slash is added when the template lacks one. The API address relies on it,
        // because "api/" is appended directly to the base.
        QTest::newRow("template without slash") << QStringLiteral("http://{subdomain}.lan:8000") << QString()
                                                << QStringLiteral("demo") << QStringLiteral("http://demo.lan:8000/");
    }

    void environmentAddresses()
    {
        QFETCH(QString, urlTemplate);
        QFETCH(QString, host);
        QFETCH(QString, subdomain);
        QFETCH(QString, baseUrl);
        if (!urlTemplate.isEmpty())
            BackofficeAddress::setTemplate(urlTemplate);
        // Template and host have to be set before the AppEnvironment is created, since it builds
        // its addresses in the constructor.
        BackofficeAddress::setHost(host);
        const AppEnvironment env(subdomain);
        QCOMPARE(env.subdomain(), subdomain);
        QCOMPARE(env.baseUrl(), baseUrl);
        QCOMPARE(env.baseApiUrl(), baseUrl + QStringLiteral("api/"));
    }

    void environmentKeepsAddressesBuiltAtConstruction()
    {
        BackofficeAddress::setHost(QStringLiteral("ventas.example"));
        const AppEnvironment env(QStringLiteral("shop1"));
        // Changing the host afterwards must not affect the existing object. Code that needs the
        // new host has to construct another AppEnvironment.
        BackofficeAddress::setHost(QStringLiteral("otro.example"));
        QCOMPARE(env.baseApiUrl(), QStringLiteral("https://shop1.ventas.example/api/"));
    }
};

// Generates a main() that creates no application object, so code tested here must not depend on
// one. The moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestEnvelope)
#include "test_envelope.moc"
