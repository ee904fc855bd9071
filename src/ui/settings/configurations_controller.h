#pragma once

#include "printing/printer_device.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConfigurationRepository;
class LocalServerService;
class Logger;
class Preferences;
class PrinterService;
class SyncService;

// The settings screen ("/configurations") and the error-log viewer
// ("/error-logs"): the device preferences that shape the sale screen,
// receipts and PDFs; the receipt printer; the local server (mode 2); the
// synchronisation interval; the image cache; the error log. Every switch is
// written to the preference store at once. Created per visit by its
// binding, which runs onInit().
class ConfigurationsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la navegación")

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isPrinterBusy READ isPrinterBusy NOTIFY isPrinterBusyChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY selectedModeChanged)
    Q_PROPERTY(QString errorLogs READ errorLogs NOTIFY errorLogsChanged)
    Q_PROPERTY(bool isServerRunning READ isServerRunning NOTIFY isServerRunningChanged)

    // Printers: each a map {name, address, type, typeName, typeColor, typeIcon}.
    Q_PROPERTY(QVariantList foundPrinters READ foundPrinters NOTIFY printersChanged)
    Q_PROPERTY(QVariantList networkPrinters READ networkPrinters NOTIFY printersChanged)
    Q_PROPERTY(QVariantList usbPrinters READ usbPrinters NOTIFY printersChanged)
    Q_PROPERTY(bool hasSelectedPrinter READ hasSelectedPrinter NOTIFY selectedPrinterChanged)
    Q_PROPERTY(QVariantMap selectedPrinter READ selectedPrinterMap NOTIFY selectedPrinterChanged)
    Q_PROPERTY(int printerTabIndex READ printerTabIndex WRITE setPrinterTabIndex NOTIFY printerTabIndexChanged)

    // Device preferences.
    Q_PROPERTY(bool printLogoEnabled READ printLogoEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(bool directPrintEnabled READ directPrintEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(QString orientationMode READ orientationMode NOTIFY preferencesChanged)
    Q_PROPERTY(bool posDiestroEnabled READ posDiestroEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(bool searchItemsWarehouse READ searchItemsWarehouse NOTIFY preferencesChanged)
    Q_PROPERTY(bool showVirtualKeyboard READ showVirtualKeyboard NOTIFY preferencesChanged)
    Q_PROPERTY(QString defaultReceiptType READ defaultReceiptType NOTIFY preferencesChanged)
    Q_PROPERTY(bool allowSellBelowCost READ allowSellBelowCost NOTIFY preferencesChanged)
    Q_PROPERTY(bool showItemQuantityInput READ showItemQuantityInput NOTIFY preferencesChanged)
    Q_PROPERTY(bool roundItemTotals READ roundItemTotals NOTIFY preferencesChanged)
    Q_PROPERTY(int productosTabPosition READ productosTabPosition NOTIFY preferencesChanged)
    Q_PROPERTY(bool showPostSaleModal READ showPostSaleModal NOTIFY preferencesChanged)
    Q_PROPERTY(QString contactPhone READ contactPhone NOTIFY preferencesChanged)
    Q_PROPERTY(QString contactEmail READ contactEmail NOTIFY preferencesChanged)
    Q_PROPERTY(bool showContactOnTicket READ showContactOnTicket NOTIFY preferencesChanged)
    Q_PROPERTY(bool showContactOnPdf READ showContactOnPdf NOTIFY preferencesChanged)
    Q_PROPERTY(bool showGreetingsOnTicket READ showGreetingsOnTicket NOTIFY preferencesChanged)
    Q_PROPERTY(bool showGreetingsOnPdf READ showGreetingsOnPdf NOTIFY preferencesChanged)
    // The orientations the screen may take after the last change of mode:
    // "portraitUp", "landscapeLeft", "landscapeRight".
    Q_PROPERTY(QStringList allowedOrientations READ allowedOrientations NOTIFY preferencesChanged)
    Q_PROPERTY(bool launchAtStartup READ launchAtStartup NOTIFY launchAtStartupChanged)

    // The tenant's configuration, read-only: rows {title, kind ("switch",
    // "info", "divider"), value}.
    Q_PROPERTY(bool hasConfiguration READ hasConfiguration NOTIFY configurationChanged)
    Q_PROPERTY(bool hasInventoryConfiguration READ hasInventoryConfiguration NOTIFY configurationChanged)
    Q_PROPERTY(QVariantList configurationRows READ configurationRows NOTIFY configurationChanged)
    Q_PROPERTY(QVariantList inventoryConfigurationRows READ inventoryConfigurationRows NOTIFY configurationChanged)

    Q_PROPERTY(int currentSyncIntervalMinutes READ currentSyncIntervalMinutes NOTIFY syncIntervalChanged)
    // The address of the last "Compartir Conexión" and its QR as an image URL.
    Q_PROPERTY(QString serverAddress READ serverAddress NOTIFY serverQrChanged)
    Q_PROPERTY(QString serverQrImage READ serverQrImage NOTIFY serverQrChanged)

public:
    // Every wait of the screen (tests shorten them).
    struct Timings {
        using ms = std::chrono::milliseconds;
        ms tabChangeScanDelay{1000}; // a tab change starts its scan after this
        ms usbFallbackWait{6000};    // after a USB scan, before the fallback check
        ms afterScan{4000};          // after a tab's scan
        ms fallbackAfterScan{3000};  // after each scan of the USB fallback
    };

    static inline const QString NoLogsText = QStringLiteral("No se encontraron logs de errores.");

    explicit ConfigurationsController(QObject *parent = nullptr);
    ~ConfigurationsController() override;

    void setTimings(const Timings &timings) { m_timings = timings; }
    // Whether Bluetooth scanning is allowed (desktop: always).
    void setBluetoothPermissionCheck(std::function<bool()> check) { m_hasBluetoothPermissions = std::move(check); }

    // Loads everything (preferences, printer, server state, tenant
    // configuration) and subscribes to the printer list. The loads that
    // wait run without being awaited.
    void onInit();
    QCoro::Task<void> loadConfigurationData();

    // --- state
    bool isLoading() const { return m_isLoading; }
    bool isPrinterBusy() const { return m_isPrinterBusy; }
    bool isScanning() const { return m_isScanning; }
    int selectedMode() const { return m_selectedMode; }
    QString errorLogs() const { return m_errorLogs; }
    bool isServerRunning() const;
    QVariantList foundPrinters() const;
    QVariantList networkPrinters() const;
    QVariantList usbPrinters() const;
    bool hasSelectedPrinter() const { return m_selectedPrinter.has_value(); }
    std::optional<PrinterDevice> selectedPrinter() const { return m_selectedPrinter; }
    QVariantMap selectedPrinterMap() const;
    PrinterDeviceList foundPrinterDevices() const { return m_foundPrinters; }
    int printerTabIndex() const { return m_printerTabIndex; }
    void setPrinterTabIndex(int index);

    bool printLogoEnabled() const { return m_printLogoEnabled; }
    bool directPrintEnabled() const { return m_directPrintEnabled; }
    QString orientationMode() const { return m_orientationMode; }
    bool posDiestroEnabled() const { return m_posDiestroEnabled; }
    bool searchItemsWarehouse() const { return m_searchItemsWarehouse; }
    bool showVirtualKeyboard() const { return m_showVirtualKeyboard; }
    QString defaultReceiptType() const { return m_defaultReceiptType; }
    bool allowSellBelowCost() const { return m_allowSellBelowCost; }
    bool showItemQuantityInput() const { return m_showItemQuantityInput; }
    bool roundItemTotals() const { return m_roundItemTotals; }
    int productosTabPosition() const { return m_productosTabPosition; }
    bool showPostSaleModal() const { return m_showPostSaleModal; }
    QString contactPhone() const { return m_contactPhone; }
    QString contactEmail() const { return m_contactEmail; }
    bool showContactOnTicket() const { return m_showContactOnTicket; }
    bool showContactOnPdf() const { return m_showContactOnPdf; }
    bool showGreetingsOnTicket() const { return m_showGreetingsOnTicket; }
    bool showGreetingsOnPdf() const { return m_showGreetingsOnPdf; }
    QStringList allowedOrientations() const { return m_allowedOrientations; }
    bool launchAtStartup() const { return m_launchAtStartup; }
    bool hasConfiguration() const { return !m_configurationRows.isEmpty(); }
    bool hasInventoryConfiguration() const { return !m_inventoryRows.isEmpty(); }
    QVariantList configurationRows() const { return m_configurationRows; }
    QVariantList inventoryConfigurationRows() const { return m_inventoryRows; }
    int currentSyncIntervalMinutes() const;
    QString serverAddress() const { return m_serverAddress; }
    QString serverQrImage() const { return m_serverQrImage; }

    // --- device preferences (a null value changes nothing)
    Q_INVOKABLE void togglePOSDiestro(const QVariant &value);
    Q_INVOKABLE void toggleSearchItemsWarehouse(const QVariant &value);
    Q_INVOKABLE void toggleShowVirtualKeyboard(const QVariant &value);
    Q_INVOKABLE void toggleAllowSellBelowCost(const QVariant &value);
    Q_INVOKABLE void toggleShowItemQuantityInput(const QVariant &value);
    Q_INVOKABLE void toggleRoundItemTotals(const QVariant &value);
    Q_INVOKABLE void toggleShowPostSaleModal(const QVariant &value);
    Q_INVOKABLE void toggleShowContactOnTicket(const QVariant &value);
    Q_INVOKABLE void toggleShowContactOnPdf(const QVariant &value);
    Q_INVOKABLE void toggleShowGreetingsOnTicket(const QVariant &value);
    Q_INVOKABLE void toggleShowGreetingsOnPdf(const QVariant &value);
    Q_INVOKABLE void togglePrintLogo(const QVariant &value);
    Q_INVOKABLE void toggleDirectPrint(const QVariant &value);
    Q_INVOKABLE void setProductosTabPosition(const QVariant &position);
    Q_INVOKABLE void setDefaultReceiptType(const QVariant &type);
    Q_INVOKABLE void updateContactPhone(const QString &text);
    Q_INVOKABLE void updateContactEmail(const QString &text);
    Q_INVOKABLE void changeOrientationMode(const QString &mode);
    Q_INVOKABLE void toggleLaunchAtStartup(const QVariant &value);
    QCoro::Task<void> toggleLaunchAtStartupAsync(QVariant value);
    Q_INVOKABLE void checkForUpdate();
    QCoro::Task<void> checkForUpdateAsync();

    // The orientations allowed for a mode on a device class ("phone",
    // "tablet", "desktop"; empty: no screen known).
    static QStringList orientationsFor(const QString &mode, const QString &deviceClass);

    // --- printers
    Q_INVOKABLE void scanByTab(int tab);
    QCoro::Task<void> scanByTabAsync(int tab);
    Q_INVOKABLE void scanNetworkPrinters();
    Q_INVOKABLE void scanUsbPrinters();
    Q_INVOKABLE void addNetworkPrinter(const QString &address);
    QCoro::Task<void> addNetworkPrinterAsync(QString address);
    // The printer of the found list (or the chosen one) with that address.
    Q_INVOKABLE void selectPrinter(const QString &address);
    QCoro::Task<void> selectPrinterAsync(PrinterDevice printer);
    Q_INVOKABLE void removeSelectedPrinter();
    QCoro::Task<void> removeSelectedPrinterAsync();
    Q_INVOKABLE static QString getPrinterTypeName(const QString &type);
    Q_INVOKABLE static QString getPrinterModalIcon(const QString &type);
    Q_INVOKABLE static QString getPrinterTypeColor(const QString &type);

    // A network printer's address as typed: an IPv4 address or a host
    // name, with an optional ":port"; none when it is neither.
    struct PrinterAddress {
        QString host;
        std::optional<int> port;
    };
    static std::optional<PrinterAddress> parsePrinterAddress(const QString &text);

    // --- local server, synchronisation, image cache
    Q_INVOKABLE void startServer();
    QCoro::Task<void> startServerAsync();
    Q_INVOKABLE void stopServer();
    QCoro::Task<void> stopServerAsync();
    Q_INVOKABLE void showServerQrCode();
    QCoro::Task<void> showServerQrCodeAsync();
    Q_INVOKABLE void updateSyncInterval(int minutes);
    // "Guardar" or Enter in the minutes field: true when the text was a
    // whole number above 0 (and the interval was updated).
    Q_INVOKABLE bool submitSyncInterval(const QString &text);
    Q_INVOKABLE void clearImageCache();
    QCoro::Task<void> clearImageCacheAsync();

    // --- error log
    Q_INVOKABLE void showErrorLogs();
    QCoro::Task<void> showErrorLogsAsync();
    Q_INVOKABLE void downloadErrorLogs();
    QCoro::Task<void> downloadErrorLogsAsync();
    Q_INVOKABLE void shareErrorLogs();
    QCoro::Task<void> shareErrorLogsAsync();
    Q_INVOKABLE void copyErrorLogs();
    // The viewer's back button: returns to the settings screen.
    Q_INVOKABLE void closeErrorLogs();

signals:
    void isLoadingChanged();
    void isPrinterBusyChanged();
    void isScanningChanged();
    void selectedModeChanged();
    void errorLogsChanged();
    void isServerRunningChanged();
    void printersChanged();
    void selectedPrinterChanged();
    void printerTabIndexChanged();
    void preferencesChanged();
    void launchAtStartupChanged();
    void configurationChanged();
    void syncIntervalChanged();
    void serverQrChanged();
    // The view opens the QR dialog.
    void serverQrRequested();

private:
    void initializeController();
    void loadSelectedMode();
    void loadServerState();
    void setupPrinterListener();
    void initSharedPreferences();
    QCoro::Task<void> loadLaunchAtStartup();
    void onDevicesChanged(const PrinterDeviceList &devices);
    QCoro::Task<PrinterDeviceList> scanWindowsUSBFallback();
    QCoro::Task<bool> showPermissionDialog();

    void setLoading(bool value);
    void setPrinterBusy(bool value);
    void setScanning(bool value);
    void setErrorLogs(const QString &text);
    void setFoundPrinters(PrinterDeviceList printers);

    // Sets a flag field, writes its key and tells the sale screen.
    void toggle(bool &field, const QString &key, const QVariant &value,
                void (*notify)(class PosSettingsListener &) = nullptr);
    void notifySaleScreen(void (*notify)(class PosSettingsListener &));
    void snackbar(const QString &message, int type);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<PrinterService> m_printerService;
    std::shared_ptr<ConfigurationRepository> m_configurationRepository;
    std::shared_ptr<LocalServerService> m_localServer;
    std::shared_ptr<SyncService> m_syncService;
    QMetaObject::Connection m_printerConnection;
    Timings m_timings;
    std::function<bool()> m_hasBluetoothPermissions;

    bool m_isLoading = false;
    bool m_isPrinterBusy = false;
    bool m_isScanning = false;
    int m_selectedMode = 0;
    QString m_errorLogs;
    PrinterDeviceList m_foundPrinters;
    std::optional<PrinterDevice> m_selectedPrinter;
    int m_printerTabIndex = 0;

    bool m_printLogoEnabled = true;
    bool m_directPrintEnabled = false;
    QString m_orientationMode = QStringLiteral("auto");
    bool m_posDiestroEnabled = true;
    bool m_searchItemsWarehouse = true;
    bool m_showVirtualKeyboard = true;
    QString m_defaultReceiptType = QStringLiteral("NOTA DE VENTA");
    bool m_allowSellBelowCost = false;
    bool m_showItemQuantityInput = false;
    bool m_roundItemTotals = false;
    int m_productosTabPosition = 1;
    bool m_showPostSaleModal = true;
    QString m_contactPhone;
    QString m_contactEmail;
    bool m_showContactOnTicket = false;
    bool m_showContactOnPdf = false;
    bool m_showGreetingsOnTicket = false;
    bool m_showGreetingsOnPdf = false;
    QStringList m_allowedOrientations;
    bool m_launchAtStartup = false;

    QVariantList m_configurationRows;
    QVariantList m_inventoryRows;
    QString m_serverAddress;
    QString m_serverQrImage;
};
