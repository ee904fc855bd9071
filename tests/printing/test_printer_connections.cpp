// The real transports: raw TCP to a loopback listener, CUPS jobs through a
// stand-in `lp`, the Windows spooler stub, Bluetooth without an adapter and
// the network scan on loopback.

#include "loopback_printer.h"
#include "core/app_paths.h"
#include "printing/printer_backend.h"
#include "printing/printer_connection.h"
#include "printing/printer_service.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"

using namespace std::chrono_literals;

using TestSupport::failureOf;

namespace {

// Shrinks the fifteen fixed pauses to 1 ms through a list of pointers to them. The limits below
// stay far longer because they bound real work, such as a loopback connection or a child process,
// and would cut it short at 1 ms. A pause added to PrinterTimings must be listed here or it runs
// at its default length.
PrinterTimings printerConnectionsFastTimings()
{
    PrinterTimings t;
    for (auto *wait : {&t.usbScan, &t.bleScan, &t.otherScan, &t.usbRescan, &t.afterRescan, &t.classicAfterClose,
                       &t.connectSettle, &t.attemptSettle, &t.afterAttempt, &t.afterForcedDisconnect, &t.sendSettle,
                       &t.sendRetryPause, &t.sendDisconnectSettle, &t.classicAfterWrite, &t.documentRetryPause})
        *wait = 1ms;
    t.classicOpenLimit = 300ms;
    t.portCheckLimit = 300ms;
    t.networkSendLimit = 1000ms;
    t.operationLimit = 2000ms;
    return t;
}

// A receipt-sized job with every byte value in it.
QByteArray sampleJob()
{
    // Lengths are passed explicitly because the closing sequence ends in a zero byte, which a
    // plain C string would lose. The job comes to 2 + 256 + 20000 + 3 = 20261 bytes, and its zeros
    // and line feeds would show up any text conversion on the way.
    QByteArray job("\x1b@", 2);
    for (int i = 0; i < 256; ++i)
        job.append(char(i));
    job.append(QByteArray(20000, 'x'));
    job.append("\x1dV\x00", 3);
    return job;
}

// Writes a shell script and gives its owner the execute right, without which QProcess could not
// start it. The file is closed first so that its content is on disk before anything runs it.
void writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

class TestPrinterConnections : public QObject
{
    Q_OBJECT

    QTemporaryDir root;
    QTemporaryDir bin; // stand-in lp and lpstat, first on PATH
    // The PATH found at the start, put back by cleanupTestCase.
    QByteArray oldPath;

