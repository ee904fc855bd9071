// PrinterService against a scripted platform: scanning, the device list,
// the stored printer choice, the connection logic and the send retries.

#include "core/app_paths.h"
#include "core/preferences.h"
#include "printing/escpos_builder.h"
#include "printing/printer_backend.h"
#include "printing/printer_service.h"

#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"

#include <QCoroTimer>

using namespace std::chrono_literals;

using TestSupport::failureOf;

namespace {

// A printer link whose answers the test chooses. It records every call and
// every write it was asked for while not connected.
class FakeConnection : public PrinterConnection
{
public:
    FakeConnection(QString name, QString address, std::optional<PrinterConnectionType> type)
        : PrinterConnection(std::move(name), std::move(address), type)
    {
    }

    // Each attempt takes one answer off the front, so {false, false, true} refuses twice, then
    // accepts, and later attempts follow defaultConnect.
    QList<bool> connectAnswers; // taken one per connect; then defaultConnect
    bool defaultConnect = true;
    bool hangConnect = false; // connect waits until this is cleared
    // Counts attempts that got past the hangConnect wait. While an attempt is held, connects is
    // ahead of this number.
    int connectsEnded = 0;
    int writeFailures = 0; // the first n writes fail
    bool connected = false;
    int connects = 0;
    int disconnects = 0;
    // Must stay 0 in the send tests: a higher value means the service wrote to a link it had not
    // reopened.
    int writesWhileDown = 0;
    QList<QByteArray> writes;

    // Counts the attempt before any waiting and its end after the answer is known, so a test can
    // tell an attempt that was started from one that finished.
    QCoro::Task<bool> connect() override
    {
        ++connects;
        // Each short sleep hands control back to the event loop, so the service's own timers can
        // run out while this attempt is held. Only clearing the flag ends the loop.
        while (hangConnect)
            co_await QCoro::sleepFor(5ms);
        connected = connectAnswers.isEmpty() ? defaultConnect : connectAnswers.takeFirst();
        ++connectsEnded;
        co_return connected;
    }
    bool isConnected() const override { return connected; }
    QCoro::Task<void> write(const QByteArray &data) override
    {
        // A coroutine frame stores a reference parameter as a reference only, so the bytes are
        // copied to stay valid whatever the caller does with its buffer.
        const QByteArray bytes = data;
        // Checked before writeFailures, so a write on a closed link does not use up one of the
        // scripted failures.
        if (!connected) {
            ++writesWhileDown;
            throw PrinterException(QStringLiteral("escritura sin conexión"));
        }
        // A scripted failure also drops the link and records no bytes. A retry can therefore
        // succeed only after a new connect().
        if (writeFailures > 0) {
            --writeFailures;
            connected = false;
            throw PrinterException(QStringLiteral("se cortó el enlace"));
        }
        writes << bytes;
        co_return;
    }
    // Counts every call, even on a link that is already down, which lets tests count the service's
    // forced disconnects.
    QCoro::Task<void> disconnect() override
    {
        ++disconnects;
        connected = false;
        co_return;
    }
};

using FakePtr = std::shared_ptr<FakeConnection>;

// Passing connected = true sets the state directly, so connects stays 0 and later counts cover
// only what the service did.
FakePtr fake(const QString &name, const QString &address, std::optional<PrinterConnectionType> type,
             bool connected = false)
{
    auto c = std::make_shared<FakeConnection>(name, address, type);
    c->connected = connected;
    return c;
}

// The platform: discovery answers per type, bonded devices, serial links.
class FakeBackend : public PrinterBackend
{
public:
    // A type without an entry announces nothing, while a type with an empty list announces an
    // empty result. Tests use both cases.
    QMap<PrinterConnectionType, QList<PrinterConnectionPtr>> results;
    QList<PrinterConnectionType> requests;
    QString failWith;
    QList<PrinterConnectionPtr> bonded;
    // Copied into each serial link when it is created. Changing it later affects new links only,
    // not the ones already in serials.
    bool serialConnects = false;
    bool permission = true;
    // Gets one entry per serialConnection() call, so its size is the number of classic links the
    // service asked for.
    QList<FakePtr> serials;

