/*
 * Finds receipt printers on the network or over USB, tests one typed by address, and stores or
 * forgets the chosen one in the preferences. A scan asks PrinterService to search; the service's
 * devicesChanged signal feeds onDevicesChanged, which keeps the current tab's devices in
 * m_foundPrinters, and the QML lists are built from that on each read. load must run first to
 * connect the signal and restore the saved choice. m_isScanning lets one scan run at a time. The
 * scan and address-check coroutines suspend, so they hold the service locally and check a QPointer
 * before touching members again.
 */
#include "printer_settings.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"
#include "printing/printer_service.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <QCoroTimer>

#include <algorithm>

namespace {

const QString kNetwork = QStringLiteral("network");
const QString kUsb = QStringLiteral("usb");

// How each connection type of a printer is named and drawn.
struct PrinterKind {
    QString type;
    QString name;
    QString icon;
    QString color;
};

// Returns a pointer into a static table, valid for the rest of the program, or null for a type not
// listed. The three public getters turn that null into their own fallbacks, so an unknown type
// still gets a name, an icon and a color.
const PrinterKind *printerKind(const QString &type)
{
    static const PrinterKind kinds[] = {
        {QStringLiteral("bluetooth"), QStringLiteral("Bluetooth Clásico"), QStringLiteral("bluetooth"),
         QStringLiteral("#2196F3")},
        {QStringLiteral("bluetooth_classic"), QStringLiteral("Bluetooth Clásico"), QStringLiteral("bluetooth"),
         QStringLiteral("#2196F3")},
        {QStringLiteral("ble"), QStringLiteral("Bluetooth BLE"), QStringLiteral("bluetooth-audio"),
         QStringLiteral("#9C27B0")},
        {kNetwork, QStringLiteral("Red/WiFi"), QStringLiteral("wifi"), QStringLiteral("#4CAF50")},
        {kUsb, QStringLiteral("USB"), QStringLiteral("usb"), QStringLiteral("#FFC107")},
    };
    for (const PrinterKind &kind : kinds) {
        if (kind.type == type)
            return &kind;
    }
    return nullptr;
}

QString describePrinterError()
{
    return Logger::describeCurrentException();
}

// Whether `name` holds one of `words`, in any case.
bool containsAnyWord(const QString &name, const QStringList &words)
{
    return std::any_of(words.cbegin(), words.cend(),
                       [&name](const QString &word) { return name.contains(word, Qt::CaseInsensitive); });
}

// Names that mark a Bluetooth device as a classic serial printer.
bool looksLikeClassicPrinter(const QString &name)
{
    static const QStringList words = {QStringLiteral("BT Printer"), QStringLiteral("POS"), QStringLiteral("Thermal"),
                                      QStringLiteral("Printer"), QStringLiteral("SPP-"), QStringLiteral("RP"),
                                      QStringLiteral("TM-"), QStringLiteral("58mm"), QStringLiteral("80mm")};
    return containsAnyWord(name, words);
}

// Substring matching is broad: "RP" also accepts a device called "Corporate scanner". The USB
// fallback uses this to admit devices whose type is not usb.
bool looksLikeUsbPrinter(const QString &name)
{
    static const QStringList words = {QStringLiteral("POS"), QStringLiteral("Thermal"), QStringLiteral("Receipt"),
                                      QStringLiteral("USB"), QStringLiteral("Printer"), QStringLiteral("ESC/POS"),
                                      QStringLiteral("TM-"), QStringLiteral("SPP-"), QStringLiteral("RP"),
                                      QStringLiteral("BT-"), QStringLiteral("58mm"), QStringLiteral("80mm")};
    return containsAnyWord(name, words);
}

QVariantMap printerMap(const PrinterDevice &device)
{
    return {
        {QStringLiteral("name"), device.name},
        {QStringLiteral("address"), device.address},
        {QStringLiteral("type"), device.type},
        {QStringLiteral("typeName"), PrinterSettings::getPrinterTypeName(device.type)},
        {QStringLiteral("typeColor"), PrinterSettings::getPrinterTypeColor(device.type)},
        {QStringLiteral("typeIcon"), PrinterSettings::getPrinterModalIcon(device.type)},
    };
}

QVariantList printerMaps(const PrinterDeviceList &devices, const QString &type = QString())
{
    QVariantList list;
    for (const PrinterDevice &device : devices) {
        if (type.isEmpty() || device.type == type)
            list.append(printerMap(device));
    }
    return list;
}

} // namespace

