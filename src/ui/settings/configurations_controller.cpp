#include "configurations_controller.h"

#include "app/screen_support.h"

#include "pos_settings_listener.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "frame/layout_controller.h"
#include "media/image_download_service.h"
#include "printing/printer_service.h"
#include "remote/configuration_repository.h"
#include "remote/sync_service.h"
#include "server/local_server_service.h"
#include "shell/error_log_service.h"
#include "shell/update_service.h"
#include "shell/window_service.h"
#include "theme/responsive.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <QCoroTimer>

#include <qrencode.h>

namespace {

const QString kNetwork = QStringLiteral("network");
const QString kUsb = QStringLiteral("usb");

// Preference keys of this screen.
const QString kPosDiestro = QStringLiteral("POSDiestroEnabled");
const QString kSearchItemsWarehouse = QStringLiteral("searchItemsWarehouse");
const QString kShowVirtualKeyboard = QStringLiteral("showVirtualKeyboard");
const QString kAllowSellBelowCost = QStringLiteral("allowSellBelowCost");
const QString kShowItemQuantityInput = QStringLiteral("showItemQuantityInput");
const QString kRoundItemTotals = QStringLiteral("roundItemTotals");
const QString kShowPostSaleModal = QStringLiteral("showPostSaleModal");
const QString kProductosTabPosition = QStringLiteral("productosTabPosition");
const QString kDefaultReceiptType = QStringLiteral("defaultReceiptType");
const QString kOrientationMode = QStringLiteral("orientationMode");
const QString kContactPhone = QStringLiteral("contactPhone");
const QString kContactEmail = QStringLiteral("contactEmail");
const QString kShowContactOnTicket = QStringLiteral("showContactOnTicket");
const QString kShowContactOnPdf = QStringLiteral("showContactOnPdf");
const QString kShowGreetingsOnTicket = QStringLiteral("showGreetingsOnTicket");
const QString kShowGreetingsOnPdf = QStringLiteral("showGreetingsOnPdf");
const QString kDirectPrint = QStringLiteral("directPrintEnabled");
const QString kPrintLogo = QStringLiteral("printLogoEnabled");
const QString kIsServerRunning = QStringLiteral("isServerRunning");
const QString kSelectedMode = QStringLiteral("selectedMode");

QString describe()
{
    return Logger::describeCurrentException();
}

// Names that mark a Bluetooth device as a classic serial printer.
bool looksLikeClassicPrinter(const QString &name)
{
    static const QStringList words = {QStringLiteral("BT Printer"), QStringLiteral("POS"), QStringLiteral("Thermal"),
                                      QStringLiteral("Printer"), QStringLiteral("SPP-"), QStringLiteral("RP"),
                                      QStringLiteral("TM-"), QStringLiteral("58mm"), QStringLiteral("80mm")};
    for (const QString &word : words) {
        if (name.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool looksLikeUsbPrinter(const QString &name)
{
    static const QStringList words = {QStringLiteral("POS"), QStringLiteral("Thermal"), QStringLiteral("Receipt"),
                                      QStringLiteral("USB"), QStringLiteral("Printer"), QStringLiteral("ESC/POS"),
                                      QStringLiteral("TM-"), QStringLiteral("SPP-"), QStringLiteral("RP"),
                                      QStringLiteral("BT-"), QStringLiteral("58mm"), QStringLiteral("80mm")};
    for (const QString &word : words) {
        if (name.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QVariantMap printerMap(const PrinterDevice &device)
{
    return {
        {QStringLiteral("name"), device.name},
        {QStringLiteral("address"), device.address},
        {QStringLiteral("type"), device.type},
        {QStringLiteral("typeName"), ConfigurationsController::getPrinterTypeName(device.type)},
        {QStringLiteral("typeColor"), ConfigurationsController::getPrinterTypeColor(device.type)},
        {QStringLiteral("typeIcon"), ConfigurationsController::getPrinterModalIcon(device.type)},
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

QVariantMap row(const QString &title, const QString &kind, const QVariant &value = {})
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("kind"), kind}, {QStringLiteral("value"), value}};
}

// A QR code of `text` as a PNG data URL: `size` pixels square on white,
// with a margin of `margin` pixels.
QString qrImageUrl(const QString &text, int size, int margin)
{
    const QByteArray utf8 = text.toUtf8();
    QRcode *code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        return QString();
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const double cell = double(size - 2 * margin) / code->width;
        for (int y = 0; y < code->width; ++y) {
            for (int x = 0; x < code->width; ++x) {
                if (code->data[y * code->width + x] & 1)
                    painter.fillRect(QRectF(margin + x * cell, margin + y * cell, cell, cell), Qt::black);
            }
        }
    }
    QRcode_free(code);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

ConfigurationsController::ConfigurationsController(QObject *parent)
    : QObject(parent)
    , m_preferences(Preferences::instance())
    , m_logger(Container::isRegistered<Logger>() ? Container::find<Logger>() : Logger::shared())
    , m_printerService(Container::findOrNull<PrinterService>())
    , m_configurationRepository(Container::findOrNull<ConfigurationRepository>())
    , m_hasBluetoothPermissions([] { return true; })
{
}

ConfigurationsController::~ConfigurationsController()
{
    QObject::disconnect(m_printerConnection);
    if (m_printerService && m_isScanning)
        m_printerService->stopScan();
}

// ---------------------------------------------------------------------------
// Loading

void ConfigurationsController::onInit()
{
    initializeController();
    loadSelectedMode();
    loadServerState();
    setupPrinterListener();
    initSharedPreferences();
    detached(loadConfigurationData(), QStringLiteral("Error cargando configuraciones de modelo"));
}

void ConfigurationsController::initializeController()
{
    // Once the screen is drawn, the frame highlights its menu entry.
    QTimer::singleShot(0, this, [] {
        try {
            if (Container::isRegistered<LayoutController>()) {
                Container::find<LayoutController>()->setIndexFromRoute(Router::current().currentRoute(),
                                                                        Router::current().arguments());
            }
        } catch (...) {
        }
    });
}

void ConfigurationsController::loadSelectedMode()
{
    m_selectedMode = int(m_preferences->getIntOr(kSelectedMode, -1));
    emit selectedModeChanged();
}

void ConfigurationsController::loadServerState()
{
    // The server's own state, never a stored flag that may be stale.
    m_localServer = Container::findOrNull<LocalServerService>();
    if (m_localServer)
        connect(m_localServer.get(), &LocalServerService::runningChanged, this,
                &ConfigurationsController::isServerRunningChanged);
    m_syncService = Container::findOrNull<SyncService>();
    if (m_syncService)
        connect(m_syncService.get(), &SyncService::syncIntervalChanged, this,
                &ConfigurationsController::syncIntervalChanged);
    emit isServerRunningChanged();
    emit syncIntervalChanged();
}

void ConfigurationsController::setupPrinterListener()
{
    if (!m_printerService)
        return;
    m_printerConnection = connect(m_printerService.get(), &PrinterService::devicesChanged, this,
                                  &ConfigurationsController::onDevicesChanged);
}

void ConfigurationsController::initSharedPreferences()
{
    const Preferences &p = *m_preferences;
    m_directPrintEnabled = p.getBoolOr(kDirectPrint, false);
    // Receipts print the logo and the sale screen searches per warehouse
    // when these were never set: the switches show the same.
    m_printLogoEnabled = PrinterService::printLogoEnabled(p, true);
    m_searchItemsWarehouse = p.getBoolOr(kSearchItemsWarehouse, true);
    m_posDiestroEnabled = p.getBoolOr(kPosDiestro, true);
    m_showVirtualKeyboard = p.getBoolOr(kShowVirtualKeyboard, true);
    m_orientationMode = p.getStringOr(kOrientationMode, QStringLiteral("auto"));
    m_defaultReceiptType = p.getStringOr(kDefaultReceiptType, QStringLiteral("NOTA DE VENTA"));
    m_allowSellBelowCost = p.getBoolOr(kAllowSellBelowCost, false);
    m_showItemQuantityInput = p.getBoolOr(kShowItemQuantityInput, false);
    m_roundItemTotals = p.getBoolOr(kRoundItemTotals, false);
    m_productosTabPosition = int(p.getIntOr(kProductosTabPosition, 1));
    m_showPostSaleModal = p.getBoolOr(kShowPostSaleModal, true);
    m_contactPhone = p.getStringOr(kContactPhone, QString());
    m_contactEmail = p.getStringOr(kContactEmail, QString());
    m_showContactOnTicket = p.getBoolOr(kShowContactOnTicket, false);
    m_showContactOnPdf = p.getBoolOr(kShowContactOnPdf, false);
    m_showGreetingsOnTicket = p.getBoolOr(kShowGreetingsOnTicket, false);
    m_showGreetingsOnPdf = p.getBoolOr(kShowGreetingsOnPdf, false);
    emit preferencesChanged();

    m_selectedPrinter = PrinterService::loadSelectedPrinter(p, PrinterService::SavedPrinterReader::Settings);
    emit selectedPrinterChanged();

    detached(loadLaunchAtStartup(), QStringLiteral("Error al leer el inicio automático"));
}

QCoro::Task<void> ConfigurationsController::loadLaunchAtStartup()
{
    auto window = Container::findOrNull<WindowService>();
    if (!window)
        co_return;
    QPointer<ConfigurationsController> self(this);
    const bool enabled = co_await window->isLaunchAtStartupEnabled();
    if (!self)
        co_return;
    m_launchAtStartup = enabled;
    emit launchAtStartupChanged();
}

QCoro::Task<void> ConfigurationsController::loadConfigurationData()
{
    QPointer<ConfigurationsController> self(this);
    setLoading(true);
    auto repository = m_configurationRepository;
    QString failure;
    std::optional<Configuration> configuration;
    std::optional<InventoryConfiguration> inventory;
    try {
        if (!repository)
            throw ContainerError("ConfigurationRepository no está registrado");
        configuration = co_await repository->getActiveConfiguration();
        if (!self)
            co_return;
        inventory = co_await repository->getActiveInventoryConfiguration();
    } catch (...) {
        failure = describe();
    }
    if (!self)
        co_return;

    m_configurationRows.clear();
    if (configuration) {
        const Configuration &c = *configuration;
        m_configurationRows = {
            row(QStringLiteral("Envío Automático"), QStringLiteral("switch"), c.sendAuto),
            row(QStringLiteral("Control de Stock"), QStringLiteral("switch"), c.stock),
            row(QStringLiteral("Servidor Alterno SUNAT"), QStringLiteral("switch"), c.sunatAlternateServer),
            row(QStringLiteral("Emisión Bloqueada"), QStringLiteral("switch"), c.lockedEmission),
            row(QStringLiteral("Habilitar WhatsApp"), QStringLiteral("switch"), c.enableWhatsapp),
            row(QStringLiteral("Habilitar Código de Barras"), QStringLiteral("switch"), c.enableBarcode),
            row(QStringLiteral("Impresión Completa"), QStringLiteral("switch"), c.enableFullPrinting),
            row(QString(), QStringLiteral("divider")),
            row(QStringLiteral("Cantidad Decimal"), QStringLiteral("info"), QString::number(c.decimalQuantity)),
            row(QStringLiteral("IGV (%)"), QStringLiteral("info"), QString::number(c.igvRate() * 100, 'f', 2)),
        };
    }
    m_inventoryRows.clear();
    if (inventory) {
        m_inventoryRows = {
            row(QStringLiteral("Control de Stock Activo"), QStringLiteral("switch"), inventory->stockControl),
            row(QStringLiteral("Salida Manual de Lotes"), QStringLiteral("switch"), inventory->manualLotesOutput),
            row(QString(), QStringLiteral("divider")),
            row(QStringLiteral("Estado Sincronización"), QStringLiteral("info"), inventory->syncStatus),
        };
    }
    emit configurationChanged();
    if (!failure.isEmpty()) {
        m_logger->error(QStringLiteral("Error cargando configuraciones de modelo: ") + failure);
        snackbar(QStringLiteral("Error al cargar configuraciones avanzadas: ") + failure, int(SnackbarType::error));
    }
    setLoading(false);
}

// ---------------------------------------------------------------------------
// State helpers

void ConfigurationsController::setLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void ConfigurationsController::setPrinterBusy(bool value)
{
    if (m_isPrinterBusy == value)
        return;
    m_isPrinterBusy = value;
    emit isPrinterBusyChanged();
}

void ConfigurationsController::setScanning(bool value)
{
    if (m_isScanning == value)
        return;
    m_isScanning = value;
    emit isScanningChanged();
}

void ConfigurationsController::setErrorLogs(const QString &text)
{
    m_errorLogs = text;
    emit errorLogsChanged();
}

void ConfigurationsController::setFoundPrinters(PrinterDeviceList printers)
{
    m_foundPrinters = std::move(printers);
    emit printersChanged();
}

void ConfigurationsController::snackbar(const QString &message, int type)
{
    showSnackbarNow(message, SnackbarType(type));
}

bool ConfigurationsController::isServerRunning() const
{
    return m_localServer && m_localServer->isRunning();
}

QVariantList ConfigurationsController::foundPrinters() const
{
    return printerMaps(m_foundPrinters);
}

QVariantList ConfigurationsController::networkPrinters() const
{
    return printerMaps(m_foundPrinters, kNetwork);
}

QVariantList ConfigurationsController::usbPrinters() const
{
    return printerMaps(m_foundPrinters, kUsb);
}

QVariantMap ConfigurationsController::selectedPrinterMap() const
{
    return m_selectedPrinter ? printerMap(*m_selectedPrinter) : QVariantMap();
}

int ConfigurationsController::currentSyncIntervalMinutes() const
{
    if (!m_syncService)
        return 15;
    return int(std::chrono::duration_cast<std::chrono::minutes>(m_syncService->syncInterval()).count());
}

// ---------------------------------------------------------------------------
// Device preferences

void ConfigurationsController::notifySaleScreen(void (*notify)(PosSettingsListener &))
{
    if (!notify)
        return;
    try {
        if (Container::isRegistered<PosSettingsListener>())
            notify(*Container::find<PosSettingsListener>());
    } catch (...) {
        // The sale screen is not open: it reads the preference when it starts.
    }
}

void ConfigurationsController::toggle(bool &field, const QString &key, const QVariant &value,
                                      void (*notify)(PosSettingsListener &))
{
    if (!value.isValid() || value.isNull())
        return;
    field = value.toBool();
    emit preferencesChanged();
    m_preferences->setBool(key, field);
    notifySaleScreen(notify);
}

void ConfigurationsController::togglePOSDiestro(const QVariant &value)
{
    toggle(m_posDiestroEnabled, kPosDiestro, value, [](PosSettingsListener &l) { l.posDiestroListener(); });
}

void ConfigurationsController::toggleSearchItemsWarehouse(const QVariant &value)
{
    toggle(m_searchItemsWarehouse, kSearchItemsWarehouse, value,
           [](PosSettingsListener &l) { l.posSearchItemsWarehouseListener(); });
}

void ConfigurationsController::toggleShowVirtualKeyboard(const QVariant &value)
{
    toggle(m_showVirtualKeyboard, kShowVirtualKeyboard, value,
           [](PosSettingsListener &l) { l.refreshVirtualKeyboardVisibility(); });
}

void ConfigurationsController::toggleAllowSellBelowCost(const QVariant &value)
{
    toggle(m_allowSellBelowCost, kAllowSellBelowCost, value,
           [](PosSettingsListener &l) { l.refreshAllowSellBelowCost(); });
}

void ConfigurationsController::toggleShowItemQuantityInput(const QVariant &value)
{
    toggle(m_showItemQuantityInput, kShowItemQuantityInput, value,
           [](PosSettingsListener &l) { l.refreshShowItemQuantityInput(); });
}

void ConfigurationsController::toggleRoundItemTotals(const QVariant &value)
{
    toggle(m_roundItemTotals, kRoundItemTotals, value, [](PosSettingsListener &l) { l.refreshRoundItemTotals(); });
}

void ConfigurationsController::toggleShowPostSaleModal(const QVariant &value)
{
    toggle(m_showPostSaleModal, kShowPostSaleModal, value);
}

void ConfigurationsController::toggleShowContactOnTicket(const QVariant &value)
{
    toggle(m_showContactOnTicket, kShowContactOnTicket, value);
}

void ConfigurationsController::toggleShowContactOnPdf(const QVariant &value)
{
    toggle(m_showContactOnPdf, kShowContactOnPdf, value);
}

void ConfigurationsController::toggleShowGreetingsOnTicket(const QVariant &value)
{
    toggle(m_showGreetingsOnTicket, kShowGreetingsOnTicket, value);
}

void ConfigurationsController::toggleShowGreetingsOnPdf(const QVariant &value)
{
    toggle(m_showGreetingsOnPdf, kShowGreetingsOnPdf, value);
}

void ConfigurationsController::togglePrintLogo(const QVariant &value)
{
    toggle(m_printLogoEnabled, kPrintLogo, value);
}

void ConfigurationsController::toggleDirectPrint(const QVariant &value)
{
    toggle(m_directPrintEnabled, kDirectPrint, value);
}

void ConfigurationsController::setProductosTabPosition(const QVariant &position)
{
    if (!position.isValid() || position.isNull())
        return;
    m_productosTabPosition = position.toInt();
    emit preferencesChanged();
    m_preferences->setInt(kProductosTabPosition, m_productosTabPosition);
    notifySaleScreen([](PosSettingsListener &l) { l.refreshProductosTabPosition(); });
}

void ConfigurationsController::setDefaultReceiptType(const QVariant &type)
{
    if (!type.isValid() || type.isNull())
        return;
    m_defaultReceiptType = type.toString();
    emit preferencesChanged();
    m_preferences->setString(kDefaultReceiptType, m_defaultReceiptType);
}

void ConfigurationsController::updateContactPhone(const QString &text)
{
    if (m_contactPhone == text && m_preferences->contains(kContactPhone))
        return;
    m_contactPhone = text;
    emit preferencesChanged();
    m_preferences->setString(kContactPhone, text);
}

void ConfigurationsController::updateContactEmail(const QString &text)
{
    if (m_contactEmail == text && m_preferences->contains(kContactEmail))
        return;
    m_contactEmail = text;
    emit preferencesChanged();
    m_preferences->setString(kContactEmail, text);
}

QStringList ConfigurationsController::orientationsFor(const QString &mode, const QString &deviceClass)
{
    const QString portrait = QStringLiteral("portraitUp");
    const QString left = QStringLiteral("landscapeLeft");
    const QString right = QStringLiteral("landscapeRight");
    if (mode == QStringLiteral("portrait"))
        return {portrait};
    if (mode == QStringLiteral("landscape"))
        return {left, right};
    if (deviceClass.isEmpty())
        return {left, right, portrait};
    if (deviceClass == QStringLiteral("tablet"))
        return {left, right};
    return {portrait};
}

void ConfigurationsController::changeOrientationMode(const QString &mode)
{
    m_orientationMode = mode;
    m_preferences->setString(kOrientationMode, mode);
    QString deviceClass;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        switch (Responsive::deviceTypeFor(screen->size())) {
        case Responsive::DeviceType::Phone: deviceClass = QStringLiteral("phone"); break;
        case Responsive::DeviceType::Tablet: deviceClass = QStringLiteral("tablet"); break;
        case Responsive::DeviceType::Desktop: deviceClass = QStringLiteral("desktop"); break;
        }
    }
    // The desktop does not rotate; the allowed set is kept for the
    // platforms that do.
    m_allowedOrientations = orientationsFor(mode, deviceClass);
    emit preferencesChanged();
}

void ConfigurationsController::toggleLaunchAtStartup(const QVariant &value)
{
    detached(toggleLaunchAtStartupAsync(value), QStringLiteral("Error al cambiar el inicio automático"));
}

QCoro::Task<void> ConfigurationsController::toggleLaunchAtStartupAsync(QVariant value)
{
    if (!value.isValid() || value.isNull())
        co_return;
    const bool enabled = value.toBool();
    m_launchAtStartup = enabled;
    emit launchAtStartupChanged();
    auto window = Container::findOrNull<WindowService>();
    if (!window)
        co_return;
    if (enabled)
        co_await window->enableLaunchAtStartup();
    else
        co_await window->disableLaunchAtStartup();
}

void ConfigurationsController::checkForUpdate()
{
    detached(checkForUpdateAsync(), QStringLiteral("Error verificando actualización desde configuraciones"));
}

QCoro::Task<void> ConfigurationsController::checkForUpdateAsync()
{
    QPointer<ConfigurationsController> self(this);
    QString failure;
    try {
        auto updates = Container::find<UpdateService>();
        co_await updates->checkForUpdates();
    } catch (...) {
        failure = describe();
    }
    if (failure.isEmpty() || !self)
        co_return;
    m_logger->error(QStringLiteral("Error verificando actualización desde configuraciones: ") + failure);
    snackbar(QStringLiteral("Ocurrió un error al buscar actualizaciones."), int(SnackbarType::error));
}

// ---------------------------------------------------------------------------
// Printers

QString ConfigurationsController::getPrinterTypeName(const QString &type)
{
    if (type == QStringLiteral("bluetooth") || type == QStringLiteral("bluetooth_classic"))
        return QStringLiteral("Bluetooth Clásico");
    if (type == QStringLiteral("ble"))
        return QStringLiteral("Bluetooth BLE");
    if (type == kNetwork)
        return QStringLiteral("Red/WiFi");
    if (type == kUsb)
        return QStringLiteral("USB");
    return type;
}

QString ConfigurationsController::getPrinterModalIcon(const QString &type)
{
    if (type == QStringLiteral("bluetooth") || type == QStringLiteral("bluetooth_classic"))
        return QStringLiteral("bluetooth");
    if (type == QStringLiteral("ble"))
        return QStringLiteral("bluetooth-audio");
    if (type == kNetwork)
        return QStringLiteral("wifi");
    if (type == kUsb)
        return QStringLiteral("usb");
    return QStringLiteral("printer");
}

QString ConfigurationsController::getPrinterTypeColor(const QString &type)
{
    if (type == QStringLiteral("bluetooth") || type == QStringLiteral("bluetooth_classic"))
        return QStringLiteral("#2196F3");
    if (type == QStringLiteral("ble"))
        return QStringLiteral("#9C27B0");
    if (type == kNetwork)
        return QStringLiteral("#4CAF50");
    if (type == kUsb)
        return QStringLiteral("#FFC107");
    return QStringLiteral("#9ACBD0");
}

void ConfigurationsController::setPrinterTabIndex(int index)
{
    if (m_printerTabIndex == index)
        return;
    m_printerTabIndex = index;
    emit printerTabIndexChanged();
    // The list follows the tab at once; its scan starts a moment later.
    if (m_printerService)
        onDevicesChanged(m_printerService->devices());
    QTimer::singleShot(m_timings.tabChangeScanDelay, this, [this, index] { scanByTab(index); });
}

void ConfigurationsController::onDevicesChanged(const PrinterDeviceList &devices)
{
    PrinterDeviceList listed;
    bool selectionChanged = false;
    for (PrinterDevice device : devices) {
        if (device.type == kUsb && device.raw && m_selectedPrinter && device.address == m_selectedPrinter->address) {
            m_selectedPrinter = device;
            selectionChanged = true;
        }
        if ((device.type == QStringLiteral("ble") || device.type == QStringLiteral("bluetooth"))
            && looksLikeClassicPrinter(device.name)) {
            device.type = QStringLiteral("bluetooth_classic");
        }
        const QString wanted = m_printerTabIndex == 0 ? kNetwork : m_printerTabIndex == 1 ? kUsb : QString();
        if (!wanted.isEmpty() && device.type == wanted)
            listed.append(device);
    }
    if (selectionChanged)
        emit selectedPrinterChanged();
    setFoundPrinters(listed);
}

void ConfigurationsController::scanByTab(int tab)
{
    detached(scanByTabAsync(tab), QStringLiteral("Error en escaneo por tab"));
}

void ConfigurationsController::scanNetworkPrinters()
{
    setPrinterTabIndex(0);
    scanByTab(0);
}

void ConfigurationsController::scanUsbPrinters()
{
    setPrinterTabIndex(1);
    scanByTab(1);
}

QCoro::Task<bool> ConfigurationsController::showPermissionDialog()
{
    co_return co_await ConfirmDialog::show(
        QStringLiteral("Permisos Requeridos"),
        QStringLiteral("Para escanear impresoras Bluetooth, la aplicación necesita:\n\n• Permiso de ubicación (para "
                       "descubrir dispositivos)\n• Permisos de Bluetooth\n\n¿Deseas conceder estos permisos?"),
        {}, QStringLiteral("Conceder"));
}

QCoro::Task<void> ConfigurationsController::scanByTabAsync(int tab)
{
    if (m_isScanning)
        co_return;
    QPointer<ConfigurationsController> self(this);
    if (tab == 0 && !m_hasBluetoothPermissions()) {
        const bool granted = co_await showPermissionDialog();
        if (!self || !granted || m_isScanning)
            co_return;
    }
    auto printers = m_printerService;
    if (!printers)
        co_return;
    const Timings timings = m_timings;
    setScanning(true);
    setPrinterBusy(true);
    setFoundPrinters({});

    QString failure;
    try {
        if (tab == 0) {
            co_await printers->startScan(PrinterConnectionType::Network);
        } else if (tab == 1) {
            co_await printers->startScan(PrinterConnectionType::Usb);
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
                PrinterDeviceList merged = m_foundPrinters;
                merged.append(extra);
                setFoundPrinters(merged);
            }
        }
        if (!self)
            co_return;
        co_await QCoro::sleepFor(timings.afterScan);
    } catch (...) {
        failure = describe();
    }
    printers->stopScan();
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_logger->error(QStringLiteral("Error en escaneo por tab: ") + failure);
        snackbar(QStringLiteral("Error al escanear impresoras: ") + failure, int(SnackbarType::error));
    }
    setScanning(false);
    setPrinterBusy(false);
}

QCoro::Task<PrinterDeviceList> ConfigurationsController::scanWindowsUSBFallback()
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
                logger->error(QStringLiteral("Intento ") + QString::number(attempt) + QStringLiteral(" falló: ")
                              + describe());
            }
        }
    } catch (...) {
        logger->error(QStringLiteral("Error en método alternativo USB: ") + describe());
        co_return {};
    }
    co_return result;
}

