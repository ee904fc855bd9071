/*
 * Opens, feeds and closes printer links over TCP, CUPS, BLE and classic Bluetooth, as coroutines
 * on the Qt event loop. They share waitUntil, which suspends until a condition holds, rechecking
 * it on the chosen signals, or until a time limit passes. A link must be connected before it is
 * written to: connect answers false when it fails, while write throws PrinterException. Coroutines
 * hold their own shared pointer to the socket, process or controller, so it survives a member
 * being replaced during a wait. The Windows spooler class refuses every job.
 */
#include "printer_connection.h"

#include <QBluetoothAddress>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QBluetoothSocket>
#include <QBluetoothUuid>
#include <QDebug>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QMetaObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>


#include <chrono>
#include <coroutine>
#include <functional>
#include <utility>

using namespace std::chrono;

namespace {

// Wakes a waiting coroutine from the event loop (never from inside the
// emitting object's own signal), or when its time is up. A wake that comes
// while nobody waits does nothing.
class Wake : public QObject
{
    Q_OBJECT
public:
    // The timer ends in the same fire() as a poke, so a waiter cannot tell a signal from a timeout
    // and has to check its condition and the clock itself.
    Wake()
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, &Wake::fire);
    }
    // The queued call postpones the resume until the emitting object has returned to the event
    // loop. Several pokes may queue up; waitUntil copes with the extra wakes because it rechecks
    // its condition.
    void poke() { QMetaObject::invokeMethod(this, &Wake::fire, Qt::QueuedConnection); }

    struct Awaiter {
        Wake *wake;
        bool await_ready() const noexcept { return false; }
        // There is room for one waiter only; a second wait on the same Wake would overwrite the
        // first handle.
        void await_suspend(std::coroutine_handle<> waiter) noexcept { wake->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    Awaiter wait(milliseconds limit)
    {
        // Started before the coroutine suspends, which is fine because the timeout can only be
        // delivered once control is back in the event loop.
        m_timer.start(limit);
        return Awaiter{this};
    }

private:
    void fire()
    {
        m_timer.stop();
        // The handle is cleared before resuming, since the resumed coroutine may call wait() again
        // and store a new one; clearing it afterwards would lose that waiter.
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }

    QTimer m_timer;
    std::coroutine_handle<> m_waiter;
};

// Waits until `ready()` holds, checking again whenever `source` emits one
// of `signals`, or until `limit` has passed. Answers ready().
template<typename Source, typename... Signals>
QCoro::Task<bool> waitUntil(Source *source, const std::function<bool()> &condition, milliseconds limit, Signals... sigs)
{
    // Copied before the first suspension: GCC 12 may destroy a by-value
    // argument of a coroutine called inside a co_await expression twice.
    const std::function<bool()> ready = condition;
    // The coroutine resumes inside the wake's own signal, so the wake may
    // not be destroyed with the frame: it goes later, from the event loop.
    std::unique_ptr<Wake, void (*)(Wake *)> wake(new Wake, [](Wake *w) { w->deleteLater(); });
    // A plain pointer for the lambdas. The Wake is also their context object, so Qt drops the
    // connections when it is destroyed.
    Wake *w = wake.get();
    (QObject::connect(source, sigs, w, [w] { w->poke(); }), ...);
    // Fixed once, so a stream of signals cannot stretch the wait. With a limit of 500 ms and a
    // wake after 120 ms, the next wait gets about 380 ms.
    const auto deadline = steady_clock::now() + limit;
    // Tested before the first wait: a condition that already holds returns without suspending, and
    // a signal emitted before this call is not missed.
    while (!ready()) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
        // One last check at the deadline, so a condition that came true at the final moment still
        // counts as met.
        if (left.count() <= 0)
            co_return ready();
        co_await w->wait(left);
    }
    co_return true;
}

// QObjects used across awaits go from the event loop, never from inside a
// chain of resumed coroutines that may still be unwinding through them.
template<typename T, typename... Args>
std::shared_ptr<T> makeQObject(Args &&...args)
{
    // deleteLater needs a running event loop in the object's thread; the object may live a little
    // longer than its last shared pointer.
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *object) { object->deleteLater(); });
}

milliseconds remainingUntil(steady_clock::time_point deadline)
{
    // Never below 1 ms, for steps that share one deadline: 40 ms past it gives 1 and not -40, so
    // the next step still gets a brief wait.
    return std::max(milliseconds(1), duration_cast<milliseconds>(deadline - steady_clock::now()));
}

