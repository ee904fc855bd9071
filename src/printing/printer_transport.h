#pragma once

#include "printer_backend.h"
#include "printer_connection.h"
#include "printer_device.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>

class PrinterService;
struct PrinterTimings;

// The device types of PrinterDevice::type and the progress lines that the
// transports share.
namespace PrinterTypes {
inline const QString Usb = QStringLiteral("usb");
inline const QString Ble = QStringLiteral("ble");
inline const QString Bluetooth = QStringLiteral("bluetooth");
inline const QString Classic = QStringLiteral("bluetooth_classic");
inline const QString Network = QStringLiteral("network");
inline const QString Unknown = QStringLiteral("unknown");

// "ble" or its synonym "bluetooth".
bool isBle(const QString &type);
// A progress line for the debugging console.
void say(const QString &line);
// The text of the exception being handled.
QString currentError();
} // namespace PrinterTypes

// What every printer transport builds on: the service it works for (its
// device list, its scans, its timings and its full connect, which a send
// may need again) and the platform operations, each bounded by the
// operation limit. A transport never throws from a connect or check (it
// logs and answers false); its sends throw PrinterException.
class PrinterTransport
{
public:
    PrinterTransport(PrinterService &service, std::shared_ptr<PrinterBackend> backend);
    virtual ~PrinterTransport();
    PrinterTransport(const PrinterTransport &) = delete;
    PrinterTransport &operator=(const PrinterTransport &) = delete;

    // Waits `duration` (nothing for zero).
    static QCoro::Task<void> pause(std::chrono::milliseconds duration);

    // Connects the record within `limit`; false on a deadline or a failure.
    QCoro::Task<bool> connectRecord(const PrinterConnectionPtr &connection, std::chrono::milliseconds limit);
    // Connects the record within the operation limit, gives the printer
    // `settle` to take it, then tells whether it is connected.
    QCoro::Task<bool> connectAndSettle(const PrinterConnectionPtr &connection, std::chrono::milliseconds settle);
    // Writes to a connected record within the operation limit.
    QCoro::Task<void> writeRecord(const PrinterConnectionPtr &connection, const QByteArray &data);
    // Disconnects the record within the operation limit.
    QCoro::Task<void> disconnectRecord(const PrinterConnectionPtr &connection);
    // The same, never throwing: a failure is logged as `failurePrefix` + its
    // text, or passed over when the prefix is null.
    QCoro::Task<void> disconnectQuietly(const PrinterConnectionPtr &connection,
                                        const QString &failurePrefix = QString());

protected:
    const PrinterTimings &timings() const;
    // The record's own connect, holding the record while it runs (a
    // deadline may leave it running).
    static QCoro::Task<bool> ownedConnect(const PrinterConnectionPtr &connection);

    PrinterService &m_service;
    std::shared_ptr<PrinterBackend> m_backend;
};

// A printer of any other kind: its platform record as it is.
class RecordPrinterTransport : public PrinterTransport
{
public:
    using PrinterTransport::PrinterTransport;

    QCoro::Task<bool> connect(PrinterDevice &device);
    bool isConnected(const PrinterDevice &device) const;
    QCoro::Task<void> disconnect(PrinterDevice &device);
    QCoro::Task<void> send(PrinterDevice &device, const QByteArray &data);
};