    QString record(const QString &name) const { return bin.filePath(name); }
    // A missing record reads as an empty array. A test that must know whether lp ran at all checks
    // that the file exists instead.
    QByteArray readRecord(const QString &name) const
    {
        QFile file(record(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        AppPaths::setRoot(root.path());
        // lp records its arguments and the job; marker files make it fail or hang.
        writeScript(bin.filePath("lp"),
                    "d=$(dirname \"$0\")\n"
                    "printf '%s\\n' \"$@\" > \"$d/args\"\n"
                    "cat > \"$d/job.bin\"\n"
                    "if [ -f \"$d/hang\" ]; then exec sleep 5; fi\n"
                    "if [ -f \"$d/fail\" ]; then echo 'lp: The printer or class does not exist.' >&2; exit 1; fi\n"
                    "exit 0\n");
        // Prints two queue names, one to a line, which usbScanListsTheCupsQueues expects back as
        // devices in the same order.
        writeScript(bin.filePath("lpstat"), "printf 'Caja_USB\\nCocina\\n'\n");
        // The old value must be read before the next line replaces it. It stays at the end of the
        // new PATH because the scripts still need dirname, cat and sleep from the system's
        // folders.
        oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + oldPath);
    }
    void cleanupTestCase() { qputenv("PATH", oldPath); }
    // Runs before every test and data row. A leftover "fail" or "hang" would break the next CUPS
    // job, and a leftover "args" would make a refused queue name look as if it had reached lp.
    void init()
    {
        for (const char *name : {"args", "job.bin", "hang", "fail"})
            QFile::remove(record(QString::fromLatin1(name)));
    }

    void networkJobArrivesWholeOnItsOwnConnection()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        PrinterService service;
        service.setTimings(printerConnectionsFastTimings());
        service.setNetworkPort(printer.port());
        PrinterDevice device(QStringLiteral("Impresora Red 127.0.0.1"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("network"));
        // Both checkConnection and connect open a connection to the listener and close it without
        // sending, so each leaves an empty entry in printer.jobs.
        QVERIFY(QCoro::waitFor(service.checkConnection(device)));
        QVERIFY(QCoro::waitFor(service.connect(device)));
        const QByteArray job = sampleJob();
        QCOMPARE(failureOf(service.sendToPrinter(device, job)), QString());
        QCOMPARE(failureOf(service.sendToPrinter(device, "segundo")), QString());
        // Two probes, then one connection per job, each closed after it.
        QTRY_COMPARE(printer.jobs.size(), 4);
        QTRY_VERIFY(printer.closedCount() == 4);
        // Entries follow the order of connection: 0 and 1 are the empty probes, 2 is the sample
        // job and 3 is "segundo".
        QCOMPARE(printer.jobs[0], QByteArray());
        QCOMPARE(printer.jobs[2], job);
        QCOMPARE(printer.jobs[3], QByteArray("segundo"));
    }

    void networkSendThatFailsIsAFailure()
    {
        PrinterService service;
        service.setTimings(printerConnectionsFastTimings());
        // A port with no listener makes loopback refuse at once, so the failure comes from the
        // system and not from a time limit.
        service.setNetworkPort(closedPort());
        PrinterDevice device(QStringLiteral("Red"), QStringLiteral("127.0.0.1"), QStringLiteral("network"));
        QVERIFY(!QCoro::waitFor(service.checkConnection(device)));
        QVERIFY(!QCoro::waitFor(service.connect(device)));
        const QString error = failureOf(service.sendToPrinter(device, "hola"));
        QVERIFY2(error.startsWith(QStringLiteral("Error en sendToPrinter: ")), qPrintable(error));
        // Looks for the system's own reason inside the message, ignoring case, so the service must
        // pass the cause on and not just its prefix.
        QVERIFY2(error.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(error));

        // The whole job is laid out and tried twice, then the failure stands.
        int layouts = 0;
        // The layout is handed over as a function, so the counter shows how often the bytes are
        // built: it goes from 0 to 1 on the first attempt and to 2 on the retry.
        const QString printed = failureOf(service.printDocument(device, [&] {
            ++layouts;
            return QByteArray("ticket");
        }));
        QCOMPARE(layouts, 2);
        QVERIFY(printed.startsWith(QStringLiteral("Error en sendToPrinter: ")));
    }

    // Uses the connection without the service around it, so the message is the transport's own,
    // without the "Error en sendToPrinter: " prefix. A failed connect returns false and leaves its
    // reason in lastError(); a write after it fails instead of trying to connect again.
    void networkConnectionRefusesWritesWhenDown()
    {
        NetworkPrinterConnection connection(QStringLiteral("127.0.0.1"), closedPort());
        connection.setConnectLimit(300ms);
        QVERIFY(!QCoro::waitFor(connection.connect()));
        QVERIFY(!connection.lastError().isEmpty());
        QCOMPARE(failureOf(connection.write("x")), QStringLiteral("La impresora de red no está conectada"));
    }

    void cupsJobIsARawJobOnStandardInput()
    {
        auto queue = std::make_shared<CupsPrinterConnection>(QStringLiteral("Caja_USB"));
        PrinterService service;
        service.setTimings(printerConnectionsFastTimings());
        // The device carries its queue connection as the fourth argument, so the job goes through
        // this very object.
        PrinterDevice device(QStringLiteral("Caja"), QStringLiteral("Caja_USB"), QStringLiteral("usb"), queue);
        QVERIFY(QCoro::waitFor(service.connect(device)));
        const QByteArray job = sampleJob();
        QCOMPARE(failureOf(service.sendToPrinter(device, job)), QString());
        QCOMPARE(readRecord("args"), QByteArray("-d\nCaja_USB\n-o\nraw\n"));
        QCOMPARE(readRecord("job.bin"), job);
    }

    // Covers three ways a job can go wrong: lp exits with an error, lp does not finish, and lp
    // cannot be started. Each must reach the caller as a failure of write().
    void cupsFailuresAreFailures()
    {
        auto queue = std::make_shared<CupsPrinterConnection>(QStringLiteral("Caja_USB"));
        QVERIFY(QCoro::waitFor(queue->connect()));
        // The temporary QFile creates the empty marker and closes it at the end of the statement;
        // only its presence matters to the script.
        QFile(record("fail")).open(QIODevice::WriteOnly);
        const QString error = failureOf(queue->write("abc"));
        QVERIFY2(error.contains(QStringLiteral("The printer or class does not exist.")), qPrintable(error));

        QFile::remove(record("fail"));
        QFile(record("hang")).open(QIODevice::WriteOnly);
        // The script would sleep for 5 seconds, far beyond this 300 ms limit. The clock check
        // under 3000 ms then proves that write() gave up on the job and did not wait for the sleep
        // to end. The script uses exec, so the sleep takes over the started process itself and is
        // not a child left behind.
        queue->setJobLimit(300ms);
        QElapsedTimer clock;
        clock.start();
        const QString late = failureOf(queue->write("abc"));
        QVERIFY2(late.contains(QStringLiteral("no terminó a tiempo")), qPrintable(late));
        QVERIFY(clock.elapsed() < 3000);

        // A missing program is a failure too.
        CupsPrinterConnection missing(QStringLiteral("Caja_USB"));
        missing.setProgram(bin.filePath("no-such-lp"));
        // connect() succeeds even though the program does not exist; the failure appears only when
        // write() tries to start it.
        QVERIFY(QCoro::waitFor(missing.connect()));
        QVERIFY(failureOf(missing.write("abc")).startsWith(QStringLiteral("No se pudo iniciar")));
    }

    // The queue name is passed to lp as an argument, so a name such as "-h" could be read as an
    // option. The empty name and those with a blank or a slash are refused as well.
    void cupsQueueNamesCannotBeOptions_data()
    {
        QTest::addColumn<QString>("queue");
        QTest::newRow("option") << "-h";
        QTest::newRow("empty") << "";
        QTest::newRow("space") << "Caja USB";
        QTest::newRow("slash") << "a/b";
    }
    void cupsQueueNamesCannotBeOptions()
    {
        QFETCH(QString, queue);
        CupsPrinterConnection connection(queue);
        QVERIFY(!QCoro::waitFor(connection.connect()));
        QCOMPARE(failureOf(connection.write("abc")), QStringLiteral("La impresora USB no está conectada"));
        // init() removed any earlier record, so a missing "args" file means that lp was not
        // started for this name.
        QVERIFY(!QFile::exists(record("args")));
    }

    void usbScanListsTheCupsQueues()
    {
        PrinterService service;
        service.setTimings(printerConnectionsFastTimings());
        QCOMPARE(failureOf(service.startScan(PrinterConnectionType::Usb)), QString());
        const auto devices = service.devices();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices[0].address, QStringLiteral("Caja_USB"));
        QCOMPARE(devices[0].type, QStringLiteral("usb"));
        QCOMPARE(devices[1].name, QStringLiteral("Cocina"));
    }

