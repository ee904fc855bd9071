#pragma once

#include "printer_connection.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QBluetoothDeviceDiscoveryAgent;

// The platform side of printing: discovery of USB, BLE and network printers
// (records arrive on printersChanged, always the complete list), and the
// bonded classic Bluetooth devices with their serial connections.
class PrinterBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PrinterBackend() override;

    // Starts or refreshes discovery of one connection type; completes once
    // the request is accepted. Throws PrinterException when it cannot start.
    virtual QCoro::Task<void> requestPrinters(PrinterConnectionType type) = 0;
    virtual void stopScan() = 0;
    // The bonded classic Bluetooth devices (not connected).
    virtual QCoro::Task<QList<PrinterConnectionPtr>> bondedDevices() = 0;
    // A new, closed serial connection to a classic Bluetooth device.
    virtual PrinterConnectionPtr serialConnection(const QString &address, const QString &name) = 0;
    // Whether the program may open Bluetooth connections.
    virtual QCoro::Task<bool> requestBluetoothPermission() = 0;

signals:
    void printersChanged(const QList<PrinterConnectionPtr> &records);
};

// The real platform: USB through CUPS queues (the Windows spooler stub on
// Windows), BLE through QtBluetooth discovery, network printers by probing
// a TCP port on a list of hosts. That list is empty unless set: nothing is
// probed on a network nobody named.
class SystemPrinterBackend : public PrinterBackend
{
    Q_OBJECT
public:
    explicit SystemPrinterBackend(QObject *parent = nullptr);
    ~SystemPrinterBackend() override;

    // Hosts (IP addresses) a network scan probes, and the port (else the
    // installation setting's printer port).
    void setNetworkScanHosts(QStringList hosts) { m_networkHosts = std::move(hosts); }
    void setNetworkPort(quint16 port) { m_networkPort = port; }
    void setProbeLimit(std::chrono::milliseconds limit) { m_probeLimit = limit; }
    // Deadline of listing the CUPS queues.
    void setListLimit(std::chrono::milliseconds limit) { m_listLimit = limit; }

    QCoro::Task<void> requestPrinters(PrinterConnectionType type) override;
    void stopScan() override;
    QCoro::Task<QList<PrinterConnectionPtr>> bondedDevices() override;
    PrinterConnectionPtr serialConnection(const QString &address, const QString &name) override;
    QCoro::Task<bool> requestBluetoothPermission() override;

    // "Bluetooth is turned off. Please enable Bluetooth."
    static QString bluetoothOffMessage();

private:
    QCoro::Task<void> scanUsb();
    QCoro::Task<void> scanNetwork();
    void scanBle();
    void publish();

    QStringList m_networkHosts;
    std::optional<quint16> m_networkPort;
    std::chrono::milliseconds m_probeLimit{500};
    std::chrono::milliseconds m_listLimit{5000};
    // Records by address, per kind, so a scan of one kind keeps the others.
    QMap<QString, PrinterConnectionPtr> m_usb;
    QMap<QString, PrinterConnectionPtr> m_ble;
    QMap<QString, PrinterConnectionPtr> m_network;
    QMap<QString, PrinterConnectionPtr> m_bonded;
    QBluetoothDeviceDiscoveryAgent *m_agent = nullptr;
};