PrinterSettings::PrinterSettings(QObject *parent)
    : QObject(parent)
    , m_preferences(Preferences::instance())
    , m_logger(Container::isRegistered<Logger>() ? Container::find<Logger>() : Logger::shared())
    , m_printerService(Container::findOrNull<PrinterService>())
    , m_hasBluetoothPermissions([] { return true; })
{
}

PrinterSettings::~PrinterSettings()
{
    // Disconnecting first keeps a list change raised by stopScan from reaching an object already
    // being destroyed. Stopping here also covers a suspended scanByTabAsync, which may return
    // without calling stopScan once it sees that self is null.
    QObject::disconnect(m_printerConnection);
    if (m_printerService && m_isScanning)
        m_printerService->stopScan();
}

void PrinterSettings::load()
{
    // Call load once: a second call would connect again and run onDevicesChanged twice per change,
    // while m_printerConnection remembers just the newer connection.
    if (m_printerService)
        m_printerConnection = connect(m_printerService.get(), &PrinterService::devicesChanged, this,
                                      &PrinterSettings::onDevicesChanged);
    m_selectedPrinter =
        PrinterService::loadSelectedPrinter(*m_preferences, PrinterService::SavedPrinterReader::Settings);
    emit selectedPrinterChanged();
}

void PrinterSettings::setPrinterBusy(bool value)
{
    updateProperty(this, m_isPrinterBusy, value, &PrinterSettings::isPrinterBusyChanged);
}

void PrinterSettings::setScanning(bool value)
{
    updateProperty(this, m_isScanning, value, &PrinterSettings::isScanningChanged);
}

void PrinterSettings::setFoundPrinters(PrinterDeviceList printers)
{
    m_foundPrinters = std::move(printers);
    emit printersChanged();
}

QVariantList PrinterSettings::foundPrinters() const
{
    return printerMaps(m_foundPrinters);
}

QVariantList PrinterSettings::networkPrinters() const
{
    return printerMaps(m_foundPrinters, kNetwork);
}

QVariantList PrinterSettings::usbPrinters() const
{
    return printerMaps(m_foundPrinters, kUsb);
}

QVariantMap PrinterSettings::selectedPrinterMap() const
{
    return m_selectedPrinter ? printerMap(*m_selectedPrinter) : QVariantMap();
}

QString PrinterSettings::getPrinterTypeName(const QString &type)
{
    const PrinterKind *kind = printerKind(type);
    return kind ? kind->name : type;
}

QString PrinterSettings::getPrinterModalIcon(const QString &type)
{
    const PrinterKind *kind = printerKind(type);
    return kind ? kind->icon : QStringLiteral("printer");
}

QString PrinterSettings::getPrinterTypeColor(const QString &type)
{
    const PrinterKind *kind = printerKind(type);
    return kind ? kind->color : QStringLiteral("#9ACBD0");
}

void PrinterSettings::setPrinterTabIndex(int index)
{
    if (!updateProperty(this, m_printerTabIndex, index, &PrinterSettings::printerTabIndexChanged))
        return;
    // The list follows the tab at once; its scan starts a moment later.
    if (m_printerService)
        onDevicesChanged(m_printerService->devices());
    // Passing this as the context drops the pending timer if the object is destroyed first.
    QTimer::singleShot(m_timings.tabChangeScanDelay, this, [this, index] { scanByTab(index); });
}

void PrinterSettings::onDevicesChanged(const PrinterDeviceList &devices)
{
    PrinterDeviceList listed;
    bool selectionChanged = false;
    for (PrinterDevice device : devices) {
        // A selected USB printer is replaced by the live device with the same address, so
        // m_selectedPrinter gains the raw data the service supplied. Only memory changes here; the
        // preferences are not rewritten.
        if (device.type == kUsb && device.raw && m_selectedPrinter && device.address == m_selectedPrinter->address) {
            m_selectedPrinter = device;
            selectionChanged = true;
        }
        if ((device.type == QStringLiteral("ble") || device.type == QStringLiteral("bluetooth"))
            && looksLikeClassicPrinter(device.name)) {
            device.type = QStringLiteral("bluetooth_classic");
        }
        // Tab 0 wants network devices and tab 1 USB ones; any other index leaves wanted empty and
        // lists nothing. On tab 1, one network and one USB device from the service give a one-item
        // list.
        const QString wanted = m_printerTabIndex == 0 ? kNetwork : m_printerTabIndex == 1 ? kUsb : QString();
        if (!wanted.isEmpty() && device.type == wanted)
            listed.append(device);
    }
    if (selectionChanged)
        emit selectedPrinterChanged();
    setFoundPrinters(listed);
}

