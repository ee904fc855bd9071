#pragma once

#include "error_log_viewer.h"
#include "printer_settings.h"
#include "server_settings.h"

#include "core/data_changes.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ConfigurationRepository;
class Logger;
class Preferences;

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
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY selectedModeChanged)

    // The receipt printer: found, added, chosen, removed.
    Q_PROPERTY(PrinterSettings *printers READ printers CONSTANT)
    // The shop server and the synchronisation interval.
    Q_PROPERTY(ServerSettings *server READ server CONSTANT)
    // The error-log viewer.
    Q_PROPERTY(ErrorLogViewer *errorLog READ errorLog CONSTANT)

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


public:
    // The printer scans' waits (tests shorten them).
    using Timings = PrinterSettings::Timings;

    static inline const QString NoLogsText = ErrorLogViewer::NoLogsText;

    explicit ConfigurationsController(QObject *parent = nullptr);
    ~ConfigurationsController() override;

    void setTimings(const Timings &timings) { m_printers->setTimings(timings); }
    // Whether Bluetooth scanning is allowed (desktop: always).
    void setBluetoothPermissionCheck(std::function<bool()> check) { m_printers->setBluetoothPermissionCheck(std::move(check)); }
    PrinterSettings *printers() const { return m_printers; }
    ServerSettings *server() const { return m_server; }
    ErrorLogViewer *errorLog() const { return m_errorLog; }

    // Loads everything (preferences, printer, server state, tenant
    // configuration) and subscribes to the printer list. The loads that
    // wait run without being awaited.
    void onInit();
    QCoro::Task<void> loadConfigurationData();

    // --- state
    bool isLoading() const { return m_isLoading; }
    int selectedMode() const { return m_selectedMode; }

    // The switches, one per preference key.
    enum Switch {
        PrintLogo,
        DirectPrint,
        PosDiestro,
        SearchItemsWarehouse,
        ShowVirtualKeyboard,
        AllowSellBelowCost,
        ShowItemQuantityInput,
        RoundItemTotals,
        ShowPostSaleModal,
        ShowContactOnTicket,
        ShowContactOnPdf,
        ShowGreetingsOnTicket,
        ShowGreetingsOnPdf,
        SwitchCount
    };
    bool isOn(Switch which) const { return m_switches[which]; }

    bool printLogoEnabled() const { return isOn(PrintLogo); }
    bool directPrintEnabled() const { return isOn(DirectPrint); }
    QString orientationMode() const { return m_orientationMode; }
    bool posDiestroEnabled() const { return isOn(PosDiestro); }
    bool searchItemsWarehouse() const { return isOn(SearchItemsWarehouse); }
    bool showVirtualKeyboard() const { return isOn(ShowVirtualKeyboard); }
    QString defaultReceiptType() const { return m_defaultReceiptType; }
    bool allowSellBelowCost() const { return isOn(AllowSellBelowCost); }
    bool showItemQuantityInput() const { return isOn(ShowItemQuantityInput); }
    bool roundItemTotals() const { return isOn(RoundItemTotals); }
    int productosTabPosition() const { return m_productosTabPosition; }
    bool showPostSaleModal() const { return isOn(ShowPostSaleModal); }
    QString contactPhone() const { return m_contactPhone; }
    QString contactEmail() const { return m_contactEmail; }
    bool showContactOnTicket() const { return isOn(ShowContactOnTicket); }
    bool showContactOnPdf() const { return isOn(ShowContactOnPdf); }
    bool showGreetingsOnTicket() const { return isOn(ShowGreetingsOnTicket); }
    bool showGreetingsOnPdf() const { return isOn(ShowGreetingsOnPdf); }
    QStringList allowedOrientations() const { return m_allowedOrientations; }
    bool launchAtStartup() const { return m_launchAtStartup; }
    bool hasConfiguration() const { return !m_configurationRows.isEmpty(); }
    bool hasInventoryConfiguration() const { return !m_inventoryRows.isEmpty(); }
    QVariantList configurationRows() const { return m_configurationRows; }
    QVariantList inventoryConfigurationRows() const { return m_inventoryRows; }

    // --- device preferences (a null value changes nothing)
    Q_INVOKABLE void togglePOSDiestro(const QVariant &value) { toggle(PosDiestro, value); }
    Q_INVOKABLE void toggleSearchItemsWarehouse(const QVariant &value) { toggle(SearchItemsWarehouse, value); }
    Q_INVOKABLE void toggleShowVirtualKeyboard(const QVariant &value) { toggle(ShowVirtualKeyboard, value); }
    Q_INVOKABLE void toggleAllowSellBelowCost(const QVariant &value) { toggle(AllowSellBelowCost, value); }
    Q_INVOKABLE void toggleShowItemQuantityInput(const QVariant &value) { toggle(ShowItemQuantityInput, value); }
    Q_INVOKABLE void toggleRoundItemTotals(const QVariant &value) { toggle(RoundItemTotals, value); }
    Q_INVOKABLE void toggleShowPostSaleModal(const QVariant &value) { toggle(ShowPostSaleModal, value); }
    Q_INVOKABLE void toggleShowContactOnTicket(const QVariant &value) { toggle(ShowContactOnTicket, value); }
    Q_INVOKABLE void toggleShowContactOnPdf(const QVariant &value) { toggle(ShowContactOnPdf, value); }
    Q_INVOKABLE void toggleShowGreetingsOnTicket(const QVariant &value) { toggle(ShowGreetingsOnTicket, value); }
    Q_INVOKABLE void toggleShowGreetingsOnPdf(const QVariant &value) { toggle(ShowGreetingsOnPdf, value); }
    Q_INVOKABLE void togglePrintLogo(const QVariant &value) { toggle(PrintLogo, value); }
    Q_INVOKABLE void toggleDirectPrint(const QVariant &value) { toggle(DirectPrint, value); }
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

    // --- image cache
    Q_INVOKABLE void clearImageCache();
    QCoro::Task<void> clearImageCacheAsync();

signals:
    void isLoadingChanged();
    void selectedModeChanged();
    void preferencesChanged();
    void launchAtStartupChanged();
    void configurationChanged();

private:
    void initializeController();
    void loadSelectedMode();
    void initSharedPreferences();
    QCoro::Task<void> loadLaunchAtStartup();

    void setLoading(bool value);

    // Sets a switch, writes its key and announces the sale screen's
    // preferences among them (a null value changes nothing).
    void toggle(Switch which, const QVariant &value);
    // Sets a text field and writes its key; the same text is written only
    // while the key was never written.
    void updateText(QString &field, const QString &key, const QString &text);
    void snackbar(const QString &message, int type);

    std::shared_ptr<Preferences> m_preferences;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<ConfigurationRepository> m_configurationRepository;
    PrinterSettings *m_printers;
    ServerSettings *m_server;
    ErrorLogViewer *m_errorLog;

    bool m_isLoading = false;
    int m_selectedMode = 0;

    std::array<bool, SwitchCount> m_switches;
    QString m_orientationMode = QStringLiteral("auto");
    QString m_defaultReceiptType = QStringLiteral("NOTA DE VENTA");
    int m_productosTabPosition = 1;
    QString m_contactPhone;
    QString m_contactEmail;
    QStringList m_allowedOrientations;
    bool m_launchAtStartup = false;

    QVariantList m_configurationRows;
    QVariantList m_inventoryRows;
};
