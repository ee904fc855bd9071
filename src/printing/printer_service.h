#pragma once

#include "printer_backend.h"
#include "printer_connection.h"
#include "printer_device.h"
#include "receipt_document.h"

#include <QByteArray>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BlePrinterTransport;
class BluetoothClassicPrinterTransport;
class NetworkPrinterTransport;
class Preferences;
class RecordPrinterTransport;
class UsbPrinterTransport;
struct CashReport;
struct Quotation;

// Every wait of finding, connecting and printing. The defaults are the
// product's; tests shorten them to milliseconds.
struct PrinterTimings {
    using ms = std::chrono::milliseconds;
    ms usbScan{8000};            // scan time of a USB scan
    ms bleScan{6000};            // of a BLE scan
    ms otherScan{4000};          // of any other scan
    ms usbRescan{6000};          // the extra USB scan when nothing was found
    ms afterRescan{3000};        // after a scan started to find a record
    ms classicOpenLimit{10000};  // opening a classic serial connection
    ms classicAfterClose{500};   // after closing an open classic connection
    ms connectSettle{3000};      // after asking a USB or BLE record to connect
    ms attemptSettle{2000};      // after each connect of a repeated attempt (and "other" types)
    ms afterAttempt{1000};       // between repeated attempts
    ms afterForcedDisconnect{1000}; // after the disconnect of a forced connection
    ms sendSettle{1000};         // after connecting before a job is sent
    ms sendRetryPause{1000};     // before a new send attempt
    ms sendDisconnectSettle{500};   // after the disconnect between send attempts
    ms classicAfterWrite{100};   // after a classic job has been sent
    ms portCheckLimit{500};      // reachability of a network printer
    ms networkSendLimit{5000};   // opening the TCP connection of a job; a job stalled that long fails
    ms operationLimit{30000};    // any one platform connect, write or disconnect
    ms documentRetryPause{1000}; // each of the two pauses of a job's retry
};

// Printers: scanning, the device list, connecting, checking, disconnecting
// and sending raw ESC/POS bytes with retries. One instance, held by the
// container. Connection operations never throw (they log and answer
// false); sending throws PrinterException with a Spanish message.
//
// The operations take the device by reference and change it in place
// (`raw`, `type`, `classicConnection`): the caller keeps it alive until the
// task has finished.
class PrinterService : public QObject
{
    Q_OBJECT
public:
    // Without a backend the system's is used.
    explicit PrinterService(std::shared_ptr<PrinterBackend> backend = nullptr, QObject *parent = nullptr);
    ~PrinterService() override;

    PrinterBackend *backend() const { return m_backend.get(); }
    void setTimings(const PrinterTimings &timings) { m_timings = timings; }
    const PrinterTimings &timings() const { return m_timings; }
    // The raw TCP port of network printers: the one set here, else the
    // installation setting of the moment (9100 unless changed).
    void setNetworkPort(quint16 port) { m_networkPort = port; }
    quint16 networkPort() const;

    // --- Scanning and the device list
    // The last published list.
    PrinterDeviceList devices() const { return m_devices; }
    // Scans one connection type and completes when the scan time is over.
    // Throws what the platform threw.
    QCoro::Task<void> startScan(PrinterConnectionType type, bool scanAgain = false);
    void stopScan();

    // --- Connections (never throw)
    QCoro::Task<bool> connect(PrinterDevice &device);
    QCoro::Task<bool> checkConnection(PrinterDevice &device);
    QCoro::Task<void> disconnect(PrinterDevice &device);

    // --- Sending (throw PrinterException)
    // Hands the bytes to the printer's transport; a failure reads
    // "Error en sendToPrinter: " + the underlying error.
    QCoro::Task<void> sendToPrinter(PrinterDevice &device, const QByteArray &bytes);
    // A whole receipt job: lays out the bytes with `layout` and sends them;
    // after a failure waits, disconnects, waits and tries once more (laying
    // out anew); throws the second failure.
    QCoro::Task<void> printDocument(PrinterDevice &device, const std::function<QByteArray()> &layout);

