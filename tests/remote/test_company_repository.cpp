// Company, branches and series over a real SQLite file and the back-office
// double: the company pull with its logo download and logo cache, the branch
// client and pull, the series pull over every page, in both kinds of mode.

#include "remote/company_repository.h"
#include "remote/credential_store.h"
#include "local/database_helper.h"
#include "remote/establishment_repository.h"
#include "media/global_logo_cache.h"
#include "media/image_download_service.h"
#include "remote/serie_repository.h"
#include "local/sql.h"

#include "backoffice_fixture.h"
#include "log_text.h"

#include "core/installation_settings.h"
#include "core/preferences.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include "await_task.h"

using TestSupport::await;
using TestSupport::caught;
using TestSupport::caughtVoid;
using TestSupport::outcome;
using TestSupport::logText;

namespace {

// Checks run repositories against a local HTTP double and a real database: a test sets up what the
// double answers or what is already stored, makes a repository call, then compares the recorded
// requests, table rows, logo files and sync marks with what it expects. The helpers build server
// records in which updated_at is the field that tests vary to move the sync mark. init rebuilds
// the whole set of objects in mode 0, and useClientMode, called inside a test, turns the same
// providers to mode 1. Preferences, the database, the installation settings and the logo cache are
// reached through singletons, so state has to be set up again before a test relies on it.
QString stamp(int day, int hour = 9)
{
    // Both numbers are padded with zeros to two digits, so stamp(3) gives
    // 2024-05-03T09:00:00.000Z. Days must stay within May, since the month is fixed.
    return QStringLiteral("2024-05-%1T%2:00:00.000Z").arg(day, 2, 10, QLatin1Char('0')).arg(hour, 2, 10, QLatin1Char('0'));
}

DateTime instant(const QString &iso)
{
    // The parse result is dereferenced without a check, so the text must be a valid ISO time.
    // Comparing instants instead of text lets two spellings of one moment count as equal.
    return *DateTime::parseIso(iso);
}

// Builds a one-colour PNG in memory. The default colour is red with unequal channels, so a later
// grayscale check can only pass if the image was really converted.
QByteArray pngOf(int width, int height, QColor colour = QColor(200, 30, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<QVariantMap> select(const QString &sql, const QVariantList &args = {})
{
    // Reads the tables directly, past the repositories, so a check sees what was stored and not
    // what a repository reports.
    return Sql::select(DatabaseHelper::instance().database(), sql, args);
}

// The company as the back office sends it: its id under "id".
QVariantMap serverCompany(qint64 id, const QString &logo, const QString &updatedAt)
{
    // Company::fromMap also takes this map in some tests. There the id becomes the local row id,
    // and a test that needs the back office's id sets remoteId itself.
    return {{"id", id},
            {"identity_document_type_id", 6},
            {"number", "20100000001"},
            {"name", "COMERCIAL DEMO S.A.C."},
            {"trade_name", "Bodega Demo"},
            {"logo", logo},
            {"created_at", stamp(1)},
            {"updated_at", updatedAt}};
}

QVariantMap serverBranch(qint64 id, const QString &description, const QString &code, const QString &updatedAt)
{
    // The flags are the reverse of the built-in default branch wherever they differ:
    // default_document_type_03 is true here and printer_document_type_03 is false. That keeps a
    // served branch and the fallback apart.
    return {{"id", id},
            {"description", description},
            {"address", "Av. Principal 123"},
            {"code", code},
            {"default_document_type_03", true},
            {"printer_document_type_01", true},
            {"printer_document_type_03", false},
            {"printer_document_type_80", true},
            {"created_at", stamp(1)},
            {"updated_at", updatedAt}};
}

QVariantMap serverSerie(qint64 id, const QString &number, qint64 correlative, const QString &updatedAt)
{
    // The correlative is the server's own count. The series tests play it against a different
    // count kept on the device.
    return {{"id", id},
            {"establishment_id", 1},
            {"document_type_id", "03"},
            {"number", number},
            {"contingency", false},
            {"correlative", correlative},
            {"around", 1},
            {"created_at", stamp(1)},
            {"updated_at", updatedAt}};
}

} // namespace

// QTest runs the private slots as tests, with init before and cleanup after each data row. The
// helpers above them are ordinary methods, so they are not run as tests.
class TestCompanyRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Borrowed from m_fixture and not deleted here. It must not be used once the fixture is reset.
    BackofficeDouble *m_double = nullptr;
    // Shared with the repository, so a base address changed through this pointer also reaches the
    // repository that already holds the provider.
    std::shared_ptr<CompanyApiProvider> m_companyProvider;
    // Kept beside the repository so that a test can put rows in place before the call it checks.
    std::shared_ptr<CompanyLocalDataSource> m_companyStore;
    std::unique_ptr<CompanyRepository> m_companies;
    std::shared_ptr<EstablishmentApiProvider> m_branchProvider;
    std::unique_ptr<EstablishmentRepository> m_branches;
    std::shared_ptr<SerieApiProvider> m_serieProvider;
    std::shared_ptr<SerieLocalDataSource> m_serieStore;
    std::unique_ptr<SerieRepository> m_series;

    // Has no trailing slash; callers add the slash or the path. The double must be running,
    // because the port is part of the address.
    QString serverAddress() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_double->port()); }

    // Client mode: the shop server is the double, signed in to.
    void useClientMode()
    {
        // The preferences and the providers both have to change: logo addresses are worked out
        // from the preferences, while API calls go to the base address held by the provider.
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), serverAddress());
        prefs->setString(QStringLiteral("subdomain"), serverAddress());
        const QString api = serverAddress() + QStringLiteral("/api/");
        // The second argument is the mode. With 1 the provider drops the synchronizations/ part of
        // its paths, which is why client mode tests register handlers such as "companies" or
        // "establishments/records".
        m_companyProvider->updateBaseUrl(api, 1);
        m_branchProvider->updateBaseUrl(api, 1);
        m_serieProvider->updateBaseUrl(api, 1);
        // A client has no database of its own, so the repository is rebuilt with a null store and
        // its reads go to the shop server. m_branches takes only a provider, so it stays the same
        // object and follows the new address.
        m_companies = std::make_unique<CompanyRepository>(m_companyProvider, nullptr);
        m_series = std::make_unique<SerieRepository>(m_serieProvider, nullptr);
    }

    QList<BackofficeDouble::Request> companyReads() const
    {
        // API paths are written relative to the API root, without a leading slash. Downloaded
        // files are looked up by their full path, which starts with a slash.
        return m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/companies"));
    }

    // A downloaded logo keeps the last part of its address as its file name:
    // storage/logos/logo_600.png ends up as logo_600.png in the logos directory.
    static QString logoFile(const QString &name) { return ImageDownloadService::companyLogosDir() + '/' + name; }