std::optional<ConfigurationsController::PrinterAddress> ConfigurationsController::parsePrinterAddress(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9.-]+)(?::(\\d{1,5}))?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    PrinterAddress address;
    address.host = match.captured(1);
    if (match.hasCaptured(2)) {
        const int port = match.captured(2).toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
        address.port = port;
    }
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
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
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    for (const QString &part : address.host.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return std::nullopt;
    }
    return address;
}

void ConfigurationsController::addNetworkPrinter(const QString &address)
{
    detached(addNetworkPrinterAsync(address), QStringLiteral("Error al agregar la impresora"));
}

QCoro::Task<void> ConfigurationsController::addNetworkPrinterAsync(QString text)
{
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        co_return;
    auto printers = m_printerService;
    const quint16 printerPort = printers ? printers->networkPort() : 9100;
    const auto parsed = parsePrinterAddress(typed);
    if (!parsed) {
        snackbar(QStringLiteral("Dirección de impresora no válida: ") + typed, int(SnackbarType::error));
        co_return;
    }
    if (parsed->port && *parsed->port != printerPort) {
        snackbar(QStringLiteral("Las impresoras de red se conectan por el puerto ") + QString::number(printerPort),
                 int(SnackbarType::error));
        co_return;
    }
    const QString host = parsed->host;
    QPointer<ConfigurationsController> self(this);
    setPrinterBusy(true);
    QString failure;
    bool reachable = false;
    try {
        if (!printers)
            throw ContainerError("PrinterService no está registrado");
        PrinterDevice probe(QStringLiteral("Test"), host, kNetwork);
        reachable = co_await printers->checkConnection(probe);
    } catch (...) {
        failure = describe();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        snackbar(QStringLiteral("Error: ") + failure, int(SnackbarType::error));
    } else if (reachable) {
        PrinterDevice device(QStringLiteral("Impresora Red ") + host, host, kNetwork);
        const bool listed = std::any_of(m_foundPrinters.cbegin(), m_foundPrinters.cend(), [&](const PrinterDevice &d) {
            return d.type == kNetwork && d.address == host;
        });
        if (!listed) {
            PrinterDeviceList list = m_foundPrinters;
            list.append(device);
            setFoundPrinters(list);
        }
        snackbar(QStringLiteral("Impresora agregada correctamente"), int(SnackbarType::success));
    } else {
        snackbar(QStringLiteral("No se pudo conectar con ") + host + QLatin1Char(':') + QString::number(printerPort),
                 int(SnackbarType::error));
    }
    setPrinterBusy(false);
}