void PrinterSettings::scanByTab(int tab)
{
    detached(scanByTabAsync(tab), QStringLiteral("Error en escaneo por tab"));
}

// The explicit scan is needed because setPrinterTabIndex does nothing when tab 0 is already
// current. If the tab did change, a delayed scan is queued too; with the default timings it fires
// at 1000 ms, while the explicit one waits at least 4000 ms unless it fails, so the delayed one
// finds m_isScanning set and returns.
void PrinterSettings::scanNetworkPrinters()
{
    setPrinterTabIndex(0);
    scanByTab(0);
}

void PrinterSettings::scanUsbPrinters()
{
    setPrinterTabIndex(1);
    scanByTab(1);
}

QCoro::Task<bool> PrinterSettings::showPermissionDialog()
{
    co_return co_await ConfirmDialog::show(
        QStringLiteral("Permisos Requeridos"),
        QStringLiteral("Para escanear impresoras Bluetooth, la aplicación necesita:\n\n• Permiso de ubicación (para "
                       "descubrir dispositivos)\n• Permisos de Bluetooth\n\n¿Deseas conceder estos permisos?"),
        {}, QStringLiteral("Conceder"));
}

QCoro::Task<void> PrinterSettings::scanByTabAsync(int tab)
{
    if (m_isScanning)
        co_return;
    QPointer<PrinterSettings> self(this);
    if (tab == 0 && !m_hasBluetoothPermissions()) {
        const bool granted = co_await showPermissionDialog();
        // The dialog suspended this coroutine, so the object may be gone and another scan may have
        // started; both are tested again, self first because m_isScanning is a member.
        if (!self || !granted || m_isScanning)
            co_return;
    }
    auto printers = m_printerService;
    if (!printers)
        co_return;
    const Timings timings = m_timings;
    setScanning(true);
    setPrinterBusy(true);
    // Cleared before the scan starts: devices arrive through onDevicesChanged during the waits
    // below, and clearing later would wipe them.
    setFoundPrinters({});

    QString failure;
    try {
        // With the default timings a network scan waits 4000 ms, a USB scan 6000 + 4000 = 10000
        // ms, and a USB scan whose fallback completes both attempts 6000 + 2 × 3000 + 4000 = 16000
        // ms, plus the time startScan itself takes. Another tab starts no search and just waits.
        if (tab == 0) {
            co_await printers->startScan(PrinterConnectionType::Network);
        } else if (tab == 1) {
            co_await printers->startScan(PrinterConnectionType::Usb);
            // The early returns in this block skip stopScan because the destructor has already
            // called it while m_isScanning was true.
            if (!self)
                co_return;
            co_await QCoro::sleepFor(timings.usbFallbackWait);
            if (!self)
                co_return;
            const bool anyUsb = std::any_of(m_foundPrinters.cbegin(), m_foundPrinters.cend(),
                                            [](const PrinterDevice &d) { return d.type == kUsb; });
            if (!anyUsb) {
                const PrinterDeviceList extra = co_await scanWindowsUSBFallback();
                if (!self)
                    co_return;
                // m_foundPrinters is read again after the await, since onDevicesChanged may have
                // replaced it while the fallback ran.
                PrinterDeviceList merged = m_foundPrinters;
                merged.append(extra);
                setFoundPrinters(merged);
            }
        }
        if (!self)
            co_return;
        co_await QCoro::sleepFor(timings.afterScan);
    } catch (...) {
        failure = describePrinterError();
    }
    // Runs after success and failure alike, and through the local pointer, because the object may
    // have been destroyed during the last wait.
    printers->stopScan();
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_logger->error(QStringLiteral("Error en escaneo por tab: ") + failure);
        showSnackbarNow(QStringLiteral("Error al escanear impresoras: ") + failure, SnackbarType::error);
    }
    setScanning(false);
    setPrinterBusy(false);
}