private slots:
    void init()
    {
        // The fixture comes first because the double and the addresses below are taken from it.
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        // If the double does not start, QVERIFY leaves init and QTest does not run the test
        // itself.
        QVERIFY(m_fixture->start());
        // Drops any records the double holds from the start, so a pull finds just what the test
        // seeds. Tests that expect an empty answer or exact row counts depend on this.
        for (const char *resource : {"companies", "establishments", "series"})
            m_double->clearRecords(QString::fromLatin1(resource));
        // The cache is one object for the whole process, so a logo prepared by an earlier test
        // could otherwise answer in this one.
        GlobalLogoCache::instance().clearMemoryForTesting();

        auto prefs = Preferences::instance();
        // Mode 0 with a subdomain is the starting point. Tests for other modes change these values
        // after init has run.
        prefs->setInt(QStringLiteral("selectedMode"), 0);
        prefs->setString(QStringLiteral("subdomain"), QStringLiteral("demo"));

        // The address is asked for after start(), when the double is listening.
        m_companyProvider = std::make_shared<CompanyApiProvider>(m_double->apiUrl());
        m_companyStore = std::make_shared<CompanyLocalDataSource>();
        m_companies = std::make_unique<CompanyRepository>(m_companyProvider, m_companyStore);
        m_branchProvider = std::make_shared<EstablishmentApiProvider>(m_double->apiUrl());
        // Takes no store, yet its pull writes to the establishments table, as the branch tests
        // check.
        m_branches = std::make_unique<EstablishmentRepository>(m_branchProvider);
        m_serieProvider = std::make_shared<SerieApiProvider>(m_double->apiUrl());
        m_serieStore = std::make_shared<SerieLocalDataSource>();
        m_series = std::make_unique<SerieRepository>(m_serieProvider, m_serieStore);
    }

    void cleanup()
    {
        // Each repository goes before the store and provider it uses, and the fixture goes last
        // because everything above works against its double.
        m_series.reset();
        m_serieStore.reset();
        m_serieProvider.reset();
        m_branches.reset();
        m_branchProvider.reset();
        m_companies.reset();
        m_companyStore.reset();
        m_companyProvider.reset();
        m_fixture.reset();
        // Empties the memory part again so that prepared logos do not outlive the test that made
        // them.
        GlobalLogoCache::instance().clearMemoryForTesting();
    }

    // ---- company: logo address ---------------------------------------------------

    void logoAddress_data()
    {
        // Held as QVariant because an invalid value is a case of its own: the preference is then
        // removed, which differs from storing 0.
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<QString>("subdomain");
        QTest::addColumn<QString>("lastKnownServer");
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("logoStore");
        // QTest calls this data function before init, so the double for the row does not exist yet
        // and its address cannot be written here. logoAddress puts it in later.
        QTest::addColumn<QString>("expected"); // "<base>" stands for the back office's site address

        // Has no leading slash; rows that test one add it themselves. The expected text joins it
        // straight to the base, which therefore has to end in a slash.
        const QString path = QStringLiteral("storage/uploads/logos/logo.png");
        const QString shop = QStringLiteral("http://127.0.0.2:8080");
        const QString shopLogo = shop + QStringLiteral("/api/companies/static/logos/logo.png");
        QTest::newRow("relative path, mode 0") << QVariant(0) << "demo" << "" << path << "" << "<base>" + path;
        QTest::newRow("leading slash dropped") << QVariant(0) << "demo" << "" << "/" + path << "" << "<base>" + path;
        QTest::newRow("mode 2") << QVariant(2) << "demo" << "" << path << "" << "<base>" + path;
        QTest::newRow("mode unset is like mode 0") << QVariant() << "demo" << "" << path << "" << "<base>" + path;
        // Without a subdomain there is no back office to take the relative path from, so the
        // result is empty text and not a broken address.
        QTest::newRow("no subdomain") << QVariant(0) << "" << "" << path << "" << "";
        QTest::newRow("mode 1, slash added") << QVariant(1) << "" << shop << path << "" << shop + "/" + path;
        // Server and logo both bring a slash here, and the result must still have exactly one
        // between them.
        QTest::newRow("mode 1, server with slash") << QVariant(1) << "" << shop + "/" << "/" + path << ""
                                                   << shop + "/" + path;
        QTest::newRow("mode 1, no server") << QVariant(1) << "" << "" << path << "" << "";
        // A logo that is already an http or https address is returned unchanged, whatever the
        // mode.
        QTest::newRow("absolute logo, mode 0") << QVariant(0) << "demo" << "" << "https://cdn.example/l.png" << ""
                                               << "https://cdn.example/l.png";
        QTest::newRow("absolute logo, mode 1") << QVariant(1) << "" << shop << "http://cdn.example/l.png" << ""
                                               << "http://cdn.example/l.png";
        // In mode 1 a web address in logoStore wins over the relative path in logo. The next row
        // gives the same pair in mode 0, where logo decides.
        QTest::newRow("mode 1 takes the shop server's logo address")
            << QVariant(1) << "" << shop << path << shopLogo << shopLogo;
        QTest::newRow("mode 0 ignores an address in logo_store")
            << QVariant(0) << "demo" << "" << path << shopLogo << "<base>" + path;
        // A file: address is neither http nor https. It must not be used as it stands, nor joined
        // to the base as if it were a path, so the result is empty.
        QTest::newRow("another scheme is never fetched") << QVariant(0) << "demo" << "" << "file:///etc/passwd" << ""
                                                         << "";
        QTest::newRow("no logo") << QVariant(0) << "demo" << "" << "" << "" << "";
        // Both leading slashes are dropped, so //evil.example/x.png becomes a path below the base.
        // Ordinary URL resolution would read the double slash as the start of another host name.
        QTest::newRow("a path never leaves the server")
            << QVariant(0) << "demo" << "" << "//evil.example/x.png" << "" << "<base>evil.example/x.png";
    }

    void logoAddress()
    {
        QFETCH(QVariant, mode);
        QFETCH(QString, subdomain);
        QFETCH(QString, lastKnownServer);
        QFETCH(QString, logo);
        QFETCH(QString, logoStore);
        QFETCH(QString, expected);
        auto prefs = Preferences::instance();
        // init has already stored mode 0, so the unset case has to remove the key to be tested at
        // all.
        if (mode.isValid())
            prefs->setInt(QStringLiteral("selectedMode"), mode.toInt());
        else
            prefs->remove(QStringLiteral("selectedMode"));
        prefs->setString(QStringLiteral("subdomain"), subdomain);
        prefs->setString(QStringLiteral("last_known_server"), lastKnownServer);
        Company company;
        // An empty column leaves the field unset, so the "no logo" row tests a company without a
        // logo, not one with empty text.
        if (!logo.isEmpty())
            company.logo = logo;
        if (!logoStore.isEmpty())
            company.logoStore = logoStore;
        // The double's address is known only now. Rows without the marker are left as they are.
        expected.replace(QStringLiteral("<base>"), m_double->baseUrl());
        QCOMPARE(CompanyRepository::logoDownloadAddress(company), expected);
    }

    // ---- company: the pull -------------------------------------------------------

    void firstPullStoresCompanyDownloadsAndPreparesLogo()
    {
        const QString logo = QStringLiteral("/storage/logos/logo_600.png");
        // At 600 pixels the image is wider than the 250 expected of the ticket form, so the check
        // below also proves that it was scaled down.
        m_double->setFile(logo, pngOf(600, 300), "image/png");
        m_double->seed(QStringLiteral("companies"), {serverCompany(7, logo, stamp(3))});

        QCOMPARE(outcome(m_companies->syncRemoteItems()), QStringLiteral("ok"));

        QCOMPARE(companyReads().size(), 1);
        // No mark has been stored yet, so the pull must ask without a starting time and receive
        // the company whatever its date.
        QVERIFY(!companyReads().first().hasQuery(QStringLiteral("last_sync_time")));
        const auto downloads = m_double->requests(QStringLiteral("GET"), logo);
        QCOMPARE(downloads.size(), 1);
        QVERIFY(!downloads.first().hasHeader("Authorization")); // the token stays with the API

        const auto rows = select(QStringLiteral("SELECT * FROM companies"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("remote_id").toLongLong(), 7);
        QCOMPARE(rows[0].value("sync_status").toString(), QStringLiteral("SYNCED"));
        QCOMPARE(rows[0].value("logo").toString(), logo);
        // logo keeps the text the server sent, while logo_store holds the path of the file on this
        // device.
        QCOMPARE(rows[0].value("logo_store").toString(), logoFile(QStringLiteral("logo_600.png")));
        QVERIFY(QFile::exists(logoFile(QStringLiteral("logo_600.png"))));
        // The mark takes updated_at, day 3, and not created_at, which is day 1.
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("companies")), instant(stamp(3)));

        // Both printable forms, under the logo text, also on disk.
        GlobalLogoCache::instance().clearMemoryForTesting();
        // With the memory part just emptied, a hit here has to come from disk. The key is the logo
        // text exactly as the server sent it, leading slash included.
        const auto ticket = GlobalLogoCache::instance().getProcessedLogoByKey(logo);
        QVERIFY(ticket);
        QCOMPARE(ticket->width(), 250);
        QVERIFY(ticket->isGrayscale());
        QVERIFY(GlobalLogoCache::instance().getPdfLogoByKey(logo));
    }

    void laterPullRewritesTheStoredCompany()
    {
        const QString logo = QStringLiteral("storage/logos/logo.png");
        m_double->setFile('/' + logo, pngOf(200, 100), "image/png");
        // Stored earlier under another local id than the back office's id.
        Company stored = Company::fromMap(serverCompany(1, logo, stamp(2)));
        // The local id is 1 and the back office's id is 7. Keeping them different shows which one
        // the pull uses to find the row.
        stored.remoteId = 7;
        stored.tradeName = QStringLiteral("Nombre viejo");
        m_companyStore->insertItem(stored);
        // Set by hand to the state an earlier pull would have left: everything up to day 2 is
        // known.
        InstallationSettings::instance()->setSyncMark(QStringLiteral("companies"), instant(stamp(2)));

        // Nothing changed: the back office answers 204; nothing is downloaded.
        m_double->seed(QStringLiteral("companies"), {serverCompany(7, logo, stamp(2))});
        // The seeded company is dated exactly at the mark, and that counts as unchanged.
        QCOMPARE(outcome(m_companies->syncRemoteItems()), QStringLiteral("ok"));
        QCOMPARE(companyReads().size(), 1);
        QCOMPARE(instant(companyReads().first().queryValue(QStringLiteral("last_sync_time"))), instant(stamp(2)));
        QVERIFY(m_double->requests(QStringLiteral("GET"), '/' + logo).isEmpty());
        // The server's record says "Bodega Demo", so finding the old name proves that the row was
        // not written.
        QCOMPARE(select(QStringLiteral("SELECT trade_name FROM companies")).value(0).value("trade_name").toString(),
                 QStringLiteral("Nombre viejo"));

        // Changed: the one row is rewritten in place and the logo fetched again.
        QVariantMap changed = serverCompany(7, logo, stamp(4));
        changed.insert(QStringLiteral("trade_name"), QStringLiteral("Bodega Nueva"));
        m_double->seed(QStringLiteral("companies"), {changed});
        QCOMPARE(outcome(m_companies->syncRemoteItems(true)), QStringLiteral("ok"));
        const auto rows = select(QStringLiteral("SELECT * FROM companies"));
        QCOMPARE(rows.size(), 1);
        // The row keeps local id 1. An insert, or a match on the server's id as a local id, would
        // have changed this or the row count.
        QCOMPARE(rows[0].value("id").toLongLong(), 1);
        QCOMPARE(rows[0].value("remote_id").toLongLong(), 7);
        QCOMPARE(rows[0].value("trade_name").toString(), QStringLiteral("Bodega Nueva"));
        QCOMPARE(rows[0].value("logo_store").toString(), logoFile(QStringLiteral("logo.png")));
        // Requests were not cleared between the two pulls, so a count of one covers both: none for
        // the unchanged answer and one for the change.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), '/' + logo).size(), 1);
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("companies")), instant(stamp(4)));
    }

    void failedLogoDownloadStillStoresTheCompany()
    {
        // No file is set up for this logo, so its download fails while the company read succeeds.
        m_double->seed(QStringLiteral("companies"), {serverCompany(7, QStringLiteral("storage/missing.png"), stamp(3))});

        QCOMPARE(outcome(m_companies->syncRemoteItems()), QStringLiteral("ok"));

        // One request means the failed download is not tried again within the same pull.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("/storage/missing.png")).size(), 1);
        const auto rows = select(QStringLiteral("SELECT * FROM companies"));
        QCOMPARE(rows.size(), 1);
        // The column stays NULL instead of naming a file that does not exist, so the stored row
        // does not claim a usable logo.
        QVERIFY(rows[0].value("logo_store").isNull());
        QVERIFY(!QFile::exists(logoFile(QStringLiteral("missing.png"))));
    }

    void pullWithoutCompanyStoresNothing()
    {
        QCOMPARE(outcome(m_companies->syncRemoteItems()), QStringLiteral("ok")); // 204
        QCOMPARE(companyReads().size(), 1);
        QVERIFY(select(QStringLiteral("SELECT * FROM companies")).isEmpty());
        // No mark is set when nothing arrived, so the next pull still asks for everything.
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("companies")));
    }

    // ---- company with a usable logo ------------------------------------------------

    void companyWithLocalLogoKeepsAnExistingFile()
    {
        // Opening a QFile for writing does not create missing directories, so the logos directory
        // must exist first.
        QVERIFY(QDir().mkpath(ImageDownloadService::companyLogosDir()));
        QFile file(logoFile(QStringLiteral("logo.png")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(10, 10));
        file.close();
        Company stored = Company::fromMap(serverCompany(1, QStringLiteral("storage/logo.png"), stamp(2)));
        stored.logoStore = file.fileName();
        m_companyStore->insertItem(stored);

        const auto company = await(m_companies->getCompanyWithLocalLogo());
        QVERIFY(company);
        // QCOMPARE is given two values of the same type, so the path is wrapped in an optional to
        // match the field.
        QCOMPARE(company->logoStore, std::optional<QString>(file.fileName()));
        // Not even the company is requested: in mode 0 it comes from the local table, and its logo
        // file is already there.
        QVERIFY(m_double->requests().isEmpty());
    }

    void companyWithLocalLogoDownloadsAMissingFile()
    {
        m_double->setFile(QStringLiteral("/storage/logo.png"), pngOf(20, 20), "image/png");
        Company stored = Company::fromMap(serverCompany(1, QStringLiteral("storage/logo.png"), stamp(2)));
        // The gone directory is not created, so the stored path points at nothing and a download
        // is needed.
        stored.logoStore = m_fixture->root() + QStringLiteral("/gone/logo.png");
        m_companyStore->insertItem(stored);

        const auto company = await(m_companies->getCompanyWithLocalLogo());
        QVERIFY(company);
        // The new file goes to the logos directory under its own name, not to the old path in the
        // row.
        QCOMPARE(company->logoStore, std::optional<QString>(logoFile(QStringLiteral("logo.png"))));
        QVERIFY(QFile::exists(logoFile(QStringLiteral("logo.png"))));
        // The new path is saved as well as returned, so a later call can find the file without
        // another download.
        QCOMPARE(select(QStringLiteral("SELECT logo_store FROM companies")).value(0).value("logo_store").toString(),
                 logoFile(QStringLiteral("logo.png")));
    }

    void clientModeDownloadsTheShopServersLogo()
    {
        // Comes first because the logo address built below must belong to the server the client
        // now uses.
        useClientMode();
        const QString logoPath = QStringLiteral("/api/companies/static/logos/logo.png");
        QVariantMap shopCompany = serverCompany(1, QStringLiteral("storage/uploads/logo.png"), stamp(2));
        // The shop server sends its own local id under "id" and the back office's id under
        // "remote_id", unlike the back office itself.
        shopCompany.insert(QStringLiteral("remote_id"), 7);
        // On the shop server's answer logo_store is a web address, not a file path. This is the
        // value the client has to download from.
        shopCompany.insert(QStringLiteral("logo_store"), serverAddress() + logoPath);
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("companies"),
                             [shopCompany](const BackofficeDouble::Request &) {
                                 return BackofficeDouble::Reply::ok(shopCompany);
                             });
        const QByteArray png = pngOf(30, 30);
        // The logo route answers without a token, while the company read is checked below for
        // carrying one.
        m_double->setHandler(
            QStringLiteral("GET"), logoPath,
            [png](const BackofficeDouble::Request &) { return BackofficeDouble::Reply::bytes(png, "image/png"); },
            /*needsToken=*/false);

        const auto company = await(m_companies->getCompanyWithLocalLogo());

        QVERIFY(company);
        // The address that came in logo_store has been replaced by the path of the local copy.
        QCOMPARE(company->logoStore, std::optional<QString>(logoFile(QStringLiteral("logo.png"))));
        QFile file(logoFile(QStringLiteral("logo.png")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file must hold the served bytes unchanged, so the download does not encode the image
        // again.
        QCOMPARE(file.readAll(), png);
        const auto reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("companies"));
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().bearerToken(), m_double->validToken());
        QCOMPARE(m_double->requests(QStringLiteral("GET"), logoPath).size(), 1);
        // The company also has a logo path under storage/, and it must be left alone when
        // logo_store gives an address.
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("/storage/**")).isEmpty());
    }

    // ---- branches -----------------------------------------------------------------

    void branchClientFollowsTheMode_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("local");
        // Nothing is sent to these addresses; only the resulting text is compared. A private
        // network address still counts as the back office here, because the mode decides and not
        // the look of the address.
        QTest::newRow("LAN address in mode 0") << "http://192.168.1.20:8080/api/" << 0
                                               << "http://192.168.1.20:8080/api/synchronizations/" << false;
        QTest::newRow("localhost in mode 2") << "http://localhost/api/" << 2
                                             << "http://localhost/api/synchronizations/" << false;
        QTest::newRow("shop server in mode 1") << "http://10.0.0.5:8080/api/" << 1 << "http://10.0.0.5:8080/api/"
                                               << true;
        QTest::newRow("back office in mode 0") << "https://demo.example.pe/api/" << 0
                                               << "https://demo.example.pe/api/synchronizations/" << false;
    }

    void branchClientFollowsTheMode()
    {
        QFETCH(QString, address);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QFETCH(bool, local);
        // A provider made without a mode behaves as in mode 0: synchronizations/ is added and
        // isLocal is false. The next checks fix that starting state before the address changes.
        EstablishmentApiProvider provider(QStringLiteral("https://demo.example.pe/api/"));
        QCOMPARE(provider.baseApiUrl(), QStringLiteral("https://demo.example.pe/api/synchronizations/"));
        QVERIFY(!provider.isLocal());
        provider.updateBaseUrl(address, mode);
        QCOMPARE(provider.baseApiUrl(), expected);
        QCOMPARE(provider.isLocal(), local);
    }

    void branchListCarriesTheTokenInBothModes()
    {
        m_double->seed(QStringLiteral("establishments"), {serverBranch(11, "Tienda", "0000", stamp(2))});
        const auto online = await(m_branches->getEstablishments());
        QCOMPARE(online.size(), 1);
        QCOMPARE(online.first().description, QStringLiteral("Tienda"));
        auto reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/records"));
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().bearerToken(), m_double->validToken());
        // This is a plain list and not a pull, so it does not limit itself to changes since a
        // mark.
        QVERIFY(!reads.first().hasQuery(QStringLiteral("last_sync_time")));

        useClientMode();
        // Registered without synchronizations/, the path a client uses. The list has two branches
        // where the first server had one, so the count tells which server answered.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("establishments/records"),
                             [](const BackofficeDouble::Request &) {
                                 return BackofficeDouble::Reply::ok(QVariantList{
                                     serverBranch(11, "Tienda", "0000", stamp(2)),
                                     serverBranch(12, "Almacén", "0001", stamp(2))});
                             });
        const auto shop = await(m_branches->getEstablishments());
        QCOMPARE(shop.size(), 2);
        reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("establishments/records"));
        // The first read is still on record under its synchronizations/ path and is not counted
        // here, so one means the client asked exactly once.
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().bearerToken(), m_double->validToken());
    }

    void branchListFailureGivesTheDefaultBranchAndStoresNothing()
    {
        // A real branch is seeded so that the default below can only come from the failure, not
        // from an empty server.
        m_double->seed(QStringLiteral("establishments"), {serverBranch(11, "Tienda", "0000", stamp(2))});
        // The failure stays in force for the pull further down as well as for the list.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/records"), 500,
                           QStringLiteral("Error interno"));

        const auto list = await(m_branches->getEstablishments());
        QCOMPARE(list.size(), 1);
        // The default branch has 1 as both local and back office id, so callers receive a complete
        // branch even when the server cannot be read.
        QCOMPARE(list.first().id, std::optional<qint64>(1));
        QCOMPARE(list.first().remoteId, std::optional<qint64>(1));
        QCOMPARE(list.first().description, QStringLiteral("Establecimiento Principal"));
        QCOMPARE(list.first().address, QStringLiteral("Dirección Principal"));
        QCOMPARE(list.first().code, QStringLiteral("001"));
        QVERIFY(!list.first().defaultDocumentType03);
        QVERIFY(list.first().printerDocumentType01 && list.first().printerDocumentType03
                && list.first().printerDocumentType80);
        QVERIFY(logText().contains(QStringLiteral("Error HTTP 500 al cargar establecimientos. Body: Map")));

        // The pull reports ok in spite of the server error. The default branch must not reach the
        // table, and no mark may be set, or branches that never arrived would be passed over next
        // time.
        QCOMPARE(outcome(m_branches->syncRemoteEstablishments()), QStringLiteral("ok"));
        QVERIFY(select(QStringLiteral("SELECT * FROM establishments")).isEmpty());
        QVERIFY(!InstallationSettings::instance()->syncMark(QStringLiteral("establishments")));
    }

    void branchListReadsAMapAsOneBranch()
    {
        // The handler answers with a bare map where a list is usual. It has to be read as a list
        // of one, not dropped.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/records"),
                             [](const BackofficeDouble::Request &) {
                                 return BackofficeDouble::Reply::ok(serverBranch(11, "Única", "0000", stamp(2)));
                             });
        const auto list = await(m_branches->getEstablishments());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().description, QStringLiteral("Única"));
    }

    void branchPullMatchesByBackOfficeId()
    {
        m_double->seed(QStringLiteral("establishments"),
                       {serverBranch(11, "Tienda", "0000", stamp(2)), serverBranch(12, "Almacén", "0001", stamp(3))});
        QCOMPARE(outcome(m_branches->syncRemoteEstablishments()), QStringLiteral("ok"));
        auto rows = select(QStringLiteral("SELECT * FROM establishments ORDER BY remote_id"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value("remote_id").toLongLong(), 11);
        QCOMPARE(rows[1].value("remote_id").toLongLong(), 12);
        QCOMPARE(rows[1].value("sync_status").toString(), QStringLiteral("SYNCED"));
        // Remembered to prove later that the row was updated and not deleted and inserted again
        // under a new id.
        const qint64 localId = rows[1].value("id").toLongLong();
        // The branches are dated day 2 and day 3, and the mark takes the later one.
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("establishments")), instant(stamp(3)));

        // A change and a new branch: asked since the mark, matched in place.
        m_double->clearRequests();
        // One known id and one new id in the same answer: 12 must be updated and 13 added, while
        // 11 stays, which gives the three rows checked below.
        m_double->seed(QStringLiteral("establishments"),
                       {serverBranch(12, "Almacén Norte", "0001", stamp(5)), serverBranch(13, "Nueva", "0002", stamp(5))});
        QCOMPARE(outcome(m_branches->syncRemoteEstablishments()), QStringLiteral("ok"));
        auto reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/records"));
        QCOMPARE(reads.size(), 1);
        QCOMPARE(instant(reads.first().queryValue(QStringLiteral("last_sync_time"))), instant(stamp(3)));
        rows = select(QStringLiteral("SELECT * FROM establishments ORDER BY remote_id"));
        QCOMPARE(rows.size(), 3);
        // Sorted by remote_id the rows are 11, 12 and 13, so index 1 is the branch that changed.
        QCOMPARE(rows[1].value("id").toLongLong(), localId);
        QCOMPARE(rows[1].value("description").toString(), QStringLiteral("Almacén Norte"));

        // fullSync asks for everything and still adds no duplicates.
        m_double->clearRequests();
        // For branches, true leaves out last_sync_time even though a mark is stored. The series
        // pull treats the same argument differently.
        QCOMPARE(outcome(m_branches->syncRemoteEstablishments(true)), QStringLiteral("ok"));
        reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/records"));
        QVERIFY(!reads.first().hasQuery(QStringLiteral("last_sync_time")));
        QCOMPARE(select(QStringLiteral("SELECT * FROM establishments")).size(), 3);
    }

    void branchThatCannotBeStoredIsSkipped()
    {
        // The trigger makes SQLite itself refuse the insert, so the test meets a real database
        // error for one branch only.
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("CREATE TRIGGER refuse_branch BEFORE INSERT ON establishments WHEN NEW.code = 'BAD' "
                                 "BEGIN SELECT RAISE(ABORT, 'sucursal rechazada'); END"));
        // The refused branch sits between two good ones in date, so the checks can tell stopping
        // at the error from carrying on past it.
        m_double->seed(QStringLiteral("establishments"),
                       {serverBranch(11, "Tienda", "0000", stamp(2)), serverBranch(12, "Mala", "BAD", stamp(3)),
                        serverBranch(13, "Otra", "0002", stamp(4))});

        QCOMPARE(outcome(m_branches->syncRemoteEstablishments()), QStringLiteral("ok"));

        // Branches 11 and 13 are stored, so the error on 12 does not stop the pull or undo the
        // others.
        QCOMPARE(select(QStringLiteral("SELECT * FROM establishments")).size(), 2);
        QVERIFY(logText().contains(QStringLiteral("Error al guardar registro sincronizado en establishments")));
        // The mark stays before the skipped branch, so it is asked for again.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("establishments"));
        QVERIFY(mark);
        // Day 4 was stored but day 3 was not, so the mark must not reach day 3. Branch 13 then
        // comes again with 12 and is matched by its back office id.
        QVERIFY(*mark < instant(stamp(3)));
        // The mark still passes day 2, so branch 11, already stored, is not asked for again.
        QVERIFY(*mark > instant(stamp(2)));
    }

    void branchReadById()
    {
        m_double->seed(QStringLiteral("establishments"), {serverBranch(11, "Tienda", "0000", stamp(2))});
        // Nothing has been pulled yet, so this answer comes from the server. The argument is the
        // back office's id, which goes straight into the path.
        auto branch = await(m_branches->getEstablishment(11));
        QCOMPARE(branch.description, QStringLiteral("Tienda"));
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/record/11"))
                     .size(),
                 1);

        // A branch neither the server nor the local table has is a failure,
        // never a made-up branch.
        const auto missing = QCoro::waitFor(TestSupport::caught(m_branches->getEstablishment(99)));
        // Unlike the list, which falls back to a default branch, a read by id has to fail. Only
        // the start of the message is compared, since the rest depends on the cause.
        QVERIFY(!missing.first);
        QVERIFY2(missing.second.startsWith(QStringLiteral("Error al obtener datos de establecimiento: ")),
                 qPrintable(missing.second));
        QVERIFY(logText().contains(QStringLiteral("Error al obtener datos de establecimiento: ")));

        // Offline, a device with its own database answers with the branch
        // the pull stored.
        QCOMPARE(outcome(m_branches->syncRemoteEstablishments(true)), QStringLiteral("ok"));
        // The pull just before has filled the local table. From here the read by id gets a 500 for
        // any id, so the next answer must come from that table.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/establishments/record/*"),
                             [](const BackofficeDouble::Request &) { return BackofficeDouble::Reply::error(500, QStringLiteral("fallo")); });
        branch = await(m_branches->getEstablishment(11));
        QCOMPARE(branch.description, QStringLiteral("Tienda"));

        // The shop server wraps the branch in its envelope.
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("establishments/record/*"),
                             [](const BackofficeDouble::Request &) {
                                 // The branch sits under "data" and has to be unwrapped. Its
                                 // description differs from the stored "Tienda", so the checks
                                 // show that the server answered and not the local row.
                                 return BackofficeDouble::Reply::ok(QVariantMap{
                                     {"data", serverBranch(11, "Tienda del servidor", "0000", stamp(2))},
                                     {"success", true},
                                     {"message", "Establecimiento obtenido exitosamente."}});
                             });
        branch = await(m_branches->getEstablishment(11));
        QCOMPARE(branch.description, QStringLiteral("Tienda del servidor"));
        QCOMPARE(branch.code, QStringLiteral("0000"));
    }

    // ---- series ------------------------------------------------------------------

    void seriesPullTakesEveryPageAndKeepsStoredCorrelatives()
    {
        // With ten to a page, 23 series make pages of 10, 10 and 3, so the pull must get past two
        // full pages and take a partial one.
        QList<QVariantMap> series;
        for (qint64 id = 1; id <= 23; ++id)
            series << serverSerie(id, QStringLiteral("B%1").arg(id, 3, 10, QLatin1Char('0')), 1, stamp(2));
        m_double->seed(QStringLiteral("series"), series);

        QCOMPARE(outcome(m_series->syncRemoteItems()), QStringLiteral("ok"));
        auto reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/series"));
        QStringList pages;
        for (const auto &r : reads) {
            // Page numbers are gathered in request order, so the comparison below catches a
            // repeated, missing or extra page.
            pages << r.queryValue(QStringLiteral("Page"));
            QCOMPARE(r.queryValue(QStringLiteral("PageSize")), QStringLiteral("10"));
            QCOMPARE(r.queryValue(QStringLiteral("column")), QStringLiteral("number"));
            QCOMPARE(r.queryValue(QStringLiteral("around")), QStringLiteral("1"));
            // No mark may appear on any page of the first pull, including those after the first
            // page has been received.
            QVERIFY(!r.hasQuery(QStringLiteral("last_sync_time")));
        }
        QCOMPARE(pages, (QStringList{"1", "2", "3"}));
        QCOMPARE(select(QStringLiteral("SELECT * FROM series")).size(), 23);
        QCOMPARE(select(QStringLiteral("SELECT remote_id FROM series WHERE number = 'B005'")).value(0).value("remote_id")
                     .toLongLong(),
                 5);

        // The device numbered documents with B005; the back office changes it
        // and adds B024. fullSync still starts at page 1.
        Sql::exec(DatabaseHelper::instance().database(),
                  QStringLiteral("UPDATE series SET correlative = 40 WHERE remote_id = 5"));
        // The server still counts 3 for B005 while the device is at 40. B024 is unknown to the
        // device and comes with 7.
        m_double->seed(QStringLiteral("series"), {serverSerie(5, "B005", 3, stamp(6)), serverSerie(24, "B024", 7, stamp(6))});
        m_double->clearRequests();
        QCOMPARE(outcome(m_series->syncRemoteItems(true)), QStringLiteral("ok"));
        reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/series"));
        QVERIFY(!reads.isEmpty());
        QCOMPARE(reads.first().queryValue(QStringLiteral("Page")), QStringLiteral("1"));
        // Here true still sends the mark, day 2, unlike the branch pull. It only fixes the
        // starting page.
        QCOMPARE(instant(reads.first().queryValue(QStringLiteral("last_sync_time"))), instant(stamp(2)));
        QCOMPARE(select(QStringLiteral("SELECT * FROM series")).size(), 24);
        // The stored 40 must survive. Falling back to the server's 3 would hand out document
        // numbers that the device has already used.
        QCOMPARE(select(QStringLiteral("SELECT correlative FROM series WHERE remote_id = 5")).value(0).value("correlative")
                     .toLongLong(),
                 40);
        // A new series has no count on the device to protect, so it takes the server's 7.
        QCOMPARE(select(QStringLiteral("SELECT correlative FROM series WHERE remote_id = 24")).value(0).value("correlative")
                     .toLongLong(),
                 7);
        QCOMPARE(InstallationSettings::instance()->syncMark(QStringLiteral("series")), instant(stamp(6)));
    }

    void emptyPageStopsTheSeriesPull()
    {
        // Fifteen series would normally need two pages, so asking for page 2 would be the natural
        // next step if an empty page did not end the pull.
        QList<QVariantMap> series;
        for (qint64 id = 1; id <= 15; ++id)
            series << serverSerie(id, QStringLiteral("F%1").arg(id), 1, stamp(2));
        m_double->seed(QStringLiteral("series"), series);
        m_double->setEmptyPages(true);

        QCOMPARE(outcome(m_series->syncRemoteItems()), QStringLiteral("ok"));

        // One request proves that the first empty page is final, whatever the number of series on
        // the server. Without that stop a pull could go on asking.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/series")).size(), 1);
        QVERIFY(select(QStringLiteral("SELECT * FROM series")).isEmpty());
    }

    void getSeriesInBothModes()
    {
        // The stored count is 9 and the shop server's answer below says 3, so the two sources can
        // be told apart.
        Serie stored = Serie::fromMap(serverSerie(1, "F001", 9, stamp(2)));
        stored.remoteId = 1;
        m_serieStore->insertItem(stored);
        auto local = await(m_series->getSeries());
        QCOMPARE(local.size(), 1);
        QCOMPARE(local.first().correlative, 9);
        // In mode 0 the series come from the local table alone, without any contact with the
        // server.
        QVERIFY(m_double->requests().isEmpty());

        // Replaces m_series with one that has no local store, so the row inserted above cannot
        // answer the next call.
        useClientMode();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("series"), [](const BackofficeDouble::Request &) {
            return BackofficeDouble::Reply::ok(
                QVariantList{serverSerie(1, "F001", 3, stamp(2)), serverSerie(2, "B001", 4, stamp(2))});
        });
        const auto remote = await(m_series->getSeries());
        QCOMPARE(remote.size(), 2);
        const auto reads = m_double->requests(QStringLiteral("GET"), QStringLiteral("series"));
        // A list shorter than ten is complete after the first page, so no second page is
        // requested.
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads.first().queryValue(QStringLiteral("Page")), QStringLiteral("1"));
        QCOMPARE(reads.first().queryValue(QStringLiteral("PageSize")), QStringLiteral("10"));
        QCOMPARE(reads.first().bearerToken(), m_double->validToken());
    }
};

// Runs under a QCoreApplication, which gives the network calls an event loop without needing a
// display; QImage works without one. The .moc include below is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestCompanyRepository)
#include "test_company_repository.moc"
