#pragma once

#include "printer_transport.h"

// A network printer: reachability is a short connect to its raw TCP port,
// and every job opens its own connection (many printers serve one
// connection at a time).
class NetworkPrinterTransport : public PrinterTransport
{
public:
    using PrinterTransport::PrinterTransport;

    // Whether the printer's port accepts a connection within portCheckLimit.
    QCoro::Task<bool> checkPort(const QString &host);
    // Connects, writes the bytes and disconnects; throws PrinterException.
    QCoro::Task<void> send(PrinterDevice &device, const QByteArray &data);
};