// A CUPS queue name that cannot be read as an option or a path.
bool isValidQueueName(const QString &queue)
{
    // A leading "-" would be taken as an option by the print command, as the name is passed as an
    // argument of its own.
    if (queue.isEmpty() || queue.size() > 127 || queue.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : queue) {
        // Below 0x21 are the control characters and the space, and 0x7f is DEL. "Caja_1" passes,
        // while "Caja 1", "a/b" and "a#b" are refused; accented letters pass.
        if (c.unicode() < 0x21 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('#'))
            return false;
    }
    return true;
}

} // namespace

// The code is written to the preferences by saveSelectedPrinter, so the enumerators must keep
// their values and agree with the cases 0, 1 and 2 below.
int printerConnectionTypeCode(std::optional<PrinterConnectionType> type)
{
    return type ? static_cast<int>(*type) : -1;
}

std::optional<PrinterConnectionType> printerConnectionTypeFromCode(qint64 code)
{
    switch (code) {
    case 0:
        return PrinterConnectionType::Usb;
    case 1:
        return PrinterConnectionType::Ble;
    case 2:
        return PrinterConnectionType::Network;
    // Covers -1, the code for no type, and any stored number that is not known.
    default:
        return std::nullopt;
    }
}

QString printerConnectionTypeName(PrinterConnectionType type)
{
    switch (type) {
    case PrinterConnectionType::Usb:
        return QStringLiteral("USB");
    case PrinterConnectionType::Ble:
        return QStringLiteral("BLE");
    case PrinterConnectionType::Network:
        return QStringLiteral("NETWORK");
    }
    return QString();
}

bool hasBluetoothAdapter()
{
    // Tells only that an adapter exists, not that it is switched on; scanBle checks the power
    // state separately.
    return !QBluetoothLocalDevice::allDevices().isEmpty();
}

QString noBluetoothAdapterMessage()
{
    return QStringLiteral("No hay adaptador Bluetooth disponible");
}

// ---------------------------------------------------------------- base

PrinterConnection::PrinterConnection(QString name, QString address, std::optional<PrinterConnectionType> type)
    : m_name(std::move(name))
    , m_address(std::move(address))
    , m_type(type)
{
}

PrinterConnection::~PrinterConnection() = default;

// ---------------------------------------------------------------- network

NetworkPrinterConnection::NetworkPrinterConnection(QString address, quint16 port, QString name)
    : PrinterConnection(std::move(name), std::move(address), PrinterConnectionType::Network)
    , m_port(port)
{
}

NetworkPrinterConnection::~NetworkPrinterConnection()
{
    // Closes the link now: the socket's deleter only schedules its destruction, and a waiting
    // coroutine may still hold it.
    if (m_socket)
        m_socket->abort();
}

bool NetworkPrinterConnection::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// Each call drops the former socket and starts a new one. On failure m_lastError holds the reason
// and the answer is false, with no exception.
QCoro::Task<bool> NetworkPrinterConnection::connect()
{
    if (m_socket)
        m_socket->abort();
    m_lastError.clear();
    auto socket = makeQObject<QTcpSocket>();
    m_socket = socket;
    socket->connectToHost(m_address, m_port);
    // Both outcomes end the wait: connected, or fallen back to unconnected after an error such as
    // a refused connection. Without the second, a refusal would take the whole limit.
    const std::function<bool()> ready1 = [socket] {
            return socket->state() == QAbstractSocket::ConnectedState
                || socket->state() == QAbstractSocket::UnconnectedState;
        };
    const bool settled = co_await waitUntil(socket.get(), ready1, m_connectLimit, &QAbstractSocket::stateChanged, &QAbstractSocket::errorOccurred);
    if (settled && socket->state() == QAbstractSocket::ConnectedState)
        co_return true;
    // A settled wait means the socket failed by itself and has its own error text; otherwise time
    // ran out and the message names the address and port.
    m_lastError = settled ? socket->errorString()
                          : QStringLiteral("Tiempo de conexión agotado con ") + m_address + QLatin1Char(':')
                                + QString::number(m_port);
    // Stops an attempt still in progress, so it cannot connect after false was returned.
    socket->abort();
    co_return false;
}

