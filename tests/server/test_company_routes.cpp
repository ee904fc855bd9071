// The company, logo, branch and series routes of the shop server: real HTTP
// on 127.0.0.1 against a real database and a real logo folder.

#include "server/company_routes.h"

#include "server_fixture.h"

#include "core/container.h"
#include "local/company_local_data_source.h"
#include "local/database_helper.h"
#include "local/establishment_local_data_source.h"
#include "local/serie_local_data_source.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace {

// Checks what the routes give out and what they let a client change. A test that talks to the
// server starts it with the three groups of routes, puts rows or logo files in place directly,
// sends its requests, and compares the replies, and after a write also the database, with what it
// expects. The keys listed here must not appear in a company reply, whether it answers a read or
// an update.
const QStringList CredentialKeys{
    QStringLiteral("soap_username"),        QStringLiteral("soap_password"),
    QStringLiteral("certificate"),          QStringLiteral("soap_username_guides"),
    QStringLiteral("soap_password_guides"), QStringLiteral("soap_clientid_guides"),
    QStringLiteral("soap_clientsecret_guides"),
};

// Binds the arguments to the ? marks in order. A failed statement records a failure with the
// database's text, but QVERIFY2 returns from this helper alone, so the calling function runs on.
void companyRoutesExec(const QString &sql, const QVariantList &args = {})
{
    QSqlQuery query(DatabaseHelper::instance().database());
    query.prepare(sql);
    for (const QVariant &arg : args)
        query.addBindValue(arg);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

// First column of the first row. A failed query and an empty result both give an invalid QVariant,
// which reads as 0 or an empty string.
QVariant column(const QString &sql)
{
    QSqlQuery query(DatabaseHelper::instance().database());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

// A stored company with the given cached logo path, credentials in its row,
// and one module.
qint64 companyRoutesSeedCompany(const QString &logoStore)
{
    const qint64 id = Container::find<CompanyLocalDataSource>()->insertItem(Company::fromMap({
        {QStringLiteral("remote_id"), 77},
        {QStringLiteral("number"), QStringLiteral("20100070970")},
        {QStringLiteral("name"), QStringLiteral("BODEGA SAN JUAN S.A.C.")},
        {QStringLiteral("trade_name"), QStringLiteral("San Juan")},
        {QStringLiteral("logo"), QStringLiteral("https://tienda.example/storage/logo.png")},
        {QStringLiteral("logo_store"), logoStore},
        {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
        {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")},
        {QStringLiteral("modules_and_levels"),
         QVariantMap{{QStringLiteral("modules"),
                      QVariantList{QVariantMap{{QStringLiteral("id"), 1}, {QStringLiteral("value"), QStringLiteral("pos")}}}},
                     {QStringLiteral("levels"), QVariantList{}}}},
    }));
    // The credentials go in by a separate UPDATE, once the insert has given the id. Four of the
    // seven keys get a value; the raw reply is searched for two of these, so they must stay
    // distinct from the other texts of the row.
    companyRoutesExec(QStringLiteral("UPDATE companies SET soap_username = 'usuario-sol', soap_password = 'clave-sol', "
                        "certificate = 'cert.pfx', soap_clientsecret_guides = 'secreto' WHERE id = ?"),
         {id});
    return id;
}

// A complete body apart from its id: 555 is made up, so a test can see that a create assigns its
// own id and that an update follows the path.
QVariantMap serieBody(const QString &number)
{
    return {{QStringLiteral("id"), 555},
            {QStringLiteral("establishment_id"), 1},
            {QStringLiteral("document_type_id"), QStringLiteral("03")},
            {QStringLiteral("number"), number},
            {QStringLiteral("correlative"), 12},
            {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
            {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")}};
}

} // namespace

// Tests start the server themselves through startServer() and not in init(), as the check of
// logoFileName() needs none.
class TestCompanyRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServerFixture> f;
    QString token;

    // Routes are registered before start() and the token is fetched after it. If start() fails,
    // the check leaves this helper alone, with the token unset, and the calling test runs on after
    // the recorded failure.
    void startServer()
    {
        f->addRoutes(&CompanyRoutes::registerRoutes);
        f->addRoutes(&EstablishmentRoutes::registerRoutes);
        f->addRoutes(&SerieRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
    }

    // mkpath() also succeeds when the folder is already there, so one test can write several
    // files. The file closes as it goes out of scope, which hands over the bytes before the server
    // is asked for them.
    void writeLogo(const QString &name, const QByteArray &bytes)
    {
        QVERIFY(QDir().mkpath(CompanyRoutes::logoFolder()));
        QFile file(CompanyRoutes::logoFolder() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void init() { f = std::make_unique<ServerFixture>(); }
    void cleanup() { f.reset(); }

    // One path from each group of routes, so a group that answered without a token would show.
    void tokenIsRequired()
    {
        startServer();
        for (const QString &path : {QStringLiteral("/api/companies"), QStringLiteral("/api/establishments/records"),
                                    QStringLiteral("/api/series")}) {
            const HttpResult r = f->get(path, QString());
            QCOMPARE(r.status, 401);
            QCOMPARE(r.error(), QStringLiteral("Token inválido o expirado"));
        }
    }

    void companyReadHasNoCredentials()
    {
        startServer();
        QCOMPARE(f->get(QStringLiteral("/api/companies"), token).error(), QStringLiteral("Compañía no encontrada"));

        companyRoutesSeedCompany(QStringLiteral("C:\\Users\\caja\\Documents\\company_logos\\logo.png"));
        const HttpResult r = f->get(QStringLiteral("/api/companies"), token);
        QCOMPARE(r.status, 200);
        const QVariantMap company = r.map();
        // The key itself must be missing; an empty value under it would fail too.
        for (const QString &key : CredentialKeys)
            QVERIFY2(!company.contains(key), qPrintable(key));
        // Looking through the raw body also finds a secret that slipped out under another key or
        // inside a nested object.
        QVERIFY(!r.body.contains("clave-sol"));
        QVERIFY(!r.body.contains("secreto"));
        QCOMPARE(company.value(QStringLiteral("name")).toString(), QStringLiteral("BODEGA SAN JUAN S.A.C."));
        // The Windows path gives its last segment; the address is as the
        // client reached the server.
        QCOMPARE(company.value(QStringLiteral("logo_store")).toString(),
                 QStringLiteral("http://127.0.0.1:%1/api/companies/static/logos/logo.png").arg(f->port()));
        QCOMPARE(company.value(QStringLiteral("logo")).toString(), QStringLiteral("https://tienda.example/storage/logo.png"));
    }

    // Each row is one run of the test function of the same name without _data. In the mixed row,
    // cutting at the backslash alone would give b/marca.webp; in the windows row, cutting at the
    // slash alone would give back the whole path.
    void logoAddressSplitsBothSeparators_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows") << QStringLiteral("C:\\x\\logo.png") << QStringLiteral("logo.png");
        QTest::newRow("posix") << QStringLiteral("/home/caja/company_logos/logo.jpg") << QStringLiteral("logo.jpg");
        QTest::newRow("mixed") << QStringLiteral("C:/a\\b/marca.webp") << QStringLiteral("marca.webp");
        QTest::newRow("plain") << QStringLiteral("logo.gif") << QStringLiteral("logo.gif");
    }
    void logoAddressSplitsBothSeparators()
    {
        QFETCH(QString, stored);
        QFETCH(QString, name);
        QCOMPARE(CompanyRoutes::logoFileName(stored), name);
    }

    void companyUpdateKeepsWhatClientsCannotChange()
    {
        startServer();
        const QString path = QStringLiteral("C:\\x\\logo.png");
        const qint64 id = companyRoutesSeedCompany(path);
        // A client sends back what it read (this server's logo address) with
        // changes, a made-up id, number and back-office id, and no modules.
        QVariantMap body = f->get(QStringLiteral("/api/companies"), token).map();
        body.insert(QStringLiteral("trade_name"), QStringLiteral("San Juan Express"));
        body.insert(QStringLiteral("id"), 999);
        body.insert(QStringLiteral("remote_id"), 5);
        body.insert(QStringLiteral("number"), QStringLiteral("20999999999"));
        body.insert(QStringLiteral("logo"), QStringLiteral("http://evil.example/x.png"));
        body.insert(QStringLiteral("soap_password"), QStringLiteral("otra"));
        body.insert(QStringLiteral("certificate"), QStringLiteral("otro.pfx"));
        // An update also answers with the company, so the credentials must be missing there too,
        // even though this body carried two of them.
        const HttpResult r = f->put(QStringLiteral("/api/companies"), body, token);
        QCOMPARE(r.status, 200);
        for (const QString &key : CredentialKeys)
            QVERIFY2(!r.map().contains(key), qPrintable(key));
        QCOMPARE(r.map().value(QStringLiteral("trade_name")).toString(), QStringLiteral("San Juan Express"));

        const auto stored = Container::find<CompanyLocalDataSource>()->getCompanyWithRelations();
        QVERIFY(stored);
        QCOMPARE(*stored->id, id);
        QCOMPARE(stored->tradeName, QStringLiteral("San Juan Express"));
        // The body carried the server's own http address in logo_store. Storing it would lose the
        // path of the file on disk.
        QCOMPARE(stored->logoStore.value_or(QString()), path);
        QCOMPARE(stored->logo.value_or(QString()), QStringLiteral("https://tienda.example/storage/logo.png"));
        QCOMPARE(stored->number.value_or(QString()), QStringLiteral("20100070970"));
        QCOMPARE(stored->remoteId.value_or(0), 77);
        QCOMPARE(column(QStringLiteral("SELECT sync_status FROM companies")).toString(), QStringLiteral("PENDING_UPDATE"));
        // Modules are not among the kept fields: the body brings none, so the seeded pos module is
        // gone after the update.
        QVERIFY(stored->modulesAndLevels.modules.isEmpty());
        QCOMPARE(column(QStringLiteral("SELECT soap_password FROM companies")).toString(), QStringLiteral("clave-sol"));
        QCOMPARE(column(QStringLiteral("SELECT certificate FROM companies")).toString(), QStringLiteral("cert.pfx"));
        // The made-up id 999 has not led to a second company.
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM companies")).toInt(), 1);
    }

    void companyUpdateWithoutCompany()
    {
        startServer();
        // The body has both dates, so the 404 comes from the missing company and not from bad
        // input.
        const QVariantMap body{{QStringLiteral("name"), QStringLiteral("X")},
                               {QStringLiteral("trade_name"), QStringLiteral("X")},
                               {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
                               {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")}};
        HttpResult r = f->put(QStringLiteral("/api/companies"), body, token);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.error(), QStringLiteral("No se puede actualizar, la compañía no existe localmente"));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM companies")).toInt(), 0);
        // Dates are required.
        companyRoutesSeedCompany(QStringLiteral("logo.png"));
        // With a company stored, the refusal can no longer be the 404 above; the incomplete body
        // brings a 400.
        r = f->put(QStringLiteral("/api/companies"), QVariantMap{{QStringLiteral("name"), QStringLiteral("X")}}, token);
        QCOMPARE(r.status, 400); // the caller's bad input
    }

    void logoFiles()
    {
        startServer();
        writeLogo(QStringLiteral("logo.png"), "PNGDATA");
        writeLogo(QStringLiteral("LOGO.JPG"), "JPGDATA");
        // This one lies in the folder under a bare name without an extension; the list below
        // expects a 404 for it all the same.
        writeLogo(QStringLiteral("logo"), "RAW");
        // A secret just outside the logo folder.
        QFile outside(QFileInfo(CompanyRoutes::logoFolder()).absolutePath() + QStringLiteral("/secret.png"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("SECRET");
        // Closed here so that the bytes are written before the requests; a leak could otherwise go
        // unseen as an empty body.
        outside.close();

        // No token needed for the picture itself.
        HttpResult r = f->get(QStringLiteral("/api/companies/static/logos/logo.png"), QString());
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("PNGDATA"));
        QCOMPARE(r.header("Content-Type"), QByteArray("image/png"));
        r = f->get(QStringLiteral("/api/companies/static/logos/LOGO.JPG"), QString());
        // The upper-case extension still gives image/jpeg, so the type does not depend on letter
        // case.
        QCOMPARE(r.header("Content-Type"), QByteArray("image/jpeg"));
        QCOMPARE(r.body, QByteArray("JPGDATA"));

        // Hostile or missing names: 404 with the name, nothing outside read.
        const QStringList refused{
            QStringLiteral("..%2Fsecret.png"),   QStringLiteral("..%5Csecret.png"),
            QStringLiteral("%2E%2E"),            QStringLiteral("C%3A%5Cx%5Clogo.png"),
            QStringLiteral("missing.png"),       QStringLiteral("logo"),
            QStringLiteral("..%252Fsecret.png"),
        };
        // The names are sent percent-encoded: %2F stands for a slash and %5C for a backslash.
        // %252F decodes once to the text %2F; decoding it a second time would make it a slash and
        // point at the secret.
        for (const QString &name : refused) {
            r = f->get(QStringLiteral("/api/companies/static/logos/") + name, QString());
            QVERIFY2(r.status == 404, qPrintable(name + QStringLiteral(" ") + QString::number(r.status)));
            QVERIFY(!r.body.contains("SECRET"));
            // (The client itself folds "%2E%2E" into the parent path.)
            if (name != QLatin1String("%2E%2E"))
                QVERIFY2(r.error().startsWith(QStringLiteral("Archivo de logo no encontrado: ")),
                         qPrintable(name + QString::fromUtf8(r.body)));
        }
        r = f->get(QStringLiteral("/api/companies/static/logos/..%5Csecret.png"), QString());
        QCOMPARE(r.error(), QStringLiteral("Archivo de logo no encontrado: ..\\secret.png"));
    }

    // The link's own name gives no hint: it has no separator, ends in .png and sits in the folder.
    // Its target is what lies outside, so a look at the name is not enough to refuse it.
    void logoLinkOutOfFolderIsRefused()
    {
        startServer();
        QVERIFY(QDir().mkpath(CompanyRoutes::logoFolder()));
        const QString secret = f->root() + QStringLiteral("/secret.png");
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SECRET");
        file.close();
        // A link that could not be made must fail the test here; the 404 below would otherwise
        // pass for a missing file.
        QVERIFY(QFile::link(secret, CompanyRoutes::logoFolder() + QStringLiteral("/link.png")));
        const HttpResult r = f->get(QStringLiteral("/api/companies/static/logos/link.png"), QString());
        QCOMPARE(r.status, 404);
        QVERIFY(!r.body.contains("SECRET"));
    }

    void establishments()
    {
        startServer();
        const auto store = Container::find<EstablishmentLocalDataSource>();
        // 11 and 12 are back-office ids, the ones the single-record path takes; the codes become
        // 00011 and 00012.
        for (int remote : {11, 12}) {
            store->insertItem(Establishment::fromMap({{QStringLiteral("remote_id"), remote},
                                                      {QStringLiteral("description"), QStringLiteral("Sede %1").arg(remote)},
                                                      {QStringLiteral("address"), QStringLiteral("Av. Lima 100")},
                                                      {QStringLiteral("code"), QStringLiteral("000%1").arg(remote)},
                                                      {QStringLiteral("created_at"), QStringLiteral("2025-01-01T08:00:00")},
                                                      {QStringLiteral("updated_at"), QStringLiteral("2025-01-01T08:00:00")}}));
        }
        HttpResult r = f->get(QStringLiteral("/api/establishments/records"), token);
        QCOMPARE(r.status, 200);
        const QVariantList rows = r.json().toList();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("description")).toString(), QStringLiteral("Sede 12"));
        QCOMPARE(rows.at(1).toMap().value(QStringLiteral("remote_id")).toInt(), 12);

        // One branch by its back-office id, in the envelope.
        r = f->get(QStringLiteral("/api/establishments/record/12"), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("success")), QVariant(true));
        QCOMPARE(r.message(), QStringLiteral("Establecimiento obtenido exitosamente."));
        // Here id holds the back-office id, which the list above gives as remote_id.
        QCOMPARE(r.map().value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toInt(), 12);

        // Text that is not a number is bad input and gives 400, while a number without a branch
        // gives 404 below.
        r = f->get(QStringLiteral("/api/establishments/record/abc"), token);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.error(), QStringLiteral("El ID es inválido."));
        // One this shop does not hold is not found, not a failure.
        for (const QString &id : {QStringLiteral("99"), QStringLiteral("-1"), QStringLiteral("9007199254740993")}) {
            // The message ends in the id exactly as sent. 9007199254740993 is one more than 2 to
            // the 53rd, so passing it through a double would change its last digit to 2.
            r = f->get(QStringLiteral("/api/establishments/record/") + id, token);
            QCOMPARE(r.status, 404);
            QCOMPARE(r.error(),
                     QStringLiteral("Error obteniendo el establecimiento: No se encontró el establecimiento con id ") + id);
        }
    }

    // Follows one series through create, read, update and delete, so each step relies on the row
    // left by the step before.
    void series()
    {
        startServer();
        // Create: the body's id is ignored.
        HttpResult r = f->post(QStringLiteral("/api/series"), serieBody(QStringLiteral("B001")), token);
        QCOMPARE(r.status, 200);
        const qint64 id = r.map().value(QStringLiteral("id")).toLongLong();
        QVERIFY(id > 0 && id != 555);
        QCOMPARE(r.map().value(QStringLiteral("number")).toString(), QStringLiteral("B001"));
        QCOMPARE(Container::find<SerieLocalDataSource>()->getItemById(id)->syncStatus, QStringLiteral("PENDING_CREATE"));

        r = f->get(QStringLiteral("/api/series/%1").arg(id), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.map().value(QStringLiteral("correlative")).toInt(), 12);

        // Unlike the branch route, which answers 400 to text, this one gives the same 404 for abc
        // and for an unknown number.
        for (const QString &path : {QStringLiteral("/api/series/abc"), QStringLiteral("/api/series/999")}) {
            r = f->get(path, token);
            QCOMPARE(r.status, 404);
            QCOMPARE(r.error(), QStringLiteral("Serie no encontrada"));
        }

        // Update under the path's id; an id that does not exist writes nothing.
        r = f->put(QStringLiteral("/api/series/%1").arg(id), serieBody(QStringLiteral("B002")), token);
        QCOMPARE(r.status, 200);
        // The body still says id 555; the path decides which row is written.
        QCOMPARE(r.map().value(QStringLiteral("id")).toLongLong(), id);
        const auto stored = Container::find<SerieLocalDataSource>()->getItemById(id);
        QCOMPARE(stored->number, QStringLiteral("B002"));
        QCOMPARE(stored->syncStatus, QStringLiteral("PENDING_UPDATE"));
        r = f->put(QStringLiteral("/api/series/999"), serieBody(QStringLiteral("B003")), token);
        QCOMPARE(r.status, 404);
        QCOMPARE(r.error(), QStringLiteral("Serie no encontrada"));
        QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM series")).toInt(), 1);

        // A number alone is not a complete series. Nothing is stored for it, as the list at the
        // end still has one row.
        r = f->post(QStringLiteral("/api/series"), QVariantMap{{QStringLiteral("number"), QStringLiteral("F001")}}, token);
        QCOMPARE(r.status, 400); // the caller's bad input

        // Delete is soft: the list still holds the row.
        r = f->del(QStringLiteral("/api/series/%1").arg(id), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.message(), QStringLiteral("Serie eliminada correctamente"));
        QCOMPARE(Container::find<SerieLocalDataSource>()->getItemById(id)->syncStatus, QStringLiteral("PENDING_DELETE"));
        // Deleting an id that does not exist also answers 200, where reading or updating it gives
        // 404.
        r = f->del(QStringLiteral("/api/series/999"), token);
        QCOMPARE(r.status, 200);
        r = f->get(QStringLiteral("/api/series"), token);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json().toList().size(), 1);
    }
};

// Nothing is drawn here, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestCompanyRoutes)
#include "test_company_routes.moc"
