/*
 * Finds receipt printers, connects to them and prints, picking a transport by the device's `type`
 * text. A scan asks the backend for printers and then waits, while the backend's printersChanged
 * signal replaces m_devices. Devices are passed by reference through coroutines and may be changed
 * on the way, so the caller keeps them alive until the task ends. connect(), checkConnection() and
 * disconnect() log failures instead of throwing; startScan(), sendToPrinter() and printDocument()
 * let them reach the caller.
 */
#include "printer_service.h"

#include "ble_printer_transport.h"
#include "bluetooth_classic_printer_transport.h"
#include "network_printer_transport.h"
#include "printer_transport.h"
#include "usb_printer_transport.h"

#include "core/coro_helpers.h"
#include "core/installation_settings.h"
#include "core/logger.h"

using namespace std::chrono;
using namespace PrinterTypes;

namespace {

// Divides by 1000.0 rather than 1000 to keep fractions: 1500 ms gives "1.5", 3000 ms gives "3".
QString secondsText(milliseconds duration)
{
    return QString::number(duration.count() / 1000.0);
}

// Holds the backend while the request runs (a deadline may leave it running).
QCoro::Task<void> ownedRequest(const std::shared_ptr<PrinterBackend> &owner, PrinterConnectionType type)
{
    // `owner` is only a reference; this copy lives in the coroutine frame, so the backend survives
    // even if the service is destroyed meanwhile.
    const auto backend = owner;
    co_await backend->requestPrinters(type);
}

} // namespace

// A null backend is replaced by the system one. Members initialise in declaration order, so
// m_backend must be declared before the transports, and m_classic before m_ble, which takes a
// reference to it.
PrinterService::PrinterService(std::shared_ptr<PrinterBackend> backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend ? std::move(backend) : std::make_shared<SystemPrinterBackend>())
    , m_network(std::make_unique<NetworkPrinterTransport>(*this, m_backend))
    , m_usb(std::make_unique<UsbPrinterTransport>(*this, m_backend))
    , m_classic(std::make_unique<BluetoothClassicPrinterTransport>(*this, m_backend))
    , m_ble(std::make_unique<BlePrinterTransport>(*this, m_backend, *m_classic))
    , m_other(std::make_unique<RecordPrinterTransport>(*this, m_backend))
{
    QObject::connect(m_backend.get(), &PrinterBackend::printersChanged, this, &PrinterService::onPrintersChanged);
}

PrinterService::~PrinterService() = default;