QCoro::Task<void> NetworkPrinterConnection::write(const QByteArray &data)
{
    const QByteArray bytes = data; // copied before the first suspension
    auto socket = m_socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        throw PrinterException(QStringLiteral("La impresora de red no está conectada"));
    // A small system send buffer: what counts as handed over stays close to
    // what the printer has taken, whatever the system's default buffers.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    // Handed over only when the socket has passed every byte to the system.
    // The limit is judged on progress: the job fails when the printer takes
    // nothing for the whole limit, however long a steady job runs.
    auto written = std::make_shared<qint64>(0);
    Wake counter;
    // The Wake serves here only as a context object: when it leaves scope the connection goes with
    // it. The count is shared, so the lambdas do not depend on this frame's locals.
    QObject::connect(socket.get(), &QIODevice::bytesWritten, &counter, [written](qint64 n) { *written += n; });
    // This only fills Qt's own buffer; the loop below follows the bytes as they leave it.
    if (socket->write(bytes) != bytes.size())
        throw PrinterException(socket->errorString());
    const qint64 total = bytes.size();
    while (*written < total && socket->state() == QAbstractSocket::ConnectedState) {
        // Taken anew each round, so any progress ends the wait and the next round starts with a
        // full limit. For 10000 bytes the count might go 4000, 8000, 10000, and the loop then
        // ends.
        const qint64 before = *written;
        const std::function<bool()> moved = [socket, written, before] {
            return *written != before || socket->state() != QAbstractSocket::ConnectedState;
        };
        const auto ready = co_await waitUntil(socket.get(), moved, m_writeLimit, &QIODevice::bytesWritten,
                                              &QAbstractSocket::stateChanged, &QAbstractSocket::errorOccurred);
        if (!ready)
            break;
    }
    // Judged by the count alone: a link that closes after the last byte was handed over is still a
    // success.
    if (*written < total) {
        // The error text is fetched before abort() changes the socket's state. Still being
        // connected here means the limit ran out without progress.
        QString error = socket->state() == QAbstractSocket::ConnectedState
            ? QStringLiteral("Tiempo de envío agotado con ") + m_address
            : socket->errorString();
        socket->abort();
        throw PrinterException(error);
    }
}

QCoro::Task<void> NetworkPrinterConnection::disconnect()
{
    auto socket = m_socket;
    if (!socket)
        co_return;
    if (socket->state() == QAbstractSocket::ConnectedState) {
        // Lets pending bytes go out before closing, which is why there is a wait; the abort()
        // below ends whatever has not closed in time.
        socket->disconnectFromHost();
        const std::function<bool()> ready3 = [socket] { return socket->state() == QAbstractSocket::UnconnectedState; };
        co_await waitUntil(socket.get(), ready3, m_writeLimit, &QAbstractSocket::stateChanged);
    }
    socket->abort();
}

// ---------------------------------------------------------------- CUPS

CupsPrinterConnection::CupsPrinterConnection(QString queue, QString name)
    : PrinterConnection(std::move(name), std::move(queue), PrinterConnectionType::Usb)
{
}

// Opens nothing: it only checks the queue name and sets the flag. A queue that does not exist
// shows up later, when write() runs the print command.
QCoro::Task<bool> CupsPrinterConnection::connect()
{
    m_connected = isValidQueueName(m_address);
    co_return m_connected;
}