void ConfigurationsController::selectPrinter(const QString &address)
{
    for (const PrinterDevice &device : std::as_const(m_foundPrinters)) {
        if (device.address == address) {
            detached(selectPrinterAsync(device), QStringLiteral("Error al seleccionar impresora"));
            return;
        }
    }
}

QCoro::Task<void> ConfigurationsController::selectPrinterAsync(PrinterDevice printer)
{
    m_selectedPrinter = printer;
    emit selectedPrinterChanged();
    try {
        Preferences &p = *m_preferences;
        PrinterService::saveSelectedPrinter(p, printer);
        if (printer.raw && printer.type == kUsb && printer.raw->connectionType()) {
            p.setBool(printer.address + QStringLiteral("_is_usb"), true);
            p.setString(printer.address + QStringLiteral("_usb_vendor_id"),
                        printer.raw->vendorId ? QString::number(printer.raw->vendorId) : QString());
            p.setString(printer.address + QStringLiteral("_usb_product_id"),
                        printer.raw->productId ? QString::number(printer.raw->productId) : QString());
        }
        snackbar(QStringLiteral("Impresora \"") + printer.name + QStringLiteral("\" seleccionada correctamente"),
                 int(SnackbarType::success));
    } catch (...) {
        const QString message = QStringLiteral("Error al seleccionar impresora: ") + describe();
        m_logger->error(message);
        snackbar(message, int(SnackbarType::error));
    }
    co_return;
}

