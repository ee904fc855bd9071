#include "printer_service.h"

#include "core/coro_helpers.h"
#include "escpos_builder.h"
#include "core/installation_settings.h"
#include "core/logger.h"
#include "core/preferences.h"

#include <QDebug>

#include <QCoroTimer>

using namespace std::chrono;

namespace {

const QString kUsb = QStringLiteral("usb");
const QString kBle = QStringLiteral("ble");
const QString kBluetooth = QStringLiteral("bluetooth");
const QString kClassic = QStringLiteral("bluetooth_classic");
const QString kNetwork = QStringLiteral("network");
const QString kUnknown = QStringLiteral("unknown");

// Progress lines go to the debugging console.
void say(const QString &line)
{
    qDebug().noquote() << line;
}

QString errorText(const std::exception_ptr &error)
{
    return Logger::describe(error);
}

QString currentError()
{
    return Logger::describeCurrentException();
}

bool isBle(const QString &type)
{
    return type == kBle || type == kBluetooth;
}

QString secondsText(milliseconds duration)
{
    return QString::number(duration.count() / 1000.0);
}

// The tasks below own what they use, so a deadline may leave them running.
// Parameters are taken by reference and copied before the first suspension
// (the tasks start at once): GCC 12 may destroy a by-value parameter of a
// coroutine called inside a co_await expression twice.
QCoro::Task<bool> ownedConnect(const PrinterConnectionPtr &connection)
{
    const PrinterConnectionPtr record = connection;
    co_return co_await record->connect();
}

QCoro::Task<void> ownedWrite(const PrinterConnectionPtr &connection, const QByteArray &data)
{
    const PrinterConnectionPtr record = connection;
    QByteArray bytes = data;
    co_await record->write(bytes);
}

QCoro::Task<void> ownedDisconnect(const PrinterConnectionPtr &connection)
{
    const PrinterConnectionPtr record = connection;
    co_await record->disconnect();
}

QCoro::Task<void> ownedRequest(const std::shared_ptr<PrinterBackend> &owner, PrinterConnectionType type)
{
    const auto backend = owner;
    co_await backend->requestPrinters(type);
}

QCoro::Task<QList<PrinterConnectionPtr>> ownedBonded(const std::shared_ptr<PrinterBackend> &owner)
{
    const auto backend = owner;
    co_return co_await backend->bondedDevices();
}

QCoro::Task<bool> ownedPermission(const std::shared_ptr<PrinterBackend> &owner)
{
    const auto backend = owner;
    co_return co_await backend->requestBluetoothPermission();
}

} // namespace

PrinterService::PrinterService(std::shared_ptr<PrinterBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : std::make_shared<SystemPrinterBackend>())
{
    QObject::connect(m_backend.get(), &PrinterBackend::printersChanged, this, &PrinterService::onPrintersChanged);
}

PrinterService::~PrinterService() = default;

QString PrinterService::deviceTypeFor(std::optional<PrinterConnectionType> type)
{
    if (!type)
        return kUnknown;
    switch (*type) {
    case PrinterConnectionType::Usb:
        return kUsb;
    case PrinterConnectionType::Ble:
        return kBle;
    case PrinterConnectionType::Network:
        return kNetwork;
    }
    return kUnknown;
}

void PrinterService::onPrintersChanged(const QList<PrinterConnectionPtr> &records)
{
    PrinterDeviceList devices;
    devices.reserve(records.size());
    for (const auto &record : records) {
        if (!record)
            continue;
        const QString name = record->name().isEmpty() ? QStringLiteral("Desconocida") : record->name();
        devices.append(PrinterDevice(name, record->address(), deviceTypeFor(record->connectionType()), record));
    }
    m_devices = devices;
    emit devicesChanged(m_devices);
}

QCoro::Task<void> PrinterService::sleep(milliseconds duration)
{
    if (duration.count() > 0)
        co_await QCoro::sleepFor(duration);
}

QCoro::Task<bool> PrinterService::connectRecord(const PrinterConnectionPtr &connection, milliseconds limit)
{
    const PrinterConnectionPtr record = connection;
    if (!record)
        co_return false;
    try {
        co_return co_await withTimeout(ownedConnect(record), limit);
    } catch (const TimeoutException &) {
        say(QStringLiteral("⚠️ La impresora no respondió a tiempo: ") + record->address());
    } catch (...) {
        say(QStringLiteral("⚠️ Error al conectar: ") + currentError());
    }
    co_return false;
}