// Each job runs the print program once and feeds it the bytes on standard input. Starting and
// finishing share one deadline.
QCoro::Task<void> CupsPrinterConnection::write(const QByteArray &data)
{
    const QByteArray bytes = data; // copied before the first suspension
    if (!m_connected)
        throw PrinterException(QStringLiteral("La impresora USB no está conectada"));
    const auto deadline = steady_clock::now() + m_jobLimit;
    auto process = makeQObject<QProcess>();
    process->setProgram(m_program);
    // The raw option asks CUPS to pass the bytes on unfiltered, as the data is already in the
    // printer's language. The arguments go as a list without a shell, so the queue name needs no
    // quoting.
    process->setArguments({QStringLiteral("-d"), m_address, QStringLiteral("-o"), QStringLiteral("raw")});
    process->start();
    // Started or failed to start; then finished, each within the job's limit.
    const std::function<bool()> settled = [p = process.get()] { return p->state() != QProcess::Starting; };
    co_await waitUntil(process.get(), settled, remainingUntil(deadline), &QProcess::stateChanged,
                       &QProcess::errorOccurred);
    // Checked before writing, because a program that never started has no input to take and its
    // error text is the useful one.
    if (process->state() != QProcess::Running && process->error() == QProcess::FailedToStart) {
        const QString error = process->errorString();
        throw PrinterException(QStringLiteral("No se pudo iniciar ") + m_program + QStringLiteral(": ") + error);
    }
    process->write(bytes);
    // Closes the input once the buffered bytes are written. The program sees the end of the data
    // only then, and would otherwise keep waiting for more.
    process->closeWriteChannel();
    const std::function<bool()> finished = [p = process.get()] { return p->state() == QProcess::NotRunning; };
    co_await waitUntil(process.get(), finished, remainingUntil(deadline), &QProcess::stateChanged,
                       &QProcess::finished, &QProcess::errorOccurred);
    // Out of time: the process is killed and given up to a second to end, so that it is not
    // destroyed while still running.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        co_await waitUntil(process.get(), finished, milliseconds(1000), &QProcess::stateChanged, &QProcess::finished);
        throw PrinterException(QStringLiteral("El trabajo de impresión para ") + m_address
                               + QStringLiteral(" no terminó a tiempo"));
    }
    // A crash or a nonzero exit code is a failed job. The program's own error output is preferred,
    // and the exit code is reported when it wrote none.
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        QString error = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        if (error.isEmpty())
            error = QStringLiteral("código de salida ") + QString::number(process->exitCode());
        throw PrinterException(m_program + QStringLiteral(" falló para ") + m_address + QStringLiteral(": ") + error);
    }
}

// Asks lpstat for the destination names, one per line. It does not throw for a missing program or
// a timeout: both are logged and give an empty list, which scanUsb takes as no queues.
QCoro::Task<QStringList> CupsPrinterConnection::listQueues(milliseconds limit)
{
    auto process = makeQObject<QProcess>();
    process->start(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    const std::function<bool()> finished = [p = process.get()] { return p->state() == QProcess::NotRunning; };
    co_await waitUntil(process.get(), finished, limit, &QProcess::stateChanged, &QProcess::finished,
                       &QProcess::errorOccurred);
    QStringList queues;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        qDebug().noquote() << QStringLiteral("⚠️ Listado de colas de impresión sin respuesta");
        co_return queues;
    }
    if (process->error() == QProcess::FailedToStart) {
        qDebug().noquote() << QStringLiteral("⚠️ No se pudo listar las colas de impresión: ") + process->errorString();
        co_return queues;
    }
    const auto lines = QString::fromLocal8Bit(process->readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Output ending in a newline leaves an empty last piece: "Caja\nCocina\n" splits into
        // three, of which two are kept.
        if (!line.trimmed().isEmpty())
            queues.append(line.trimmed());
    }
    co_return queues;
}

// No link stays open between jobs, so clearing the flag is enough; write() then refuses until the
// next connect().
QCoro::Task<void> CupsPrinterConnection::disconnect()
{
    m_connected = false;
    co_return;
}

// ---------------------------------------------------------------- Windows spooler

WindowsSpoolerConnection::WindowsSpoolerConnection(QString printerName)
    : PrinterConnection(printerName, printerName, PrinterConnectionType::Usb)
{
}

QString WindowsSpoolerConnection::unavailableMessage()
{
    return QStringLiteral("Cola de impresión de Windows no disponible");
}

QCoro::Task<bool> WindowsSpoolerConnection::connect()
{
    qDebug().noquote() << QStringLiteral("❌ ") + unavailableMessage();
    co_return false;
}

QCoro::Task<void> WindowsSpoolerConnection::write(const QByteArray &)
{
    throw PrinterException(unavailableMessage());
    // Never reached, but a co_return is what makes this function a coroutine: the exception is
    // then stored in the task and thrown at the co_await, as with the other connections.
    co_return;
}

QCoro::Task<void> WindowsSpoolerConnection::disconnect()
{
    co_return;
}

// ---------------------------------------------------------------- Bluetooth, both kinds

namespace {

// The failure of a job sent while the printer is not connected.
PrinterException notConnected(const QString &message)
{
    // A missing adapter explains the failure better than a missing link, so its message takes
    // precedence. The exception is returned for the caller to throw.
    return PrinterException(hasBluetoothAdapter() ? message : noBluetoothAdapterMessage());
}

} // namespace

