#pragma once

#include "printer_transport.h"

class BluetoothClassicPrinterTransport;

// A Bluetooth Low Energy printer. The service's connect may find it on
// classic Bluetooth instead (the device's type becomes
// "bluetooth_classic"); a job then goes through the classic transport.
class BlePrinterTransport : public PrinterTransport
{
public:
    BlePrinterTransport(PrinterService &service, std::shared_ptr<PrinterBackend> backend,
                        BluetoothClassicPrinterTransport &classic);

    QCoro::Task<bool> connect(PrinterDevice &device);
    // Two attempts, reconnecting through the service's connect; throws
    // PrinterException.
    QCoro::Task<void> send(PrinterDevice &device, const QByteArray &data);

private:
    QCoro::Task<bool> forceConnection(PrinterDevice &device);

    BluetoothClassicPrinterTransport &m_classic;
};
