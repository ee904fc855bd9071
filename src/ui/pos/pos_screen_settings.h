#pragma once


#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The copies of the settings the sale screen reads: the preference switches
// (re-read when the settings screen changes one), the IGV rate and stock
// control of the active configuration, the establishment and the user's
// permissions.
// Owned by the PosController and reached from QML as its `settings`.
class PosScreenSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    Q_PROPERTY(double igvRate READ igvRate NOTIFY igvRateChanged)
    Q_PROPERTY(bool stockControl READ stockControl NOTIFY stockControlChanged)
    Q_PROPERTY(bool posDiestroEnabled READ posDiestroEnabled NOTIFY preferencesChanged)
    Q_PROPERTY(bool showVirtualKeyboard READ showVirtualKeyboard NOTIFY preferencesChanged)
    Q_PROPERTY(bool showItemQuantityInput READ showItemQuantityInput NOTIFY preferencesChanged)
    Q_PROPERTY(bool allowSellBelowCost READ allowSellBelowCost NOTIFY preferencesChanged)
    Q_PROPERTY(bool roundItemTotals READ roundItemTotals NOTIFY preferencesChanged)
    Q_PROPERTY(bool searchItemsWarehouse READ searchItemsWarehouse NOTIFY preferencesChanged)
    Q_PROPERTY(int productosTabPosition READ productosTabPosition NOTIFY productosTabPositionChanged)
    // The tab indexes that follow from productosTabPosition (favourites: 2).
    Q_PROPERTY(int productsTabIndex READ productsTabIndex NOTIFY productosTabPositionChanged)
    Q_PROPERTY(int categoriesTabIndex READ categoriesTabIndex NOTIFY productosTabPositionChanged)
    Q_PROPERTY(QStringList userPermissions READ userPermissions NOTIFY userPermissionsChanged)
    // The user may see purchase prices ("sales.purchase_unit_price").
    Q_PROPERTY(bool showPurchasePrice READ showPurchasePrice NOTIFY userPermissionsChanged)

public:
    static inline const QString PurchasePricePermission = QStringLiteral("sales.purchase_unit_price");

    explicit PosScreenSettings(QObject *parent = nullptr);

    double igvRate() const { return m_igvRate; }
    bool stockControl() const { return m_stockControl; }
    bool posDiestroEnabled() const { return m_posDiestroEnabled; }
    bool showVirtualKeyboard() const { return m_showVirtualKeyboard; }
    bool showItemQuantityInput() const { return m_showItemQuantityInput; }
    bool allowSellBelowCost() const { return m_allowSellBelowCost; }
    bool roundItemTotals() const { return m_roundItemTotals; }
    bool searchItemsWarehouse() const { return m_searchItemsWarehouse; }
    int productosTabPosition() const { return m_productosTabPosition; }
    int productsTabIndex() const { return m_productosTabPosition == 2 ? 0 : 1; }
    int categoriesTabIndex() const { return m_productosTabPosition == 2 ? 1 : 0; }
    QStringList userPermissions() const { return m_userPermissions; }
    bool showPurchasePrice() const { return m_userPermissions.contains(PurchasePricePermission); }
    qint64 establishmentId() const { return m_establishmentId; }

    // The establishment, the quantity-row and rounding switches, as the
    // start-up reads them.
    void readStartPreferences();
    // The rounding switch that line totals read follows this object.
    void installRoundingHook();
    QCoro::Task<void> loadConfigurationData();
    Q_INVOKABLE void loadUserPermissions();
    QCoro::Task<void> loadUserPermissionsTask();

    // The settings' handlers: each re-reads its stored preference (the
    // wiring calls them when the settings screen announces one).
    void posDiestroListener();
    void posSearchItemsWarehouseListener();
    void refreshVirtualKeyboardVisibility();
    void refreshAllowSellBelowCost();
    void refreshShowItemQuantityInput();
    void refreshRoundItemTotals();
    void refreshProductosTabPosition();

signals:
    void igvRateChanged();
    void stockControlChanged();
    void preferencesChanged();
    void productosTabPositionChanged();
    void userPermissionsChanged();
    // The rounding switch was read again: the lines and the total follow.
    void roundingChanged();

private:
    // Reads a switch into `flag` and announces it.
    void readSwitch(bool &flag, const QString &key, bool fallback);

    double m_igvRate = 0.18;
    bool m_stockControl = false;
    bool m_posDiestroEnabled = true;
    bool m_showVirtualKeyboard = true;
    bool m_showItemQuantityInput = false;
    bool m_allowSellBelowCost = false;
    bool m_roundItemTotals = false;
    bool m_searchItemsWarehouse = false;
    int m_productosTabPosition = 1;
    qint64 m_establishmentId = 1;
    QStringList m_userPermissions;
};
