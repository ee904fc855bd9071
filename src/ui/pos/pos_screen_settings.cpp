// The sale screen's copies of its settings, configuration and permissions.

#include "pos_screen_settings.h"
#include "pos_support.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/preferences.h"
#include "core/rounding_hook.h"
#include "core/ui_messages.h"
#include "remote/configuration_repository.h"
#include "remote/user_repository.h"

#include <QPointer>

PosScreenSettings::PosScreenSettings(QObject *parent) : QObject(parent) {}

void PosScreenSettings::installRoundingHook()
{
    // The hook may be called after this object is gone, so the lambda holds a QPointer and then
    // answers false. It reads the flag at each call, so a later refresh takes effect without
    // installing the hook again.
    QPointer<PosScreenSettings> self(this);
    RoundingHook::setSource([self] { return self && self->m_roundItemTotals; });
}

void PosScreenSettings::readStartPreferences()
{
    auto prefs = Preferences::instance();
    m_establishmentId = prefs->getIntOr(QStringLiteral("establishmentId"), 1);
    m_showItemQuantityInput = prefs->getBoolOr(QStringLiteral("showItemQuantityInput"), false);
    m_roundItemTotals = prefs->getBoolOr(QStringLiteral("roundItemTotals"), false);
    // One signal covers the three values, sent once all of them are set.
    emit preferencesChanged();
}

// Reads the inventory configuration, then the general one. Both calls share one try block, so a
// failure in the first also skips the second, and values not yet reached stay as they were.
QCoro::Task<void> PosScreenSettings::loadConfigurationData()
{
    QPointer<PosScreenSettings> self(this);
    try {
        auto repo = Container::find<ConfigurationRepository>();
        const auto inventory = co_await repo->getActiveInventoryConfiguration();
        // The object can be destroyed while the coroutine is suspended, so `self` is tested after
        // each co_await before a member is touched.
        if (!self)
            co_return;
        // With no active inventory configuration the current stock control setting stays.
        if (inventory && inventory->stockControl != m_stockControl) {
            m_stockControl = inventory->stockControl;
            emit stockControlChanged();
        }
        const auto configuration = co_await repo->getActiveConfiguration();
        if (!self)
            co_return;
        if (configuration) {
            // The rate in use comes from igvRate(); the range check below only decides whether a
            // warning is logged.
            const double taken = configuration->igvRate();
            if (!configuration->igvRateInRange()) {
                // A rate outside (0, 1) would put 0 % or more than 100 % of IGV on every sale.
                Logger::shared()->warning(QStringLiteral("Tasa de IGV de la configuración fuera de rango (")
                                          + NumberText::fromDouble(configuration->percentageIgv)
                                          + QStringLiteral("); se usa 0.18"));
            }
            // An exact comparison is enough, as it only spares listeners a signal when the same
            // rate is read again.
            if (taken != m_igvRate) {
                m_igvRate = taken;
                emit igvRateChanged();
            }
        }
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        Logger::shared()->error(QStringLiteral("Error cargando configuraciones de modelo: ") + error);
        // The error is logged either way, but the message is shown only while the settings object
        // still exists.
        if (self)
            showSnackbarNow(QStringLiteral("Error al cargar configuraciones avanzadas: ") + error, SnackbarType::error);
    }
}

// ---- settings refresh -------------------------------------------------------------------

void PosScreenSettings::readSwitch(bool &flag, const QString &key, bool fallback)
{
    // `flag` refers to the caller's member, so the new value is in place when the signal goes out.
    // The signal is sent even if the value did not change.
    flag = Preferences::instance()->getBoolOr(key, fallback);
    emit preferencesChanged();
}

void PosScreenSettings::posDiestroListener()
{
    readSwitch(m_posDiestroEnabled, QStringLiteral("POSDiestroEnabled"), true);
}

void PosScreenSettings::posSearchItemsWarehouseListener()
{
    readSwitch(m_searchItemsWarehouse, QStringLiteral("searchItemsWarehouse"), true);
}

void PosScreenSettings::refreshVirtualKeyboardVisibility()
{
    readSwitch(m_showVirtualKeyboard, QStringLiteral("showVirtualKeyboard"), true);
}

void PosScreenSettings::refreshAllowSellBelowCost()
{
    // Off when the preference is missing, unlike the three switches above, which default to on.
    readSwitch(m_allowSellBelowCost, QStringLiteral("allowSellBelowCost"), false);
}

void PosScreenSettings::refreshShowItemQuantityInput()
{
    try {
        readSwitch(m_showItemQuantityInput, QStringLiteral("showItemQuantityInput"), false);
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al recargar showItemQuantityInput: "));
    }
}

void PosScreenSettings::refreshRoundItemTotals()
{
    readSwitch(m_roundItemTotals, QStringLiteral("roundItemTotals"), false);
    // Sent after the flag is stored, so a listener that recalculates totals through the rounding
    // hook gets the new setting.
    emit roundingChanged();
}

void PosScreenSettings::refreshProductosTabPosition()
{
    try {
        const int position = int(Preferences::instance()->getIntOr(QStringLiteral("productosTabPosition"), 1));
        // Only 1 and 2 are valid positions; a stored 0 or 3 becomes 1.
        const int taken = position == 2 ? 2 : 1;
        // Unlike readSwitch, this signals only when the position really changes.
        if (taken != m_productosTabPosition) {
            m_productosTabPosition = taken;
            emit productosTabPositionChanged();
        }
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al recargar productosTabPosition: "));
    }
}

// ---- permissions ------------------------------------------------------------------------

void PosScreenSettings::loadUserPermissions()
{
    // Starts the coroutine and returns at once, so the permissions are not loaded yet when this
    // call ends; userPermissionsChanged tells when they are.
    detached(loadUserPermissionsTask(), QStringLiteral("Error cargando permisos de usuario"));
}

QCoro::Task<void> PosScreenSettings::loadUserPermissionsTask()
{
    // Guards the members after the co_await below; the code before it runs while the object is
    // still there.
    QPointer<PosScreenSettings> self(this);
    const auto userId =
        NumberText::parseInteger(Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString()));
    if (!userId) {
        // Without a signed-in user's id there are no permissions (never user 1's).
        if (!m_userPermissions.isEmpty()) {
            // The signal goes out only if there were codes to clear.
            m_userPermissions.clear();
            emit userPermissionsChanged();
        }
        co_return;
    }
    try {
        const auto permissions = co_await Container::find<UserRepository>()->getUserPermissions(*userId);
        if (!self)
            co_return;
        QStringList codes;
        for (const UserPermission &permission : permissions)
            codes << permission.permissionId;
        // The list is built apart and swapped in whole, so listeners see no half-filled set. An
        // empty answer clears the codes.
        m_userPermissions = codes;
        emit userPermissionsChanged();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error cargando permisos de usuario"), Logger::describeCurrentException());
    }
}
