/*
 * Finds, connects, checks and writes to USB printers through the connection object kept in the
 * `raw` field of the caller's PrinterDevice. connect tries what is already known, then a new scan,
 * and hands over to connectWithoutRaw or forceConnection when that is not enough; send goes
 * through the service to reconnect and then writes. The connecting steps turn exceptions into a
 * log line and a false result, while send reports its final failure by throwing. Each method is a
 * coroutine holding a reference to the device, so the device must outlive the awaited task.
 */
#include "usb_printer_transport.h"

#include "escpos_builder.h"
#include "printer_service.h"

using namespace PrinterTypes;

// Reports its result through device.raw alone. When nothing is found or an exception is caught,
// the field keeps what it had before, so callers test it afterwards, and an older object may still
// be there.
QCoro::Task<void> UsbPrinterTransport::findRaw(PrinterDevice &device)
{
    try {
        say(QStringLiteral("🔍 Buscando raw para USB: ") + device.name);
        auto search = [this, &device]() -> PrinterConnectionPtr {
            const PrinterDeviceList devices = m_service.devices();
            for (const PrinterDevice &entry : devices) {
                // Address or name alone is enough here, whereas connect asks for both. The first
                // match ends the search even if its own raw is null, and that counts as not found.
                if (entry.type == Usb && (entry.address == device.address || entry.name == device.name))
                    return entry.raw;
            }
            return nullptr;
        };
        if (auto found = search()) {
            device.raw = found;
            say(QStringLiteral("✅ Raw encontrado para USB: ") + device.name);
            co_return;
        }
        say(QStringLiteral("❌ No se encontró raw para USB: ") + device.name);
        // The second search has to come after the scan and the pause, because `search` reads the
        // service's list anew on each call and would otherwise see the old one.
        co_await m_service.startScan(PrinterConnectionType::Usb, true);
        co_await pause(timings().afterRescan);
        if (auto found = search()) {
            device.raw = found;
            say(QStringLiteral("✅ Raw encontrado después de escanear: ") + device.name);
        }
    } catch (...) {
        say(QStringLiteral("❌ Error buscando raw USB: ") + currentError());
    }
}

QCoro::Task<bool> UsbPrinterTransport::connect(PrinterDevice &device)
{
    try {
        say(QStringLiteral("🔌 Conectando a impresora USB: ") + device.name);
        if (!device.raw) {
            say(QStringLiteral("⚠️ Impresora USB sin objeto raw, buscando dispositivo..."));
            // `pick` points into this local list, so the list must stay in scope until the raw
            // object has been taken from it.
            const PrinterDeviceList devices = m_service.devices();
            const PrinterDevice *pick = nullptr;
            for (const PrinterDevice &entry : devices) {
                if (entry.type != Usb)
                    continue;
                // An exact match ends the loop and replaces an earlier choice. Until then the
                // first USB entry is held: with entries A and B and a device equal to B, `pick`
                // goes from A to B; with no exact match it stays A.
                if (entry.address == device.address && entry.name == device.name) {
                    pick = &entry;
                    break;
                }
                if (!pick)
                    pick = &entry;
            }
            if (pick && pick->raw) {
                device.raw = pick->raw;
                say(QStringLiteral("✅ Objeto raw encontrado para impresora USB"));
            }
        }
        if (!device.raw) {
            say(QStringLiteral("🔄 Escaneando USB para encontrar dispositivo..."));
            co_await m_service.startScan(PrinterConnectionType::Usb, true);
            co_await pause(timings().afterRescan);
            const PrinterDeviceList devices = m_service.devices();
            for (const PrinterDevice &entry : devices) {
                // The first USB entry decides, and the loop ends with it whether or not it has a
                // raw object. Without one the next step falls back to connectWithoutRaw.
                if (entry.type == Usb) {
                    if (entry.raw) {
                        device.raw = entry.raw;
                        say(QStringLiteral("✅ Objeto raw asignado después de escanear"));
                    }
                    break;
                }
            }
        }
        if (!device.raw) {
            say(QStringLiteral("❌ No se pudo obtener objeto raw para impresora USB"));
            co_return co_await connectWithoutRaw(device);
        }
        auto raw = device.raw;
        // An open connection is reused as it is; no write is tried here, that is left to check.
        if (raw->isConnected()) {
            say(QStringLiteral("✅ Impresora USB ya está conectada"));
            co_return true;
        }
        const auto settled = co_await connectAndSettle(raw, timings().connectSettle);
        if (settled) {
            say(QStringLiteral("✅ Conexión USB exitosa"));
            co_return true;
        }
        say(QStringLiteral("⚠️ Conexión USB falló, intentando refrescar y reconectar..."));
        // findRaw may put a different object into the device, so forceConnection reads device.raw
        // again instead of using the local `raw` that has just failed.
        co_await findRaw(device);
        if (!device.raw)
            co_return false;
        co_return co_await forceConnection(device);
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión USB: ") + currentError());
    }
    co_return false;
}