QString PrinterService::deviceTypeFor(std::optional<PrinterConnectionType> type)
{
    if (!type)
        return Unknown;
    switch (*type) {
    case PrinterConnectionType::Usb:
        return Usb;
    case PrinterConnectionType::Ble:
        return Ble;
    case PrinterConnectionType::Network:
        return Network;
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return Unknown;
}

// Rebuilds the whole list from each report, so printers missing from the latest one disappear.
// Null records are skipped, and each device keeps its record in `raw`.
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

// An explicitly set port wins; otherwise the installation setting is read on each call.
quint16 PrinterService::networkPort() const
{
    return m_networkPort ? *m_networkPort : quint16(InstallationSettings::instance()->printerPort());
}

// ---------------------------------------------------------------- scanning

QCoro::Task<void> PrinterService::startScan(PrinterConnectionType type, bool scanAgain)
{
    // Results arrive through onPrintersChanged() during the waits below, not as a return value.
    // Without `scanAgain`, earlier devices stay listed until the next report.
    try {
        if (scanAgain)
            m_devices.clear();
        say(QStringLiteral("🔍 Escaneando tipos de conexión: [") + printerConnectionTypeName(type) + QLatin1Char(']'));
        co_await withTimeout(ownedRequest(m_backend, type), m_timings.operationLimit);
        const milliseconds wait = type == PrinterConnectionType::Usb ? m_timings.usbScan
            : type == PrinterConnectionType::Ble                     ? m_timings.bleScan
                                                                     : m_timings.otherScan;
        say(QStringLiteral("⏳ Esperando ") + secondsText(wait) + QStringLiteral(" segundos para completar escaneo..."));
        co_await PrinterTransport::pause(wait);
        // The second request runs only when the list is empty, so devices left from an earlier
        // scan also prevent it.
        if (type == PrinterConnectionType::Usb && m_devices.isEmpty()) {
            say(QStringLiteral("⚠️ No se encontraron dispositivos USB, intentando escaneo adicional..."));
            co_await withTimeout(ownedRequest(m_backend, type), m_timings.operationLimit);
            co_await PrinterTransport::pause(m_timings.usbRescan);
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

QCoro::Task<bool> PrinterService::connect(PrinterDevice &device)
{
    try {
        // A failed classic attempt is not final: control falls through to the choice by type
        // below.
        if (BluetoothClassicPrinterTransport::shouldUse(device)) {
            const auto connected = co_await m_classic->connect(device);
            if (connected)
                co_return true;
            say(QStringLiteral("⚠️ Falló conexión Classic para ") + device.name
                + QStringLiteral(", intentando métodos alternativos..."));
        }
        // Read after the classic attempt, because connection logic may have changed `type` in
        // place.
        const QString type = device.type;
        if (type == Classic)
            co_return co_await m_classic->connect(device);
        if (type == Usb) {
            if (!device.raw)
                co_await m_usb->findRaw(device);
            // Awaited inside the try, so a failure in the transport is caught here and becomes
            // false.
            co_return co_await m_usb->connect(device);
        }
        if (isBle(type)) {
            // The classic fallback goes first; BLE is tried only when it reports false.
            const auto fellBack = co_await m_classic->tryFallback(device);
            if (fellBack)
                co_return true;
            co_return co_await m_ble->connect(device);
        }
        // A network printer is only ever checked: a job opens its own
        // connection, and many printers serve one connection at a time.
        if (type == Network)
            co_return co_await m_network->checkPort(device.address);
        co_return co_await m_other->connect(device);
    } catch (...) {
        say(QStringLiteral("❌ Error al conectar con ") + device.name + QStringLiteral(": ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterService::checkConnection(PrinterDevice &device)
{
    // Only network and USB printers are checked asynchronously; BLE and unknown types are answered
    // by m_other. An error counts as not connected.
    try {
        const QString type = device.type;
        if (type == Network)
            co_return co_await m_network->checkPort(device.address);
        if (type == Classic)
            co_return m_classic->isConnected(device);
        if (type == Usb)
            co_return co_await m_usb->check(device);
        co_return m_other->isConnected(device);
    } catch (...) {
        say(QStringLiteral("❌ Error verificando conexión: ") + currentError());
    }
    co_return false;
}

QCoro::Task<void> PrinterService::disconnect(PrinterDevice &device)
{
    // Stays null unless something was caught, so a failure with an empty but non-null message is
    // still logged. Nothing is rethrown, which lets printDocument() go on to its next attempt.
    QString failure;
    try {
        if (device.type == Classic)
            co_await m_classic->disconnect(device);
        else
            co_await m_other->disconnect(device);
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
        // Every type without a transport of its own, "unknown" included, goes to m_other.
        const QString type = device.type;
        if (type == Network)
            co_await m_network->send(device, bytes);
        else if (type == Classic)
            co_await m_classic->send(device, bytes);
        else if (type == Usb)
            co_await m_usb->send(device, bytes);
        else if (isBle(type))
            co_await m_ble->send(device, bytes);
        else
            co_await m_other->send(device, bytes);
    } catch (...) {
        // Whatever was thrown becomes a PrinterException with this prefix, so callers have one
        // type to catch. No retry happens here.
        throw PrinterException(QStringLiteral("Error en sendToPrinter: ") + currentError());
    }
}

QCoro::Task<void> PrinterService::printDocument(PrinterDevice &device, const std::function<QByteArray()> &makeBytes)
{
    // Copied because the caller's function may be gone after a suspension; anything it captures by
    // reference must still outlive the task.
    const std::function<QByteArray()> layout = makeBytes;
    constexpr int attempts = 2;
    for (int n = 1; n <= attempts; ++n) {
        std::exception_ptr failure;
        try {
            // The layout runs anew for each attempt, and an exception from it counts as a failed
            // attempt too.
            const QByteArray bytes = layout();
            co_await sendToPrinter(device, bytes);
            co_return;
        } catch (...) {
            // co_await is not allowed inside a catch block, so the exception is kept and the
            // pauses and disconnect happen after it.
            failure = std::current_exception();
        }
        say(QStringLiteral("❌ Intento ") + QString::number(n) + QStringLiteral(" fallido: ") + Logger::describe(failure));
        // With two attempts, a failure at n = 1 is logged, then pause, disconnect, pause; a
        // failure at n = 2 is logged and rethrown at once, leaving the link as it is.
        if (n == attempts)
            std::rethrow_exception(failure);
        co_await PrinterTransport::pause(m_timings.documentRetryPause);
        co_await disconnect(device);
        co_await PrinterTransport::pause(m_timings.documentRetryPause);
    }
}