    // The sale ticket of `document` (with its lines, payments and customer):
    // laid out with the receipt options of the moment and sent as above.
    // `logo`: the ticket logo's bytes, or none.
    QCoro::Task<void> printDocument(const Company &company, const Document &document,
                                    const Establishment &establishment, const std::optional<QByteArray> &logo,
                                    PrinterDevice &device);
    // A quotation printed as a document of type "COT", as printDocument.
    QCoro::Task<void> printQuotation(const Company &company, const Establishment &establishment,
                                     const std::optional<QByteArray> &logo, PrinterDevice &device,
                                     const Quotation &quotation);
    // The cash report ticket (the first 15 documents), sent with one retry
    // of the same bytes; a failure is logged ("❌ Error en impresión
    // rápida: ") and thrown again.
    QCoro::Task<void> printCashReportQuick(PrinterDevice &device, const CashReport &report);
    // sendToPrinter with two attempts: 1 s, disconnect, 1 s between them.
    QCoro::Task<void> sendToPrinterWithRetry(PrinterDevice &device, const QByteArray &bytes);

    // Where the receipt switches and texts come from; default: the
    // preferences and installation settings of the moment.
    void setReceiptOptionsSource(std::function<ReceiptOptions()> source) { m_receiptOptions = std::move(source); }
    ReceiptOptions receiptOptions() const;

    // --- The printer choice in the preference store
    static constexpr const char *selectedPrinterNameKey = "selectedPrinterName";
    static constexpr const char *selectedPrinterAddressKey = "selectedPrinterAddress";
    static constexpr const char *selectedPrinterTypeKey = "selectedPrinterType";
    static constexpr const char *printLogoEnabledKey = "printLogoEnabled";
    static QString rawNameKey(const QString &address) { return address + QStringLiteral("_raw_name"); }
    static QString rawAddressKey(const QString &address) { return address + QStringLiteral("_raw_address"); }
    static QString rawTypeKey(const QString &address) { return address + QStringLiteral("_raw_type"); }

    // Who reads the stored choice, and so what it needs and builds.
    enum class SavedPrinterReader {
        Screen,      // documents and cash screens: all three keys; `raw` rebuilt
        Payment,     // all three keys; no `raw`
        Startup,     // address and type; "Impresora Guardada" when unnamed
        Settings,    // as Startup
        LocalServer, // name and address non-empty; type "network" when absent
    };
    static void saveSelectedPrinter(Preferences &preferences, const PrinterDevice &device);
    static void removeSelectedPrinter(Preferences &preferences);
    static std::optional<PrinterDevice> loadSelectedPrinter(const Preferences &preferences, SavedPrinterReader reader);
    // The platform record rebuilt from the "_raw_" keys of `address`, or
    // none when any of them is missing.
    static PrinterConnectionPtr rebuildRaw(const Preferences &preferences, const QString &address,
                                           const QString &deviceType);
    // Printing paths treat a missing switch as on; the settings screen shows it off.
    static bool printLogoEnabled(const Preferences &preferences, bool defaultValue = true);
    static void setPrintLogoEnabled(Preferences &preferences, bool enabled);

    // A platform record of the kind `type` for `address` (not connected).
    static PrinterConnectionPtr makeRecord(const QString &name, const QString &address,
                                           std::optional<PrinterConnectionType> type);
    // "usb", "ble", "network" or "unknown" for a record's connection type.
    static QString deviceTypeFor(std::optional<PrinterConnectionType> type);

signals:
    // Each event is the complete current device list.
    void devicesChanged(const PrinterDeviceList &devices);

private:
    void onPrintersChanged(const QList<PrinterConnectionPtr> &records);

    std::shared_ptr<PrinterBackend> m_backend;
    PrinterTimings m_timings;
    std::optional<quint16> m_networkPort;
    PrinterDeviceList m_devices;
    std::function<ReceiptOptions()> m_receiptOptions;
    // One transport per kind of printer; connect, check and send pick one
    // by the device's type (see printer_transport.h).
    std::unique_ptr<NetworkPrinterTransport> m_network;
    std::unique_ptr<UsbPrinterTransport> m_usb;
    std::unique_ptr<BluetoothClassicPrinterTransport> m_classic;
    std::unique_ptr<BlePrinterTransport> m_ble;
    std::unique_ptr<RecordPrinterTransport> m_other;
};

// The container's Bluetooth serial port service: lifecycle only. Classic
// connections are made by PrinterService through its backend.
class BluetoothSerialService
{
public:
    BluetoothSerialService() = default;
};
