// The frame, the settings and the sample shop as a newcomer meets them in
// the real window: signing in online, as the shop's server and as a client
// device of the sample shop server with the sample user, every menu their
// grants open (never drawn empty while a main screen replaces another), the synchronisation button, the
// error log's download, a message over an open sheet, a grant given at the
// back office while signed in, and signing out.

#include "journey_app.h"
#include "shop_server_process.h"

#include "core/app_paths.h"
#include "shell/dependency_injection.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>
#include <QTest>

#include <QThread>

#include <atomic>
#include <optional>

Q_IMPORT_QML_PLUGIN(Pos_UiPlugin)

namespace {

const QStringList MainMenu{QStringLiteral("Documentos"), QStringLiteral("POS"), QStringLiteral("Productos"),
                           QStringLiteral("Caja"), QStringLiteral("Ajustes")};

} // namespace

// Counts the frames the window draws and those that show a main screen
// (its frame's body on screen) without its side menu. Each frame's items
// are read as they go to the scene graph (laid out, lists filled), which
// the offscreen window does on the thread of the items.
class MenuWatch
{
public:
    explicit MenuWatch(JourneyApp &app) : m_app(app)
    {
        m_connection = QObject::connect(
            app.window(), &QQuickWindow::beforeSynchronizing, app.window(),
            [this] {
                if (QThread::currentThread() != qApp->thread()) {
                    ++m_elsewhere;
                    return;
                }
                ++m_frames;
                if (m_app.shows(QStringLiteral("frameBody")) && !m_app.shows(QStringLiteral("sidebarEntry0")))
                    ++m_withoutMenu;
            },
            Qt::DirectConnection);
    }
    ~MenuWatch() { QObject::disconnect(m_connection); }
    MenuWatch(const MenuWatch &) = delete;
    MenuWatch &operator=(const MenuWatch &) = delete;

    int frames() const { return m_frames; }
    int framesWithoutMenu() const { return m_withoutMenu; }
    // Frames synchronised on a render thread, which this watch cannot read.
    int framesElsewhere() const { return m_elsewhere; }

private:
    JourneyApp &m_app;
    QMetaObject::Connection m_connection;
    std::atomic<int> m_frames = 0;
    int m_withoutMenu = 0;
    std::atomic<int> m_elsewhere = 0;
};

class ShellJourneys : public QObject
{
    Q_OBJECT

    // ---- steps of these journeys --------------------------------------------------

