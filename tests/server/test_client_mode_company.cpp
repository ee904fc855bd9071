// A client device (mode 1) reads the shop server's company (and downloads
// its logo from the server), its branches and its document series through
// its own repositories and providers, over real HTTP.

#include "await_task.h"
#include "client_mode_fixture.h"
#include "remote/credential_store.h"
#include "remote/company_repository.h"
#include "server/company_routes.h"
#include "remote/establishment_repository.h"
#include "remote/serie_repository.h"

#include "core/container.h"
#include "local/company_local_data_source.h"
#include "local/database_helper.h"
#include "local/establishment_local_data_source.h"
#include "local/serie_local_data_source.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::failureOf;

namespace {

// A PNG signature followed by plain text. The tests compare bytes and never decode an image, so
// this is enough to tell the server's file from any other content.
const QByteArray LogoBytes = QByteArrayLiteral("\x89PNG\r\n\x1a\nlogo-de-la-tienda");
// The same name ends the file on disk, the back-office `logo` address and the address the server
// announces, so the checks below can build each of them from this constant.
const QString LogoName = QStringLiteral("logo_tienda.png");

// The company as the server's pull stores it: the logo downloaded into the
// logo folder, and credentials in its row.
qint64 seedCompany()
{
    // QFile creates a missing file but not missing folders, so the folder has to exist before the
    // open below.
    QDir().mkpath(CompanyRoutes::logoFolder());
    QFile file(CompanyRoutes::logoFolder() + QLatin1Char('/') + LogoName);
    // Zero stands for failure here and after the update; the tests check the result with `> 0`
    // before going on.
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(LogoBytes);
    // Closing flushes the buffered bytes, so a later request finds the whole logo on disk.
    file.close();
    // `logo` and `logo_store` differ on purpose: the first is a back-office address, the second
    // the path of the file just written. The returned row id is what the update below targets.
    const qint64 id = Container::find<CompanyLocalDataSource>()->insertItem(Company::fromMap({
        {QStringLiteral("remote_id"), 77},
        {QStringLiteral("number"), QStringLiteral("20100070970")},
        {QStringLiteral("name"), QStringLiteral("BODEGA SAN JUAN S.A.C.")},
        {QStringLiteral("trade_name"), QStringLiteral("San Juan")},
        {QStringLiteral("logo"), QStringLiteral("https://tienda.example/storage/") + LogoName},
        {QStringLiteral("logo_store"), file.fileName()},
        {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
        {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")},
    }));
    // Real values must be in the row, or the checks that no credential reaches the client would
    // pass without proving anything. They are written with plain SQL on the same row.
    QSqlQuery query(DatabaseHelper::instance().database());
    query.prepare(QStringLiteral("UPDATE companies SET soap_username = 'usuario-sol', soap_password = 'clave-sol', "
                                 "certificate = 'cert.pfx', soap_clientsecret_guides = 'secreto' WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec())
        return 0;
    return id;
}

// The code is the back-office id padded with zeros to four decimal digits, so 12 becomes "0012".
void seedEstablishment(qint64 remoteId, const QString &description)
{
    Container::find<EstablishmentLocalDataSource>()->insertItem(Establishment::fromMap({
        {QStringLiteral("remote_id"), remoteId},
        {QStringLiteral("description"), description},
        {QStringLiteral("address"), QStringLiteral("Av. Lima 100")},
        {QStringLiteral("code"), QStringLiteral("%1").arg(remoteId, 4, 10, QLatin1Char('0'))},
        {QStringLiteral("printer_document_type_01"), true},
        {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
        {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")},
    }));
}

// Returns the desktop's row id. The back-office id is 300 plus the correlative (12 gives 312), so
// seeds in one test need different correlatives to get different ids.
qint64 seedSerie(const QString &number, const QString &documentType, qint64 establishmentId, qint64 correlative)
{
    return Container::find<SerieLocalDataSource>()->insertItem(Serie::fromMap({
        {QStringLiteral("remote_id"), 300 + correlative},
        {QStringLiteral("establishment_id"), establishmentId},
        {QStringLiteral("document_type_id"), documentType},
        {QStringLiteral("number"), number},
        {QStringLiteral("correlative"), correlative},
        {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
        {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")},
    }));
}

} // namespace

// Each test slot runs against its own fixture, built in init() and dropped in cleanup(). The
// helpers build a new repository per call over that fixture's client provider, while seeding goes
// straight to the server's tables through the container.
class TestClientModeCompany : public QObject
{
    Q_OBJECT

    std::unique_ptr<ClientModeFixture> f;

    std::shared_ptr<CompanyRepository> companies()
    {
        auto provider = f->clientProvider<CompanyApiProvider>();
        return std::make_shared<CompanyRepository>(provider, nullptr);
    }

    std::shared_ptr<EstablishmentRepository> establishments()
    {
        auto provider = f->clientProvider<EstablishmentApiProvider>();
        return std::make_shared<EstablishmentRepository>(provider);
    }

    std::shared_ptr<SerieRepository> series()
    {
        auto provider = f->clientProvider<SerieApiProvider>();
        return std::make_shared<SerieRepository>(provider, nullptr);
    }

private slots:
    // Qt Test runs this before every test slot and skips the slot if a check here fails, so the
    // tests can count on a started server and a signed-in client.
    void init()
    {
        Logger::shared()->setConsoleEnabled(false);
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
    }
    // Runs after failed tests too. Without the reset, the assignment in init() would build the
    // next fixture while the old one was still alive.
    void cleanup() { f.reset(); }

    void companyWithoutCredentials()
    {
        // One repository serves both reads, so the second must pick up the newly seeded row and
        // not repeat the earlier empty answer.
        const auto repository = companies();
        // No company on the server yet.
        QVERIFY(!await(repository->getCompany()));

        QVERIFY(seedCompany() > 0);
        const auto company = await(repository->getCompany());
        QVERIFY(company);
        QCOMPARE(company->name, QStringLiteral("BODEGA SAN JUAN S.A.C."));
        QCOMPARE(company->tradeName, QStringLiteral("San Juan"));
        QCOMPARE(company->number, std::optional<QString>(QStringLiteral("20100070970")));
        QCOMPARE(company->remoteId, std::optional<qint64>(77));
        // seedCompany() filled four of these seven: the user, the password, the certificate and
        // the guides' client secret. Their absence here means they were dropped on the way.
        for (const auto &credential : {company->soapUsername, company->soapPassword, company->certificate,
                                       company->soapUsernameGuides, company->soapPasswordGuides,
                                       company->soapClientidGuides, company->soapClientsecretGuides})
            QVERIFY(!credential);
        // The logo is announced as an address of the server the client asked.
        QCOMPARE(company->logoStore,
                 std::optional<QString>(f->apiUrl() + QStringLiteral("companies/static/logos/") + LogoName));

        // Not even as keys in what came over the wire.
        const QVariantMap wire = f->get(QStringLiteral("/api/companies"), f->credentials()->token()).map();
        // An empty optional looks the same whether a column was left out or sent as null, so the
        // raw reply is searched for the keys themselves. The message names the key that was found.
        for (const QString &key : {QStringLiteral("soap_username"), QStringLiteral("soap_password"),
                                   QStringLiteral("certificate"), QStringLiteral("soap_username_guides"),
                                   QStringLiteral("soap_password_guides"), QStringLiteral("soap_clientid_guides"),
                                   QStringLiteral("soap_clientsecret_guides")})
            QVERIFY2(!wire.contains(key), qPrintable(key));
    }

    void companyLogoIsDownloadedFromTheServer()
    {
        QVERIFY(seedCompany() > 0);
        QStringList served;
        // Installed before the company is requested, so that the logo request that follows is
        // recorded as well.
        f->service().routes().setRequestLogSink([&served](const QString &line) { served.append(line); });

        // The repository is a temporary; it lives to the end of this full expression, which covers
        // the whole wait for the task.
        const auto company = await(companies()->getCompanyWithLocalLogo());
        QVERIFY(company);
        // A local file now, with the server's logo bytes in it.
        QVERIFY(company->logoStore);
        // An address here would mean that the download had not replaced the announced one, which
        // is what happens when the file is missing on the server.
        QVERIFY2(!company->logoStore->startsWith(QStringLiteral("http")), qPrintable(*company->logoStore));
        QFile file(*company->logoStore);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), LogoBytes);
        QCOMPARE(QFileInfo(*company->logoStore).fileName(), LogoName);
        // Taken from the server's logo route, not from the back office's `logo`.
        bool fromLogoRoute = false;
        // The status is part of the searched text, so a logo request that failed does not count.
        // Other requests and their order don't matter.
        for (const QString &line : served)
            fromLogoRoute |= line.contains(QStringLiteral("GET /api/companies/static/logos/") + LogoName + QStringLiteral(" 200"));
        QVERIFY2(fromLogoRoute, qPrintable(served.join(QLatin1Char('\n'))));
        // The server's row is left as it was.
        const auto stored = Container::find<CompanyLocalDataSource>()->getCompanyWithRelations();
        // Read through the same data source seedCompany() wrote with, so this is the server's row
        // and not the client's copy, whose `logoStore` has changed.
        QCOMPARE(stored->syncStatus, QStringLiteral("SYNCED"));
    }

    void companyLogoMissingOnTheServer()
    {
        QVERIFY(seedCompany() > 0);
        // Only the file goes; the row keeps its `logo_store`, so the server still announces an
        // address that it can no longer serve.
        QVERIFY(QFile::remove(CompanyRoutes::logoFolder() + QLatin1Char('/') + LogoName));
        // The company still comes, with the server's address as its logo.
        const auto company = await(companies()->getCompanyWithLocalLogo());
        QVERIFY(company);
        QCOMPARE(company->logoStore,
                 std::optional<QString>(f->apiUrl() + QStringLiteral("companies/static/logos/") + LogoName));
    }

    void establishmentsListAndReadByBackofficeId()
    {
        seedEstablishment(11, QStringLiteral("Sede Centro"));
        seedEstablishment(12, QStringLiteral("Sede Norte"));
        const auto repository = establishments();

        const QList<Establishment> all = await(repository->getEstablishments());
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0).description, QStringLiteral("Sede Centro"));
        QCOMPARE(all.at(1).description, QStringLiteral("Sede Norte"));
        QCOMPARE(all.at(1).remoteId, std::optional<qint64>(12));
        // Seeded as true, so the flag has to survive the trip through the server's reply.
        QVERIFY(all.at(0).printerDocumentType01);

        // By back-office id; the record comes out of the envelope's "data".
        const Establishment north = await(repository->getEstablishment(12));
        QCOMPARE(north.description, QStringLiteral("Sede Norte"));
        QCOMPARE(north.code, QStringLiteral("0012"));
        // The client's `id` holds the back-office id here, not the desktop's row id.
        QCOMPARE(north.id, std::optional<qint64>(12));

        // Unknown: the provider reports the server's failure and so does the
        // repository (a client device has no table to fall back on).
        const QString failure = failureOf(repository->apiProvider()->getEstablishment(99));
        QVERIFY2(failure.startsWith(QStringLiteral("Error obteniendo el establecimiento: ")), qPrintable(failure));
        const QString repositoryFailure = failureOf(repository->getEstablishment(99));
        QVERIFY2(repositoryFailure.startsWith(QStringLiteral("Error al obtener datos de establecimiento: Error "
                                                             "obteniendo el establecimiento: ")),
                 qPrintable(repositoryFailure));
    }

    void seriesList()
    {
        const auto repository = series();
        // No series is an empty list, not a failure.
        QVERIFY(await(repository->getSeries()).isEmpty());

        const qint64 b001 = seedSerie(QStringLiteral("B001"), QStringLiteral("03"), 1, 12);
        seedSerie(QStringLiteral("F001"), QStringLiteral("01"), 1, 5);
        seedSerie(QStringLiteral("B002"), QStringLiteral("03"), 2, 1);

        const QList<Serie> all = await(repository->getSeries());
        QCOMPARE(all.size(), 3);
        // Unlike in the branches above, `id` is the desktop's row id; the back-office id travels
        // separately in `remoteId`.
        QCOMPARE(all.at(0).id, std::optional<qint64>(b001));
        QCOMPARE(all.at(0).number, QStringLiteral("B001"));
        QCOMPARE(all.at(0).documentTypeId, QStringLiteral("03"));
        QCOMPARE(all.at(0).correlative, 12);
        // 300 + 12, as seedSerie() derives it.
        QCOMPARE(all.at(0).remoteId, std::optional<qint64>(312));
        // The third series belongs to branch 2 while the others belong to branch 1, so the list is
        // not limited to one branch.
        QCOMPARE(all.at(2).establishmentId, 2);
    }
};

// The guiless main creates a plain QCoreApplication, which gives the event loop that the HTTP
// traffic needs without requiring a display.
QTEST_GUILESS_MAIN(TestClientModeCompany)
#include "test_client_mode_company.moc"
