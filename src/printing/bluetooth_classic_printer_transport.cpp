/*
 * Opens serial connections to classic Bluetooth printers and writes jobs to them. The open
 * connection is kept in device.classicConnection, which every connection check and write here goes
 * by; device.raw is touched only by tryFallback(). connect() and tryFallback() log their failures
 * and return false, while write() and send() throw. send() reconnects through the service, so the
 * device's type and connection can change under it between attempts.
 */
#include "bluetooth_classic_printer_transport.h"

#include "printer_service.h"

#include "core/coro_helpers.h"

#include <QStringList>

using namespace PrinterTypes;

namespace {

// Hold the backend while they run, as PrinterTransport::ownedConnect does the record.
QCoro::Task<QList<PrinterConnectionPtr>> ownedBonded(const std::shared_ptr<PrinterBackend> &owner)
{
    // The parameter is only a reference; this local copy is what shares ownership while the
    // coroutine is suspended.
    const auto backend = owner;
    co_return co_await backend->bondedDevices();
}

QCoro::Task<bool> ownedPermission(const std::shared_ptr<PrinterBackend> &owner)
{
    const auto backend = owner;
    co_return co_await backend->requestBluetoothPermission();
}

} // namespace

bool BluetoothClassicPrinterTransport::shouldUse(const PrinterDevice &device)
{
    // The type is ruled out before the name is looked at, so a network printer called "POS" is
    // still refused. Any other type, BLE included, is judged by its name. The match is a
    // case-sensitive substring: "POS-80" passes, "pos-80" does not.
    if (device.type == Usb || device.type == Network)
        return false;
    static const QStringList patterns = {QStringLiteral("BT Printer"), QStringLiteral("POS"),
                                         QStringLiteral("Thermal"),    QStringLiteral("Printer"),
                                         QStringLiteral("SPP-"),       QStringLiteral("RP"),
                                         QStringLiteral("TM-")};
    for (const QString &pattern : patterns) {
        if (device.name.contains(pattern, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QCoro::Task<bool> BluetoothClassicPrinterTransport::connect(PrinterDevice &device)
{
    try {
        bool granted = false;
        // A request that fails or times out leaves granted false, so it ends in the same refusal
        // as a denied permission.
        try {
            granted = co_await withTimeout(ownedPermission(m_backend), timings().operationLimit);
        } catch (...) {
            say(QStringLiteral("⚠️ Permiso Bluetooth sin respuesta: ") + currentError());
        }
        if (!granted) {
            say(QStringLiteral("❌ Permiso Bluetooth no concedido"));
            co_return false;
        }
        if (device.classicConnection && device.classicConnection->isConnected()) {
            auto open = device.classicConnection;
            // The field is cleared before the first await, so the device no longer offers this
            // connection while it is closing.
            device.classicConnection.reset();
            co_await disconnectQuietly(open);
            co_await pause(timings().classicAfterClose);
        }
        auto connection = m_backend->serialConnection(device.address, device.name);
        if (!connection)
            co_return false;
        // A timeout is caught here to get its own message; other errors fall through to the outer
        // handler. Either way device.classicConnection has not been set yet, so an attempt that
        // failed to open is not left in the device.
        try {
            co_await withTimeout(ownedConnect(connection), timings().classicOpenLimit);
        } catch (const TimeoutException &) {
            say(QStringLiteral("❌ Timeout en conexión Bluetooth Classic: Conexión Bluetooth Classic timeout"));
            co_return false;
        }
        device.classicConnection = connection;
        co_return connection->isConnected();
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión Bluetooth Classic: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> BluetoothClassicPrinterTransport::tryFallback(PrinterDevice &device)
{
    try {
        const auto bonded = co_await withTimeout(ownedBonded(m_backend), timings().operationLimit);
        PrinterConnectionPtr match;
        for (const auto &record : bonded) {
            if (record && record->address() == device.address) {
                match = record;
                break;
            }
        }
        // A bonded record without a name counts as no match, and the device is left unchanged.
        if (!match || match->name().isEmpty())
            co_return false;
        // The device is switched to classic in place before connecting, so its old type and record
        // are kept for the way back. connect() turns its own errors into false, which lets the
        // restore below run. On success the classic type stays, and that is what the BLE send()
        // tests to route a job here.
        const QString previousType = device.type;
        const PrinterConnectionPtr previousRaw = device.raw;
        device.type = Classic;
        device.raw = match;
        const auto connected = co_await connect(device);
        if (connected)
            co_return true;
        // The BLE attempt that follows needs the BLE record back.
        device.type = previousType;
        device.raw = previousRaw;
    } catch (...) {
        say(QStringLiteral("⚠️ Error buscando dispositivos Bluetooth emparejados: ") + currentError());
    }
    co_return false;
}

bool BluetoothClassicPrinterTransport::isConnected(const PrinterDevice &device) const
{
    return device.classicConnection && device.classicConnection->isConnected();
}

QCoro::Task<void> BluetoothClassicPrinterTransport::disconnect(PrinterDevice &device)
{
    // A connection that already reports itself closed is left in the field; isConnected() treats
    // it the same as none.
    if (device.classicConnection && device.classicConnection->isConnected()) {
        auto open = device.classicConnection;
        device.classicConnection.reset();
        co_await disconnectRecord(open);
    }
}

QCoro::Task<void> BluetoothClassicPrinterTransport::write(PrinterDevice &device, const QByteArray &bytes)
{
    auto connection = device.classicConnection;
    if (!connection || !connection->isConnected())
        throw PrinterException(QStringLiteral("La impresora Bluetooth no está conectada"));
    co_await writeRecord(connection, bytes);
    // The pause belongs to the write: the caller resumes only once it is over.
    co_await pause(timings().classicAfterWrite);
}

QCoro::Task<void> BluetoothClassicPrinterTransport::send(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    // Kept outside the handler because the recovery below needs co_await, which a catch block
    // cannot contain.
    QString firstError;
    try {
        if (!device.classicConnection || !device.classicConnection->isConnected()) {
            const auto connected = co_await m_service.connect(device);
            if (!connected)
                throw PrinterException(QStringLiteral("No se pudo conectar a Bluetooth clásico"));
        }
        co_await write(device, bytes);
        co_return;
    } catch (...) {
        firstError = currentError();
    }
    QString error;
    try {
        // Even a connection that still looks open is discarded after a failure, so the second
        // attempt always reconnects and then sends the whole job again. If the reconnect returns
        // false, the first error is included in the final message; if the second write fails, that
        // later error is reported.
        if (auto open = device.classicConnection) {
            device.classicConnection.reset();
            co_await disconnectQuietly(open);
        }
        co_await pause(timings().sendRetryPause);
        const auto reconnected = co_await m_service.connect(device);
        if (!reconnected)
            throw PrinterException(QStringLiteral("No se pudo reconectar después del error: ") + firstError);
        co_await write(device, bytes);
        co_return;
    } catch (...) {
        error = currentError();
    }
    throw PrinterException(QStringLiteral("Error en envío Bluetooth Classic: ") + error);
}