    // The sign-in screen in mode 0 ("Online") or 2 ("Servidor") with the
    // sample shop's user, or in mode 1 ("Cliente") with the administrator of
    // `shop`, its address typed in the server dialog; ends when the branch
    // list (or the sale screen) shows.
    static void signIn(JourneyApp &app, int mode, const ShopServerProcess *shop = nullptr)
    {
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("signInView")); },
                                 QStringLiteral("the sign-in screen"), JourneyApp::StartTimeout));
        JOURNEY_STEP(app.click(QStringLiteral("modeMenuButton")));
        JOURNEY_STEP(app.click(QStringLiteral("modeItem%1").arg(mode)));
        JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the mode menu to close")));
        const auto fill = [&](const QString &fieldName, const QString &text) {
            app.clickIn(app.find(fieldName), QStringLiteral("inputField"));
            app.key(Qt::Key_A, Qt::ControlModifier);
            app.type(text);
        };
        QString user = app.userEmail();
        QString password = app.userPassword();
        if (mode == 1) {
            QVERIFY2(shop, "client mode signs in to a shop server");
            user = shop->userEmail();
            password = shop->userPassword();
            JOURNEY_STEP(app.click(QStringLiteral("serverSearchButton")));
            JOURNEY_STEP(app.click(QStringLiteral("manualAddressField")));
            JOURNEY_STEP(app.type(shop->address()));
            JOURNEY_STEP(app.click(QStringLiteral("connectServerButton")));
            JOURNEY_STEP(app.waitFor([&] { return !app.dialogOpen(); }, QStringLiteral("the server dialog to close")));
            JOURNEY_STEP(app.waitFor([&] {
                return app.textOf(QStringLiteral("serverLineText"))
                       == QStringLiteral("Servidor: http://") + shop->address();
            }, QStringLiteral("the chosen server under the field")));
        } else {
            JOURNEY_STEP(fill(QStringLiteral("customerField"), QStringLiteral("tienda-demo")));
        }
        JOURNEY_STEP(fill(QStringLiteral("usernameField"), user));
        JOURNEY_STEP(fill(QStringLiteral("passwordField"), password));
        JOURNEY_STEP(app.click(QStringLiteral("signInButton")));
        JOURNEY_STEP(app.waitFor([&] {
            return app.shows(QStringLiteral("establishmentsListView")) || app.shows(QStringLiteral("posView"));
        }, QStringLiteral("the branch list after the first download"), JourneyApp::StartTimeout));
    }

    // The titles the side menu shows, top to bottom.
    static QStringList menuTitles(JourneyApp &app)
    {
        QStringList titles;
        QQuickItem *sidebar = app.find(QStringLiteral("sidebar"));
        if (!sidebar)
            return titles;
        QList<QQuickItem *> entries;
        for (int i = 0; i < 12; ++i)
            entries << app.findAllIn(sidebar, QStringLiteral("sidebarEntry%1").arg(i));
        std::sort(entries.begin(), entries.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
        });
        for (QQuickItem *entry : entries) {
            for (const QString &title : MainMenu + QStringList{QStringLiteral("Regresar")})
                if (app.findText(title, entry)) {
                    titles << title;
                    break;
                }
        }
        return titles;
    }

    static void openFromMenu(JourneyApp &app, const QString &title)
    {
        JOURNEY_STEP(app.clickText(title, app.find(QStringLiteral("sidebar"))));
    }

    // Signed in with the sample user of `mode` (of `shop` in client mode),
    // its branch chosen, its cash session open, on the sale screen.
    static void reachSaleScreen(JourneyApp &app, int mode, const ShopServerProcess *shop = nullptr)
    {
        JOURNEY_STEP(signIn(app, mode, shop));
        JOURNEY_STEP(app.chooseBranch(shop ? ShopServerProcess::branchName() : QStringLiteral("Tienda Principal")));
        JOURNEY_STEP(app.openCashSession(QStringLiteral("100"), QString(),
                                         shop ? ShopServerProcess::userName() : QStringLiteral("Cajero Demo")));
    }

    static void openSettingsCard(JourneyApp &app, const QString &cardName)
    {
        QQuickItem *card = nullptr;
        JOURNEY_STEP(app.waitFor([&] { return (card = app.find(cardName)) != nullptr; }, cardName));
        // A press that lands while the settings screen still lays itself out
        // (a loaded machine) misses the header: the user presses again.
        QPointer<QQuickItem> watched(card);
        const auto expanded = [&] { return watched && watched->property("expanded").toBool(); };
        for (int press = 0; press < 3 && !expanded(); ++press) {
            JOURNEY_STEP(app.clickIn(card, QStringLiteral("cardHeader")));
            QTest::qWaitFor(expanded, 5000);
        }
        JOURNEY_STEP(app.waitFor(expanded, cardName + QStringLiteral(" open")));
    }

    // The colour of the window at the centre of the left margin of `item`.
    static QColor colourAtLeftEdge(JourneyApp &app, QQuickItem *item)
    {
        const QImage shot = app.window()->grabWindow();
        const QPointF at = item->mapToScene(QPointF(6, item->height() / 2));
        const qreal ratio = shot.width() / qreal(app.window()->width());
        return shot.pixelColor(QPoint(int(at.x() * ratio), int(at.y() * ratio)));
    }