void ConfigurationsController::removeSelectedPrinter()
{
    detached(removeSelectedPrinterAsync(), QStringLiteral("Error al remover impresora"));
}

QCoro::Task<void> ConfigurationsController::removeSelectedPrinterAsync()
{
    try {
        Preferences &p = *m_preferences;
        const QString address = m_selectedPrinter ? m_selectedPrinter->address
                                                  : p.getStringOr(QString::fromLatin1(PrinterService::selectedPrinterAddressKey), QString());
        PrinterService::removeSelectedPrinter(p);
        if (!address.isEmpty()) {
            p.remove(PrinterService::rawNameKey(address));
            p.remove(PrinterService::rawAddressKey(address));
            p.remove(PrinterService::rawTypeKey(address));
            p.remove(address + QStringLiteral("_is_usb"));
            p.remove(address + QStringLiteral("_usb_vendor_id"));
            p.remove(address + QStringLiteral("_usb_product_id"));
        }
        m_selectedPrinter.reset();
        emit selectedPrinterChanged();
        snackbar(QStringLiteral("Impresora removida correctamente"), int(SnackbarType::success));
    } catch (...) {
        const QString message = QStringLiteral("Error al remover impresora: ") + describe();
        m_logger->error(message);
        snackbar(message, int(SnackbarType::error));
    }
    co_return;
}