// Makes two further USB scans with startScan's second argument set to true and gathers what both
// find, without duplicates. Both run even if the first succeeds. It works from local copies
// because it has no self check of its own; the caller makes one when it returns. The caller also
// ensures that m_printerService is not null.
QCoro::Task<PrinterDeviceList> PrinterSettings::scanWindowsUSBFallback()
{
    PrinterDeviceList result;
    auto printers = m_printerService;
    auto logger = m_logger;
    const Timings timings = m_timings;
    try {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                co_await printers->startScan(PrinterConnectionType::Usb, true);
                co_await QCoro::sleepFor(timings.fallbackAfterScan);
                for (const PrinterDevice &device : printers->devices()) {
                    if ((device.type == kUsb || looksLikeUsbPrinter(device.name)) && !result.contains(device))
                        result.append(device);
                }
                printers->stopScan();
            } catch (...) {
                // Caught inside the loop so a failed first attempt does not cancel the second or
                // lose what was already gathered.
                logger->error(QStringLiteral("Intento ") + QString::number(attempt) + QStringLiteral(" falló: ")
                              + describePrinterError());
            }
        }
    } catch (...) {
        logger->error(QStringLiteral("Error en método alternativo USB: ") + describePrinterError());
        co_return {};
    }
    co_return result;
}

std::optional<PrinterSettings::PrinterAddress> PrinterSettings::parsePrinterAddress(const QString &text)
{
    // Splits host and optional port: "caja-1:9100" gives host "caja-1" and port 9100, while
    // "caja-1" leaves port unset, so the caller can tell that none was typed.
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9.-]+)(?::(\\d{1,5}))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    PrinterAddress address;
    address.host = match.captured(1);
    if (match.hasCaptured(2)) {
        const int port = match.captured(2).toInt();
        // Five digits can exceed a port's range: 70000 matches the pattern and is refused here, as
        // is 0.
        if (port < 1 || port > 65535)
            return std::nullopt;
        address.port = port;
    }
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    // Text of digits and dots alone must not fall through to the host-name rules, which would
    // accept it: "1.2.3" has three parts and is refused here.
    if (digitsAndDots.match(address.host).hasMatch()) {
        // Looks numeric: it must be a dotted IPv4 address.
        const QStringList parts = address.host.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return std::nullopt;
        for (const QString &part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || part.isEmpty() || part.size() > 3 || value > 255)
                return std::nullopt;
        }
        return address;
    }
    // A host name: labels of letters, digits and inner hyphens.
    if (address.host.size() > 253)
        return std::nullopt;
    // One first character, up to 61 inner ones and one last make at most 63 per label. An empty
    // label, from a doubled or trailing dot, does not match.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    for (const QString &part : address.host.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return std::nullopt;
    }
    return address;
}

void PrinterSettings::addNetworkPrinter(const QString &address)
{
    detached(addNetworkPrinterAsync(address), QStringLiteral("Error al agregar la impresora"));
}

QCoro::Task<void> PrinterSettings::addNetworkPrinterAsync(QString text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        co_return;
    auto printers = m_printerService;
    const quint16 printerPort = printers ? printers->networkPort() : 9100;
    const auto parsed = parsePrinterAddress(typed);
    if (!parsed) {
        showSnackbarNow(QStringLiteral("Dirección de impresora no válida: ") + typed, SnackbarType::error);
        co_return;
    }
    // A typed port is checked and then dropped, since PrinterDevice is built from the host alone.
    // With printerPort 9100, "caja-1:9100" and "caja-1" act the same and "caja-1:9101" is refused.
    if (parsed->port && *parsed->port != printerPort) {
        showSnackbarNow(QStringLiteral("Las impresoras de red se conectan por el puerto ") + QString::number(printerPort),
                 SnackbarType::error);
        co_return;
    }
    const QString host = parsed->host;
    QPointer<PrinterSettings> self(this);
    setPrinterBusy(true);
    QString failure;
    bool reachable = false;
    try {
        if (!printers)
            throw ContainerError("PrinterService no está registrado");
        PrinterDevice probe(QStringLiteral("Test"), host, kNetwork);
        reachable = co_await printers->checkConnection(probe);
    } catch (...) {
        failure = describePrinterError();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        showSnackbarNow(QStringLiteral("Error: ") + failure, SnackbarType::error);
    } else if (reachable) {
        PrinterDevice device(QStringLiteral("Impresora Red ") + host, host, kNetwork);
        // Matched by type and exact host text, so adding a listed printer again creates no second
        // row but still reports success. The added entry lasts until the next scan or
        // devicesChanged rebuilds the list.
        const bool listed = std::any_of(m_foundPrinters.cbegin(), m_foundPrinters.cend(), [&](const PrinterDevice &d) {
            return d.type == kNetwork && d.address == host;
        });
        if (!listed) {
            PrinterDeviceList list = m_foundPrinters;
            list.append(device);
            setFoundPrinters(list);
        }
        showSnackbarNow(QStringLiteral("Impresora agregada correctamente"), SnackbarType::success);
    } else {
        showSnackbarNow(QStringLiteral("No se pudo conectar con ") + host + QLatin1Char(':') + QString::number(printerPort),
                 SnackbarType::error);
    }
    setPrinterBusy(false);
}

