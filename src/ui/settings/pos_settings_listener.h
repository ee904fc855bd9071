#pragma once

// What the sale screen re-reads when a settings switch changes. The sale
// screen's controller registers itself in the container under this
// interface while it lives; the settings screen calls it after storing the
// preference, and ignores its absence or its failures.
class PosSettingsListener
{
public:
    virtual ~PosSettingsListener() = default;
    virtual void posDiestroListener() = 0;
    virtual void posSearchItemsWarehouseListener() = 0;
    virtual void refreshVirtualKeyboardVisibility() = 0;
    virtual void refreshAllowSellBelowCost() = 0;
    virtual void refreshShowItemQuantityInput() = 0;
    // Also recomputes the open cart's total.
    virtual void refreshRoundItemTotals() = 0;
    virtual void refreshProductosTabPosition() = 0;
};