// ---------------------------------------------------------------------------
// Local server, synchronisation, image cache

void ConfigurationsController::startServer()
{
    detached(startServerAsync(), QStringLiteral("Error al iniciar el servidor"));
}

QCoro::Task<void> ConfigurationsController::startServerAsync()
{
    QPointer<ConfigurationsController> self(this);
    auto server = m_localServer ? m_localServer : Container::findOrNull<LocalServerService>();
    if (server && server->isRunning())
        co_return;
    QString failure;
    try {
        if (!server)
            throw ContainerError("El servicio de servidor local no está activo");
        co_await server->startServer();
        // The service logs a port it cannot open and stays stopped.
        if (!server->isRunning())
            failure = QStringLiteral("no se pudo abrir el puerto ") + QString::number(server->port());
    } catch (...) {
        failure = describe();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        const QString message = QStringLiteral("Error al iniciar el servidor: ") + failure;
        m_logger->error(message);
        snackbar(message + QLatin1Char('.'), int(SnackbarType::warning));
        emit isServerRunningChanged();
        co_return;
    }
    if (!m_localServer) {
        m_localServer = server;
        connect(server.get(), &LocalServerService::runningChanged, this,
                &ConfigurationsController::isServerRunningChanged);
    }
    m_preferences->setBool(kIsServerRunning, true);
    emit isServerRunningChanged();
    snackbar(QStringLiteral("Se inicio el servidor local."), int(SnackbarType::warning));
}