void PrinterSettings::selectPrinter(const QString &address)
{
    // The first match wins, and an address that is not in m_foundPrinters is ignored without a
    // message.
    for (const PrinterDevice &device : std::as_const(m_foundPrinters)) {
        if (device.address == address) {
            detached(selectPrinterAsync(device), QStringLiteral("Error al seleccionar impresora"));
            return;
        }
    }
}

QCoro::Task<void> PrinterSettings::selectPrinterAsync(PrinterDevice printer)
{
    // The choice is shown before it is saved; if saving throws, the error is reported and the
    // choice stays in memory.
    m_selectedPrinter = printer;
    emit selectedPrinterChanged();
    try {
        Preferences &p = *m_preferences;
        PrinterService::saveSelectedPrinter(p, printer);
        // Extra keys for USB printers start with the address: for "X1" they are "X1_is_usb",
        // "X1_usb_vendor_id" and "X1_usb_product_id". An id of 0 is stored as an empty string.
        // removeSelectedPrinterAsync deletes these by name, so a key added here must be added
        // there too.
        if (printer.raw && printer.type == kUsb && printer.raw->connectionType()) {
            p.setBool(printer.address + QStringLiteral("_is_usb"), true);
            p.setString(printer.address + QStringLiteral("_usb_vendor_id"),
                        printer.raw->vendorId ? QString::number(printer.raw->vendorId) : QString());
            p.setString(printer.address + QStringLiteral("_usb_product_id"),
                        printer.raw->productId ? QString::number(printer.raw->productId) : QString());
        }
        showSnackbarNow(QStringLiteral("Impresora \"") + printer.name + QStringLiteral("\" seleccionada correctamente"),
                 SnackbarType::success);
    } catch (...) {
        const QString message = QStringLiteral("Error al seleccionar impresora: ") + describePrinterError();
        m_logger->error(message);
        showSnackbarNow(message, SnackbarType::error);
    }
    co_return;
}

void PrinterSettings::removeSelectedPrinter()
{
    detached(removeSelectedPrinterAsync(), QStringLiteral("Error al remover impresora"));
}

QCoro::Task<void> PrinterSettings::removeSelectedPrinterAsync()
{
    try {
        Preferences &p = *m_preferences;
        // Read before removeSelectedPrinter runs, because afterwards the saved address may be
        // gone. The preference serves when no printer is held in memory.
        const QString address = m_selectedPrinter ? m_selectedPrinter->address
                                                  : p.getStringOr(QString::fromLatin1(PrinterService::selectedPrinterAddressKey), QString());
        PrinterService::removeSelectedPrinter(p);
        // Without an address the keys would shrink to bare suffixes such as "_is_usb", which
        // belong to no printer.
        if (!address.isEmpty()) {
            p.remove(PrinterService::rawNameKey(address));
            p.remove(PrinterService::rawAddressKey(address));
            p.remove(PrinterService::rawTypeKey(address));
            p.remove(address + QStringLiteral("_is_usb"));
            p.remove(address + QStringLiteral("_usb_vendor_id"));
            p.remove(address + QStringLiteral("_usb_product_id"));
        }
        // Memory is cleared only after the preferences, so if a removal throws, the screen still
        // shows the printer.
        m_selectedPrinter.reset();
        emit selectedPrinterChanged();
        showSnackbarNow(QStringLiteral("Impresora removida correctamente"), SnackbarType::success);
    } catch (...) {
        const QString message = QStringLiteral("Error al remover impresora: ") + describePrinterError();
        m_logger->error(message);
        showSnackbarNow(message, SnackbarType::error);
    }
    co_return;
}
