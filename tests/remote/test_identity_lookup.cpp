// RUC and DNI look-ups against the back-office double on 127.0.0.1: the
// request a peer receives, the answers the customer form reads, the checks
// made before anything is sent, the errors with their prefixes, and the token
// rule when the look-up goes to a shop server.

#include "remote/credential_store.h"
#include "remote/service_provider.h"

#include "backoffice_fixture.h"
#include "log_text.h"

#include "core/preferences.h"

#include <QTest>

#include <variant>

using TestSupport::logText;

namespace {

// The data of a look-up, or the message of its error.
template<typename T>
QCoro::Task<std::variant<T, QString>> identityLookupOutcomeOf(QCoro::Task<T> task)
{
    // The exception is caught inside the coroutine, so a failed look-up comes back as an ordinary
    // value and a test can compare its text. The message is decoded as UTF-8 because the expected
    // texts hold accented letters such as "dígitos".
    try {
        co_return co_await std::move(task);
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
}
// Runs the look-up to its end, spinning the event loop meanwhile, and drops the data if it
// succeeded. Success gives the literal "<no error>", so a test can compare against that text and a
// failing comparison prints the real message.
template<typename T>
QString errorOf(QCoro::Task<T> task)
{
    const auto result = QCoro::waitFor(identityLookupOutcomeOf(std::move(task)));
    return std::holds_alternative<QString>(result) ? std::get<QString>(result) : QStringLiteral("<no error>");
}

} // namespace

class TestIdentityLookup : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Not owned: it points into m_fixture and must not be used after the fixture is reset.
    BackofficeDouble *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<ServiceProvider> m_provider;
    std::unique_ptr<ServiceRepository> m_repo;