void ConfigurationsController::stopServer()
{
    detached(stopServerAsync(), QStringLiteral("Error al detener el servidor"));
}

QCoro::Task<void> ConfigurationsController::stopServerAsync()
{
    QPointer<ConfigurationsController> self(this);
    auto server = m_localServer;
    if (!server || !server->isRunning())
        co_return;
    QString failure;
    try {
        co_await server->stopServer();
    } catch (...) {
        failure = describe();
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        const QString message = QStringLiteral("Error al detener el servidor: ") + failure;
        m_logger->error(message);
        snackbar(message + QLatin1Char('.'), int(SnackbarType::warning));
        co_return;
    }
    m_preferences->setBool(kIsServerRunning, false);
    emit isServerRunningChanged();
    snackbar(QStringLiteral("Se detuvo el servidor local."), int(SnackbarType::warning));
}

void ConfigurationsController::showServerQrCode()
{
    detached(showServerQrCodeAsync(), QStringLiteral("Error al mostrar el código QR del servidor"));
}

QCoro::Task<void> ConfigurationsController::showServerQrCodeAsync()
{
    if (m_selectedMode != 2)
        co_return;
    auto server = m_localServer ? m_localServer : Container::findOrNull<LocalServerService>();
    if (!server) {
        m_logger->error(QStringLiteral("Error al mostrar el código QR del servidor: ")
                        + QStringLiteral("LocalServerService no está registrado"));
        snackbar(QStringLiteral("El servicio de servidor local no está activo."), int(SnackbarType::error));
        co_return;
    }
    const quint16 port = server->isRunning() ? server->port() : LocalServerService::DefaultPort;
    m_serverAddress = QStringLiteral("http://") + server->getServerDomain() + QLatin1Char(':') + QString::number(port);
    m_serverQrImage = qrImageUrl(m_serverAddress, 200, 10);
    emit serverQrChanged();
    emit serverQrRequested();
    co_return;
}