    // The request is logged before a scripted failure is thrown, and results are announced through
    // the signal before the task ends, so a scan has its answer by the time it resumes.
    QCoro::Task<void> requestPrinters(PrinterConnectionType type) override
    {
        requests << type;
        if (!failWith.isEmpty())
            throw PrinterException(failWith);
        if (results.contains(type))
            emit printersChanged(results.value(type));
        co_return;
    }
    void stopScan() override {}
    QCoro::Task<QList<PrinterConnectionPtr>> bondedDevices() override
    {
        QList<PrinterConnectionPtr> copy = bonded; // a member in co_return would be moved from
        co_return copy;
    }
    // Hands out a new link on every call and never reuses one, so a reconnection shows up as
    // another entry in serials. The link has no connection type, like the records the tests put in
    // bonded.
    PrinterConnectionPtr serialConnection(const QString &address, const QString &name) override
    {
        auto c = fake(name, address, std::nullopt);
        c->defaultConnect = serialConnects;
        serials << c;
        return c;
    }
    QCoro::Task<bool> requestBluetoothPermission() override { co_return permission; }
};

// Shrinks the pauses to 1 ms but leaves the limits at 200 to 500 ms. A fake that answers at once
// stays far below them, and only a held connect should reach one.
PrinterTimings printerServiceFastTimings()
{
    PrinterTimings t;
    // The list holds pointers, so the loop writes into t itself. A pause left out of it would keep
    // the default from PrinterTimings and slow the tests down.
    for (auto *wait : {&t.usbScan, &t.bleScan, &t.otherScan, &t.usbRescan, &t.afterRescan, &t.classicAfterClose,
                       &t.connectSettle, &t.attemptSettle, &t.afterAttempt, &t.afterForcedDisconnect, &t.sendSettle,
                       &t.sendRetryPause, &t.sendDisconnectSettle, &t.classicAfterWrite, &t.documentRetryPause})
        *wait = 1ms;
    t.classicOpenLimit = 200ms;
    t.portCheckLimit = 200ms;
    t.networkSendLimit = 500ms;
    t.operationLimit = 200ms;
    return t;
}

} // namespace

// Every test gets a fresh backend and service from init(). The backend is shared with the service,
// so a test can change its script or emit its signals while the service is in use.
class TestPrinterService : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeBackend> backend;
    std::unique_ptr<PrinterService> service;
    // One directory serves the whole run, so stored values are separated between tests by the
    // clear() in cleanup(), not by a new folder.
    QTemporaryDir root;

