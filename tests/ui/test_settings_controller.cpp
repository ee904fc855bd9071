// The settings controller against real parts: preferences in a temporary
// root, the printer service over loopback, the shop server on an ephemeral
// port, the synchronisation service, the logo folder and the local
// configuration tables.

#include "ui/settings/configurations_controller.h"
#include "ui/settings/settings_bindings.h"

#include "await_task.h"
#include "loopback_printer.h"
#include "ui_messages_double.h"

#include "core/app_paths.h"
#include "core/data_changes.h"
#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "local/configuration_local_data_source.h"
#include "local/database_helper.h"
#include "media/image_download_service.h"
#include "printing/printer_service.h"
#include "remote/configuration_api_provider.h"
#include "remote/configuration_repository.h"
#include "remote/credential_store.h"
#include "memory_credentials.h"
#include "remote/sync_service.h"
#include "server/local_server_service.h"
#include "shell/window_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The sale screen's preferences the settings announce from its making on.
class RecordingListener
{
public:
    // Names in order of arrival. The tests compare the whole list, so a repeated or unexpected
    // announcement fails as surely as a missing one.
    QStringList calls;
    // Recording starts with construction. Announcements made earlier are not seen, so where a test
    // creates the listener decides which changes it checks.
    RecordingListener()
    {
        // The lambda captures this and connect gets no context object, so Qt cannot tell when the
        // recorder dies. The returned handle is the means to end the connection.
        m_connection = QObject::connect(&DataChanges::instance(), &DataChanges::salePreferenceChanged,
                                        [this](DataChanges::SalePreference which) {
                                            // Records the enumerator's name, such as
                                            // "rightHanded", so that data rows can give the
                                            // expected call as text. A value without a name would
                                            // be recorded as an empty string.
                                            calls << QString::fromLatin1(QMetaEnum::fromType<DataChanges::SalePreference>()
                                                                             .valueToKey(int(which)));
                                        });
    }
    // The sender is a shared instance that outlives this object. Without the disconnect, a
    // preference change in a later test would run the lambda on a destroyed recorder.
    ~RecordingListener() { QObject::disconnect(m_connection); }

private:
    QMetaObject::Connection m_connection;
};

// Keeps the login registration in a plain flag, so a test can set the system's state beforehand
// and read it back afterwards without touching the login items of the machine it runs on.
class FakeLaunchAtLogin : public LaunchAtLogin
{
public:
    bool enabled = false;
    void setup(const QString &, const QString &) override {}
    bool isEnabled() const override { return enabled; }
    // Reports success after setting the flag, as disable() does after clearing it, so the failure
    // path of a real registration is not exercised through this class.
    bool enable() override { enabled = true; return true; }
    bool disable() override { enabled = false; return true; }
};

// A printer platform that publishes the next prepared list on each request.
class ScriptedBackend : public PrinterBackend
{
public:
    // One list for each expected request, in order. When there are more requests than lists, the
    // last list is repeated; with no lists, an empty result is published.
    QList<QList<PrinterConnectionPtr>> lists;
    int requests = 0;

    // Ignores the requested connection type and publishes the list as prepared. A test can
    // therefore mix kinds in one list and check that the settings do the filtering.
    QCoro::Task<void> requestPrinters(PrinterConnectionType) override
    {
        // The index is the number of requests already answered, capped at the last list. With
        // three lists, requests 0, 1 and 2 get lists 0, 1 and 2, and a fourth request gets list 2
        // again. The empty check comes first because the cap would otherwise give index -1.
        const auto list = lists.isEmpty() ? QList<PrinterConnectionPtr>() : lists.at(std::min(requests, int(lists.size()) - 1));
        // Counted before the signal goes out, so a slot that asks again during the emission gets
        // the next list instead of the same one.
        ++requests;
        emit printersChanged(list);
        co_return;
    }
    void stopScan() override {}
    QCoro::Task<QList<PrinterConnectionPtr>> bondedDevices() override { co_return {}; }
    PrinterConnectionPtr serialConnection(const QString &, const QString &) override { return nullptr; }
    QCoro::Task<bool> requestBluetoothPermission() override { co_return true; }
};

// Removes the fixed waits around a scan, so the tests run as fast as the event loop allows. The
// port check keeps a real limit because it depends on an actual loopback connection, and a limit
// of zero would leave that no time.
PrinterTimings fastPrinterTimings()
{
    PrinterTimings t;
    t.usbScan = t.bleScan = t.otherScan = t.usbRescan = t.afterRescan = 0ms;
    t.portCheckLimit = 2000ms;
    return t;
}

} // namespace

