/*
 * Backs the settings screen: reads device preferences from the preference store, fetches the
 * tenant's configuration and turns it into display rows, and writes each change straight back.
 * onInit() drives the loading, reading the selected mode first because the server settings need
 * it, then the stored preferences, then the data that has to be awaited. Setters update the
 * member, signal the view and store the value; some also announce it through DataChanges for the
 * sale screen. Work that waits runs as detached coroutines, so those that touch the controller
 * after a suspension hold a QPointer to it and stop if it has gone.
 */
#include "configurations_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"


#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "ui/widgets/frame_link.h"
#include "media/image_download_service.h"
#include "remote/configuration_repository.h"
#include "shell/update_service.h"
#include "shell/window_service.h"
#include "ui/theme/responsive.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <QCoroTimer>

namespace {

// Preference keys of this screen.
const QString kProductosTabPosition = QStringLiteral("productosTabPosition");
// These strings are the stored names themselves: changing one makes the value saved under the old
// name unreachable, and the fallback shows instead.
const QString kDefaultReceiptType = QStringLiteral("defaultReceiptType");
const QString kOrientationMode = QStringLiteral("orientationMode");
const QString kContactPhone = QStringLiteral("contactPhone");
const QString kContactEmail = QStringLiteral("contactEmail");
const QString kSelectedMode = QStringLiteral("selectedMode");

// The switches in the order of ConfigurationsController::Switch: the key,
// the value while it was never set, and the sale screen's preference that
// a change announces. Receipts print the logo and the sale screen searches
// per warehouse when these were never set: the switches show the same.
struct SwitchPreference {
    QString key;
    bool fallback;
    // Empty for switches the sale screen is not told about, such as the logo or the greetings:
    // toggle() then stores the value and announces nothing.
    std::optional<DataChanges::SalePreference> announced;
};

// Rows are found by position, with the Switch value as index: PosDiestro is 2, so it takes the
// third row, "POSDiestroEnabled". A new switch needs its row at the same place as its enumerator.
// A row left out at the end would still compile, giving an empty key, and one out of place would
// make switches write each other's keys.
const std::array<SwitchPreference, ConfigurationsController::SwitchCount> &switchPreferences()
{
    using Sale = DataChanges::SalePreference;
    static const std::array<SwitchPreference, ConfigurationsController::SwitchCount> table{{
        {QStringLiteral("printLogoEnabled"), true, std::nullopt},
        {QStringLiteral("directPrintEnabled"), false, std::nullopt},
        {QStringLiteral("POSDiestroEnabled"), true, Sale::rightHanded},
        {QStringLiteral("searchItemsWarehouse"), true, Sale::searchItemsWarehouse},
        {QStringLiteral("showVirtualKeyboard"), true, Sale::virtualKeyboard},
        {QStringLiteral("allowSellBelowCost"), false, Sale::sellBelowCost},
        {QStringLiteral("showItemQuantityInput"), false, Sale::itemQuantityInput},
        {QStringLiteral("roundItemTotals"), false, Sale::roundItemTotals},
        {QStringLiteral("showPostSaleModal"), true, std::nullopt},
        {QStringLiteral("showContactOnTicket"), false, std::nullopt},
        {QStringLiteral("showContactOnPdf"), false, std::nullopt},
        {QStringLiteral("showGreetingsOnTicket"), false, std::nullopt},
        {QStringLiteral("showGreetingsOnPdf"), false, std::nullopt},
    }};
    return table;
}

// Needs an exception in flight, so it is called inside catch blocks; callers keep the returned
// text for use after the handler.
QString describe()
{
    return Logger::describeCurrentException();
}

// Builds one entry of the read-only configuration lists. A divider passes an empty title and no
// value, which leaves "value" as an invalid QVariant.
QVariantMap row(const QString &title, const QString &kind, const QVariant &value = {})
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("kind"), kind}, {QStringLiteral("value"), value}};
}

} // namespace

// The logger falls back to the shared one when none is registered, while the repository may stay
// null, which loadConfigurationData() checks for. The three helper objects are children of this
// controller and are deleted with it.
ConfigurationsController::ConfigurationsController(QObject *parent)
    : QObject(parent)
    , m_preferences(Preferences::instance())
    , m_logger(Container::isRegistered<Logger>() ? Container::find<Logger>() : Logger::shared())
    , m_configurationRepository(Container::findOrNull<ConfigurationRepository>())
    , m_printers(new PrinterSettings(this))
    , m_server(new ServerSettings(this))
    , m_errorLog(new ErrorLogViewer(this))
{
    // m_switches has no initialiser in the class, so this gives isOn() defined values before
    // onInit() reads the store.
    for (int i = 0; i < SwitchCount; ++i)
        m_switches[i] = switchPreferences()[i].fallback;
}