QCoro::Task<void> PrinterService::writeRecord(const PrinterConnectionPtr &connection, const QByteArray &data)
{
    const PrinterConnectionPtr record = connection;
    QByteArray bytes = data;
    // Nothing is written to a printer whose connection is not up.
    if (!record || !record->isConnected())
        throw PrinterException(QStringLiteral("La impresora no está conectada"));
    try {
        co_await withTimeout(ownedWrite(record, bytes), m_timings.operationLimit);
    } catch (const TimeoutException &) {
        throw PrinterException(QStringLiteral("La impresora no recibió los datos a tiempo"));
    }
}

QCoro::Task<void> PrinterService::disconnectRecord(const PrinterConnectionPtr &connection)
{
    const PrinterConnectionPtr record = connection;
    if (!record)
        co_return;
    try {
        co_await withTimeout(ownedDisconnect(record), m_timings.operationLimit);
    } catch (const TimeoutException &) {
        throw PrinterException(QStringLiteral("La impresora no se desconectó a tiempo"));
    }
}

// ---------------------------------------------------------------- scanning

QCoro::Task<void> PrinterService::startScan(PrinterConnectionType type, bool scanAgain)
{
    try {
        if (scanAgain)
            m_devices.clear();
        say(QStringLiteral("🔍 Escaneando tipos de conexión: [") + printerConnectionTypeName(type) + QLatin1Char(']'));
        co_await withTimeout(ownedRequest(m_backend, type), m_timings.operationLimit);
        const milliseconds wait = type == PrinterConnectionType::Usb ? m_timings.usbScan
            : type == PrinterConnectionType::Ble                     ? m_timings.bleScan
                                                                     : m_timings.otherScan;
        say(QStringLiteral("⏳ Esperando ") + secondsText(wait) + QStringLiteral(" segundos para completar escaneo..."));
        co_await sleep(wait);
        if (type == PrinterConnectionType::Usb && m_devices.isEmpty()) {
            say(QStringLiteral("⚠️ No se encontraron dispositivos USB, intentando escaneo adicional..."));
            co_await withTimeout(ownedRequest(m_backend, type), m_timings.operationLimit);
            co_await sleep(m_timings.usbRescan);
        }
        say(QStringLiteral("✅ Escaneo completado. Dispositivos encontrados: ") + QString::number(m_devices.size()));
    } catch (...) {
        say(QStringLiteral("❌ Error en startScan: ") + currentError());
        throw;
    }
}

void PrinterService::stopScan()
{
    m_backend->stopScan();
}

// ---------------------------------------------------------------- connecting