// Runs the real controller against services that init() rebuilds for each test function and each
// data row. Tests register further services in the container before calling makeController(), and
// make a second controller to stand for the next visit to the screen: what that one shows must
// have come from storage, not from the first controller's memory.
class TestSettingsController : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    UiMessagesDouble m_ui;
    std::unique_ptr<Router> m_router;
    std::shared_ptr<SystemPrinterBackend> m_backend;
    std::shared_ptr<PrinterService> m_printers;

    // Builds a controller the way a visit to the screen does, but owned by the test and not put in
    // the container. The zero waits are set before onInit() so that work started there already
    // uses them. Services and preferences the controller should find at start must be in place
    // before this call.
    std::unique_ptr<ConfigurationsController> makeController()
    {
        auto controller = std::make_unique<ConfigurationsController>();
        ConfigurationsController::Timings timings;
        timings.tabChangeScanDelay = timings.usbFallbackWait = timings.afterScan = timings.fallbackAfterScan = 0ms;
        controller->setTimings(timings);
        controller->onInit();
        return controller;
    }

    // Asks for the instance at each use instead of keeping a reference, so the test class does not
    // rely on one instance lasting from one test to the next.
    Preferences &prefs() { return *Preferences::instance(); }

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // preferences written by one row cannot reach the next. The root is set first so that paths
    // looked up by the later steps already lead into the temporary directory.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_dir->path());
        Container::reset();
        // Assigning a fresh value clears recorded messages and prepared answers while the object
        // keeps its address, which is what setCurrent() takes on the next line.
        m_ui = UiMessagesDouble();
        UiMessages::setCurrent(&m_ui);
        m_router = std::make_unique<Router>();
        Router::setCurrent(m_router.get());
        m_backend = std::make_shared<SystemPrinterBackend>();
        m_backend->setProbeLimit(2000ms);
        // The test keeps its own references to the service and its backend, so it can change ports
        // and scan hosts after the controller has taken the service from the container.
        m_printers = std::make_shared<PrinterService>(m_backend);
        m_printers->setTimings(fastPrinterTimings());
        Container::put<PrinterService>(m_printers);
    }

    // Qt Test calls this after a failed test too. It undoes init() from the users down to what
    // they use: first the container's references, then the service, then the backend it was built
    // on.
    void cleanup()
    {
        Container::reset();
        m_printers.reset();
        m_backend.reset();
        // The current pointer is cleared before the router is destroyed, so that nothing running
        // in between can reach a deleted router through it. The message receiver is detached in
        // the same way.
        Router::setCurrent(nullptr);
        m_router.reset();
        UiMessages::setCurrent(nullptr);
        // Must come before resetRoot(): while the temporary root is set, a path lookup leads to
        // this test's files, and afterwards it would lead to the normal location. The directory
        // itself goes last.
        DatabaseHelper::deleteDatabase();
        AppPaths::resetRoot();
        m_dir.reset();
    }

    // ---- device preferences -----------------------------------------------------

    // A device where nothing was written: the logo and warehouse switches
    // show on, as receipts and the sale screen treat them.
    void freshInstallationShowsTheDefaults()
    {
        auto c = makeController();
        QCOMPARE(c->posDiestroEnabled(), true);
        QCOMPARE(c->searchItemsWarehouse(), true);
        QCOMPARE(c->printLogoEnabled(), true);
        QCOMPARE(c->showVirtualKeyboard(), true);
        QCOMPARE(c->showPostSaleModal(), true);
        QCOMPARE(c->allowSellBelowCost(), false);
        QCOMPARE(c->showItemQuantityInput(), false);
        QCOMPARE(c->roundItemTotals(), false);
        QCOMPARE(c->directPrintEnabled(), false);
        // The four flags are joined with "or" and compared with false, so one of them being on is
        // enough to fail the check. The message would not tell which one it was.
        QCOMPARE(c->showContactOnTicket() || c->showContactOnPdf() || c->showGreetingsOnTicket()
                     || c->showGreetingsOnPdf(),
                 false);
        QCOMPARE(c->orientationMode(), QStringLiteral("auto"));
        QCOMPARE(c->defaultReceiptType(), QStringLiteral("NOTA DE VENTA"));
        QCOMPARE(c->productosTabPosition(), 1);
        QCOMPARE(c->contactPhone(), QString());
        // With no mode stored the controller reports -1, which keeps "not chosen" apart from
        // stored modes such as the 2 used by the server tests.
        QCOMPARE(c->selectedMode(), -1);
        QVERIFY(!c->printers()->hasSelectedPrinter());
        QVERIFY(prefs().keys().isEmpty()); // showing writes nothing
    }

    // One row per switch. The operation is invoked and the property read by name through the
    // meta-object, while the key is looked up in the preferences. An empty last column means that
    // the change must not be announced to the sale screen. Another switch can be covered by adding
    // a row, provided its method takes a QVariant and its property converts to bool.
    void switchesPersist_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("shownWhenAbsent");
        QTest::addColumn<QString>("saleScreenCall");
        // Key and property differ in case here: the stored key starts with "POS", the property
        // with "pos". Making them alike would break the lookup of one or the other.
        QTest::newRow("diestro") << "togglePOSDiestro" << "POSDiestroEnabled" << "posDiestroEnabled" << true << "rightHanded";
        QTest::newRow("warehouse") << "toggleSearchItemsWarehouse" << "searchItemsWarehouse" << "searchItemsWarehouse" << true << "searchItemsWarehouse";
        QTest::newRow("keypad") << "toggleShowVirtualKeyboard" << "showVirtualKeyboard" << "showVirtualKeyboard" << true << "virtualKeyboard";
        QTest::newRow("below cost") << "toggleAllowSellBelowCost" << "allowSellBelowCost" << "allowSellBelowCost" << false << "sellBelowCost";
        QTest::newRow("quick quantity") << "toggleShowItemQuantityInput" << "showItemQuantityInput" << "showItemQuantityInput" << false << "itemQuantityInput";
        QTest::newRow("rounding") << "toggleRoundItemTotals" << "roundItemTotals" << "roundItemTotals" << false << "roundItemTotals";
        QTest::newRow("post-sale") << "toggleShowPostSaleModal" << "showPostSaleModal" << "showPostSaleModal" << true << "";
        QTest::newRow("contact ticket") << "toggleShowContactOnTicket" << "showContactOnTicket" << "showContactOnTicket" << false << "";
        QTest::newRow("contact pdf") << "toggleShowContactOnPdf" << "showContactOnPdf" << "showContactOnPdf" << false << "";
        QTest::newRow("greetings ticket") << "toggleShowGreetingsOnTicket" << "showGreetingsOnTicket" << "showGreetingsOnTicket" << false << "";
        QTest::newRow("greetings pdf") << "toggleShowGreetingsOnPdf" << "showGreetingsOnPdf" << "showGreetingsOnPdf" << false << "";
        QTest::newRow("logo") << "togglePrintLogo" << "printLogoEnabled" << "printLogoEnabled" << true << "";
        QTest::newRow("direct print") << "toggleDirectPrint" << "directPrintEnabled" << "directPrintEnabled" << false << "";
    }

    // Each switch: shown with its default, a null value changes nothing,
    // a change is stored at once, the sale screen is told when it is open,
    // and the next visit shows the stored value.
    void switchesPersist()
    {
        QFETCH(QString, operation);
        QFETCH(QString, key);
        QFETCH(QString, property);
        QFETCH(bool, shownWhenAbsent);
        QFETCH(QString, saleScreenCall);

        // Left empty until one change has been made, so that the first toggle runs with nobody
        // listening and the second with a listener in place.
        std::unique_ptr<RecordingListener> listener;
        auto c = makeController();
        // A misspelled property name yields an invalid QVariant, which reads as false and would
        // pass here on rows whose default is false. The check after the first toggle expects true
        // on those rows and catches it.
        QCOMPARE(c->property(property.toLatin1()).toBool(), shownWhenAbsent);
        const QByteArray method = operation.toLatin1();

        // Null: nothing changes, nothing is stored (the sale screen is not open either).
        QVERIFY(QMetaObject::invokeMethod(c.get(), method.constData(), Q_ARG(QVariant, QVariant())));
        QVERIFY(!prefs().contains(key));
        // invokeMethod returns false when no invokable method fits the name and argument, so
        // QVERIFY also guards the data table's spelling. The object lives in this thread, so the
        // call runs directly and the stored value can be read on the next line.
        QVERIFY(QMetaObject::invokeMethod(c.get(), method.constData(), Q_ARG(QVariant, QVariant(!shownWhenAbsent))));
        QCOMPARE(prefs().getBool(key), std::optional<bool>(!shownWhenAbsent));
        QCOMPARE(c->property(property.toLatin1()).toBool(), !shownWhenAbsent);

        // Created after the first toggle, so the list holds just the change back to the default.
        // For "diestro" the stored value goes from false to true and the list must be exactly
        // "rightHanded".
        listener = std::make_unique<RecordingListener>();
        QVERIFY(QMetaObject::invokeMethod(c.get(), method.constData(), Q_ARG(QVariant, QVariant(shownWhenAbsent))));
        QCOMPARE(prefs().getBool(key), std::optional<bool>(shownWhenAbsent));
        QCOMPARE(listener->calls, saleScreenCall.isEmpty() ? QStringList() : QStringList{saleScreenCall});

        // Leaves the opposite of the default in storage. If the default were stored, the next
        // controller would pass even if it never read the preference.
        QVERIFY(QMetaObject::invokeMethod(c.get(), method.constData(), Q_ARG(QVariant, QVariant(!shownWhenAbsent))));
        auto next = makeController();
        QCOMPARE(next->property(property.toLatin1()).toBool(), !shownWhenAbsent);
    }

    void choicesAndTextsPersist()
    {
        // Made before the controller, unlike in switchesPersist(), so it would also record
        // announcements caused by the controller's start or by the null values.
        RecordingListener listener;
        auto c = makeController();
        c->setProductosTabPosition(QVariant());
        c->setDefaultReceiptType(QVariant());
        QVERIFY(!prefs().contains("productosTabPosition") && !prefs().contains("defaultReceiptType"));

        c->setProductosTabPosition(2);
        c->setDefaultReceiptType(QStringLiteral("FACTURA"));
        // Imitates typing, where the field reports its whole text after each key. The stored
        // number must end as "987", neither stuck at the first digit nor joined up from the three
        // texts.
        for (const QString &typed : {QStringLiteral("9"), QStringLiteral("98"), QStringLiteral("987")})
            c->updateContactPhone(typed);
        c->updateContactEmail(QStringLiteral("ventas@tienda.pe"));
        c->changeOrientationMode(QStringLiteral("landscape"));
        QCOMPARE(prefs().getInt("productosTabPosition"), std::optional<qint64>(2));
        QCOMPARE(prefs().getString("defaultReceiptType"), std::optional<QString>("FACTURA"));
        QCOMPARE(prefs().getString("contactPhone"), std::optional<QString>("987"));
        QCOMPARE(prefs().getString("orientationMode"), std::optional<QString>("landscape"));
        QCOMPARE(c->allowedOrientations(), (QStringList{"landscapeLeft", "landscapeRight"}));
        // Five settings were changed, yet just the product tab position concerns the sale screen.
        // The two null calls at the start must not have added an entry either.
        QCOMPARE(listener.calls, QStringList{"productosTabPosition"});

        auto next = makeController();
        QCOMPARE(next->productosTabPosition(), 2);
        QCOMPARE(next->defaultReceiptType(), QStringLiteral("FACTURA"));
        QCOMPARE(next->contactPhone(), QStringLiteral("987"));
        QCOMPARE(next->contactEmail(), QStringLiteral("ventas@tienda.pe"));
        QCOMPARE(next->orientationMode(), QStringLiteral("landscape"));
    }

    // The fixed modes are paired with the device that would choose differently under "auto":
    // portrait with a tablet, landscape with a phone. Those rows would fail if the device were
    // allowed to override the mode.
    void orientations_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("allowed");
        QTest::newRow("portrait") << "portrait" << "tablet" << QStringList{"portraitUp"};
        QTest::newRow("landscape") << "landscape" << "phone" << QStringList{"landscapeLeft", "landscapeRight"};
        QTest::newRow("auto tablet") << "auto" << "tablet" << QStringList{"landscapeLeft", "landscapeRight"};
        QTest::newRow("auto phone") << "auto" << "phone" << QStringList{"portraitUp"};
        QTest::newRow("auto desktop") << "auto" << "desktop" << QStringList{"portraitUp"};
        // An empty device name stands for no known screen. Nothing can be derived from it, so
        // "auto" allows both landscape directions and portrait.
        QTest::newRow("auto no screen") << "auto" << "" << QStringList{"landscapeLeft", "landscapeRight", "portraitUp"};
    }

    void orientations()
    {
        QFETCH(QString, mode);
        QFETCH(QString, device);
        QFETCH(QStringList, allowed);
        // Called on the class without a controller, so the result depends on the two arguments
        // alone. The comparison covers the order of the list as well as its contents.
        QCOMPARE(ConfigurationsController::orientationsFor(mode, device), allowed);
    }

    void launchAtStartupGoesThroughTheWindowService()
    {
        auto layer = std::make_shared<FakeLaunchAtLogin>();
        // Starts enabled so that a true shown by the controller must have come from this layer.
        // The preferences are empty and could not supply it.
        layer->enabled = true;
        Container::put(std::make_shared<WindowService>(layer));
        auto c = makeController();
        // The state may reach the controller after onInit() has returned, so the check runs the
        // event loop until it arrives or times out.
        QTRY_VERIFY(c->launchAtStartup());
        QCOMPARE(TestSupport::outcome(c->toggleLaunchAtStartupAsync(false)), QStringLiteral("ok"));
        QVERIFY(!layer->enabled);
        QVERIFY(!c->launchAtStartup());
        // A null value must leave the registration as the previous call set it, here off, and
        // still end normally.
        QCOMPARE(TestSupport::outcome(c->toggleLaunchAtStartupAsync(QVariant())), QStringLiteral("ok"));
        QVERIFY(!layer->enabled);
        QVERIFY(!prefs().contains("launchAtStartup")); // the system keeps it, not the preferences
    }

    // ---- printers ---------------------------------------------------------------

    void printerAddresses_data()
    {
        // The host and port columns count just for valid rows. There, port 0 means that the text
        // gave no port, which is unambiguous because a typed port 0 is refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("ipv4") << " 192.168.1.200 " << true << "192.168.1.200" << 0;
        QTest::newRow("ipv4 port") << "10.0.0.5:9100" << true << "10.0.0.5" << 9100;
        QTest::newRow("host") << "impresora-caja.local" << true << "impresora-caja.local" << 0;
        // 256 is above the largest octet, 255. Text made of numbers and dots must be refused as a
        // bad address and not accepted as a host name, which the next row checks with three parts.
        QTest::newRow("octet") << "192.168.1.256" << false << "" << 0;
        QTest::newRow("three parts") << "192.168.1" << false << "" << 0;
        QTest::newRow("port zero") << "10.0.0.5:0" << false << "" << 0;
        QTest::newRow("port too big") << "10.0.0.5:70000" << false << "" << 0;
        QTest::newRow("scheme") << "http://10.0.0.5" << false << "" << 0;
        QTest::newRow("path") << "10.0.0.5/x" << false << "" << 0;
        QTest::newRow("blank inside") << "10.0.0.5 9100" << false << "" << 0;
        QTest::newRow("hyphen edge") << "-caja.local" << false << "" << 0;
        QTest::newRow("empty label") << "caja..local" << false << "" << 0;
        QTest::newRow("user part") << "root@10.0.0.5" << false << "" << 0;
    }

    void printerAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto parsed = PrinterSettings::parsePrinterAddress(text);
        QCOMPARE(parsed.has_value(), valid);
        // An empty result has no host or port to read. The comparison above leaves the function on
        // a mismatch, so a valid row that gets here is sure to hold a value.
        if (valid) {
            QCOMPARE(parsed->host, host);
            QCOMPARE(parsed->port.value_or(0), port);
        }
    }

    // A malformed address is refused before any connection; a reachable
    // one is listed once; an unreachable one names address and port.
    void addNetworkPrinter()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        m_printers->setNetworkPort(printer.port());
        auto c = makeController();
        // No configuration repository is registered here, and the controller reports that with an
        // error message of its own, as tenantConfigurationFailure() checks. Clearing it leaves
        // just the messages caused by the calls below; other tests clear for the same reason.
        m_ui.snackbars.clear();

        QCOMPARE(TestSupport::outcome(c->printers()->addNetworkPrinterAsync(QStringLiteral("   "))), QStringLiteral("ok"));
        QVERIFY(m_ui.snackbars.isEmpty());
        // The text starts with a valid address, but must be refused whole and not cut down to that
        // part. The outcome is "ok" all the same: refusals are told through messages, so "ok" does
        // not mean that a printer was added.
        QCOMPARE(TestSupport::outcome(c->printers()->addNetworkPrinterAsync(QStringLiteral("127.0.0.1; rm -rf"))), QStringLiteral("ok"));
        QCOMPARE(m_ui.texts(), QStringList{"Dirección de impresora no válida: 127.0.0.1; rm -rf"});
        QCOMPARE(m_ui.snackbars.last().type, SnackbarType::error);
        QCOMPARE(printer.connections(), 0);
        QVERIFY(c->printers()->foundPrinterDevices().isEmpty());

        m_ui.snackbars.clear();
        QCOMPARE(TestSupport::outcome(c->printers()->addNetworkPrinterAsync(QStringLiteral(" 127.0.0.1 "))), QStringLiteral("ok"));
        QCOMPARE(c->printers()->networkPrinters().size(), 1);
        QCOMPARE(c->printers()->networkPrinters().first().toMap().value("name").toString(), QStringLiteral("Impresora Red 127.0.0.1"));
        QCOMPARE(c->printers()->networkPrinters().first().toMap().value("typeName").toString(), QStringLiteral("Red/WiFi"));
        // The printer's side notices a connection when its event loop runs, which can be after the
        // adding has finished. The check therefore waits for the count.
        QTRY_COMPARE(printer.connections(), 1);
        // Typed again, with the printers' port: still one entry.
        QCOMPARE(TestSupport::outcome(c->printers()->addNetworkPrinterAsync(QStringLiteral("127.0.0.1:%1").arg(printer.port()))),
                 QStringLiteral("ok"));
        // The text now carries a port, but it names the same printer, so the entry must not be
        // doubled. Adding it again still counts as a success, hence two equal messages.
        QCOMPARE(c->printers()->networkPrinters().size(), 1);
        QCOMPARE(m_ui.texts(), (QStringList{"Impresora agregada correctamente", "Impresora agregada correctamente"}));
        QVERIFY(!c->printers()->isPrinterBusy());

        // Another port than the printers' is refused without connecting.
        m_ui.snackbars.clear();
        // The earlier calls have already connected, so the refusal is shown by the count staying
        // the same, not by it being zero.
        const int before = int(printer.connections());
        QCOMPARE(TestSupport::outcome(c->printers()->addNetworkPrinterAsync(QStringLiteral("127.0.0.1:1"))), QStringLiteral("ok"));
        QCOMPARE(m_ui.texts(), QStringList{QStringLiteral("Las impresoras de red se conectan por el puerto %1").arg(printer.port())});
        QCOMPARE(int(printer.connections()), before);

        // Nothing listening there.
        QTcpServer closed;
        // Opening and closing a listener on a port picked by the system yields a number where
        // nothing should be listening. A fixed number could be in use on some machines.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 deadPort = closed.serverPort();
        closed.close();
        // The port is changed in the service and not typed with the address, because a typed port
        // that differs from the service's is refused before connecting.
        m_printers->setNetworkPort(deadPort);
        m_ui.snackbars.clear();
        QCOMPARE(TestSupport::outcome(c->printers()->addNetworkPrinterAsync(QStringLiteral("127.0.0.1"))), QStringLiteral("ok"));
        QCOMPARE(m_ui.texts(), QStringList{QStringLiteral("No se pudo conectar con 127.0.0.1:%1").arg(deadPort)});
        QVERIFY(!c->printers()->isPrinterBusy());
    }

    // A network scan finds the loopback printer; choosing it stores the
    // choice and its platform record; removing it removes every key.
    void scanSelectAndRemovePrinter()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        // The port is set on both objects because the backend uses its own while scanning and the
        // service uses its own for its connections.
        m_backend->setNetworkPort(printer.port());
        // Limits the scan to loopback, so the test does not probe the network of the machine it
        // runs on and its result does not depend on what is there.
        m_backend->setNetworkScanHosts({QStringLiteral("127.0.0.1")});
        m_printers->setNetworkPort(printer.port());
        auto c = makeController();
        m_ui.snackbars.clear();

        QSignalSpy busy(c->printers(), &PrinterSettings::isScanningChanged);
        QCOMPARE(TestSupport::outcome(c->printers()->scanByTabAsync(0)), QStringLiteral("ok"));
        // Two changes, on and off again, show that the flag was raised during the scan. The final
        // value alone could not tell that from a scan that never started.
        QCOMPARE(busy.count(), 2);
        QVERIFY(!c->printers()->isScanning() && !c->printers()->isPrinterBusy());
        QCOMPARE(c->printers()->networkPrinters().size(), 1);
        QCOMPARE(c->printers()->usbPrinters().size(), 0);

        const PrinterDevice found = c->printers()->foundPrinterDevices().first();
        // A scanned device carries its platform record. The two "_raw_" keys checked below are
        // written from a choice that has this record.
        QVERIFY(found.raw);
        QCOMPARE(TestSupport::outcome(c->printers()->selectPrinterAsync(found)), QStringLiteral("ok"));
        QCOMPARE(m_ui.texts(), QStringList{"Impresora \"Impresora Red 127.0.0.1\" seleccionada correctamente"});
        QCOMPARE(prefs().getString("selectedPrinterAddress"), std::optional<QString>("127.0.0.1"));
        QCOMPARE(prefs().getString("selectedPrinterType"), std::optional<QString>("network"));
        QCOMPARE(prefs().getString("selectedPrinterName"), std::optional<QString>("Impresora Red 127.0.0.1"));
        // The record's keys begin with the printer's address, and its type is stored as a number,
        // beside the textual type under "selectedPrinterType".
        QCOMPARE(prefs().getString("127.0.0.1_raw_address"), std::optional<QString>("127.0.0.1"));
        QCOMPARE(prefs().getInt("127.0.0.1_raw_type"), std::optional<qint64>(2));

        auto next = makeController();
        QVERIFY(next->printers()->hasSelectedPrinter());
        QCOMPARE(next->printers()->selectedPrinterMap().value("name").toString(), QStringLiteral("Impresora Red 127.0.0.1"));

        m_ui.snackbars.clear();
        // Removed through the second controller, which knows the printer from the preferences and
        // not from a scan. Removal must therefore also work right after a restart.
        QCOMPARE(TestSupport::outcome(next->printers()->removeSelectedPrinterAsync()), QStringLiteral("ok"));
        QCOMPARE(m_ui.texts(), QStringList{"Impresora removida correctamente"});
        QVERIFY(!next->printers()->hasSelectedPrinter());
        // Works as a check for leftovers because this test stores nothing but the printer. A
        // "_raw_" key left behind would show up here.
        QCOMPARE(prefs().keys(), QStringList());
    }

    void savedPrinterNeedsAddressAndType()
    {
        prefs().setString("selectedPrinterAddress", "10.0.0.9");
        // An address without a type is not enough to restore a printer. The controller is a
        // temporary and is gone before the type is written, so the next one reads both values
        // afresh.
        QVERIFY(!makeController()->printers()->hasSelectedPrinter());
        prefs().setString("selectedPrinterType", "network");
        auto c = makeController();
        QVERIFY(c->printers()->hasSelectedPrinter());
        // No name was stored, so the printer is shown under this general name and not with an
        // empty one.
        QCOMPARE(c->printers()->selectedPrinterMap().value("name").toString(), QStringLiteral("Impresora Guardada"));
    }

    // A scan runs once at a time: a second one while it runs does nothing.
    void secondScanIsRefused()
    {
        auto c = makeController();
        // Replaces the zero waits with a 50 ms pause after the scan, which keeps the first scan
        // running while the second is asked for.
        ConfigurationsController::Timings slow;
        slow.afterScan = 50ms;
        c->setTimings(slow);
        // This form returns while the scan is still running, unlike the awaited scanByTabAsync()
        // calls in the other tests.
        c->printers()->scanByTab(0);
        QVERIFY(c->printers()->isScanning());
        // Created once the scan is running, so its start is not counted. The single change
        // expected is its end; a second scan that had started or been queued would add more.
        QSignalSpy scanning(c->printers(), &PrinterSettings::isScanningChanged);
        c->printers()->scanByTab(1);
        QVERIFY(c->printers()->isScanning());
        QTRY_VERIFY(!c->printers()->isScanning());
        QCOMPARE(scanning.count(), 1);
    }

    // The device list as the screen takes it: the saved USB printer takes
    // over the found record; the USB tab falls back to two more scans that
    // match by name.
    void deviceListAndUsbFallback()
    {
        auto backend = std::make_shared<ScriptedBackend>();
        auto printers = std::make_shared<PrinterService>(backend);
        printers->setTimings(fastPrinterTimings());
        // init() has already registered a service, so that one is taken out before the scripted
        // one goes in. Both steps must come before makeController(), which takes its printer
        // service from the container.
        Container::remove<PrinterService>();
        Container::put<PrinterService>(printers);
        prefs().setString("selectedPrinterAddress", "USB001");
        prefs().setString("selectedPrinterType", "usb");
        auto c = makeController();
        // The saved choice holds an address and a type but no platform record, since that comes
        // from a scan. This is the state the scan below has to complete.
        QVERIFY(c->printers()->hasSelectedPrinter() && !c->printers()->selectedPrinter()->raw);

        auto usb = PrinterService::makeRecord("Caja USB", "USB001", PrinterConnectionType::Usb);
        auto ble = PrinterService::makeRecord("mini pos 58", "AA:BB", PrinterConnectionType::Ble);
        backend->lists = {{usb, ble}};
        c->printers()->setPrinterTabIndex(1);
        QCOMPARE(TestSupport::outcome(c->printers()->scanByTabAsync(1)), QStringLiteral("ok"));
        // The found record has the saved address, USB001, so it takes the place of the saved
        // choice and brings the platform record and the real name with it.
        QVERIFY(c->printers()->selectedPrinter()->raw);
        QCOMPARE(c->printers()->selectedPrinter()->name, QStringLiteral("Caja USB"));
        // Two devices were published, but the USB tab keeps just the USB one.
        QCOMPARE(c->printers()->foundPrinterDevices().size(), 1);
        QCOMPARE(c->printers()->foundPrinterDevices().first().address, QStringLiteral("USB001"));
        // A scan that finds something needs neither the retry nor the fallback, so one request is
        // enough.
        QCOMPARE(backend->requests, 1);

        // Nothing on the first scan nor its retry; the fallback's two scans
        // find a printer by its name, whatever its kind.
        auto named = PrinterService::makeRecord("Thermal Receipt 80mm", "NET-7", PrinterConnectionType::Network);
        // The counter is also the index into the lists, so it has to return to zero for the new
        // lists to be served from the first one.
        backend->requests = 0;
        // Requests 0 and 1 get the empty lists and exhaust the scan and its retry. Requests 2 and
        // 3 both get the last list, so the printer is reported twice and must still appear once.
        backend->lists = {{}, {}, {named}};
        QCOMPARE(TestSupport::outcome(c->printers()->scanByTabAsync(1)), QStringLiteral("ok"));
        QCOMPARE(backend->requests, 4); // scan + its retry, then two fallback scans
        QCOMPARE(c->printers()->foundPrinterDevices().size(), 1);
        QCOMPARE(c->printers()->foundPrinterDevices().first().address, QStringLiteral("NET-7"));
        QVERIFY(!c->printers()->isScanning());
    }

    // Without the Bluetooth permission the network tab asks first; "Cancelar"
    // starts nothing.
    void permissionAskedBeforeNetworkScan()
    {
        auto c = makeController();
        // Replaces the platform's answer so the test does not depend on the machine's Bluetooth
        // state. It stays false throughout, so each of the three scans asks the user.
        c->setBluetoothPermissionCheck([] { return false; });
        m_ui.confirmAnswers = {false};
        QCOMPARE(TestSupport::outcome(c->printers()->scanByTabAsync(0)), QStringLiteral("ok"));
        QCOMPARE(m_ui.confirms.size(), 1);
        QCOMPARE(m_ui.confirms[0].title, QStringLiteral("Permisos Requeridos"));
        QCOMPARE(m_ui.confirms[0].confirmText, QStringLiteral("Conceder"));
        // Created after the first refusal, so it covers the second refusal, which must add
        // nothing, and the consent, which must add the start and the end of one scan.
        QSignalSpy scanning(c->printers(), &PrinterSettings::isScanningChanged);
        m_ui.confirmAnswers = {false};
        QCOMPARE(TestSupport::outcome(c->printers()->scanByTabAsync(0)), QStringLiteral("ok"));
        QCOMPARE(scanning.count(), 0);
        m_ui.confirmAnswers = {true};
        QCOMPARE(TestSupport::outcome(c->printers()->scanByTabAsync(0)), QStringLiteral("ok"));
        QCOMPARE(scanning.count(), 2);
    }

    // ---- local server -----------------------------------------------------------

    // The screen shows the server's own state (a stale stored flag does
    // not hide the start row), starts and stops it, and stores the flag.
    void startAndStopServer()
    {
        TestSupport::useMemoryCredentials();
        // Port 0 lets the system pick a free port, so the test cannot collide with a running
        // server. The real number is read from server->port() after the start.
        auto server = std::make_shared<LocalServerService>(0);
        server->setListenAddress(QHostAddress::LocalHost);
        server->setCredentialBackend(std::make_shared<InMemoryCredentialBackend>());
        Container::put(server);
        prefs().setInt("selectedMode", 2);
        prefs().setBool("isServerRunning", true); // stale: nothing runs
        auto c = makeController();
        m_ui.snackbars.clear();
        QCOMPARE(c->selectedMode(), 2);
        // The stored flag says true, but the controller asks the registered server, which has not
        // been started.
        QVERIFY(!c->server()->isServerRunning());

        QSignalSpy changed(c->server(), &ServerSettings::isServerRunningChanged);
        QCOMPARE(TestSupport::outcome(c->server()->startServerAsync()), QStringLiteral("ok"));
        QVERIFY(c->server()->isServerRunning());
        QVERIFY(changed.count() >= 1);
        // A real connection shows that the port is open and not just that a flag was set. The
        // system completes the connection for a listening socket, so the blocking wait does not
        // need this thread's event loop.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(probe.waitForConnected(5000));
        probe.abort();
        QCOMPARE(prefs().getBool("isServerRunning"), std::optional<bool>(true));
        QCOMPARE(m_ui.texts(), QStringList{"Se inicio el servidor local."});
        QCOMPARE(m_ui.snackbars.last().type, SnackbarType::warning);

        // Already running: nothing, no message.
        QCOMPARE(TestSupport::outcome(c->server()->startServerAsync()), QStringLiteral("ok"));
        QCOMPARE(m_ui.snackbars.size(), 1);

        QCOMPARE(TestSupport::outcome(c->server()->showServerQrCodeAsync()), QStringLiteral("ok"));
        // The host part depends on the machine's network, so the test checks just the scheme and
        // the port the system picked.
        QVERIFY(c->server()->serverAddress().startsWith(QStringLiteral("http://")));
        QVERIFY(c->server()->serverAddress().endsWith(QStringLiteral(":%1").arg(server->port())));
        QVERIFY(c->server()->serverQrImage().startsWith(QStringLiteral("data:image/png;base64,")));

        QCOMPARE(TestSupport::outcome(c->server()->stopServerAsync()), QStringLiteral("ok"));
        QVERIFY(!c->server()->isServerRunning());
        // Checks the service as well as the screen's flag, so a controller that merely changed its
        // own state would fail.
        QVERIFY(!server->isRunning());
        QCOMPARE(prefs().getBool("isServerRunning"), std::optional<bool>(false));
        QCOMPARE(m_ui.texts().last(), QStringLiteral("Se detuvo el servidor local."));
        QCOMPARE(TestSupport::outcome(c->server()->stopServerAsync()), QStringLiteral("ok"));
        // One message for the start and one for the stop. Stopping a stopped server adds nothing.
        QCOMPARE(m_ui.snackbars.size(), 2);
        // Ends the shared in-memory store set up at the start of this test; cleanup() does not
        // touch it.
        CredentialStore::setShared(nullptr);
    }

    // A port already taken: the message says so and the screen keeps
    // "Iniciar servidor" (not running), the stored flag untouched.
    void failedServerStartKeepsStartRow()
    {
        // Holds the port for the whole test, on the same address the server will use, so the
        // server's attempt to listen must fail.
        QTcpServer squatter;
        QVERIFY(squatter.listen(QHostAddress::LocalHost));
        auto server = std::make_shared<LocalServerService>(squatter.serverPort());
        server->setListenAddress(QHostAddress::LocalHost);
        server->setCredentialBackend(std::make_shared<InMemoryCredentialBackend>());
        Container::put(server);
        prefs().setInt("selectedMode", 2);
        auto c = makeController();
        m_ui.snackbars.clear();

        QCOMPARE(TestSupport::outcome(c->server()->startServerAsync()), QStringLiteral("ok"));
        QVERIFY(!c->server()->isServerRunning());
        // A failed start writes nothing at all, not even false, so the key stays absent.
        QVERIFY(!prefs().contains("isServerRunning"));
        QCOMPARE(m_ui.texts(), QStringList{QStringLiteral("Error al iniciar el servidor: no se pudo abrir el puerto %1.")
                                                 .arg(squatter.serverPort())});
        QCOMPARE(m_ui.snackbars.last().type, SnackbarType::warning);
    }

    void qrWithoutServer()
    {
        prefs().setInt("selectedMode", 2);
        auto c = makeController();
        m_ui.snackbars.clear();
        QCOMPARE(TestSupport::outcome(c->server()->showServerQrCodeAsync()), QStringLiteral("ok"));
        QCOMPARE(m_ui.texts(), QStringList{"El servicio de servidor local no está activo."});

        auto server = std::make_shared<LocalServerService>(0);
        Container::put(server);
        // A new controller is made once the server is registered. The server exists but was never
        // started, so there is no real port, and the address shown is the fixed local one although
        // the server was built with port 0.
        auto d = makeController();
        QCOMPARE(TestSupport::outcome(d->server()->showServerQrCodeAsync()), QStringLiteral("ok"));
        QCOMPARE(d->server()->serverAddress(), QStringLiteral("http://localhost:8080"));
    }

    // ---- synchronisation interval -------------------------------------------------

    void syncInterval()
    {
        auto sync = std::make_shared<SyncService>(SyncService::Repositories{}, nullptr);
        auto c0 = makeController();
        // Without a registered service the screen still has a number to show, the minimum of 15
        // minutes.
        QCOMPARE(c0->server()->currentSyncIntervalMinutes(), 15); // no service
        Container::put(sync);
        auto c = makeController();
        m_ui.snackbars.clear();

        // Zero, a negative number, a word and a null text are refused by the return value alone,
        // without a message and without storing anything. A number that is merely too small is
        // treated differently below.
        for (const QString &bad : {QStringLiteral("0"), QStringLiteral("-5"), QStringLiteral("diez"), QString()})
            QVERIFY(!c->server()->submitSyncInterval(bad));
        QVERIFY(m_ui.snackbars.isEmpty());
        QVERIFY(!prefs().contains(SyncService::IntervalPreference));

        QSignalSpy changed(c->server(), &ServerSettings::syncIntervalChanged);
        // 10 is accepted and raised to the minimum. The shown and stored values are both 15, and
        // the user gets two messages, the adjustment first and then the update.
        QVERIFY(c->server()->submitSyncInterval(QStringLiteral("10")));
        QCOMPARE(c->server()->currentSyncIntervalMinutes(), 15);
        QVERIFY(sync->isTimerActive());
        QCOMPARE(prefs().getInt(SyncService::IntervalPreference), std::optional<qint64>(15));
        QCOMPARE(m_ui.texts(), (QStringList{
                                     "El intervalo mínimo de sincronización es de 15 minutos. Se ha ajustado automáticamente.",
                                     "Intervalo de sincronización actualizado a 15 minutos"}));

        QVERIFY(c->server()->submitSyncInterval(QStringLiteral(" 30 ")));
        // Checks the service's own interval, so the new value has reached the running service and
        // not just the preferences. The blanks around 30 were trimmed.
        QCOMPARE(sync->syncInterval(), std::chrono::milliseconds(30min));
        QCOMPARE(c->server()->currentSyncIntervalMinutes(), 30);
        QCOMPARE(prefs().getInt(SyncService::IntervalPreference), std::optional<qint64>(30));
        QCOMPARE(m_ui.texts().last(), QStringLiteral("Intervalo de sincronización actualizado a 30 minutos"));
        // Two values were accepted, so at least two signals are due. The test allows more, because
        // one update may signal more than once.
        QVERIFY(changed.count() >= 2);
        // The accepted intervals left the service's timer active, so the service is closed here
        // before the test lets go of it.
        sync->onClose();
    }

    // ---- image cache --------------------------------------------------------------

    void clearImageCache()
    {
        const QString logos = ImageDownloadService::companyLogosDir();
        QVERIFY(QDir().mkpath(logos));
        QFile logo(logos + QStringLiteral("/logo.png"));
        QVERIFY(logo.open(QIODevice::WriteOnly));
        logo.write("png");
        // Closed before the clearing, because some platforms refuse to delete a file that is still
        // open.
        logo.close();
        auto c = makeController();
        m_ui.snackbars.clear();

        // The refusal is tried first, while the file still exists. In the other order a missing
        // file could not show whether the answer had been respected.
        m_ui.confirmAnswers = {false};
        QCOMPARE(TestSupport::outcome(c->clearImageCacheAsync()), QStringLiteral("ok"));
        QVERIFY(QFile::exists(logo.fileName()));
        QCOMPARE(m_ui.confirms.size(), 1);
        QCOMPARE(m_ui.confirms[0].title, QStringLiteral("Limpiar Caché"));
        QCOMPARE(m_ui.confirms[0].message,
                 QStringLiteral("¿Está seguro de que desea eliminar todas las imágenes en caché (logos, etc.)?"));
        QCOMPARE(m_ui.confirms[0].confirmText, QStringLiteral("Limpiar"));
        QVERIFY(m_ui.snackbars.isEmpty());

        m_ui.confirmAnswers = {true};
        QCOMPARE(TestSupport::outcome(c->clearImageCacheAsync()), QStringLiteral("ok"));
        // The folder itself is gone, not just the file in it, so code that writes a logo
        // afterwards has to create the folder again.
        QVERIFY(!QFileInfo::exists(logos));
        QCOMPARE(m_ui.texts(), QStringList{"Caché de imágenes limpiado con éxito."});
        QVERIFY(!c->isLoading());
    }

    // ---- tenant configuration -----------------------------------------------------

    void tenantConfiguration()
    {
        // The tables are filled before the controller exists, because it loads the configuration
        // on its own when it starts.
        auto configs = std::make_shared<ConfigurationLocalDataSource>();
        auto inventory = std::make_shared<InventoryConfigurationLocalDataSource>();
        configs->insertItem(Configuration::fromMap({{"id", 3}, {"send_auto", true}, {"percentage_igv", 0.18},
                                                    {"decimal_quantity", 3}, {"formats", "default"},
                                                    {"affectation_igv_type_id", "10"}}));
        inventory->insertItem(InventoryConfiguration::fromMap({{"id", 4}, {"stock_control", true}}));
        // The provider's address is a loopback port where this test starts no server. The values
        // checked below are the ones inserted in the local tables.
        Container::put(std::make_shared<ConfigurationRepository>(
            std::make_shared<ConfigurationApiProvider>(QStringLiteral("http://127.0.0.1:9/api/")), configs, inventory));
        auto c = makeController();
        QTRY_VERIFY(!c->isLoading());
        QVERIFY(c->hasConfiguration());
        QVERIFY(c->hasInventoryConfiguration());
        const QVariantList rows = c->configurationRows();
        QCOMPARE(rows.first().toMap().value("title").toString(), QStringLiteral("Envío Automático"));
        QCOMPARE(rows.first().toMap().value("value").toBool(), true);
        // The rows are checked by position: automatic sending first, decimals next to last and the
        // tax rate last. Adding a row at either end means changing these checks.
        QCOMPARE(rows.last().toMap().value("title").toString(), QStringLiteral("IGV (%)"));
        // The rate is stored as a fraction and shown as a percentage with two decimals: 0.18
        // becomes 18.00.
        QCOMPARE(rows.last().toMap().value("value").toString(), QStringLiteral("18.00"));
        QCOMPARE(rows.at(rows.size() - 2).toMap().value("value").toString(), QStringLiteral("3"));
        QCOMPARE(c->inventoryConfigurationRows().first().toMap().value("value").toBool(), true);
        QVERIFY(m_ui.snackbars.isEmpty());
    }

    void tenantConfigurationFailure()
    {
        auto c = makeController(); // no repository registered
        QTRY_VERIFY(!c->isLoading());
        QVERIFY(!c->hasConfiguration() && !c->hasInventoryConfiguration());
        QCOMPARE(m_ui.snackbars.size(), 1);
        // Just the beginning is compared, since the rest carries the detail of the error.
        QVERIFY(m_ui.snackbars[0].message.startsWith(QStringLiteral("Error al cargar configuraciones avanzadas: ")));
        QCOMPARE(m_ui.snackbars[0].type, SnackbarType::error);
    }

    // ---- routes -------------------------------------------------------------------

    // One controller for the settings screen and the error-log viewer;
    // dropped when both are left, made anew on the next visit.
    void routesShareTheController()
    {
        registerSettingsBindings(*m_router);
        // A route without bindings, used as somewhere to go so that the settings pages can be
        // left.
        m_router->addRoute({QStringLiteral("/pos"), QStringLiteral("qrc:/x.qml"), {}, {}});
        m_router->offAllNamed(QStringLiteral("/configurations"));
        QVERIFY(Container::hasInstance<ConfigurationsController>());
        const auto first = Container::find<ConfigurationsController>();
        // The id is taken while the settings page is on top of the stack, because the error-log
        // page will be the last entry later.
        const auto settingsPage = m_router->stack().last().id;
        QCOMPARE(m_router->viewProperties(settingsPage).value("controller").value<QObject *>(), first.get());
        QVERIFY(m_router->viewProperties(settingsPage).contains("layout"));

        m_router->toNamed(QStringLiteral("/error-logs"));
        QCOMPARE(m_router->viewProperties(m_router->stack().last().id).value("controller").value<QObject *>(),
                 first.get());
        first->errorLog()->closeErrorLogs();
        QCOMPARE(m_router->currentRoute(), QStringLiteral("/configurations"));

        // Replaces the whole stack, so no page that uses the controller is left and the container
        // must have let go of it.
        m_router->offAllNamed(QStringLiteral("/pos"));
        QVERIFY(!Container::hasInstance<ConfigurationsController>());
        m_router->offAllNamed(QStringLiteral("/configurations"));
        // The old controller is still held by first, so its address cannot be reused and the
        // comparison really tells two objects apart.
        QVERIFY(Container::find<ConfigurationsController>() != first);
        // The controller belongs to the "session" group and is its one member here. The printer
        // service registered in init() is not counted, so ending a session leaves it in place.
        QCOMPARE(Container::removeGroup(QStringLiteral("session")), 1);
    }
};

QTEST_MAIN(TestSettingsController)
#include "test_settings_controller.moc"