void ConfigurationsController::updateSyncInterval(int minutes)
{
    if (minutes < 15) {
        snackbar(QStringLiteral("El intervalo mínimo de sincronización es de 15 minutos. Se ha ajustado automáticamente."),
                 int(SnackbarType::warning));
        minutes = 15;
    }
    auto sync = m_syncService ? m_syncService : Container::findOrNull<SyncService>();
    if (sync) {
        if (!m_syncService) {
            m_syncService = sync;
            connect(sync.get(), &SyncService::syncIntervalChanged, this, &ConfigurationsController::syncIntervalChanged);
        }
        sync->startPeriodicSync(std::chrono::minutes(minutes));
    } else {
        // No service in this process yet: the next one starts with it.
        m_preferences->setInt(SyncService::IntervalPreference, minutes);
    }
    emit syncIntervalChanged();
    snackbar(QStringLiteral("Intervalo de sincronización actualizado a ") + QString::number(minutes)
                 + QStringLiteral(" minutos"),
             int(SnackbarType::success));
}

bool ConfigurationsController::submitSyncInterval(const QString &text)
{
    bool ok = false;
    const int minutes = text.trimmed().toInt(&ok);
    if (!ok || minutes <= 0)
        return false;
    updateSyncInterval(minutes);
    return true;
}