ConfigurationsController::~ConfigurationsController() = default;

// ---------------------------------------------------------------------------
// Loading

void ConfigurationsController::onInit()
{
    initializeController();
    loadSelectedMode();
    // Has to follow loadSelectedMode(), since it is handed the mode just read.
    m_server->load(m_selectedMode);
    initSharedPreferences();
    detached(loadConfigurationData(), QStringLiteral("Error cargando configuraciones de modelo"));
}

void ConfigurationsController::initializeController()
{
    // Once the screen is drawn, the frame highlights its menu entry.
    QTimer::singleShot(0, this, [] {
        // The zero timer runs this on a later pass of the event loop. With the controller as
        // context object, the call is dropped if the controller is destroyed first.
        FrameLink::screenShown(Router::current().currentRoute(), Router::current().arguments());
    });
}

void ConfigurationsController::loadSelectedMode()
{
    // -1 means that no mode was ever stored; it differs from the 0 the member holds before
    // loading.
    m_selectedMode = int(m_preferences->getIntOr(kSelectedMode, -1));
    emit selectedModeChanged();
}

void ConfigurationsController::initSharedPreferences()
{
    const Preferences &p = *m_preferences;
    for (int i = 0; i < SwitchCount; ++i)
        m_switches[i] = p.getBoolOr(switchPreferences()[i].key, switchPreferences()[i].fallback);
    // The fallbacks here repeat the members' initial values in the class ("auto", "NOTA DE VENTA",
    // 1), so a changed default has to be changed in both places.
    m_orientationMode = p.getStringOr(kOrientationMode, QStringLiteral("auto"));
    m_defaultReceiptType = p.getStringOr(kDefaultReceiptType, QStringLiteral("NOTA DE VENTA"));
    m_productosTabPosition = int(p.getIntOr(kProductosTabPosition, 1));
    m_contactPhone = p.getStringOr(kContactPhone, QString());
    m_contactEmail = p.getStringOr(kContactEmail, QString());
    // One signal serves all the preference properties, so it is sent once, after the last field is
    // set.
    emit preferencesChanged();

    m_printers->load();

    detached(loadLaunchAtStartup(), QStringLiteral("Error al leer el inicio automático"));
}