// Makes up to three rounds of scanning, looking up the device by address and connecting. The scan
// is repeated in each round, so a printer that shows up late can still be found in the second or
// third.
QCoro::Task<bool> UsbPrinterTransport::connectWithoutRaw(PrinterDevice &device)
{
    try {
        say(QStringLiteral("🔌 Intentando conexión USB directa sin raw..."));
        for (int n = 1; n <= 3; ++n) {
            say(QStringLiteral("🔄 Intento ") + QString::number(n) + QStringLiteral(" de detección USB..."));
            co_await m_service.startScan(PrinterConnectionType::Usb, true);
            co_await pause(timings().attemptSettle);
            // Declared inside the loop so that an object from an earlier round is not used again
            // when the new list no longer has the printer.
            PrinterConnectionPtr found;
            const PrinterDeviceList devices = m_service.devices();
            for (const PrinterDevice &entry : devices) {
                if (entry.type == Usb && entry.address == device.address) {
                    found = entry.raw;
                    break;
                }
            }
            if (found) {
                // Stored before connecting, so the device keeps this object even if the attempt
                // fails and the method ends with false.
                device.raw = found;
                say(QStringLiteral("✅ Objeto raw encontrado en intento ") + QString::number(n));
                const auto settled = co_await connectAndSettle(found, timings().attemptSettle);
                if (settled) {
                    say(QStringLiteral("✅ Conexión USB exitosa después de encontrar raw"));
                    co_return true;
                }
            }
            co_await pause(timings().afterAttempt);
        }
        say(QStringLiteral("❌ No se pudo conectar USB después de múltiples intentos"));
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión USB sin raw: ") + currentError());
    }
    co_return false;
}

// Closes the connection first and then tries up to three times to open it again on the same
// object. Unlike connectWithoutRaw it does not scan. Without a raw object the loop makes no
// connection attempt and the result is false.
QCoro::Task<bool> UsbPrinterTransport::forceConnection(PrinterDevice &device)
{
    try {
        auto raw = device.raw;
        if (raw) {
            co_await disconnectQuietly(raw, QStringLiteral("⚠️ Error al desconectar (puede ser normal): "));
            // The pause separates the disconnect from the first new attempt; connecting comes
            // after both.
            co_await pause(timings().afterForcedDisconnect);
        }
        for (int n = 1; n <= 3; ++n) {
            if (raw) {
                const auto settled = co_await connectAndSettle(raw, timings().attemptSettle);
                if (settled) {
                    say(QStringLiteral("✅ Conexión USB exitosa en intento ") + QString::number(n));
                    co_return true;
                }
            }
            say(QStringLiteral("⚠️ Intento ") + QString::number(n) + QStringLiteral(" falló: no conectada"));
            co_await pause(timings().afterAttempt);
        }
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión forzada USB: ") + currentError());
    }
    co_return false;
}

