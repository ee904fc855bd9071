#pragma once

#include "printer_transport.h"

// A USB printer (a raw print queue): its platform record is looked up in
// the device list, scanning again when it is missing, and a connection
// that does not come up is forced with repeated attempts.
class UsbPrinterTransport : public PrinterTransport
{
public:
    using PrinterTransport::PrinterTransport;

    // Gives the device the listed record of the same address or name,
    // scanning once when there is none.
    QCoro::Task<void> findRaw(PrinterDevice &device);
    QCoro::Task<bool> connect(PrinterDevice &device);
    // Connected, and it takes an empty command.
    QCoro::Task<bool> check(PrinterDevice &device);
    // Two attempts, reconnecting through the service's connect; throws
    // PrinterException.
    QCoro::Task<void> send(PrinterDevice &device, const QByteArray &data);

private:
    QCoro::Task<bool> connectWithoutRaw(PrinterDevice &device);
    QCoro::Task<bool> forceConnection(PrinterDevice &device);
};