QCoro::Task<void> ConfigurationsController::loadLaunchAtStartup()
{
    // Without a window service the switch keeps its initial false and no change is signalled.
    auto window = Container::findOrNull<WindowService>();
    if (!window)
        co_return;
    // The controller may be destroyed while the call below is suspended; the guard then turns null
    // and the members are left untouched.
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
    // The local copy keeps the repository alive across both awaits, even if the controller and its
    // own pointer go away meanwhile.
    auto repository = m_configurationRepository;
    QString failure;
    std::optional<Configuration> configuration;
    std::optional<InventoryConfiguration> inventory;
    try {
        // Thrown inside the try so that a missing repository is logged and shown like a failed
        // load.
        if (!repository)
            throw ContainerError("ConfigurationRepository no está registrado");
        configuration = co_await repository->getActiveConfiguration();
        if (!self)
            co_return;
        // If this second load fails, the configuration already fetched is kept and its rows appear
        // together with the error. If the first load fails, this one is not tried and both lists
        // end up empty.
        inventory = co_await repository->getActiveInventoryConfiguration();
    } catch (...) {
        failure = describe();
    }
    // Covers the paths the check inside the try does not: the second await, and an exception from
    // either one.
    if (!self)
        co_return;

    // Cleared on failure too, so hasConfiguration(), which looks at whether rows exist, turns
    // false instead of keeping rows from an earlier load.
    m_configurationRows.clear();
    if (configuration) {
        const Configuration &c = *configuration;
        // Values are formatted for display here: the IGV rate is a fraction turned into a
        // percentage with two decimals, so 0.18 becomes "18.00".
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
    updateProperty(this, m_isLoading, value, &ConfigurationsController::isLoadingChanged);
}

// The type is a SnackbarType carried as an int; callers cast it from the enum and it is cast back
// here without a check.
void ConfigurationsController::snackbar(const QString &message, int type)
{
    showSnackbarNow(message, SnackbarType(type));
}

// ---------------------------------------------------------------------------
// Device preferences

void ConfigurationsController::toggle(Switch which, const QVariant &value)
{
    // A QML undefined or null arrives like this. Without the test, toBool() would read it as false
    // and switch the preference off.
    if (!value.isValid() || value.isNull())
        return;
    m_switches[which] = value.toBool();
    emit preferencesChanged();
    const SwitchPreference &preference = switchPreferences()[which];
    // Stored before the announcement below, so a listener that reads the store again finds the new
    // value.
    m_preferences->setBool(preference.key, m_switches[which]);
    if (preference.announced)
        DataChanges::instance().salePreferenceStored(*preference.announced);
}

void ConfigurationsController::setProductosTabPosition(const QVariant &position)
{
    if (!position.isValid() || position.isNull())
        return;
    // Converted with toInt(), so text that is not a number becomes position 0 and is stored as
    // such.
    m_productosTabPosition = position.toInt();
    emit preferencesChanged();
    m_preferences->setInt(kProductosTabPosition, m_productosTabPosition);
    DataChanges::instance().salePreferenceStored(DataChanges::SalePreference::productosTabPosition);
}

void ConfigurationsController::setDefaultReceiptType(const QVariant &type)
{
    if (!type.isValid() || type.isNull())
        return;
    m_defaultReceiptType = type.toString();
    emit preferencesChanged();
    m_preferences->setString(kDefaultReceiptType, m_defaultReceiptType);
}

void ConfigurationsController::updateText(QString &field, const QString &key, const QString &text)
{
    // Looking at the key as well matters for the first empty text: field and text are both "", but
    // with no key stored yet the empty string is still written. A second "" then returns here
    // without a signal or a write.
    if (field == text && m_preferences->contains(key))
        return;
    field = text;
    emit preferencesChanged();
    m_preferences->setString(key, text);
}

void ConfigurationsController::updateContactPhone(const QString &text)
{
    updateText(m_contactPhone, kContactPhone, text);
}

void ConfigurationsController::updateContactEmail(const QString &text)
{
    updateText(m_contactEmail, kContactEmail, text);
}

// An explicit mode wins over the device; any mode other than "portrait" and "landscape" is treated
// as automatic. With "auto", a tablet gets both landscape sides, a phone or desktop gets portrait,
// and an unknown device gets all three.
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
    // Stays empty when there is no primary screen, which orientationsFor() takes as an unknown
    // device.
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
    // Sent after the allowed set is computed, so the view sees the new mode and its orientations
    // together.
    emit preferencesChanged();
}

void ConfigurationsController::toggleLaunchAtStartup(const QVariant &value)
{
    detached(toggleLaunchAtStartupAsync(value), QStringLiteral("Error al cambiar el inicio automático"));
}

// The value is taken by copy because a coroutine can outlive its caller's argument; a reference
// could dangle after a suspension.
QCoro::Task<void> ConfigurationsController::toggleLaunchAtStartupAsync(QVariant value)
{
    if (!value.isValid() || value.isNull())
        co_return;
    const bool enabled = value.toBool();
    // The switch moves before the system is asked, and also where no window service exists. No
    // member is used after the awaits below, so no guard on the controller is needed.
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
        // The lookup is inside the try, so an exception from it is reported the same way as a
        // failed check.
        auto updates = Container::find<UpdateService>();
        co_await updates->checkForUpdates();
    } catch (...) {
        failure = describe();
    }
    // A check that ends without an exception shows nothing from here.
    if (failure.isEmpty() || !self)
        co_return;
    // The exception's text goes to the log only; the user sees a fixed sentence, unlike in
    // loadConfigurationData(), which shows both.
    m_logger->error(QStringLiteral("Error verificando actualización desde configuraciones: ") + failure);
    snackbar(QStringLiteral("Ocurrió un error al buscar actualizaciones."), int(SnackbarType::error));
}

// ---------------------------------------------------------------------------
// Printers

// ---------------------------------------------------------------------------
// Local server, synchronisation, image cache

void ConfigurationsController::clearImageCache()
{
    detached(clearImageCacheAsync(), QStringLiteral("Error al limpiar el caché"));
}

QCoro::Task<void> ConfigurationsController::clearImageCacheAsync()
{
    QPointer<ConfigurationsController> self(this);
    // The dialog suspends the coroutine until it is answered, and the screen may have closed by
    // then, so the guard is tested before anything else happens.
    const bool confirmed = co_await ConfirmDialog::show(
        QStringLiteral("Limpiar Caché"),
        QStringLiteral("¿Está seguro de que desea eliminar todas las imágenes en caché (logos, etc.)?"), {},
        QStringLiteral("Limpiar"));
    if (!self || !confirmed)
        co_return;
    // Nothing suspends from here to the end, so the guard is not tested again, and the catch lets
    // both success and failure reach the call that ends the loading state.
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