// Tests the connection in two steps, the state it reports and then a real write, because an object
// can say it is connected while writes fail. It does not reconnect; a false result leaves that to
// the caller.
QCoro::Task<bool> UsbPrinterTransport::check(PrinterDevice &device)
{
    auto raw = device.raw;
    if (!raw) {
        say(QStringLiteral("❌ Error en verificación USB: la impresora no tiene objeto raw"));
        co_return false;
    }
    if (!raw->isConnected()) {
        say(QStringLiteral("❌ Impresora USB reporta estado desconectado"));
        co_return false;
    }
    say(QStringLiteral("✅ Impresora USB reporta estado conectado"));
    // A null text stands for "no exception". The test below is isNull and not isEmpty, so an error
    // text that is empty but not null would still count as a failure.
    QString failure;
    try {
        EscPosBuilder probe;
        probe.text(QString());
        co_await writeRecord(raw, probe.bytes());
    } catch (...) {
        failure = currentError();
    }
    if (!failure.isNull()) {
        say(QStringLiteral("⚠️ USB reporta conectado pero no responde: ") + failure);
        co_return false;
    }
    say(QStringLiteral("✅ Verificación USB exitosa - responde a comandos"));
    co_return true;
}

QCoro::Task<void> UsbPrinterTransport::send(PrinterDevice &device, const QByteArray &data)
{
    // The coroutine frame holds just a reference to the caller's array, which could change or be
    // gone while this is suspended. The copy must therefore be made before the first co_await;
    // QByteArray shares its data, so it is cheap.
    const QByteArray bytes = data;
    if (!device.raw) {
        say(QStringLiteral("⚠️ printer.raw es null, intentando recuperarlo..."));
        // findRaw does not throw when it fails, so device.raw has to be tested again before going
        // on.
        co_await findRaw(device);
        if (!device.raw)
            throw PrinterException(QStringLiteral(
                "No se pudo obtener el objeto raw de la impresora USB. Por favor, vuelva a seleccionar la impresora."));
    }
    constexpr int attempts = 2;
    for (int n = 1; n <= attempts; ++n) {
        // The error is carried out of the handler in this variable because C++ does not allow
        // co_await inside a catch block, and the retry below has to wait and disconnect.
        QString error;
        try {
            say(QStringLiteral("🔄 Intento ") + QString::number(n) + QStringLiteral(" de envío USB..."));
            if (!device.raw || !device.raw->isConnected()) {
                say(QStringLiteral("🔌 Reconectando impresora USB..."));
                // A refused connection throws into the handler below, so it uses up an attempt
                // just like a failed write.
                const auto connected = co_await m_service.connect(device);
                if (!connected)
                    throw PrinterException(QStringLiteral("No se pudo conectar a la impresora USB"));
                co_await pause(timings().sendSettle);
            }
            // Each attempt writes the whole of `bytes` from the start, not the remainder of one
            // that broke off.
            co_await writeRecord(device.raw, bytes);
            say(QStringLiteral("✅ Envío USB exitoso en intento ") + QString::number(n));
            co_return;
        } catch (...) {
            error = currentError();
        }
        say(QStringLiteral("❌ Intento ") + QString::number(n) + QStringLiteral(" falló: ") + error);
        // Tested before the pause and the disconnect, so the last failure reaches the caller at
        // once and with its error text, and the connection is left as it is.
        if (n == attempts)
            throw PrinterException(QStringLiteral("No se pudo enviar a la impresora USB después de ")
                                   + QString::number(attempts) + QStringLiteral(" intentos: ") + error);
        co_await pause(timings().sendRetryPause);
        // Dropping the connection makes the next attempt find it closed and go through the
        // service's connect, instead of writing again to the object that has just failed.
        if (auto raw = device.raw) {
            co_await disconnectQuietly(raw, QStringLiteral("⚠️ Error al desconectar: "));
            co_await pause(timings().sendDisconnectSettle);
        }
    }
}