// m_limit bounds the waits of both Bluetooth kinds: 15 s for BLE, 10 s for classic. Classic passes
// no connection type.
BluetoothPrinterConnection::BluetoothPrinterConnection(QString address, QString name,
                                                       std::optional<PrinterConnectionType> type,
                                                       std::chrono::milliseconds limit)
    : PrinterConnection(std::move(name), std::move(address), type), m_limit(limit)
{
}

// The checks common to both kinds; the link itself is made by the subclass in connectTo. An open
// link is kept and answered with true.
QCoro::Task<bool> BluetoothPrinterConnection::connect()
{
    if (isConnected())
        co_return true;
    if (!hasBluetoothAdapter()) {
        qDebug().noquote() << QStringLiteral("❌ ") + noBluetoothAdapterMessage();
        co_return false;
    }
    const QBluetoothAddress remote(m_address);
    // An address that cannot be parsed ends here as a failed connection.
    if (remote.isNull())
        co_return false;
    co_return co_await connectTo(remote);
}

// ---------------------------------------------------------------- BLE

BlePrinterConnection::BlePrinterConnection(QString address, QString name)
    : BluetoothPrinterConnection(std::move(address), std::move(name), PrinterConnectionType::Ble,
                                 std::chrono::milliseconds(15000))
{
}

BlePrinterConnection::~BlePrinterConnection()
{
    // The service object belongs to the controller's link, so it is released before the link is
    // closed.
    m_service.reset();
    if (m_controller)
        m_controller->disconnectFromDevice();
}

bool BlePrinterConnection::isConnected() const
{
    // A link without a chosen characteristic does not count, as there would be nowhere to write.
    // Of the controller states only unconnected, connecting and closing are refused, so the
    // discovery states after connecting pass.
    return m_controller && m_service && !m_characteristicUuid.isEmpty()
        && m_controller->state() != QLowEnergyController::UnconnectedState
        && m_controller->state() != QLowEnergyController::ConnectingState
        && m_controller->state() != QLowEnergyController::ClosingState;
}

// Connects, discovers the services and takes the first characteristic that can be written. All
// steps draw on one deadline, so a slow connection leaves less time for discovery.
QCoro::Task<bool> BlePrinterConnection::connectTo(QBluetoothAddress remote)
{
    const auto deadline = steady_clock::now() + m_limit;
    QBluetoothDeviceInfo info(remote, m_name, 0);
    // Marks the device as low energy, since this record is built by hand from an address and not
    // received from discovery.
    info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    // The old service and characteristic are cleared first, so isConnected() stays false until
    // this attempt has found a new one.
    m_service.reset();
    m_characteristicUuid.clear();
    auto controller = std::shared_ptr<QLowEnergyController>(QLowEnergyController::createCentral(info),
                                                            [](QLowEnergyController *c) { c->deleteLater(); });
    m_controller = controller;
    controller->connectToDevice();
    // Builds the condition for one stage: the wanted state, or a disconnect or error that makes
    // further waiting pointless. The caller must then check which of them it was.
    auto settledOn = [controller](QLowEnergyController::ControllerState wanted) {
        return [controller, wanted] {
            return controller->state() == wanted || controller->state() == QLowEnergyController::UnconnectedState
                || controller->error() != QLowEnergyController::NoError;
        };
    };
    const std::function<bool()> ready4 = settledOn(QLowEnergyController::ConnectedState);
    co_await waitUntil(controller.get(), ready4, remainingUntil(deadline), &QLowEnergyController::stateChanged, &QLowEnergyController::errorOccurred);
    if (controller->state() != QLowEnergyController::ConnectedState) {
        controller->disconnectFromDevice();
        co_return false;
    }
    controller->discoverServices();
    const std::function<bool()> ready5 = settledOn(QLowEnergyController::DiscoveredState);
    co_await waitUntil(controller.get(), ready5, remainingUntil(deadline), &QLowEnergyController::stateChanged, &QLowEnergyController::errorOccurred);
    if (controller->state() != QLowEnergyController::DiscoveredState) {
        controller->disconnectFromDevice();
        co_return false;
    }
    for (const QBluetoothUuid &uuid : controller->services()) {
        auto service = std::shared_ptr<QLowEnergyService>(controller->createServiceObject(uuid),
                                                          [](QLowEnergyService *v) { v->deleteLater(); });
        // Qt gives no object for a service it cannot create; the search goes on with the next.
        if (!service)
            continue;
        service->discoverDetails();
        const std::function<bool()> ready6 = [service] {
                return service->state() == QLowEnergyService::RemoteServiceDiscovered
                    || service->state() == QLowEnergyService::InvalidService
                    || service->error() != QLowEnergyService::NoError;
            };
        co_await waitUntil(service.get(), ready6, remainingUntil(deadline), &QLowEnergyService::stateChanged, &QLowEnergyService::errorOccurred);
        // A service whose details failed or came too late is skipped and does not end the whole
        // attempt.
        if (service->state() != QLowEnergyService::RemoteServiceDiscovered)
            continue;
        for (const QLowEnergyCharacteristic &characteristic : service->characteristics()) {
            const auto properties = characteristic.properties();
            if (properties & (QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse)) {
                // Setting both members makes isConnected() true. Other services are released as
                // the loop moves on.
                m_service = service;
                m_characteristicUuid = characteristic.uuid().toByteArray();
                // Writing without response is preferred when offered: a characteristic with both
                // properties gives false here, one with Write alone gives true.
                m_withResponse = !(properties & QLowEnergyCharacteristic::WriteNoResponse);
                co_return true;
            }
        }
        // Once time is up the remaining services are not tried; remainingUntil would still grant
        // each of them 1 ms.
        if (steady_clock::now() >= deadline)
            break;
    }
    controller->disconnectFromDevice();
    co_return false;
}

