// The sale on a client device (mode 1) of a shop server, through the real
// window offscreen. The shop's database is the one a device of the shop
// downloads from the back-office double at its first sign-in; the shop
// server (the local-server-sandbox program) serves that database from its
// own process, as the shop's server computer does; the client device signs
// in to it with the cashier's back-office credentials.

#include "sale_end_to_end_steps.h"

#include "core/logger.h"
#include "remote/connectivity_service.h"
#include "remote/sync_service.h"
#include "shell/dependency_injection.h"
#include "shell/startup_sequence.h"
#include "child_process.h"
#include "memory_credentials.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

using namespace SaleSteps;

namespace {

// The shop server program beside this test's folder of the build.
QString shopServerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../support/local-server-sandbox");
}

const QString ShopConnection = QStringLiteral("shop");

} // namespace

class SaleEndToEndClientTest : public QObject
{
    Q_OBJECT

    Application m_app;
    QString m_shopFolder;
    std::shared_ptr<CredentialStore> m_shopCredentials;
    std::unique_ptr<QProcess> m_server;
    int m_port = 0;
    std::unique_ptr<QTemporaryDir> m_clientFolder;

    // The shop: its first download from the back office, then its server
    // over that database in a process of its own.
    void startShop()
    {
        m_shopFolder = AppPaths::root();
        m_app.signInOnline();
        if (QTest::currentTestFailed())
            return;
        m_shopCredentials = CredentialStore::shared();
        m_app.closeWindow();

        m_server = std::make_unique<QProcess>();
        TestSupport::endWithThisProcess(*m_server);
        m_server->start(shopServerProgram(),
                        {QStringLiteral("--data"), m_shopFolder, QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(m_server->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->canReadLine(), 20000);
        static const QRegularExpression listening(QStringLiteral("^listening on (\\d+)$"));
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(m_server->readLine()).trimmed());
        QVERIFY(match.hasMatch());
        m_port = match.captured(1).toInt();

        QSqlDatabase shop = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), ShopConnection);
        shop.setDatabaseName(DatabaseHelper::databasePath()); // the shop's folder is the root still
        shop.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        QVERIFY(shop.open());
    }

    void stopShopServer()
    {
        if (!m_server || m_server->state() == QProcess::NotRunning)
            return;
        m_server->terminate();
        if (!m_server->waitForFinished(10000)) {
            m_server->kill();
            m_server->waitForFinished(5000);
        }
    }

    static QSqlDatabase shop() { return QSqlDatabase::database(ShopConnection, false); }

    // The client device: a folder of its own, the shop's server found on
    // this machine, the cashier's back-office credentials; ends on the sale
    // screen.
    void signInAsClient()
    {
        m_clientFolder = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_clientFolder->path());
        m_app.pointAtBackoffice();
        InstallationSettings::instance()->setDiscoveryPort(m_port);
        m_app.useShopPrinter();
        TestSupport::useMemoryCredentials();
        m_app.openWindow(QStringLiteral("/sign-in"));
        if (QTest::currentTestFailed())
            return;
        auto signIn = Container::find<SignInController>();
        signIn->setTimings({0});
        signIn->toggleLocalServerMode(1);
        QTRY_COMPARE_WITH_TIMEOUT(signIn->server()->serverUrl(), QStringLiteral("http://127.0.0.1:%1").arg(m_port), 20000);
        signIn->username()->setText(m_app.backoffice->userEmail());
        signIn->password()->setText(m_app.backoffice->userPassword());
        signIn->submit();
        signIn.reset();
        m_app.chooseMainBranch();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(m_app.showsRoute(QStringLiteral("/pos")), 30000);
        QCOMPARE(Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1), 1);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        Logger::shared()->setConsoleEnabled(false);
        QVERIFY2(QFileInfo::exists(shopServerProgram()), qPrintable(shopServerProgram()));
    }

    void init() { m_app.setUp(); }

    void cleanup()
    {
        m_app.closeWindow();
        stopShopServer();
        m_server.reset();
        if (QSqlDatabase::contains(ShopConnection))
            QSqlDatabase::removeDatabase(ShopConnection);
        m_shopCredentials.reset();
        m_app.tearDown();
        m_clientFolder.reset();
    }

    // A new device whose first sign-in is as a client of the shop server
    // keeps no database of its own: it reads the shop's (the sale screen's
    // start-up used to find a local store registered by the sign-in screen
    // and create an empty master.db in the client's folder).
    void aFirstSignInAsAClientKeepsNoDatabase()
    {
        startShop();
        if (QTest::currentTestFailed())
            return;
        signInAsClient();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!QFileInfo::exists(DatabaseHelper::databasePath()));
        QVERIFY(!Container::isRegistered<DatabaseHelper>());
        QVERIFY(Container::isRegistered<SyncService>());
    }

    // The cashier of a client device opens a cash session at the gate,
    // scans a barcode and adds the match with Enter, adds a second product
    // from a category and pays with cash and Yape: everything is stored in
    // the shop's database by its server, the receipt comes out of this
    // device's printer, and the shop's next synchronisation sends the sale
    // to the back office exactly once.
    void aClientCashierSellsThroughTheShopServer()
    {
        startShop();
        if (QTest::currentTestFailed())
            return;
        signInAsClient();
        if (QTest::currentTestFailed())
            return;
        auto pos = Container::find<PosController>();
        auto cashes = Container::find<CashesController>();

        openCashSession(*pos, *cashes);
        if (QTest::currentTestFailed())
            return;
        const QList<QVariantMap> open = Sql::select(shop(), QStringLiteral("SELECT id FROM cash WHERE state = 1"));
        QCOMPARE(open.size(), 1);
        const qint64 cashId = open.first().value(QStringLiteral("id")).toLongLong();

        const Before before = snapshot(shop());
        fillCart(*pos);
        if (QTest::currentTestFailed())
            return;
        const double total = pos->total();
        pos->goToPayment();
        payWithCashAndYape(m_app, total);
        if (QTest::currentTestFailed())
            return;

        checkStoredSale(shop(), before, total, cashId);
        checkReceipt(*m_app.printer, before.number);
        QTRY_COMPARE(pos->lines()->cartItems()->rowCount(), 0);
        QCOMPARE(Sql::scalar(shop(), QStringLiteral("SELECT sync_status FROM documents")).toString(),
                 QStringLiteral("PENDING_CREATE"));
        // The client keeps nothing of the sale.
        QVERIFY(!QFileInfo::exists(DatabaseHelper::databasePath()));
        pos.reset();
        cashes.reset();

        // The shop's own synchronisation, on the shop's folder once the
        // client has gone and the server has stopped.
        m_app.closeWindow();
        stopShopServer();
        AppPaths::setRoot(m_shopFolder);
        CredentialStore::setShared(m_shopCredentials);
        TestSupport::await(StartupSequence::run());
        QVERIFY(Container::isRegistered<SyncService>());
        auto sync = Container::find<SyncService>();
        m_app.backoffice->clearRequests();
        QCOMPARE(TestSupport::outcome(sync->startFullBackgroundSync()), QStringLiteral("ok"));
        QCOMPARE(m_app.backoffice->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")).size(),
                 1);
        QCOMPARE(TestSupport::outcome(sync->startFullBackgroundSync()), QStringLiteral("ok"));
        QCOMPARE(m_app.backoffice->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/documents")).size(),
                 1);
        const QList<QVariantMap> sent = m_app.backoffice->records(QStringLiteral("documents"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("series")).toString(), QStringLiteral("B001"));
        QCOMPARE(sent.first().value(QStringLiteral("number")).toLongLong(), before.number);
        QCOMPARE(sent.first().value(QStringLiteral("document_items")).toList().size(), 2);
        QCOMPARE(sent.first().value(QStringLiteral("document_payments")).toList().size(), 2);
        QCOMPARE(Sql::scalar(shop(), QStringLiteral("SELECT sync_status FROM documents")).toString(),
                 QStringLiteral("SYNCED"));
    }
};

QTEST_MAIN(SaleEndToEndClientTest)
#include "test_sale_end_to_end_client.moc"