    // Takes every POST recorded below service/, whichever registry it was for, so an empty list
    // proves that neither look-up left the client.
    QList<BackofficeDouble::Request> lookUps() { return m_double->requests(QStringLiteral("POST"), QStringLiteral("service/*")); }

private slots:
    // Builds everything anew for each data row as well as each test, so request counts start at
    // zero and handlers or delays set by one row do not reach the next.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        m_double->seedSampleTenant();
        // Preferences is one shared instance and the shop-server test sets this key to 1, so the
        // mode is set here instead of being taken for granted.
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 0);
        m_provider = std::make_shared<ServiceProvider>(m_double->apiUrl());
        m_repo = std::make_unique<ServiceRepository>(m_provider);
    }

    // Takes things down in reverse order of building: the repository uses the provider, and the
    // provider's address belongs to the double that goes with the fixture.
    void cleanup()
    {
        m_repo.reset();
        m_provider.reset();
        m_fixture.reset();
    }

    // The number is passed with a space on each side, and the body checked below holds only its 11
    // digits, so trimming has to happen before the length check and before sending.
    void rucLookUpSendsTheNumberAndReadsTheCompany()
    {
        const auto result = QCoro::waitFor(identityLookupOutcomeOf(m_repo->getCompanyData(QStringLiteral(" 20456789123 "))));
        QVERIFY(std::holds_alternative<SunatResponseData>(result));
        const auto &company = std::get<SunatResponseData>(result);
        QCOMPARE(company.razonSocial, QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));
        QCOMPARE(company.direccion, QStringLiteral("AV. LOS ANDES 456"));

        const auto sent = lookUps();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].path, QStringLiteral("/api/service/ruc"));
        QCOMPARE(sent[0].bearerToken(), m_double->validToken());
        QVERIFY(sent[0].header("Content-Type").startsWith("application/json"));
        // The number travels as a string and the length as a JSON number; the whole map is
        // compared, so an additional field would fail too.
        QCOMPARE(sent[0].jsonObject(), (QVariantMap{{"value", "20456789123"}, {"maxLength", 11}}));
        // Identity numbers must stay out of the log, even when the look-up succeeds.
        QVERIFY(!logText().contains(QStringLiteral("20456789123")));
    }

    void dniLookUpFallsBackToTheFullName()
    {
        // The double's answer has "nombre_completo" but no "nombre".
        const auto result = QCoro::waitFor(identityLookupOutcomeOf(m_repo->getPersonData(QStringLiteral("45678912"))));
        QVERIFY(std::holds_alternative<ServiceResponseData>(result));
        QCOMPARE(std::get<ServiceResponseData>(result).nombre, QStringLiteral("QUISPE HUAMÁN MARÍA"));
        QCOMPARE(lookUps()[0].path, QStringLiteral("/api/service/dni"));
        QCOMPARE(lookUps()[0].jsonObject(), (QVariantMap{{"value", "45678912"}, {"maxLength", 8}}));
    }

    void numbersThatCannotBeOnesAreNeverSent_data()
    {
        QTest::addColumn<bool>("ruc");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString rucMessage = QStringLiteral("Fallo al obtener datos de SUNAT: El RUC debe tener 11 dígitos");
        const QString dniMessage = QStringLiteral("Fallo al obtener datos de RENIEC: El DNI debe tener 8 dígitos");
        QTest::newRow("ruc too short") << true << QStringLiteral("2045678912") << rucMessage;
        // Eleven characters, so a length check alone would let it through.
        QTest::newRow("ruc with a letter") << true << QStringLiteral("2045678912A") << rucMessage;
        QTest::newRow("ruc with a query") << true << QStringLiteral("20456&x=1") << rucMessage;
        QTest::newRow("empty ruc") << true << QString() << rucMessage;
        QTest::newRow("dni too long") << false << QStringLiteral("456789123") << dniMessage;
        // Eight characters that Unicode counts as digits. QChar::isDigit() would accept them, so
        // the check has to be for 0 to 9 only.
        QTest::newRow("dni with arabic-indic digits") << false << QStringLiteral("٤٥٦٧٨٩١٢") << dniMessage;
        // Also eight characters long: only the outer spaces may be trimmed, and an inner one makes
        // the number invalid.
        QTest::newRow("dni with a space inside") << false << QStringLiteral("4567 891") << dniMessage;
    }
    void numbersThatCannotBeOnesAreNeverSent()
    {
        QFETCH(bool, ruc);
        QFETCH(QString, value);
        QFETCH(QString, message);
        const QString error = ruc ? errorOf(m_repo->getCompanyData(value)) : errorOf(m_repo->getPersonData(value));
        QCOMPARE(error, message);
        QVERIFY(lookUps().isEmpty());
        // QString::contains() is true for an empty string, so the "empty ruc" row would fail here
        // without this condition.
        if (!value.isEmpty())
            QVERIFY(!logText().contains(value));
    }

    void everyFailureCarriesTheRegistrysPrefix_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("message");
        const QString sunat = QStringLiteral("Fallo al obtener datos de SUNAT: ");
        const QString reniec = QStringLiteral("Fallo al obtener datos de RENIEC: ");
        // An invalid QVariant means that no handler is installed, and the double gives its own
        // answer for an unknown number.
        QTest::newRow("ruc found nothing")
            << "service/ruc" << 200 << QVariant()
            << sunat + QStringLiteral("No se encontraron resultados");
        // The empty QVariant becomes a JSON null. A success with null data has its own message,
        // different from the one for no results.
        QTest::newRow("ruc success without data")
            << "service/ruc" << 200
            << QVariant(QVariantMap{{"success", true}, {"message", "Consulta exitosa"}, {"data", QVariant()}})
            << sunat + QStringLiteral("No se encontraron datos de SUNAT.");
        QTest::newRow("dni success without data")
            << "service/dni" << 200
            << QVariant(QVariantMap{{"success", true}, {"message", "Consulta exitosa"}, {"data", QVariant()}})
            << reniec + QStringLiteral("No se encontraron datos de RENIEC.");
        // Only the "error" text reaches the message; "details" is left out of it.
        QTest::newRow("ruc refused by the server")
            << "service/ruc" << 500
            << QVariant(QVariantMap{{"error", "Error en la petición al API remota"}, {"details", "timeout"}})
            << sunat + QStringLiteral("Error en la petición al API remota");
        // The size is that of the compact JSON body: [1,2] is 5 bytes.
        QTest::newRow("dni answer is a list")
            << "service/dni" << 200 << QVariant(QVariantList{1, 2})
            << reniec + QStringLiteral("Respuesta inesperada del servidor (List, 5 bytes)");
    }
    void everyFailureCarriesTheRegistrysPrefix()
    {
        QFETCH(QString, route);
        QFETCH(int, status);
        QFETCH(QVariant, answer);
        QFETCH(QString, message);
        if (answer.isValid()) {
            // The answer and status are captured by value because the handler runs later, when the
            // request arrives.
            m_double->setHandler(QStringLiteral("POST"), route, [answer, status](const auto &) {
                return BackofficeDouble::Reply::ok(answer, status);
            });
        }
        // Numbers the double does not know.
        const bool ruc = route.endsWith(QLatin1String("ruc"));
        const QString error = ruc ? errorOf(m_repo->getCompanyData(QStringLiteral("20999999999")))
                                  : errorOf(m_repo->getPersonData(QStringLiteral("49999999")));
        QCOMPARE(error, message);
        // One request even after the 500: a failed look-up is not repeated.
        QCOMPARE(lookUps().size(), 1);
        QVERIFY(logText().contains(message));
        QVERIFY(!logText().contains(QStringLiteral("20999999999")));
        QVERIFY(!logText().contains(QStringLiteral("49999999")));
        // The HTTP status is absent from the message but must be in the log. SUNAT can be fixed in
        // the text because the only row with another status is a RUC one.
        if (status != 200)
            QVERIFY(logText().contains(QStringLiteral("Error en la petición a SUNAT: Error HTTP 500")));
    }

    // The double waits 2000 ms and the client gives up after 200 ms. The 1500 ms limit lies below
    // the delay, so passing shows the answer was not awaited, and it leaves 1300 ms of slack for a
    // slow machine.
    void aSlowAnswerIsCutAtTheDeadline()
    {
        m_provider->setRequestTimeout(std::chrono::milliseconds(200));
        m_double->setDelay(QStringLiteral("POST"), QStringLiteral("service/dni"), 2000);
        QElapsedTimer clock;
        clock.start();
        const QString error = errorOf(m_repo->getPersonData(QStringLiteral("45678912")));
        QVERIFY2(error.startsWith(QStringLiteral("Fallo al obtener datos de RENIEC: ")), qPrintable(error));
        QVERIFY(clock.elapsed() < 1500);
        QVERIFY(logText().contains(QStringLiteral("Error en la petición a RENIEC: ")));
    }

    void throughAShopServerTheTokenGoesOnlyToTheOneSignedInTo()
    {
        // The same double plays the shop server, so its recorded requests and valid token serve
        // here as well.
        const QString server = QStringLiteral("http://127.0.0.1:%1").arg(m_double->port());
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("subdomain"), server);
        // The token goes along only while this address matches the server in use, as it does for
        // the first look-up.
        prefs->setString(QStringLiteral("last_known_server"), server);
        m_provider->updateBaseUrl(server + QStringLiteral("/api/"), 1);
        QVERIFY(m_provider->isLocal());
        QCOMPARE(m_provider->baseApiUrl(), server + QStringLiteral("/api/"));
        // The shop server answers with the back office's reply as it read it.
        m_double->setHandler(
            QStringLiteral("POST"), QStringLiteral("service/dni"),
            [](const auto &) {
                return BackofficeDouble::Reply::ok(QVariantMap{
                    {"success", true},
                    {"message", "Consulta exitosa"},
                    {"data", QVariantMap{{"nombre", "ANA TORRES"}, {"numeroDocumento", "41234567"}}}});
            },
            false);

        QCOMPARE(errorOf(m_repo->getPersonData(QStringLiteral("41234567"))), QStringLiteral("<no error>"));
        // Only the remembered address changes; the base URL stays, so the second request still
        // reaches the double. It must succeed, but without an Authorization header.
        prefs->setString(QStringLiteral("last_known_server"), QStringLiteral("http://127.0.0.2:8080"));
        QCOMPARE(errorOf(m_repo->getPersonData(QStringLiteral("41234567"))), QStringLiteral("<no error>"));

        const auto sent = lookUps();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].path, QStringLiteral("/api/service/dni"));
        QCOMPARE(sent[0].bearerToken(), m_double->validToken());
        QVERIFY(!sent[1].hasHeader("Authorization"));

        // Back to the back office: the address is taken as given.
        m_provider->updateBaseUrl(m_double->apiUrl(), 0);
        QVERIFY(!m_provider->isLocal());
        QCOMPARE(m_provider->baseApiUrl(), m_double->apiUrl());
    }
};

QTEST_GUILESS_MAIN(TestIdentityLookup)
#include "test_identity_lookup.moc"