QCoro::Task<void> BlePrinterConnection::write(const QByteArray &data)
{
    const QByteArray bytes = data; // copied before the first suspension
    if (!isConnected())
        throw notConnected(QStringLiteral("La impresora BLE no está conectada"));
    // Local shares keep the controller and service alive if disconnect() resets the members while
    // this job waits.
    auto controller = m_controller;
    auto service = m_service;
    const QLowEnergyCharacteristic characteristic =
        service->characteristic(QBluetoothUuid(QUuid::fromString(QLatin1String(m_characteristicUuid))));
    if (!characteristic.isValid())
        throw PrinterException(QStringLiteral("La impresora BLE no ofrece dónde escribir"));
    // A write carries 3 bytes of protocol header, and 20 is what the smallest BLE MTU of 23
    // leaves. An MTU of 185 gives pieces of 182, so 400 bytes go as 182, 182 and 36.
    const int chunk = std::max(20, controller->mtu() - 3);
    const auto mode = m_withResponse ? QLowEnergyService::WriteWithResponse : QLowEnergyService::WriteWithoutResponse;
    // One deadline for all confirmed pieces together, not one for each.
    const auto deadline = steady_clock::now() + m_limit;
    for (qsizetype offset = 0; offset < bytes.size(); offset += chunk) {
        // Checked before each piece, as the link may drop during the previous wait.
        if (!isConnected() || service->error() != QLowEnergyService::NoError)
            throw PrinterException(QStringLiteral("Se perdió la conexión con la impresora BLE"));
        const QByteArray piece = bytes.mid(offset, chunk);
        // This mode brings no characteristicWritten signal, so there is nothing to wait for
        // between pieces.
        if (!m_withResponse) {
            service->writeCharacteristic(characteristic, piece, mode);
            continue;
        }
        bool written = false;
        Wake ack;
        // Connected before the write, so that the confirmation cannot come unnoticed.
        auto link = QObject::connect(service.get(), &QLowEnergyService::characteristicWritten, &ack,
                                     [&written](const QLowEnergyCharacteristic &, const QByteArray &) { written = true; });
        service->writeCharacteristic(characteristic, piece, mode);
        const std::function<bool()> ready7 = [&written, service] { return written || service->error() != QLowEnergyService::NoError; };
        co_await waitUntil(service.get(), ready7, remainingUntil(deadline), &QLowEnergyService::characteristicWritten, &QLowEnergyService::errorOccurred);
        // The lambda refers to a local of this pass, so it is disconnected before that variable
        // goes out of scope.
        QObject::disconnect(link);
        // Reached with false after a service error or at the deadline. Earlier pieces may already
        // have been printed, and a new attempt starts from the first byte.
        if (!written)
            throw PrinterException(QStringLiteral("La impresora BLE no confirmó el envío"));
    }
}

