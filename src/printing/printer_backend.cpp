/*
 * Finds printers for each connection type and announces them as one merged list. A request goes to
 * the scan of its type, which updates that type's map and publishes all three maps together. USB
 * and network scans finish before the request does, while a BLE scan only starts discovery and its
 * records arrive later from the agent's signal. The same discovery fills the paired classic
 * devices, which are handed out on request and are not part of the published list.
 */
#include "printer_backend.h"

#include "core/installation_settings.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QDebug>

PrinterBackend::~PrinterBackend() = default;

SystemPrinterBackend::SystemPrinterBackend(QObject *parent)
    : PrinterBackend(parent)
{
}

SystemPrinterBackend::~SystemPrinterBackend()
{
    if (m_agent)
        m_agent->stop();
}

QString SystemPrinterBackend::bluetoothOffMessage()
{
    return QStringLiteral("Bluetooth is turned off. Please enable Bluetooth.");
}

// Sends the full list in a fixed order: USB, BLE, network, each sorted by its map key. m_bonded is
// left out; its devices are reached through bondedDevices().
void SystemPrinterBackend::publish()
{
    QList<PrinterConnectionPtr> all;
    for (const auto *group : {&m_usb, &m_ble, &m_network})
        all += group->values();
    emit printersChanged(all);
}

QCoro::Task<void> SystemPrinterBackend::requestPrinters(PrinterConnectionType type)
{
    switch (type) {
    case PrinterConnectionType::Usb:
        co_await scanUsb();
        break;
    case PrinterConnectionType::Ble:
        scanBle();
        break;
    case PrinterConnectionType::Network:
        co_await scanNetwork();
        break;
    }
}

QCoro::Task<void> SystemPrinterBackend::scanUsb()
{
#ifdef Q_OS_WIN
    // The spooler is not reachable from this build: nothing to list.
    co_return;
#else
    // Built from scratch, so a queue that is gone from the system also leaves the list.
    QMap<QString, PrinterConnectionPtr> found;
    const QStringList queues = co_await CupsPrinterConnection::listQueues(m_listLimit);
    for (const QString &queue : queues) {
        // Keep the record already known, with its connected flag.
        found.insert(queue, m_usb.value(queue, std::make_shared<CupsPrinterConnection>(queue, queue)));
    }
    m_usb = found;
    publish();
#endif
}

// Throws PrinterException when there is no adapter, when it is powered off, or when the agent
// reports an error after the start. Being a plain function, it throws into requestPrinters, whose
// task carries the exception to the awaiter.
void SystemPrinterBackend::scanBle()
{
    if (!hasBluetoothAdapter()) {
        throw PrinterException(bluetoothOffMessage());
    }
    QBluetoothLocalDevice local;
    if (!local.isValid() || local.hostMode() == QBluetoothLocalDevice::HostPoweredOff)
        throw PrinterException(bluetoothOffMessage());
    if (!m_agent) {
        // Created once and kept as a child of this object, so repeated scans do not connect the
        // handler a second time.
        m_agent = new QBluetoothDeviceDiscoveryAgent(this);
        connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
                [this](const QBluetoothDeviceInfo &info) {
                    const QString address = info.address().toString();
                    const auto configurations = info.coreConfigurations();
                    QBluetoothLocalDevice localDevice;
                    // This test comes before the low energy one because a device may support both:
                    // a paired dual-mode printer then lands in m_bonded and in m_ble.
                    if ((configurations & QBluetoothDeviceInfo::BaseRateCoreConfiguration)
                        && localDevice.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired)
                        m_bonded.insert(address, std::make_shared<ClassicBluetoothConnection>(address, info.name()));
                    // An address already in m_ble keeps its record, and with it any open
                    // connection, and causes no new publish.
                    if (!(configurations & QBluetoothDeviceInfo::LowEnergyCoreConfiguration) || m_ble.contains(address))
                        return;
                    m_ble.insert(address, std::make_shared<BlePrinterConnection>(
                                              address, info.name().isEmpty() ? QString() : info.name()));
                    publish();
                });
    }
    // A request during a running scan joins it instead of starting another.
    if (!m_agent->isActive())
        m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod | QBluetoothDeviceDiscoveryAgent::ClassicMethod);
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError)
        throw PrinterException(m_agent->errorString());
}

QCoro::Task<void> SystemPrinterBackend::scanNetwork()
{
    QMap<QString, PrinterConnectionPtr> found;
    const quint16 port = m_networkPort ? *m_networkPort : quint16(InstallationSettings::instance()->printerPort());
    for (const QString &host : std::as_const(m_networkHosts)) {
        // The probe only tests whether the port answers within the limit and is closed again at
        // once. The record put in the list is a second, unconnected object.
        auto probe = std::make_shared<NetworkPrinterConnection>(host, port);
        probe->setConnectLimit(m_probeLimit);
        const auto connected = co_await probe->connect();
        if (connected) {
            co_await probe->disconnect();
            found.insert(host, std::make_shared<NetworkPrinterConnection>(host, port,
                                                                          QStringLiteral("Impresora Red ") + host));
        }
    }
    // Replaced as a whole, so hosts that did not answer this time drop out; a host named twice
    // gives one record, as the address is the key.
    m_network = found;
    publish();
}

void SystemPrinterBackend::stopScan()
{
    if (m_agent)
        m_agent->stop();
}

QCoro::Task<QList<PrinterConnectionPtr>> SystemPrinterBackend::bondedDevices()
{
    // Qt lists no bonded devices on its own: the paired classic devices
    // seen by discovery stand for them.
    if (!hasBluetoothAdapter())
        co_return {};
    // Filled by the deviceDiscovered handler in scanBle, so it stays empty until a BLE scan has
    // seen a paired device.
    co_return m_bonded.values();
}

PrinterConnectionPtr SystemPrinterBackend::serialConnection(const QString &address, const QString &name)
{
    return std::make_shared<ClassicBluetoothConnection>(address, name);
}

QCoro::Task<bool> SystemPrinterBackend::requestBluetoothPermission()
{
    // Desktop platforms grant Bluetooth without asking; no adapter, no link.
    co_return hasBluetoothAdapter();
}