bool PrinterService::shouldUseBluetoothClassic(const PrinterDevice &device)
{
    if (device.type == kUsb || device.type == kNetwork)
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

QCoro::Task<bool> PrinterService::connect(PrinterDevice &device)
{
    try {
        if (shouldUseBluetoothClassic(device)) {
            if (co_await connectBluetoothClassic(device))
                co_return true;
            say(QStringLiteral("⚠️ Falló conexión Classic para ") + device.name
                + QStringLiteral(", intentando métodos alternativos..."));
        }
        const QString type = device.type;
        if (type == kClassic)
            co_return co_await connectBluetoothClassic(device);
        if (type == kUsb) {
            if (!device.raw)
                co_await findUsbPrinterRaw(device);
            co_return co_await connectUsbPrinter(device);
        }
        if (isBle(type)) {
            if (co_await tryBluetoothClassicFallback(device))
                co_return true;
            co_return co_await connectBlePrinter(device);
        }
        // A network printer is only ever checked: a job opens its own
        // connection, and many printers serve one connection at a time.
        if (type == kNetwork)
            co_return co_await checkPort(device.address);
        if (!device.raw)
            co_return false;
        auto raw = device.raw;
        co_await connectRecord(raw, m_timings.operationLimit);
        co_await sleep(m_timings.attemptSettle);
        co_return raw->isConnected();
    } catch (...) {
        say(QStringLiteral("❌ Error al conectar con ") + device.name + QStringLiteral(": ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::connectBluetoothClassic(PrinterDevice &device)
{
    try {
        bool granted = false;
        try {
            granted = co_await withTimeout(ownedPermission(m_backend), m_timings.operationLimit);
        } catch (...) {
            say(QStringLiteral("⚠️ Permiso Bluetooth sin respuesta: ") + currentError());
        }
        if (!granted) {
            say(QStringLiteral("❌ Permiso Bluetooth no concedido"));
            co_return false;
        }
        if (device.classicConnection && device.classicConnection->isConnected()) {
            auto open = device.classicConnection;
            device.classicConnection.reset();
            try {
                co_await disconnectRecord(open);
            } catch (...) {
            }
            co_await sleep(m_timings.classicAfterClose);
        }
        auto connection = m_backend->serialConnection(device.address, device.name);
        if (!connection)
            co_return false;
        try {
            co_await withTimeout(ownedConnect(connection), m_timings.classicOpenLimit);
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

QCoro::Task<bool> PrinterService::tryBluetoothClassicFallback(PrinterDevice &device)
{
    try {
        const auto bonded = co_await withTimeout(ownedBonded(m_backend), m_timings.operationLimit);
        PrinterConnectionPtr match;
        for (const auto &record : bonded) {
            if (record && record->address() == device.address) {
                match = record;
                break;
            }
        }
        if (!match || match->name().isEmpty())
            co_return false;
        const QString previousType = device.type;
        const PrinterConnectionPtr previousRaw = device.raw;
        device.type = kClassic;
        device.raw = match;
        if (co_await connectBluetoothClassic(device))
            co_return true;
        // The BLE attempt that follows needs the BLE record back.
        device.type = previousType;
        device.raw = previousRaw;
    } catch (...) {
        say(QStringLiteral("⚠️ Error buscando dispositivos Bluetooth emparejados: ") + currentError());
    }
    co_return false;
}

QCoro::Task<void> PrinterService::findUsbPrinterRaw(PrinterDevice &device)
{
    try {
        say(QStringLiteral("🔍 Buscando raw para USB: ") + device.name);
        auto search = [this, &device]() -> PrinterConnectionPtr {
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
                if (entry.type == kUsb && (entry.address == device.address || entry.name == device.name))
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
        co_await startScan(PrinterConnectionType::Usb, true);
        co_await sleep(m_timings.afterRescan);
        if (auto found = search()) {
            device.raw = found;
            say(QStringLiteral("✅ Raw encontrado después de escanear: ") + device.name);
        }
    } catch (...) {
        say(QStringLiteral("❌ Error buscando raw USB: ") + currentError());
    }
}

QCoro::Task<bool> PrinterService::connectUsbPrinter(PrinterDevice &device)
{
    try {
        say(QStringLiteral("🔌 Conectando a impresora USB: ") + device.name);
        if (!device.raw) {
            say(QStringLiteral("⚠️ Impresora USB sin objeto raw, buscando dispositivo..."));
            const PrinterDevice *pick = nullptr;
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
                if (entry.type != kUsb)
                    continue;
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
            co_await startScan(PrinterConnectionType::Usb, true);
            co_await sleep(m_timings.afterRescan);
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
                if (entry.type == kUsb) {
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
            co_return co_await connectUsbWithoutRaw(device);
        }
        auto raw = device.raw;
        if (raw->isConnected()) {
            say(QStringLiteral("✅ Impresora USB ya está conectada"));
            co_return true;
        }
        co_await connectRecord(raw, m_timings.operationLimit);
        co_await sleep(m_timings.connectSettle);
        if (raw->isConnected()) {
            say(QStringLiteral("✅ Conexión USB exitosa"));
            co_return true;
        }
        say(QStringLiteral("⚠️ Conexión USB falló, intentando refrescar y reconectar..."));
        co_await findUsbPrinterRaw(device);
        if (!device.raw)
            co_return false;
        co_return co_await forceUsbConnection(device);
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión USB: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::connectUsbWithoutRaw(PrinterDevice &device)
{
    try {
        say(QStringLiteral("🔌 Intentando conexión USB directa sin raw..."));
        for (int n = 1; n <= 3; ++n) {
            say(QStringLiteral("🔄 Intento ") + QString::number(n) + QStringLiteral(" de detección USB..."));
            co_await startScan(PrinterConnectionType::Usb, true);
            co_await sleep(m_timings.attemptSettle);
            PrinterConnectionPtr found;
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
                if (entry.type == kUsb && entry.address == device.address) {
                    found = entry.raw;
                    break;
                }
            }
            if (found) {
                device.raw = found;
                say(QStringLiteral("✅ Objeto raw encontrado en intento ") + QString::number(n));
                co_await connectRecord(found, m_timings.operationLimit);
                co_await sleep(m_timings.attemptSettle);
                if (found->isConnected()) {
                    say(QStringLiteral("✅ Conexión USB exitosa después de encontrar raw"));
                    co_return true;
                }
            }
            co_await sleep(m_timings.afterAttempt);
        }
        say(QStringLiteral("❌ No se pudo conectar USB después de múltiples intentos"));
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión USB sin raw: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::forceUsbConnection(PrinterDevice &device)
{
    try {
        auto raw = device.raw;
        if (raw) {
            QString failure;
            try {
                co_await disconnectRecord(raw);
            } catch (...) {
                failure = currentError();
            }
            if (!failure.isNull())
                say(QStringLiteral("⚠️ Error al desconectar (puede ser normal): ") + failure);
            co_await sleep(m_timings.afterForcedDisconnect);
        }
        for (int n = 1; n <= 3; ++n) {
            if (raw) {
                co_await connectRecord(raw, m_timings.operationLimit);
                co_await sleep(m_timings.attemptSettle);
                if (raw->isConnected()) {
                    say(QStringLiteral("✅ Conexión USB exitosa en intento ") + QString::number(n));
                    co_return true;
                }
            }
            say(QStringLiteral("⚠️ Intento ") + QString::number(n) + QStringLiteral(" falló: no conectada"));
            co_await sleep(m_timings.afterAttempt);
        }
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión forzada USB: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::connectBlePrinter(PrinterDevice &device)
{
    try {
        auto takeFromList = [this, &device](bool exactOnly) {
            const PrinterDevice *pick = nullptr;
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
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
            co_await startScan(PrinterConnectionType::Ble, true);
            co_await sleep(m_timings.afterRescan);
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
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
        co_await connectRecord(raw, m_timings.operationLimit);
        co_await sleep(m_timings.connectSettle);
        if (raw->isConnected())
            co_return true;
        co_return co_await forceBleConnection(device);
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión BLE: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::forceBleConnection(PrinterDevice &device)
{
    try {
        for (int n = 1; n <= 3; ++n) {
            auto raw = device.raw;
            if (raw) {
                try {
                    co_await disconnectRecord(raw);
                } catch (...) {
                }
                co_await sleep(m_timings.afterForcedDisconnect);
                co_await connectRecord(raw, m_timings.operationLimit);
                co_await sleep(m_timings.attemptSettle);
                if (raw->isConnected())
                    co_return true;
            }
            if (n == 3)
                say(QStringLiteral("❌ Todos los intentos de conexión BLE fallaron: no conectada"));
            co_await sleep(m_timings.afterAttempt);
        }
    } catch (...) {
        say(QStringLiteral("❌ Error en conexión forzada BLE: ") + currentError());
    }
    co_return false;
}

quint16 PrinterService::networkPort() const
{
    return m_networkPort ? *m_networkPort : quint16(InstallationSettings::instance()->printerPort());
}

QCoro::Task<bool> PrinterService::checkPort(const QString &host)
{
    const QString address = host;
    try {
        auto probe = std::make_shared<NetworkPrinterConnection>(address, networkPort());
        probe->setConnectLimit(m_timings.portCheckLimit);
        probe->setWriteLimit(m_timings.portCheckLimit);
        if (!co_await connectRecord(probe, m_timings.portCheckLimit + milliseconds(100)))
            co_return false;
        co_await disconnectRecord(probe);
        co_return true;
    } catch (...) {
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::checkConnection(PrinterDevice &device)
{
    try {
        const QString type = device.type;
        if (type == kNetwork)
            co_return co_await checkPort(device.address);
        if (type == kClassic)
            co_return device.classicConnection && device.classicConnection->isConnected();
        if (type == kUsb)
            co_return co_await checkUsbConnection(device);
        co_return device.raw && device.raw->isConnected();
    } catch (...) {
        say(QStringLiteral("❌ Error verificando conexión: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::checkUsbConnection(PrinterDevice &device)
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

QCoro::Task<void> PrinterService::disconnect(PrinterDevice &device)
{
    QString failure;
    try {
        if (device.type == kClassic) {
            if (device.classicConnection && device.classicConnection->isConnected()) {
                auto open = device.classicConnection;
                device.classicConnection.reset();
                co_await disconnectRecord(open);
            }
        } else if (device.raw && device.raw->isConnected()) {
            co_await disconnectRecord(device.raw);
        }
    } catch (...) {
        failure = currentError();
    }
    if (!failure.isNull())
        say(QStringLiteral("❌ Error al desconectar: ") + failure);
}

// ---------------------------------------------------------------- sending

QCoro::Task<void> PrinterService::sendToPrinter(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data; // copied before the first suspension
    try {
        const QString type = device.type;
        if (type == kNetwork) {
            co_await sendToNetwork(device, bytes);
        } else if (type == kClassic) {
            co_await sendToBluetoothClassic(device, bytes);
        } else if (type == kUsb) {
            co_await sendToUsbWithRetry(device, bytes);
        } else if (isBle(type)) {
            co_await sendToBleWithRetry(device, bytes);
        } else {
            auto raw = device.raw;
            if (!raw)
                throw PrinterException(QStringLiteral("Dispositivo ") + type + QStringLiteral(" no soportado"));
            if (!raw->isConnected()) {
                co_await connectRecord(raw, m_timings.operationLimit);
                co_await sleep(m_timings.sendSettle);
            }
            if (!raw->isConnected())
                throw PrinterException(QStringLiteral("No se pudo conectar al dispositivo ") + type);
            co_await writeRecord(raw, bytes);
        }
    } catch (...) {
        throw PrinterException(QStringLiteral("Error en sendToPrinter: ") + currentError());
    }
}

QCoro::Task<void> PrinterService::sendToNetwork(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    auto connection = std::make_shared<NetworkPrinterConnection>(device.address, networkPort(), device.name);
    connection->setConnectLimit(m_timings.networkSendLimit);
    connection->setWriteLimit(m_timings.networkSendLimit);
    if (!co_await connectRecord(connection, m_timings.networkSendLimit + milliseconds(100))) {
        const QString error = connection->lastError();
        throw PrinterException(error.isEmpty() ? QStringLiteral("No se pudo conectar a ") + device.address : error);
    }
    std::exception_ptr failure;
    try {
        co_await writeRecord(connection, bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await disconnectRecord(connection);
    } catch (...) {
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> PrinterService::sendToUsbWithRetry(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    if (!device.raw) {
        say(QStringLiteral("⚠️ printer.raw es null, intentando recuperarlo..."));
        co_await findUsbPrinterRaw(device);
        if (!device.raw)
            throw PrinterException(QStringLiteral(
                "No se pudo obtener el objeto raw de la impresora USB. Por favor, vuelva a seleccionar la impresora."));
    }
    constexpr int attempts = 2;
    for (int n = 1; n <= attempts; ++n) {
        QString error;
        try {
            say(QStringLiteral("🔄 Intento ") + QString::number(n) + QStringLiteral(" de envío USB..."));
            if (!device.raw || !device.raw->isConnected()) {
                say(QStringLiteral("🔌 Reconectando impresora USB..."));
                if (!co_await connect(device))
                    throw PrinterException(QStringLiteral("No se pudo conectar a la impresora USB"));
                co_await sleep(m_timings.sendSettle);
            }
            co_await writeRecord(device.raw, bytes);
            say(QStringLiteral("✅ Envío USB exitoso en intento ") + QString::number(n));
            co_return;
        } catch (...) {
            error = currentError();
        }
        say(QStringLiteral("❌ Intento ") + QString::number(n) + QStringLiteral(" falló: ") + error);
        if (n == attempts)
            throw PrinterException(QStringLiteral("No se pudo enviar a la impresora USB después de ")
                                   + QString::number(attempts) + QStringLiteral(" intentos: ") + error);
        co_await sleep(m_timings.sendRetryPause);
        if (auto raw = device.raw) {
            QString failure;
            try {
                co_await disconnectRecord(raw);
            } catch (...) {
                failure = currentError();
            }
            if (!failure.isNull())
                say(QStringLiteral("⚠️ Error al desconectar: ") + failure);
            co_await sleep(m_timings.sendDisconnectSettle);
        }
    }
}

QCoro::Task<void> PrinterService::sendToBleWithRetry(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    if (!device.raw) {
        say(QStringLiteral("⚠️ printer.raw es null para BLE, intentando recuperarlo..."));
        auto search = [this, &device]() -> PrinterConnectionPtr {
            for (const PrinterDevice &entry : std::as_const(m_devices)) {
                if (isBle(entry.type) && entry.address == device.address)
                    return entry.raw;
            }
            return nullptr;
        };
        if (auto found = search()) {
            device.raw = found;
            say(QStringLiteral("✅ printer.raw recuperado de dispositivos actuales"));
        } else {
            co_await startScan(PrinterConnectionType::Ble, true);
            co_await sleep(m_timings.afterRescan);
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
        QString error;
        try {
            if (!device.raw || !device.raw->isConnected()) {
                if (!co_await connect(device))
                    throw PrinterException(QStringLiteral("No se pudo conectar a la impresora BLE"));
                co_await sleep(m_timings.sendSettle);
            }
            if (device.type == kClassic) {
                // connect() found the printer on classic Bluetooth instead.
                co_await writeClassic(device, bytes);
            } else {
                co_await writeRecord(device.raw, bytes);
            }
            co_return;
        } catch (...) {
            error = currentError();
        }
        if (n == attempts)
            throw PrinterException(QStringLiteral("No se pudo enviar a la impresora BLE después de ")
                                   + QString::number(attempts) + QStringLiteral(" intentos: ") + error);
        co_await sleep(m_timings.sendRetryPause);
        if (auto raw = device.raw) {
            try {
                co_await disconnectRecord(raw);
            } catch (...) {
            }
            co_await sleep(m_timings.sendDisconnectSettle);
        }
    }
}

QCoro::Task<void> PrinterService::writeClassic(PrinterDevice &device, const QByteArray &bytes)
{
    auto connection = device.classicConnection;
    if (!connection || !connection->isConnected())
        throw PrinterException(QStringLiteral("La impresora Bluetooth no está conectada"));
    co_await writeRecord(connection, bytes);
    co_await sleep(m_timings.classicAfterWrite);
}

QCoro::Task<void> PrinterService::sendToBluetoothClassic(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    QString firstError;
    try {
        if (!device.classicConnection || !device.classicConnection->isConnected()) {
            if (!co_await connect(device))
                throw PrinterException(QStringLiteral("No se pudo conectar a Bluetooth clásico"));
        }
        co_await writeClassic(device, bytes);
        co_return;
    } catch (...) {
        firstError = currentError();
    }
    QString error;
    try {
        if (auto open = device.classicConnection) {
            device.classicConnection.reset();
            try {
                co_await disconnectRecord(open);
            } catch (...) {
            }
        }
        co_await sleep(m_timings.sendRetryPause);
        if (!co_await connect(device))
            throw PrinterException(QStringLiteral("No se pudo reconectar después del error: ") + firstError);
        co_await writeClassic(device, bytes);
        co_return;
    } catch (...) {
        error = currentError();
    }
    throw PrinterException(QStringLiteral("Error en envío Bluetooth Classic: ") + error);
}

QCoro::Task<void> PrinterService::printDocument(PrinterDevice &device, const std::function<QByteArray()> &makeBytes)
{
    const std::function<QByteArray()> layout = makeBytes;
    constexpr int attempts = 2;
    for (int n = 1; n <= attempts; ++n) {
        std::exception_ptr failure;
        try {
            const QByteArray bytes = layout();
            co_await sendToPrinter(device, bytes);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        say(QStringLiteral("❌ Intento ") + QString::number(n) + QStringLiteral(" fallido: ") + errorText(failure));
        if (n == attempts)
            std::rethrow_exception(failure);
        co_await sleep(m_timings.documentRetryPause);
        co_await disconnect(device);
        co_await sleep(m_timings.documentRetryPause);
    }
}

// ---------------------------------------------------------------- the stored choice

PrinterConnectionPtr PrinterService::makeRecord(const QString &name, const QString &address,
                                                std::optional<PrinterConnectionType> type)
{
    if (!type)
        return std::make_shared<ClassicBluetoothConnection>(address, name);
    switch (*type) {
    case PrinterConnectionType::Usb:
#ifdef Q_OS_WIN
        return std::make_shared<WindowsSpoolerConnection>(address);
#else
        return std::make_shared<CupsPrinterConnection>(address, name);
#endif
    case PrinterConnectionType::Ble:
        return std::make_shared<BlePrinterConnection>(address, name);
    case PrinterConnectionType::Network:
        return std::make_shared<NetworkPrinterConnection>(address, quint16(InstallationSettings::instance()->printerPort()), name);
    }
    return nullptr;
}

void PrinterService::saveSelectedPrinter(Preferences &preferences, const PrinterDevice &device)
{
    preferences.setString(QString::fromLatin1(selectedPrinterAddressKey), device.address);
    preferences.setString(QString::fromLatin1(selectedPrinterTypeKey), device.type);
    preferences.setString(QString::fromLatin1(selectedPrinterNameKey), device.name);
    if (!device.raw)
        return;
    const bool thermal = device.raw->connectionType().has_value() || device.type != kClassic;
    preferences.setString(rawNameKey(device.address), device.raw->name().isNull() ? QString(QLatin1String(""))
                                                                                  : device.raw->name());
    preferences.setString(rawAddressKey(device.address), device.raw->address());
    preferences.setInt(rawTypeKey(device.address),
                       thermal ? printerConnectionTypeCode(device.raw->connectionType()) : -1);
}

void PrinterService::removeSelectedPrinter(Preferences &preferences)
{
    const auto address = preferences.getString(QString::fromLatin1(selectedPrinterAddressKey));
    preferences.remove(QString::fromLatin1(selectedPrinterAddressKey));
    preferences.remove(QString::fromLatin1(selectedPrinterTypeKey));
    preferences.remove(QString::fromLatin1(selectedPrinterNameKey));
    if (address) {
        preferences.remove(rawNameKey(*address));
        preferences.remove(rawAddressKey(*address));
        preferences.remove(rawTypeKey(*address));
    }
}

PrinterConnectionPtr PrinterService::rebuildRaw(const Preferences &preferences, const QString &address,
                                                const QString &deviceType)
{
    try {
        const auto name = preferences.getString(rawNameKey(address));
        const auto rawAddress = preferences.getString(rawAddressKey(address));
        const bool hasType = preferences.contains(rawTypeKey(address));
        if (!name || !rawAddress || !hasType)
            return nullptr;
        const auto type = printerConnectionTypeFromCode(preferences.getIntOr(rawTypeKey(address), -1));
        PrinterConnectionType kind = deviceType == kUsb ? PrinterConnectionType::Usb
            : isBle(deviceType)                          ? PrinterConnectionType::Ble
                                                         : PrinterConnectionType::Network;
        if (type)
            kind = *type;
        auto record = makeRecord(*name, *rawAddress, kind);
        record->setConnectionType(type);
        return record;
    } catch (...) {
        say(QStringLiteral("Error reconstruyendo raw printer: ") + currentError());
    }
    return nullptr;
}

std::optional<PrinterDevice> PrinterService::loadSelectedPrinter(const Preferences &preferences,
                                                                 SavedPrinterReader reader)
{
    try {
        const auto name = preferences.getString(QString::fromLatin1(selectedPrinterNameKey));
        const auto address = preferences.getString(QString::fromLatin1(selectedPrinterAddressKey));
        const auto type = preferences.getString(QString::fromLatin1(selectedPrinterTypeKey));
        switch (reader) {
        case SavedPrinterReader::Screen: {
            if (!name || !address || !type)
                return std::nullopt;
            PrinterDevice device(*name, *address, *type);
            if (*type == kUsb || *type == kBle)
                device.raw = rebuildRaw(preferences, *address, *type);
            else if (*type == kClassic)
                device.raw = std::make_shared<ClassicBluetoothConnection>(*address, *name);
            return device;
        }
        case SavedPrinterReader::Payment:
            if (!name || !address || !type)
                return std::nullopt;
            return PrinterDevice(*name, *address, *type);
        case SavedPrinterReader::Startup:
        case SavedPrinterReader::Settings:
            if (!address || !type)
                return std::nullopt;
            return PrinterDevice(name ? *name : QStringLiteral("Impresora Guardada"), *address, *type);
        case SavedPrinterReader::LocalServer:
            if (!name || name->isEmpty() || !address || address->isEmpty())
                return std::nullopt;
            return PrinterDevice(*name, *address, type ? *type : kNetwork);
        }
    } catch (...) {
        say(QStringLiteral("Error al cargar impresora guardada: ") + currentError());
    }
    return std::nullopt;
}

bool PrinterService::printLogoEnabled(const Preferences &preferences, bool defaultValue)
{
    return preferences.getBoolOr(QString::fromLatin1(printLogoEnabledKey), defaultValue);
}

void PrinterService::setPrintLogoEnabled(Preferences &preferences, bool enabled)
{
    preferences.setBool(QString::fromLatin1(printLogoEnabledKey), enabled);
}
