/*
 * Runs the connect, write and disconnect of a platform record under a deadline and turns the
 * outcome into what the callers expect. A failed connect is logged and answered with false, while
 * a write or disconnect that runs out of time becomes a PrinterException. The transport for other
 * printers builds on these steps: its send connects when the record is down, waits for it to
 * settle, checks again and then writes. Records are held by shared pointer in every coroutine that
 * waits on them, so a device changed or an operation abandoned meanwhile does not free a record
 * still in use.
 */
#include "printer_transport.h"

#include "printer_service.h"

#include "core/coro_helpers.h"
#include "core/logger.h"

#include <QDebug>

#include <QCoroTimer>

using namespace std::chrono;

namespace {

// The tasks below own what they use, so a deadline may leave them running.
// Parameters are taken by reference and copied before the first suspension
// (the tasks start at once): GCC 12 may destroy a by-value parameter of a
// coroutine called inside a co_await expression twice.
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

} // namespace

bool PrinterTypes::isBle(const QString &type)
{
    return type == Ble || type == Bluetooth;
}

void PrinterTypes::say(const QString &line)
{
    qDebug().noquote() << line;
}

QString PrinterTypes::currentError()
{
    return Logger::describeCurrentException();
}

using namespace PrinterTypes;

PrinterTransport::PrinterTransport(PrinterService &service, std::shared_ptr<PrinterBackend> backend)
    : m_service(service), m_backend(std::move(backend))
{
}

PrinterTransport::~PrinterTransport() = default;

QCoro::Task<bool> PrinterTransport::ownedConnect(const PrinterConnectionPtr &connection)
{
    const PrinterConnectionPtr record = connection;
    co_return co_await record->connect();
}

const PrinterTimings &PrinterTransport::timings() const
{
    return m_service.timings();
}

QCoro::Task<void> PrinterTransport::pause(milliseconds duration)
{
    // Zero or a negative duration finishes without starting a timer, so timings set to zero add no
    // wait.
    if (duration.count() > 0)
        co_await QCoro::sleepFor(duration);
}

QCoro::Task<bool> PrinterTransport::connectRecord(const PrinterConnectionPtr &connection, milliseconds limit)
{
    const PrinterConnectionPtr record = connection;
    // A null record has to leave here, since the timeout branch below reads its address.
    if (!record)
        co_return false;
    try {
        // The await must stay inside the try: handing the task back unawaited would let its
        // exceptions surface outside these handlers.
        co_return co_await withTimeout(ownedConnect(record), limit);
    } catch (const TimeoutException &) {
        say(QStringLiteral("⚠️ La impresora no respondió a tiempo: ") + record->address());
    } catch (...) {
        say(QStringLiteral("⚠️ Error al conectar: ") + currentError());
    }
    co_return false;
}

QCoro::Task<bool> PrinterTransport::connectAndSettle(const PrinterConnectionPtr &connection, milliseconds settle)
{
    const PrinterConnectionPtr record = connection;
    // The result is ignored on purpose of the last line: the record's own state after the pause
    // decides. A connect that missed its deadline but came up while settling therefore counts as
    // connected, and a failed one still waits out the pause.
    co_await connectRecord(record, timings().operationLimit);
    co_await pause(settle);
    co_return record && record->isConnected();
}

QCoro::Task<void> PrinterTransport::writeRecord(const PrinterConnectionPtr &connection, const QByteArray &data)
{
    const PrinterConnectionPtr record = connection;
    QByteArray bytes = data;
    // Nothing is written to a printer whose connection is not up.
    if (!record || !record->isConnected())
        throw PrinterException(QStringLiteral("La impresora no está conectada"));
    try {
        // Only the deadline is reworded here; anything else the write throws reaches the caller
        // unchanged.
        co_await withTimeout(ownedWrite(record, bytes), timings().operationLimit);
    } catch (const TimeoutException &) {
        throw PrinterException(QStringLiteral("La impresora no recibió los datos a tiempo"));
    }
}

QCoro::Task<void> PrinterTransport::disconnectRecord(const PrinterConnectionPtr &connection)
{
    const PrinterConnectionPtr record = connection;
    if (!record)
        co_return;
    try {
        co_await withTimeout(ownedDisconnect(record), timings().operationLimit);
    } catch (const TimeoutException &) {
        throw PrinterException(QStringLiteral("La impresora no se desconectó a tiempo"));
    }
}

QCoro::Task<void> PrinterTransport::disconnectQuietly(const PrinterConnectionPtr &connection,
                                                     const QString &failurePrefix)
{
    const PrinterConnectionPtr record = connection;
    const QString prefix = failurePrefix;
    // Stays null unless the disconnect throws. The text is taken inside the handler, because
    // currentError() describes the exception being handled at that moment.
    QString failure;
    try {
        co_await disconnectRecord(record);
    } catch (...) {
        failure = currentError();
    }
    if (!failure.isNull() && !prefix.isNull())
        say(prefix + failure);
}

// ---------------------------------------------------------------- any other kind

QCoro::Task<bool> RecordPrinterTransport::connect(PrinterDevice &device)
{
    if (!device.raw)
        co_return false;
    co_return co_await connectAndSettle(device.raw, timings().attemptSettle);
}

bool RecordPrinterTransport::isConnected(const PrinterDevice &device) const
{
    return device.raw && device.raw->isConnected();
}

QCoro::Task<void> RecordPrinterTransport::disconnect(PrinterDevice &device)
{
    if (device.raw && device.raw->isConnected())
        co_await disconnectRecord(device.raw);
}

QCoro::Task<void> RecordPrinterTransport::send(PrinterDevice &device, const QByteArray &data)
{
    const QByteArray bytes = data;
    const QString type = device.type;
    // The same record serves the check, the connect and the write, even if device.raw is replaced
    // during the waits.
    auto raw = device.raw;
    if (!raw)
        throw PrinterException(QStringLiteral("Dispositivo ") + type + QStringLiteral(" no soportado"));
    // An open connection goes straight to the write without the settling pause. The answer of the
    // connect is not needed, as the next check asks the record again.
    if (!raw->isConnected())
        co_await connectAndSettle(raw, timings().sendSettle);
    if (!raw->isConnected())
        throw PrinterException(QStringLiteral("No se pudo conectar al dispositivo ") + type);
    co_await writeRecord(raw, bytes);
}
