#pragma once

#include "printing/printer_device.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Logger;
class Preferences;
class PrinterService;

// The settings screen's receipt printer: the printers found per tab
// (network, USB) by a scan, one added by its address, the chosen printer
// saved in the preferences or removed. Owned by the
// ConfigurationsController and reached from QML as its `printers`.
class PrinterSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ConfigurationsController")

    Q_PROPERTY(bool isPrinterBusy READ isPrinterBusy NOTIFY isPrinterBusyChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    // Printers: each a map {name, address, type, typeName, typeColor, typeIcon}.
    Q_PROPERTY(QVariantList foundPrinters READ foundPrinters NOTIFY printersChanged)
    Q_PROPERTY(QVariantList networkPrinters READ networkPrinters NOTIFY printersChanged)
    Q_PROPERTY(QVariantList usbPrinters READ usbPrinters NOTIFY printersChanged)
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY selectedPrinterChanged)
    Q_PROPERTY(QVariantMap selectedPrinter READ selectedPrinterMap NOTIFY selectedPrinterChanged)
    Q_PROPERTY(int printerTabIndex READ printerTabIndex WRITE setPrinterTabIndex NOTIFY printerTabIndexChanged)

public:
    // Every wait of the printer scans (tests shorten them).
    struct Timings {
        using ms = std::chrono::milliseconds;
        ms tabChangeScanDelay{1000}; // a tab change starts its scan after this
        ms usbFallbackWait{6000};    // after a USB scan, before the fallback check
        ms afterScan{4000};          // after a tab's scan
        ms fallbackAfterScan{3000};  // after each scan of the USB fallback
    };

    explicit PrinterSettings(QObject *parent = nullptr);
    ~PrinterSettings() override;

    void setTimings(const Timings &timings) { m_timings = timings; }
    // Whether Bluetooth scanning is allowed (desktop: always).
    void setBluetoothPermissionCheck(std::function<bool()> check) { m_hasBluetoothPermissions = std::move(check); }

    // Reads the saved printer and listens to the printer service's list.
    void load();

    bool isPrinterBusy() const { return m_isPrinterBusy; }
    bool isScanning() const { return m_isScanning; }
    QVariantList foundPrinters() const;
    QVariantList networkPrinters() const;
    QVariantList usbPrinters() const;
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    std::optional<PrinterDevice> selectedPrinter() const { return m_selectedPrinter; }
    QVariantMap selectedPrinterMap() const;
    PrinterDeviceList foundPrinterDevices() const { return m_foundPrinters; }
    int printerTabIndex() const { return m_printerTabIndex; }
    void setPrinterTabIndex(int index);

    Q_INVOKABLE void scanByTab(int tab);
    QCoro::Task<void> scanByTabAsync(int tab);
    Q_INVOKABLE void scanNetworkPrinters();
    Q_INVOKABLE void scanUsbPrinters();
    Q_INVOKABLE void addNetworkPrinter(const QString &address);
    QCoro::Task<void> addNetworkPrinterAsync(QString address);
    // The printer of the found list (or the chosen one) with that address.
    Q_INVOKABLE void selectPrinter(const QString &address);
    QCoro::Task<void> selectPrinterAsync(PrinterDevice printer);
    Q_INVOKABLE void removeSelectedPrinter();
    QCoro::Task<void> removeSelectedPrinterAsync();
    Q_INVOKABLE static QString getPrinterTypeName(const QString &type);
    Q_INVOKABLE static QString getPrinterModalIcon(const QString &type);
    Q_INVOKABLE static QString getPrinterTypeColor(const QString &type);

    // Tests and the screen gallery only: the veil of a printer being
    // reached (a printer answers faster than a picture can be taken).
    void showBusyForTesting() { setPrinterBusy(true); }

    // A network printer's address as typed: an IPv4 address or a host
    // name, with an optional ":port"; none when it is neither.
    struct PrinterAddress {
        QString host;
        std::optional<int> port;
    };
    static std::optional<PrinterAddress> parsePrinterAddress(const QString &text);

signals:
    void isPrinterBusyChanged();
    void isScanningChanged();
    void printersChanged();
    void selectedPrinterChanged();
    void printerTabIndexChanged();

private:
    void onDevicesChanged(const PrinterDeviceList &devices);
    QCoro::Task<PrinterDeviceList> scanWindowsUSBFallback();
    QCoro::Task<bool> showPermissionDialog();
    void setPrinterBusy(bool value);
    void setScanning(bool value);
    void setFoundPrinters(PrinterDeviceList printers);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<PrinterService> m_printerService;
    QMetaObject::Connection m_printerConnection;
    Timings m_timings;
    std::function<bool()> m_hasBluetoothPermissions;

    bool m_isPrinterBusy = false;
    bool m_isScanning = false;
    PrinterDeviceList m_foundPrinters;
    std::optional<PrinterDevice> m_selectedPrinter;
    int m_printerTabIndex = 0;
};
