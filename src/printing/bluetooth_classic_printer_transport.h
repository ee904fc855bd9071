#pragma once

#include "printer_transport.h"

// A classic Bluetooth printer on the serial port profile: the open
// connection lives in PrinterDevice::classicConnection.
class BluetoothClassicPrinterTransport : public PrinterTransport
{
public:
    using PrinterTransport::PrinterTransport;

    // A device that is neither USB nor network whose name looks like a
    // serial receipt printer ("POS", "Printer", "TM-", ...).
    static bool shouldUse(const PrinterDevice &device);

    // Asks for the Bluetooth permission and opens a new serial connection
    // (closing an open one first).
    QCoro::Task<bool> connect(PrinterDevice &device);
    // A BLE device that is also bonded with a name is tried as a classic
    // one first; on failure the device gets its BLE record back.
    QCoro::Task<bool> tryFallback(PrinterDevice &device);
    bool isConnected(const PrinterDevice &device) const;
    QCoro::Task<void> disconnect(PrinterDevice &device);

    // Writes the bytes to the open connection; throws PrinterException.
    QCoro::Task<void> write(PrinterDevice &device, const QByteArray &bytes);
    // A job: connects when needed, writes; on a failure reconnects once
    // and writes again. Throws PrinterException.
    QCoro::Task<void> send(PrinterDevice &device, const QByteArray &data);
};