private slots:
    // Qt Test runs this before each test function and each data row. The root is set first, so
    // everything built afterwards sees the temporary folder.
    void init()
    {
        AppPaths::setRoot(root.path());
        backend = std::make_shared<FakeBackend>();
        service = std::make_unique<PrinterService>(backend);
        service->setTimings(printerServiceFastTimings());
    }
    // The service goes before the test lets go of its backend. Preferences is a single shared
    // instance that outlives both, so its keys have to be cleared by hand or they would reach the
    // next test.
    void cleanup()
    {
        service.reset();
        backend.reset();
        Preferences::instance()->clear();
    }

    // Only the address decides equality: a and b differ in name and type yet count as one, so the
    // set of three keeps two entries. Equal devices must also hash alike, or QSet could hold both.
    void devicesAreEqualByAddress()
    {
        const PrinterDevice a(QStringLiteral("Caja"), QStringLiteral("AA:BB"), QStringLiteral("ble"));
        const PrinterDevice b(QStringLiteral("Otra"), QStringLiteral("AA:BB"), QStringLiteral("bluetooth_classic"));
        const PrinterDevice c(QStringLiteral("Caja"), QStringLiteral("AA:BC"), QStringLiteral("ble"));
        QVERIFY(a == b);
        QVERIFY(a != c);
        QCOMPARE(QSet<PrinterDevice>({a, b, c}).size(), 2);
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(a.toString(), QStringLiteral("PrinterDevice{name: Caja, address: AA:BB, type: ble}"));
    }

    // The signal is emitted without a scan, so the list must come from the event alone. A record
    // with an empty name is shown as "Desconocida", and one without a connection type gets the
    // type "unknown".
    void discoveryEventsReplaceTheList()
    {
        auto unnamed = fake(QString(), QStringLiteral("usb-1"), PrinterConnectionType::Usb);
        auto ble = fake(QStringLiteral("MiniBLE"), QStringLiteral("11:22"), PrinterConnectionType::Ble);
        auto net = fake(QStringLiteral("Red"), QStringLiteral("127.0.0.1"), PrinterConnectionType::Network);
        auto odd = fake(QStringLiteral("Rara"), QStringLiteral("x"), std::nullopt);
        QSignalSpy spy(service.get(), &PrinterService::devicesChanged);
        emit backend->printersChanged({unnamed, ble, net, odd});
        QCOMPARE(spy.size(), 1);
        const auto devices = service->devices();
        QCOMPARE(devices.size(), 4);
        QCOMPARE(devices[0].name, QStringLiteral("Desconocida"));
        QStringList types;
        for (const auto &d : devices)
            types << d.type;
        QCOMPARE(types, QStringList({"usb", "ble", "network", "unknown"}));
        // The device keeps the very record that was announced, not a rebuilt one, so a later
        // connect works on the same link.
        QCOMPARE(devices[1].raw, PrinterConnectionPtr(ble));
        QCOMPARE(spy.at(0).at(0).value<PrinterDeviceList>().size(), 4);

        // scanAgain empties the list; listeners hear nothing until an event.
        backend->results[PrinterConnectionType::Ble] = {};
        // With no entry for BLE the fake emits nothing. An empty list would be announced and raise
        // the signal count above 1, hiding whether clearing the list alone notifies listeners.
        backend->results.remove(PrinterConnectionType::Ble);
        QCOMPARE(failureOf(service->startScan(PrinterConnectionType::Ble, true)), QString());
        QVERIFY(service->devices().isEmpty());
        QCOMPARE(spy.size(), 1);
    }

    // An empty USB result leads to a second request, and a USB result with a printer stops after
    // one. The network scan finds nothing either but asks once, so the repeat belongs to USB.
    void usbScanThatFindsNothingScansTwice()
    {
        backend->results[PrinterConnectionType::Usb] = {};
        QCOMPARE(failureOf(service->startScan(PrinterConnectionType::Usb)), QString());
        QCOMPARE(backend->requests.size(), 2);

        backend->requests.clear();
        backend->results[PrinterConnectionType::Usb] = {fake("Caja", "usb-1", PrinterConnectionType::Usb)};
        QCOMPARE(failureOf(service->startScan(PrinterConnectionType::Usb)), QString());
        QCOMPARE(backend->requests.size(), 1);

        backend->requests.clear();
        QCOMPARE(failureOf(service->startScan(PrinterConnectionType::Network)), QString());
        QCOMPARE(backend->requests.size(), 1);
    }

    // The platform's text arrives unchanged, without a prefix such as sendToPrinter adds.
    // Elsewhere in these tests an empty string from failureOf means the task ended without an
    // error.
    void scanFailureReachesTheCaller()
    {
        backend->failWith = QStringLiteral("Bluetooth is turned off. Please enable Bluetooth.");
        const QString error = failureOf(service->startScan(PrinterConnectionType::Ble));
        QCOMPARE(error, backend->failWith);
    }

    // Saving writes three selectedPrinter keys plus, for the link record, three keys that start
    // with the printer's address. Loading rebuilds a new, unconnected record from those, depending
    // on which reader asks.
    void storedChoiceRoundTrip()
    {
        Preferences &prefs = *Preferences::instance();
        PrinterDevice usb(QStringLiteral("Caja USB"), QStringLiteral("Caja_USB"), QStringLiteral("usb"),
                          fake(QString(), QStringLiteral("Caja_USB"), PrinterConnectionType::Usb));
        PrinterService::saveSelectedPrinter(prefs, usb);
        QCOMPARE(prefs.getString("selectedPrinterAddress"), QString("Caja_USB"));
        QCOMPARE(prefs.getString("selectedPrinterType"), QString("usb"));
        QCOMPARE(prefs.getString("selectedPrinterName"), QString("Caja USB"));
        // The record's own name is stored apart from the chosen name, so it stays empty here
        // although the device is called "Caja USB".
        QCOMPARE(prefs.getString("Caja_USB_raw_name"), QString(""));
        QCOMPARE(prefs.getString("Caja_USB_raw_address"), QString("Caja_USB"));
        QCOMPARE(prefs.getInt("Caja_USB_raw_type"), qint64(0));

        using R = PrinterService::SavedPrinterReader;
        auto screen = PrinterService::loadSelectedPrinter(prefs, R::Screen);
        QVERIFY(screen);
        QVERIFY(screen->raw);
        QCOMPARE(screen->raw->address(), QStringLiteral("Caja_USB"));
        QCOMPARE(screen->raw->connectionType(), std::optional(PrinterConnectionType::Usb));
        QVERIFY(!screen->raw->isConnected());
        // The same stored keys give the Payment reader a device without a link record, so code on
        // that path cannot count on raw being set.
        QVERIFY(!PrinterService::loadSelectedPrinter(prefs, R::Payment)->raw);

        // An unknown stored type code rebuilds a record without a type.
        prefs.setInt("Caja_USB_raw_type", 7);
        QCOMPARE(PrinterService::loadSelectedPrinter(prefs, R::Screen)->raw->connectionType(), std::nullopt);

        // No key may be left, so removal has to cover the address-prefixed ones as well. It must
        // know the address before deleting it.
        PrinterService::removeSelectedPrinter(prefs);
        QVERIFY(prefs.keys().isEmpty());
    }

    // With address and type but no name, three readers return nothing, while Startup and Settings
    // fill in "Impresora Guardada". With a name but no type, LocalServer assumes "network".
    // Changing one reader's rule must not change the others.
    void readersNeedDifferentKeys()
    {
        Preferences &prefs = *Preferences::instance();
        using R = PrinterService::SavedPrinterReader;
        prefs.setString("selectedPrinterAddress", "10.0.0.9");
        prefs.setString("selectedPrinterType", "network");
        QVERIFY(!PrinterService::loadSelectedPrinter(prefs, R::Screen));
        QVERIFY(!PrinterService::loadSelectedPrinter(prefs, R::Payment));
        QVERIFY(!PrinterService::loadSelectedPrinter(prefs, R::LocalServer));
        QCOMPARE(PrinterService::loadSelectedPrinter(prefs, R::Startup)->name, QStringLiteral("Impresora Guardada"));
        QCOMPARE(PrinterService::loadSelectedPrinter(prefs, R::Settings)->name, QStringLiteral("Impresora Guardada"));

        prefs.remove("selectedPrinterType");
        prefs.setString("selectedPrinterName", "Cocina");
        const auto server = PrinterService::loadSelectedPrinter(prefs, R::LocalServer);
        QVERIFY(server);
        QCOMPARE(server->type, QStringLiteral("network"));

        // A classic printer gets its bonded record back, not connected.
        prefs.setString("selectedPrinterType", "bluetooth_classic");
        // No address-prefixed keys were stored in this test, so the record is built from the
        // selected address and name alone, which is why it is called "Cocina".
        const auto classic = PrinterService::loadSelectedPrinter(prefs, R::Screen);
        QVERIFY(classic && classic->raw && !classic->raw->isConnected());
        QCOMPARE(classic->raw->name(), QStringLiteral("Cocina"));

        // While nothing is stored the second argument decides, and it defaults to true. Once false
        // has been stored, it wins over that default.
        QVERIFY(PrinterService::printLogoEnabled(prefs));
        QVERIFY(!PrinterService::printLogoEnabled(prefs, false));
        PrinterService::setPrintLogoEnabled(prefs, false);
        QVERIFY(!PrinterService::printLogoEnabled(prefs));
    }

    // The name "POS-58" sends a BLE device down the classic path first. serialConnects is false,
    // so that link is refused, and one BLE attempt then succeeds. The type must still read "ble"
    // afterwards, or later sends would take the wrong path.
    void blePrinterNamedLikeSerialTriesClassicFirst()
    {
        auto ble = fake(QStringLiteral("POS-58"), QStringLiteral("11:22"), PrinterConnectionType::Ble);
        PrinterDevice device(QStringLiteral("POS-58"), QStringLiteral("11:22"), QStringLiteral("ble"), ble);
        QVERIFY(QCoro::waitFor(service->connect(device)));
        QCOMPARE(backend->serials.size(), 1); // the classic path, which failed
        QCOMPARE(ble->connects, 1);
        QCOMPARE(device.type, QStringLiteral("ble"));
    }

    // A refused classic printer costs two serial links per connect() call, since each try asks the
    // backend for a new one.
    void classicPrinterNamedLikeSerialIsTriedTwice()
    {
        PrinterDevice device(QStringLiteral("Thermal 80"), QStringLiteral("33:44"), QStringLiteral("bluetooth_classic"));
        QVERIFY(!QCoro::waitFor(service->connect(device)));
        QCOMPARE(backend->serials.size(), 2);

        // New links now open. The one that worked is kept in the device's classicConnection, which
        // is what lets the following check succeed.
        backend->serialConnects = true;
        QVERIFY(QCoro::waitFor(service->connect(device)));
        QVERIFY(device.classicConnection && device.classicConnection->isConnected());
        QVERIFY(QCoro::waitFor(service->checkConnection(device)));
    }

    // The bonded device shares the address 55:66 but not the name. The classic try fails first,
    // and the device must then get back both its "ble" type and its original record before the BLE
    // link is opened.
    void failedClassicFallbackGivesTheBleRecordBack()
    {
        backend->bonded = {fake(QStringLiteral("Impresora"), QStringLiteral("55:66"), std::nullopt)};
        auto ble = fake(QStringLiteral("Mini"), QStringLiteral("55:66"), PrinterConnectionType::Ble);
        PrinterDevice device(QStringLiteral("Mini"), QStringLiteral("55:66"), QStringLiteral("ble"), ble);
        QVERIFY(QCoro::waitFor(service->connect(device)));
        QCOMPARE(device.type, QStringLiteral("ble"));
        QCOMPARE(device.raw, PrinterConnectionPtr(ble));
        QVERIFY(ble->connected);

        // When the classic link opens, the printer stays classic.
        backend->serialConnects = true;
        PrinterDevice other(QStringLiteral("Mini"), QStringLiteral("55:66"), QStringLiteral("ble"), ble);
        // Closed by hand because the first half left it open, and the second half needs a device
        // that really has to connect.
        ble->connected = false;
        QVERIFY(QCoro::waitFor(service->connect(other)));
        QCOMPARE(other.type, QStringLiteral("bluetooth_classic"));
        // Still 1 from the first half: with the classic link open, the BLE record was not tried
        // again.
        QCOMPARE(ble->connects, 1);
    }

    // The device asks for "Caja_USB" and the scan offers only "Otra_USB". The service accepts it
    // and stores that record in the device, so a USB printer may be replaced by one with another
    // address.
    void usbWithoutRecordTakesTheFirstUsbPrinterOfAScan()
    {
        auto other = fake(QStringLiteral("Otra"), QStringLiteral("Otra_USB"), PrinterConnectionType::Usb);
        backend->results[PrinterConnectionType::Usb] = {other};
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"));
        QVERIFY(QCoro::waitFor(service->connect(device)));
        QCOMPARE(device.raw, PrinterConnectionPtr(other));
        QVERIFY(backend->requests.contains(PrinterConnectionType::Usb));
    }

    // The three answers are spent as follows: the plain attempt is refused, the first forced one
    // is refused, the second forced one opens. The single disconnect matches the one forced
    // attempt that failed.
    void usbConnectionFallsBackToForcedAttempts()
    {
        auto usb = fake(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), PrinterConnectionType::Usb);
        usb->connectAnswers = {false, false, true};
        backend->results[PrinterConnectionType::Usb] = {usb};
        // Puts the record in the service's list before connecting, since the device below has none
        // of its own. The entry in results gives the same record to any scan that follows.
        emit backend->printersChanged({usb});
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"));
        QVERIFY(QCoro::waitFor(service->connect(device)));
        QCOMPARE(usb->connects, 3);
        QCOMPARE(usb->disconnects, 1);

        // A new record starts its counters at 0, and announcing it replaces the earlier one in the
        // service's list.
        auto dead = fake(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), PrinterConnectionType::Usb);
        dead->defaultConnect = false;
        backend->results[PrinterConnectionType::Usb] = {dead};
        emit backend->printersChanged({dead});
        PrinterDevice again(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"));
        QVERIFY(!QCoro::waitFor(service->connect(again)));
        QCOMPARE(dead->connects, 4); // one plain attempt, three forced ones
    }

    // The type "bluetooth" follows the BLE route: one plain attempt and three forced ones make 4
    // connects, with a disconnect for each of the three forced failures.
    void bleForcedConnectionGivesUpAfterThreeAttempts()
    {
        auto ble = fake(QStringLiteral("Mini"), QStringLiteral("77:88"), PrinterConnectionType::Ble);
        ble->defaultConnect = false;
        PrinterDevice device(QStringLiteral("Mini"), QStringLiteral("77:88"), QStringLiteral("bluetooth"), ble);
        QVERIFY(!QCoro::waitFor(service->connect(device)));
        QCOMPARE(ble->connects, 4);
        QCOMPARE(ble->disconnects, 3);
    }

    void aConnectThatNeverAnswersEndsAtItsDeadline()
    {
        auto slow = fake(QStringLiteral("Lenta"), QStringLiteral("x1"), std::nullopt);
        slow->hangConnect = true;
        PrinterDevice device(QStringLiteral("Lenta"), QStringLiteral("x1"), QStringLiteral("unknown"), slow);
        // The attempt is still held when the service gives up: its deadline ended it.
        QVERIFY(!QCoro::waitFor(service->connect(device)));
        QVERIFY(slow->connects > 0);
        QCOMPARE(slow->connectsEnded, 0);
        // The held attempts are released and waited for before the test returns, because their
        // coroutines still use the fake's members when they wake up.
        slow->hangConnect = false;
        QTRY_COMPARE(slow->connectsEnded, slow->connects);
    }

    // For USB the check goes further than isConnected(): it feeds a blank line, so checking has a
    // visible effect on the paper. A link that is down is reported as such without any write.
    void checkConnectionByType()
    {
        auto usb = fake(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), PrinterConnectionType::Usb, true);
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"), usb);
        QVERIFY(QCoro::waitFor(service->checkConnection(device)));
        // The expected bytes come from the same builder the application has, so this holds even if
        // the encoding of a blank line changes.
        EscPosBuilder blank;
        blank.text(QString());
        QCOMPARE(usb->writes, QList<QByteArray>{blank.bytes()}); // one blank line fed

        usb->connected = false;
        QVERIFY(!QCoro::waitFor(service->checkConnection(device)));
        QCOMPARE(usb->writes.size(), 1);

        // A device with neither a link record nor a classic connection must answer false for each
        // of these types rather than touch a null pointer.
        PrinterDevice bare(QStringLiteral("X"), QStringLiteral("y"), QStringLiteral("ble"));
        QVERIFY(!QCoro::waitFor(service->checkConnection(bare)));
        bare.type = QStringLiteral("usb");
        QVERIFY(!QCoro::waitFor(service->checkConnection(bare)));
        bare.type = QStringLiteral("bluetooth_classic");
        QVERIFY(!QCoro::waitFor(service->checkConnection(bare)));
    }

    // A link that is not open gets no disconnect call, and a classic device without any link is
    // accepted too. An exception from either call would come out of waitFor and fail the test.
    void disconnectOfANeverConnectedDeviceDoesNothing()
    {
        auto ble = fake(QStringLiteral("Mini"), QStringLiteral("1"), PrinterConnectionType::Ble);
        PrinterDevice device(QStringLiteral("Mini"), QStringLiteral("1"), QStringLiteral("ble"), ble);
        QCoro::waitFor(service->disconnect(device));
        QCOMPARE(ble->disconnects, 0);
        PrinterDevice none(QStringLiteral("N"), QStringLiteral("2"), QStringLiteral("bluetooth_classic"));
        QCoro::waitFor(service->disconnect(none));
    }

    // Each error carries the prefix "Error en sendToPrinter: " and then its own cause. The texts
    // are compared in full, so rewording one in the service breaks this test.
    void sendFailuresCarryTheirMessages()
    {
        PrinterDevice unknown(QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("unknown"));
        QCOMPARE(failureOf(service->sendToPrinter(unknown, "abc")),
                 QStringLiteral("Error en sendToPrinter: Dispositivo unknown no soportado"));

        // The same device with a record that refuses to connect gives another message than one
        // without a record, and nothing may be written after the refusal.
        auto refuses = fake(QStringLiteral("X"), QStringLiteral("x"), std::nullopt);
        refuses->defaultConnect = false;
        unknown.raw = refuses;
        QCOMPARE(failureOf(service->sendToPrinter(unknown, "abc")),
                 QStringLiteral("Error en sendToPrinter: No se pudo conectar al dispositivo unknown"));
        QCOMPARE(refuses->writesWhileDown, 0);

        // A USB printer whose record cannot be found fails before any attempt.
        backend->results[PrinterConnectionType::Usb] = {};
        PrinterDevice usb(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"));
        QCOMPARE(failureOf(service->sendToPrinter(usb, "abc")),
                 QStringLiteral("Error en sendToPrinter: No se pudo obtener el objeto raw de la impresora USB. Por "
                                "favor, vuelva a seleccionar la impresora."));

        // No BLE entry exists in results, so there is no record to find. The message names BLE
        // where the one above names USB.
        PrinterDevice ble(QStringLiteral("Mini"), QStringLiteral("9:9"), QStringLiteral("ble"));
        QCOMPARE(failureOf(service->sendToPrinter(ble, "abc")),
                 QStringLiteral("Error en sendToPrinter: No se pudo obtener el objeto raw de la impresora BLE. Por "
                                "favor, vuelva a seleccionar la impresora."));
    }

    // Both send attempts stop at the connection step. The final text reports 2 attempts and ends
    // with the cause of the last one, and no bytes reach the closed link.
    void usbThatCannotReconnectIsNeverWrittenTo()
    {
        auto usb = fake(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), PrinterConnectionType::Usb);
        usb->defaultConnect = false;
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"), usb);
        QCOMPARE(failureOf(service->sendToPrinter(device, "abc")),
                 QStringLiteral("Error en sendToPrinter: No se pudo enviar a la impresora USB después de 2 intentos: "
                                "No se pudo conectar a la impresora USB"));
        QCOMPARE(usb->writesWhileDown, 0);
        QVERIFY(usb->writes.isEmpty());
    }

    // The types "ble" and "bluetooth" share code 1, so both rows use a BLE record and expect "BLE"
    // in the error text.
    void usbAndBleRetryOnceAfterAFailedWrite_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("type_code");
        QTest::newRow("usb") << "usb" << 0;
        QTest::newRow("ble") << "ble" << 1;
        QTest::newRow("bluetooth") << "bluetooth" << 1;
    }
    void usbAndBleRetryOnceAfterAFailedWrite()
    {
        QFETCH(QString, type);
        QFETCH(int, type_code);
        auto record = fake(QStringLiteral("Mini"), QStringLiteral("ab"),
                           printerConnectionTypeFromCode(type_code), true);
        // The record starts connected. The first write fails and drops the link, one connect()
        // restores it and the second write succeeds, so the payload is recorded once and connects
        // is 1.
        record->writeFailures = 1;
        PrinterDevice device(QStringLiteral("Mini"), QStringLiteral("ab"), type, record);
        QCOMPARE(failureOf(service->sendToPrinter(device, "\x1b@hola")), QString());
        QCOMPARE(record->writes, QList<QByteArray>{QByteArray("\x1b@hola")});
        QCOMPARE(record->connects, 1); // reconnected through connect()
        QCOMPARE(record->writesWhileDown, 0);

        // Two failures use up both attempts. A third attempt would succeed and return no error, so
        // this also fixes the upper limit.
        record->writeFailures = 2;
        const QString error = failureOf(service->sendToPrinter(device, "x"));
        const QString transport = type == QLatin1String("usb") ? QStringLiteral("USB") : QStringLiteral("BLE");
        QCOMPARE(error, QStringLiteral("Error en sendToPrinter: No se pudo enviar a la impresora ") + transport
                     + QStringLiteral(" después de 2 intentos: se cortó el enlace"));
    }

    // A failed classic link is not reopened. The service asks for a new one, so "dos" ends up on
    // serials[1] while serials[0] keeps only "uno".
    void classicSendReconnectsOnceAfterAnError()
    {
        backend->serialConnects = true;
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("C1"), QStringLiteral("bluetooth_classic"));
        QCOMPARE(failureOf(service->sendToPrinter(device, "uno")), QString());
        QCOMPARE(backend->serials.size(), 1);
        QCOMPARE(backend->serials[0]->writes, QList<QByteArray>{"uno"});

        backend->serials[0]->writeFailures = 1;
        QCOMPARE(failureOf(service->sendToPrinter(device, "dos")), QString());
        QCOMPARE(backend->serials.size(), 2);
        QCOMPARE(backend->serials[1]->writes, QList<QByteArray>{"dos"});

        backend->serials[1]->writeFailures = 1;
        // Only links created from now on refuse to open. The current one is still connected and
        // fails in its write, so the error must name both the failed reconnection and the original
        // cause.
        backend->serialConnects = false;
        QCOMPARE(failureOf(service->sendToPrinter(device, "tres")),
                 QStringLiteral("Error en sendToPrinter: Error en envío Bluetooth Classic: No se pudo reconectar "
                                "después del error: se cortó el enlace"));
        // Covers the links that were refused as well: none of them may have been given bytes.
        for (const auto &serial : backend->serials)
            QCOMPARE(serial->writesWhileDown, 0);
    }

    // The layout function runs again for each attempt, and its counter shows which result was
    // printed: "1" is lost with the failed write, "2" is recorded. A callback with side effects
    // would therefore run twice. For this type sendToPrinter does not retry by itself, otherwise
    // one layout would have been enough.
    void printDocumentLaysOutAgainAndRetriesOnce()
    {
        auto record = fake(QStringLiteral("X"), QStringLiteral("x"), std::nullopt, true);
        record->writeFailures = 1;
        PrinterDevice device(QStringLiteral("X"), QStringLiteral("x"), QStringLiteral("unknown"), record);
        int layouts = 0;
        QCOMPARE(failureOf(service->printDocument(device, [&] { return QByteArray::number(++layouts); })), QString());
        QCOMPARE(layouts, 2);
        QCOMPARE(record->writes, QList<QByteArray>{"2"});

        layouts = 0;
        // One failure for each of the two attempts. The error then appears with a single prefix,
        // not one per attempt.
        record->writeFailures = 2;
        record->connected = true;
        const QString error =
            failureOf(service->printDocument(device, [&] { return QByteArray::number(++layouts); }));
        QCOMPARE(layouts, 2);
        QCOMPARE(error, QStringLiteral("Error en sendToPrinter: se cortó el enlace"));
    }
};

// The tests need an event loop for timers and coroutines but no windows, so a core application is
// enough. The .moc include is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPrinterService)
#include "test_printer_service.moc"
