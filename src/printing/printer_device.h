#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class PrinterConnection;

// A receipt printer as the system knows it. `address` is its identity: the
// queue name of a USB printer, the device identifier or MAC address of a
// Bluetooth printer, the IP address (no port) of a network printer.
//
// `type` is one of "usb", "ble", "bluetooth" (same as "ble"),
// "bluetooth_classic", "network" or "unknown". `raw` is the platform's
// record of the device (a thermal-printer record, or a bonded classic
// device), absent until looked up; `classicConnection` is the open serial
// connection of a "bluetooth_classic" printer. The connection logic changes
// `type`, `raw` and `classicConnection` in place.
//
// Two devices are equal when their addresses are; nothing else takes part.
class PrinterDevice
{
public:
    PrinterDevice() = default;
    PrinterDevice(QString name, QString address, QString type,
                  std::shared_ptr<PrinterConnection> raw = nullptr);

    QString name;
    QString address;
    QString type;
    std::shared_ptr<PrinterConnection> raw;
    std::shared_ptr<PrinterConnection> classicConnection;

    bool operator==(const PrinterDevice &other) const { return address == other.address; }
    bool operator!=(const PrinterDevice &other) const { return !(*this == other); }

    // "PrinterDevice{name: ..., address: ..., type: ...}"
    QString toString() const;
};

size_t qHash(const PrinterDevice &device, size_t seed = 0) noexcept;

template<>
struct std::hash<PrinterDevice> {
    size_t operator()(const PrinterDevice &device) const noexcept { return qHash(device.address); }
};

using PrinterDeviceList = QList<PrinterDevice>;