    // The same class exists on this platform, but connect() returns false and write() fails with a
    // fixed message, so a job cannot seem printed.
    void windowsSpoolerIsNotAvailableHere()
    {
        WindowsSpoolerConnection spooler(QStringLiteral("EPSON"));
        QVERIFY(!QCoro::waitFor(spooler.connect()));
        QCOMPARE(failureOf(spooler.write("abc")), QStringLiteral("Cola de impresión de Windows no disponible"));
    }

    void bluetoothWithoutAnAdapterIsAFailure()
    {
        // With an adapter present, the calls below would fail for other reasons or start a real
        // search, so the messages could not be compared.
        if (hasBluetoothAdapter())
            QSKIP("this machine has a Bluetooth adapter");
        BlePrinterConnection ble(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("Mini"));
        QVERIFY(!QCoro::waitFor(ble.connect()));
        QCOMPARE(failureOf(ble.write("abc")), noBluetoothAdapterMessage());
        ClassicBluetoothConnection classic(QStringLiteral("00:11:22:33:44:55"));
        QVERIFY(!QCoro::waitFor(classic.connect()));
        QCOMPARE(failureOf(classic.write("abc")), noBluetoothAdapterMessage());

        PrinterService service;
        service.setTimings(printerConnectionsFastTimings());
        // The scan reports the missing adapter as a failure and does not end normally with an
        // empty list, which would look like no printers nearby.
        QCOMPARE(failureOf(service.startScan(PrinterConnectionType::Ble)),
                 SystemPrinterBackend::bluetoothOffMessage());
        // This device comes without a connection object, while ble2 below brings its own. The
        // service must fail in both cases and put its usual prefix before the reason.
        PrinterDevice device(QStringLiteral("POS-80"), QStringLiteral("00:11:22:33:44:55"),
                             QStringLiteral("bluetooth_classic"));
        QVERIFY(!QCoro::waitFor(service.connect(device)));
        QVERIFY(failureOf(service.sendToPrinter(device, "abc")).startsWith(QStringLiteral("Error en sendToPrinter: ")));
        PrinterDevice ble2(QStringLiteral("Mini"), QStringLiteral("00:11:22:33:44:55"), QStringLiteral("ble"),
                           std::make_shared<BlePrinterConnection>(QStringLiteral("00:11:22:33:44:55")));
        QVERIFY(!QCoro::waitFor(service.connect(ble2)));
        QVERIFY(failureOf(service.sendToPrinter(ble2, "abc")).startsWith(QStringLiteral("Error en sendToPrinter: ")));
    }

    void networkScanProbesOnlyTheHostsItIsGiven()
    {
        LoopbackPrinter printer;
        QVERIFY(printer.listen());
        // The test keeps its own pointer to the backend it shares with the service, so it can
        // change the hosts between the two scans.
        auto backend = std::make_shared<SystemPrinterBackend>();
        backend->setNetworkPort(printer.port());
        backend->setProbeLimit(300ms);
        PrinterService service(backend);
        service.setTimings(printerConnectionsFastTimings());
        QCOMPARE(failureOf(service.startScan(PrinterConnectionType::Network)), QString());
        QVERIFY(service.devices().isEmpty()); // no hosts named, nothing probed
        // The listener records even empty connections, so a count of zero shows that it was not
        // contacted at all.
        QCOMPARE(printer.jobs.size(), 0);

        backend->setNetworkScanHosts({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")});
        backend->setNetworkPort(printer.port());
        QCOMPARE(failureOf(service.startScan(PrinterConnectionType::Network)), QString());
        const auto devices = service.devices();
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].name, QStringLiteral("Impresora Red 127.0.0.1"));
        QCOMPARE(devices[0].type, QStringLiteral("network"));
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestPrinterConnections)
#include "test_printer_connections.moc"