QCoro::Task<void> BlePrinterConnection::disconnect()
{
    auto controller = m_controller;
    // Cleared before the wait, so isConnected() is false at once and no new job starts on a
    // closing link.
    m_service.reset();
    m_characteristicUuid.clear();
    if (!controller)
        co_return;
    if (controller->state() != QLowEnergyController::UnconnectedState) {
        controller->disconnectFromDevice();
        const std::function<bool()> ready8 = [controller] { return controller->state() == QLowEnergyController::UnconnectedState; };
        co_await waitUntil(controller.get(), ready8, m_limit, &QLowEnergyController::stateChanged);
    }
    m_controller.reset();
}

// ---------------------------------------------------------------- classic Bluetooth

ClassicBluetoothConnection::ClassicBluetoothConnection(QString address, QString name)
    : BluetoothPrinterConnection(std::move(address), std::move(name), std::nullopt, std::chrono::milliseconds(10000))
{
}

ClassicBluetoothConnection::~ClassicBluetoothConnection()
{
    if (m_socket)
        m_socket->abort();
}

bool ClassicBluetoothConnection::isConnected() const
{
    return m_socket && m_socket->state() == QBluetoothSocket::SocketState::ConnectedState;
}

QCoro::Task<bool> ClassicBluetoothConnection::connectTo(QBluetoothAddress remote)
{
    // The old socket is aborted first, so its link does not linger while the new one is set up.
    if (m_socket)
        m_socket->abort();
    auto socket = makeQObject<QBluetoothSocket>(QBluetoothServiceInfo::RfcommProtocol);
    m_socket = socket;
    // Looks for the serial port service on the device; receipt printers over classic Bluetooth
    // take their bytes as a serial stream.
    socket->connectToService(remote, QBluetoothUuid(QBluetoothUuid::ServiceClassUuid::SerialPort));
    // Ends on either outcome, so a refused connection does not use up the whole limit.
    const std::function<bool()> ready9 = [socket] {
            return socket->state() == QBluetoothSocket::SocketState::ConnectedState
                || socket->state() == QBluetoothSocket::SocketState::UnconnectedState;
        };
    co_await waitUntil(socket.get(), ready9, m_limit, &QBluetoothSocket::stateChanged, &QBluetoothSocket::errorOccurred);
    if (socket->state() == QBluetoothSocket::SocketState::ConnectedState)
        co_return true;
    socket->abort();
    co_return false;
}

// The whole job has one limit, unlike the network writer, which restarts its limit on progress.
QCoro::Task<void> ClassicBluetoothConnection::write(const QByteArray &data)
{
    const QByteArray bytes = data;
    auto socket = m_socket;
    if (!isConnected())
        throw notConnected(QStringLiteral("La impresora Bluetooth no está conectada"));
    if (socket->write(bytes) != bytes.size())
        throw PrinterException(socket->errorString());
    // bytesToWrite() counts what is still in the socket's buffer, so zero means handed to the
    // system, not printed. A lost link ends the wait too.
    const std::function<bool()> ready10 = [socket] {
            return socket->bytesToWrite() == 0 || socket->state() != QBluetoothSocket::SocketState::ConnectedState;
        };
    co_await waitUntil(socket.get(), ready10, m_limit, &QIODevice::bytesWritten, &QBluetoothSocket::stateChanged, &QBluetoothSocket::errorOccurred);
    // A link that is no longer up counts as a failure even with an empty buffer, since the last
    // bytes may not have reached the printer.
    if (socket->bytesToWrite() > 0 || socket->state() != QBluetoothSocket::SocketState::ConnectedState)
        throw PrinterException(QStringLiteral("No se pudo enviar a la impresora Bluetooth: ") + socket->errorString());
}

QCoro::Task<void> ClassicBluetoothConnection::disconnect()
{
    auto socket = m_socket;
    if (!socket)
        co_return;
    if (socket->state() == QBluetoothSocket::SocketState::ConnectedState) {
        // Asks for an orderly close and waits for it up to the limit; the abort() below covers a
        // device that does not answer.
        socket->disconnectFromService();
        const std::function<bool()> ready11 = [socket] { return socket->state() == QBluetoothSocket::SocketState::UnconnectedState; };
        co_await waitUntil(socket.get(), ready11, m_limit, &QBluetoothSocket::stateChanged);
    }
    socket->abort();
    // Drops the member's share, so the socket is deleted from the event loop once the local one is
    // gone as well.
    m_socket.reset();
}

#include "printer_connection.moc"