private slots:
    void initTestCase()
    {
        // The shop server of mode 2 on a free loopback port (the product's
        // is 8080 on every address).
        DependencyInjection::setLocalServerSettings({0, QHostAddress(QHostAddress::LocalHost)});
    }

    // ---- the sample users reach every menu, in every mode -----------------------------

    void theSampleUsersReachEveryMenu_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Online") << 0;
        QTest::newRow("Servidor") << 2;
        QTest::newRow("Cliente") << 1;
    }

    void theSampleUsersReachEveryMenu()
    {
        QFETCH(int, mode);
        // Client mode: the sample shop's server, in a process of its own.
        std::optional<ShopServerProcess> shop;
        if (mode == 1) {
            shop.emplace();
            QVERIFY(shop->start());
        }
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(reachSaleScreen(app, mode, shop ? &*shop : nullptr));
        JOURNEY_STEP(app.waitFor([&] { return menuTitles(app) == MainMenu; },
                                 QStringLiteral("the whole main menu, \"Ajustes\" included")));
        // From here on, each main screen that replaces another keeps the menu
        // drawn: no frame shows a main screen without it.
        MenuWatch watch(app);

        // "Ajustes": the device's settings and the tenant's, as stored.
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Ajustes")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("ConfigurationsView")); },
                                 QStringLiteral("the settings screen")));
        QCOMPARE(menuTitles(app), MainMenu);
        JOURNEY_STEP(openSettingsCard(app, QStringLiteral("systemCard")));
        // Launch at login names the system the program runs on.
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("launchAtStartupTitle")); },
                                 QStringLiteral("the launch-at-login switch")));
        QCOMPARE(app.textOf(QStringLiteral("launchAtStartupTitle")), QStringLiteral("Iniciar al arrancar Linux"));

        JOURNEY_STEP(app.clickText(QStringLiteral("OPCIONES AVANZADAS")));
        JOURNEY_STEP(openSettingsCard(app, QStringLiteral("generalConfigurationCard")));
        QQuickItem *card = app.find(QStringLiteral("generalConfigurationCard"));
        JOURNEY_STEP(app.waitFor([&] { return app.findText(QStringLiteral("IGV (%)"), card) != nullptr; },
                                 QStringLiteral("the IGV row")));
        // The rate is stored as a fraction and shown in per cent.
        QVERIFY2(app.findText(QStringLiteral("18.00"), card), "IGV (%) does not show 18.00");
        QVERIFY(!app.findText(QStringLiteral("1800.00"), card));

        // Every other entry opens its screen.
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashesView")); }, QStringLiteral("the cash list")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Productos")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("itemsView")); }, QStringLiteral("the products")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Regresar")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Documentos")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("documentsView")); }, QStringLiteral("the documents")));
        QVERIFY2(watch.framesElsewhere() == 0, "the window synchronises on a render thread: the watch cannot read it");
        QVERIFY2(watch.frames() > 0, "no frame was drawn while the menu was watched");
        QVERIFY2(watch.framesWithoutMenu() == 0,
                 qPrintable(QStringLiteral("%1 of %2 frames showed a main screen without its menu")
                                .arg(watch.framesWithoutMenu())
                                .arg(watch.frames())));
    }

    // ---- "Sync" ends with "Sincronizado" ---------------------------------------------

    void aFullSyncEndsWithSincronizado()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(reachSaleScreen(app, 0));
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("syncLabel")) == QStringLiteral("Sync"); },
                                 QStringLiteral("the sync button at rest")));
        const int before = app.backoffice().requests().size();
        JOURNEY_STEP(app.click(QStringLiteral("syncButton")));
        JOURNEY_STEP(app.click(QStringLiteral("confirmAccept")));
        // The button reads "Sincronizado" for a while, then "Sync" again.
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("syncLabel")) == QStringLiteral("Sincronizado"); },
                                 QStringLiteral("\"Sincronizado\" after the sync"), JourneyApp::StartTimeout));
        QVERIFY(app.backoffice().requests().size() > before); // it did talk to the back office
        JOURNEY_STEP(app.waitFor([&] { return app.textOf(QStringLiteral("syncLabel")) == QStringLiteral("Sync"); },
                                 QStringLiteral("the sync button at rest again")));
    }

    // ---- the error log, downloaded ---------------------------------------------------

    // "Descargar" puts a copy in the downloads folder (the application
    // root's here) without asking, says where, and the window stays usable.
    void theErrorLogIsDownloadedAndTheWindowStaysUsable()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(reachSaleScreen(app, 2));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Ajustes")));
        JOURNEY_STEP(openSettingsCard(app, QStringLiteral("maintenanceCard")));
        JOURNEY_STEP(app.click(QStringLiteral("errorLogsTile")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("ErrorLogsView")); }, QStringLiteral("the error log")));
        const QString shown = app.textOf(QStringLiteral("logsText"));
        QVERIFY2(!shown.isEmpty() && shown != QStringLiteral("No se encontraron logs de errores."),
                 "the sign-in left no log to download");

        JOURNEY_STEP(app.letMessagesPass());
        JOURNEY_STEP(app.click(QStringLiteral("downloadLogsButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.messageShown().startsWith(QStringLiteral("Logs descargados en ")); },
                                 QStringLiteral("the download's message")));
        const QDir downloads(QDir(app.rootPath()).filePath(QStringLiteral("downloads")));
        const QStringList files = downloads.entryList({QStringLiteral("app_errors_*.log")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^app_errors_\\d{13}\\.log$")).match(files.first()).hasMatch());
        const QString path = downloads.filePath(files.first());
        QCOMPARE(app.messageShown(), QStringLiteral("Logs descargados en %1.").arg(path));
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QVERIFY(!copy.readAll().isEmpty());

        // The log is shown again (no spinner left), and everything answers.
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("logsText")) && !app.shows(QStringLiteral("logsLoading")); },
                                 QStringLiteral("the log shown again")));
        JOURNEY_STEP(app.click(QStringLiteral("backButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("ConfigurationsView")); }, QStringLiteral("the settings")));
        QVERIFY(!app.shows(QStringLiteral("busyOverlay")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashesView")); }, QStringLiteral("the cash list")));
    }

    // ---- a message over an open sheet ------------------------------------------------

    // A message shown while a sheet (modal, dimming the window) is open is
    // drawn over it, in its own colour, not dimmed under it.
    void aMessageShowsOverAnOpenSheet()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(reachSaleScreen(app, 0));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Ajustes")));
        JOURNEY_STEP(openSettingsCard(app, QStringLiteral("printerCard")));
        JOURNEY_STEP(app.click(QStringLiteral("searchPrintersButton")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("printerTabs")); }, QStringLiteral("the printers sheet")));
        JOURNEY_STEP(app.letMessagesPass());
        JOURNEY_STEP(app.click(QStringLiteral("addByIpButton")));
        JOURNEY_STEP(app.clickIn(app.find(QStringLiteral("printerAddressField")), QStringLiteral("inputField")));
        JOURNEY_STEP(app.type(QStringLiteral("no es una ip")));
        JOURNEY_STEP(app.click(QStringLiteral("addPrinterAccept")));
        JOURNEY_STEP(app.waitFor([&] {
            return app.messageShown() == QStringLiteral("Dirección de impresora no válida: no es una ip");
        }, QStringLiteral("the message about the address")));
        QVERIFY(app.shows(QStringLiteral("printerTabs"))); // the sheet is still open
        QVERIFY(app.dialogOpen());
        // Once it has slid in, the message's own red shows, undimmed.
        QQuickItem *card = nullptr;
        JOURNEY_STEP(card = app.messageInPlace());
        const QColor expected = card->property("color").value<QColor>();
        const QColor seen = colourAtLeftEdge(app, card);
        QVERIFY2(qAbs(seen.red() - expected.red()) <= 2 && qAbs(seen.green() - expected.green()) <= 2
                     && qAbs(seen.blue() - expected.blue()) <= 2,
                 qPrintable(QStringLiteral("the message shows %1, its colour is %2").arg(seen.name(), expected.name())));
    }

    // ---- a grant given while signed in --------------------------------------------------

    // The back office gives the signed-in user "configuration" while the
    // window is open: after a synchronisation, the next main screen shows
    // "Ajustes", without signing out.
    void aGrantGivenAtTheBackOfficeShowsOnTheNextMainScreen()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        BackofficeDouble &backoffice = app.backoffice();
        const qint64 userId = backoffice.userId();
        const QVariantMap granted = *backoffice.record(QStringLiteral("users"), userId);
        // Without the settings' module (the last of the company's modules).
        QVariantMap withheld = granted;
        QVariantList values = granted.value(QStringLiteral("module_values")).toList();
        values.removeAll(QStringLiteral("configuration"));
        withheld.insert(QStringLiteral("module_values"), values);
        QVariantList grants = granted.value(QStringLiteral("module_user")).toList();
        const QVariant settingsGrant = grants.takeLast();
        withheld.insert(QStringLiteral("module_user"), grants);
        backoffice.seed(QStringLiteral("users"), {withheld});

        JOURNEY_STEP(reachSaleScreen(app, 0));
        const QStringList withoutSettings = MainMenu.mid(0, 4);
        JOURNEY_STEP(app.waitFor([&] { return menuTitles(app) == withoutSettings; }, QStringLiteral("the menu without \"Ajustes\"")));

        // The back office grants it; the shop synchronises.
        QVariantMap regranted = granted;
        regranted.insert(QStringLiteral("updated_at"), QDateTime::currentDateTimeUtc().addSecs(60).toString(Qt::ISODate));
        backoffice.seed(QStringLiteral("users"), {regranted});
        JOURNEY_STEP(app.click(QStringLiteral("syncButton")));
        JOURNEY_STEP(app.click(QStringLiteral("confirmAccept")));
        JOURNEY_STEP(app.waitFor([&] {
            return app.textOf(QStringLiteral("syncLabel")) == QStringLiteral("Sync")
                   && app.value(QStringLiteral("SELECT COUNT(*) FROM module_user")).toInt() == MainMenu.size();
        }, QStringLiteral("the synchronisation to bring the grant"), JourneyApp::StartTimeout));
        Q_UNUSED(settingsGrant);

        // The next main screen: its frame loads the user anew.
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashesView")); }, QStringLiteral("the cash list")));
        JOURNEY_STEP(app.waitFor([&] { return menuTitles(app) == MainMenu; },
                                 QStringLiteral("\"Ajustes\" in the menu without signing out")));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Ajustes")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("ConfigurationsView")); },
                                 QStringLiteral("the settings screen")));
    }

    // ---- signing out ---------------------------------------------------------------------

    // Signing out from a main screen writes no error to the log.
    void signingOutLogsNoError()
    {
        JourneyApp app;
        JOURNEY_STEP(app.start());
        JOURNEY_STEP(reachSaleScreen(app, 0));
        JOURNEY_STEP(openFromMenu(app, QStringLiteral("Caja")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("cashesView")); }, QStringLiteral("the cash list")));
        QFile log(AppPaths::errorLogFile());
        const qint64 before = log.exists() ? log.size() : 0;
        JOURNEY_STEP(app.click(QStringLiteral("userMenuButton")));
        JOURNEY_STEP(app.click(QStringLiteral("userMenu_logout")));
        JOURNEY_STEP(app.click(QStringLiteral("confirmAccept")));
        JOURNEY_STEP(app.waitFor([&] { return app.shows(QStringLiteral("signInView")); }, QStringLiteral("the sign-in screen")));
        QTest::qWait(500); // what the leaving pages might still log
        QString written;
        if (log.open(QIODevice::ReadOnly)) {
            log.seek(before);
            written = QString::fromUtf8(log.readAll());
        }
        QVERIFY2(!written.contains(QStringLiteral("Error de interfaz")), qPrintable(written));
        QVERIFY2(!written.contains(QStringLiteral("ERROR")), qPrintable(written));
    }
};

QTEST_MAIN(ShellJourneys)
#include "test_shell_journeys.moc"