void ConfigurationsController::clearImageCache()
{
    detached(clearImageCacheAsync(), QStringLiteral("Error al limpiar el caché"));
}

QCoro::Task<void> ConfigurationsController::clearImageCacheAsync()
{
    QPointer<ConfigurationsController> self(this);
    const bool confirmed = co_await ConfirmDialog::show(
        QStringLiteral("Limpiar Caché"),
        QStringLiteral("¿Está seguro de que desea eliminar todas las imágenes en caché (logos, etc.)?"), {},
        QStringLiteral("Limpiar"));
    if (!self || !confirmed)
        co_return;
    setLoading(true);
    try {
        ImageDownloadService::clearCachedLogos();
        snackbar(QStringLiteral("Caché de imágenes limpiado con éxito."), int(SnackbarType::success));
    } catch (...) {
        const QString message = QStringLiteral("Error al limpiar el caché: ") + describe();
        m_logger->error(message);
        snackbar(message, int(SnackbarType::error));
    }
    setLoading(false);
}

// ---------------------------------------------------------------------------
// Error log

void ConfigurationsController::showErrorLogs()
{
    detached(showErrorLogsAsync(), QStringLiteral("Error al leer los logs"));
}

QCoro::Task<void> ConfigurationsController::showErrorLogsAsync()
{
    setLoading(true);
    try {
        const auto text = ErrorLogService::instance()->read();
        setErrorLogs(text ? *text : NoLogsText);
        Router::current().toNamed(QStringLiteral("/error-logs"));
    } catch (...) {
        const QString message = QStringLiteral("Error al leer los logs: ") + describe();
        m_logger->error(message);
        snackbar(message, int(SnackbarType::error));
    }
    setLoading(false);
    co_return;
}

void ConfigurationsController::downloadErrorLogs()
{
    detached(downloadErrorLogsAsync(), QStringLiteral("Error al descargar los logs"));
}

QCoro::Task<void> ConfigurationsController::downloadErrorLogsAsync()
{
    if (m_errorLogs.isEmpty() || m_errorLogs == NoLogsText) {
        snackbar(QStringLiteral("No hay logs para descargar."), int(SnackbarType::warning));
        co_return;
    }
    setLoading(true);
    QString failure;
    ErrorLogService::SaveResult result;
    try {
        // Straight into the downloads folder: no question is asked.
        result = ErrorLogService::instance()->saveCopy();
    } catch (...) {
        failure = describe();
    }
    if (!failure.isEmpty()) {
        m_logger->error(QStringLiteral("Error al descargar los logs: ") + failure);
        snackbar(QStringLiteral("Error al descargar los logs: ") + failure, int(SnackbarType::error));
    } else {
        switch (result.outcome) {
        case ErrorLogService::SaveResult::Outcome::FileMissing:
            snackbar(QStringLiteral("No se encontró el archivo de logs."), int(SnackbarType::info));
            break;
        case ErrorLogService::SaveResult::Outcome::NoDownloadsFolder:
            snackbar(QStringLiteral("No se pudo acceder al directorio de descargas."), int(SnackbarType::error));
            break;
        case ErrorLogService::SaveResult::Outcome::Saved:
            snackbar(QStringLiteral("Logs descargados en ") + result.path + QLatin1Char('.'), int(SnackbarType::success));
            break;
        }
    }
    setLoading(false);
    co_return;
}

void ConfigurationsController::shareErrorLogs()
{
    detached(shareErrorLogsAsync(), QStringLiteral("Error al compartir los logs"));
}

QCoro::Task<void> ConfigurationsController::shareErrorLogsAsync()
{
    if (m_errorLogs.isEmpty() || m_errorLogs == NoLogsText) {
        snackbar(QStringLiteral("No hay logs para compartir."), int(SnackbarType::success));
        co_return;
    }
    QPointer<ConfigurationsController> self(this);
    auto logs = ErrorLogService::instance();
    auto logger = m_logger;
    setLoading(true);
    QString failure;
    bool shared = false;
    try {
        shared = co_await logs->share(QStringLiteral("Logs de errores de Zorvane Point of Sale"));
    } catch (...) {
        failure = describe();
    }
    if (!failure.isEmpty()) {
        logger->error(QStringLiteral("Error al compartir los logs: ") + failure);
        snackbar(QStringLiteral("Error al compartir los logs: ") + failure, int(SnackbarType::error));
    } else if (!shared) {
        snackbar(QStringLiteral("No se encontró el archivo de logs."), int(SnackbarType::error));
    } else {
        snackbar(QStringLiteral("Logs compartidos exitosamente."), int(SnackbarType::success));
    }
    if (self)
        setLoading(false);
}

void ConfigurationsController::copyErrorLogs()
{
    if (m_errorLogs.isEmpty() || m_errorLogs == NoLogsText) {
        snackbar(QStringLiteral("No hay logs para copiar."), int(SnackbarType::warning));
        return;
    }
    ErrorLogService::instance()->copy(m_errorLogs);
    snackbar(QStringLiteral("Logs copiados al portapapeles."), int(SnackbarType::success));
}

void ConfigurationsController::closeErrorLogs()
{
    Router::current().back();
}
