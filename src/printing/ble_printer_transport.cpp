/*
 * Connects to a BLE printer and sends it print jobs, working on the connection record held in
 * device.raw. When that record is missing, both connect() and send() look for it in the service's
 * device list and then rescan once. connect() reports failure as false after logging it, while
 * send() throws. A job reconnects through the service rather than through connect() here, because
 * the service may switch the device to classic Bluetooth. The device is passed by reference and
 * changed in place, so it must outlive the awaited task.
 */
#include "ble_printer_transport.h"

#include "bluetooth_classic_printer_transport.h"
#include "printer_service.h"

using namespace PrinterTypes;

BlePrinterTransport::BlePrinterTransport(PrinterService &service, std::shared_ptr<PrinterBackend> backend,
                                         BluetoothClassicPrinterTransport &classic)
    : PrinterTransport(service, std::move(backend)), m_classic(classic)
{
}

QCoro::Task<bool> BlePrinterTransport::connect(PrinterDevice &device)
{
    try {
        // With exactOnly false, an entry whose address and name both match ends the search. Until
        // one turns up, the first BLE entry is held as the pick. A pick without a record leaves
        // device.raw empty, which leads to the rescan below.
        auto takeFromList = [this, &device](bool exactOnly) {
            const PrinterDeviceList devices = m_service.devices();
            const PrinterDevice *pick = nullptr;
            for (const PrinterDevice &entry : devices) {
                if (!isBle(entry.type))
                    continue;
                if (exactOnly || (entry.address == device.address && entry.name == device.name)) {
                    if (!exactOnly || (entry.address == device.address && entry.name == device.name)) {
                        pick = &entry;
                        break;
                    }
                }
                if (!pick)
                    pick = &entry;
            }
            if (pick && pick->raw)
                device.raw = pick->raw;
        };
        if (!device.raw)
            takeFromList(false);
        if (!device.raw) {
            co_await m_service.startScan(PrinterConnectionType::Ble, true);
            co_await pause(timings().afterRescan);
            const PrinterDeviceList devices = m_service.devices();
            for (const PrinterDevice &entry : devices) {
                if (isBle(entry.type)) {
                    if (entry.raw)
                        device.raw = entry.raw;
                    break;
                }
            }
        }
        auto raw = device.raw;
        if (!raw)
            co_return false;
        if (raw->isConnected())
            co_return true;
        const auto settled = co_await connectAndSettle(raw, timings().connectSettle);
        if (settled)
            co_return true;
        // Reached when the first attempt returned false. An exception from that attempt goes to
        // the handler below instead and skips the forced rounds.
        co_return co_await forceConnection(device);
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión BLE: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> BlePrinterTransport::forceConnection(PrinterDevice &device)
{
    try {
        // Each round starts from a dropped link: disconnect, pause, connect, settle. The try block
        // encloses the loop, so an exception ends the remaining rounds too.
        for (int n = 1; n <= 3; ++n) {
            auto raw = device.raw;
            if (raw) {
                co_await disconnectQuietly(raw);
                co_await pause(timings().afterForcedDisconnect);
                const auto settled = co_await connectAndSettle(raw, timings().attemptSettle);
                if (settled)
                    co_return true;
            }
            if (n == 3)
                say(QStringLiteral("❌ Todos los intentos de conexión BLE fallaron: no conectada"));
            co_await pause(timings().afterAttempt);
        }
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión forzada BLE: ") + currentError());
    }
    co_return false;
}

QCoro::Task<void> BlePrinterTransport::send(PrinterDevice &device, const QByteArray &data)
{
    // The parameter is a reference that could dangle once the coroutine suspends, so the bytes are
    // held in the coroutine's own frame. QByteArray shares its data, which keeps the copy cheap.
    const QByteArray bytes = data;
    if (!device.raw) {
        say(QStringLiteral("⚠️ printer.raw es null para BLE, intentando recuperarlo..."));
        // Stricter than the lookup in connect(): the address has to match, and no other BLE entry
        // stands in for it.
        auto search = [this, &device]() -> PrinterConnectionPtr {
            const PrinterDeviceList devices = m_service.devices();
            for (const PrinterDevice &entry : devices) {
                if (isBle(entry.type) && entry.address == device.address)
                    return entry.raw;
            }
            return nullptr;
        };
        if (auto found = search()) {
            device.raw = found;
            say(QStringLiteral("✅ printer.raw recuperado de dispositivos actuales"));
        } else {
            co_await m_service.startScan(PrinterConnectionType::Ble, true);
            co_await pause(timings().afterRescan);
            found = search();
            if (!found)
                throw PrinterException(QStringLiteral("No se pudo obtener el objeto raw de la impresora BLE. Por "
                                                      "favor, vuelva a seleccionar la impresora."));
            device.raw = found;
            say(QStringLiteral("✅ printer.raw recuperado después de escaneo"));
        }
    }
    constexpr int attempts = 2;
    for (int n = 1; n <= attempts; ++n) {
        // C++ does not allow co_await inside a catch block, so the handler just saves the message
        // here and the pause and disconnect run after it.
        QString error;
        try {
            if (!device.raw || !device.raw->isConnected()) {
                const auto connected = co_await m_service.connect(device);
                if (!connected)
                    throw PrinterException(QStringLiteral("No se pudo conectar a la impresora BLE"));
                co_await pause(timings().sendSettle);
            }
            // Tested after the connect above, since that call can change the type. The classic
            // transport writes to device.classicConnection, not to device.raw.
            if (device.type == Classic) {
                // connect() found the printer on classic Bluetooth instead.
                co_await m_classic.write(device, bytes);
            } else {
                co_await writeRecord(device.raw, bytes);
            }
            co_return;
        } catch (...) {
            error = currentError();
        }
        // The last failure throws before any pause. After the first one the link is dropped, so a
        // record that then reports itself closed sends the second round through the service's
        // connect again.
        if (n == attempts)
            throw PrinterException(QStringLiteral("No se pudo enviar a la impresora BLE después de ")
                                   + QString::number(attempts) + QStringLiteral(" intentos: ") + error);
        co_await pause(timings().sendRetryPause);
        if (auto raw = device.raw) {
            co_await disconnectQuietly(raw);
            co_await pause(timings().sendDisconnectSettle);
        }
    }
}
