#pragma once

#include "pos_carts.h"
#include "pos_cart_lines.h"
#include "pos_cash_gate.h"
#include "pos_catalogue.h"
#include "pos_category_list.h"
#include "pos_customer_list.h"
#include "pos_favorites.h"
#include "pos_item_picker.h"
#include "pos_models.h"
#include "pos_screen_settings.h"
#include "pos_unit_chooser.h"

#include "sale/sale_cart.h"

#include "models/cart.h"
#include "models/document.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>

class RouteAnswer;

// The sale screen's controller. Each job is a part of its own, exposed as a
// constant property: the parked carts (`parkedCarts`), the current cart's
// lines and totals (`lines`), the catalogue's tabs, item pages and search
// (`catalogue`), the category grid (`categoryList`), the favourites
// (`favorites`), adding an item in a unit (`itemPicker`, with the chooser
// `unitChooser`), the customer list of the cart panels (`customerList`), the
// open-cash check (`cashGate`) and the copies of the settings the screen
// reads (`settings`). The controller starts and closes the screen, wires the
// parts, and takes the cart to the payment screen.
//
// Registered permanently by the sale screen's binding (registerPosBindings)
// in the container group "session", so it lives from the first opening of
// "/pos" until sign-out. It is also registered as the SaleCart the payment
// screen reads; the wiring runs its `settings` part's handlers when the
// settings screen announces a stored preference. onInit() runs once.
//
// How the views use it:
//  - bind to the parts' properties; call their Q_INVOKABLEs; no rule lives
//    in QML;
//  - the cart lines are `lines.cartItems` (CartLinesModel); a line is named
//    by its id in every call;
//  - the unit chooser ("Seleccionar Precio" / "Cambiar Unidad") is request
//    state: draw it while `unitChooser.open`, answer with chooseUnit(row) or
//    cancelUnitChoice();
//  - the "Carrito Inválido" message is request state too
//    (`invalidCartMessageOpen`, dismissInvalidCartMessage());
//  - the view signals of every part come through the controller's signals;
//  - confirmations and short messages go through UiMessages (the DialogHost
//    draws them).
class PosController : public QObject, public SaleCart
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo registra la navegación de la pantalla de venta")

    Q_PROPERTY(PosCarts *parkedCarts READ parkedCarts CONSTANT)
    Q_PROPERTY(PosCartLines *lines READ lines CONSTANT)
    Q_PROPERTY(PosCatalogue *catalogue READ catalogue CONSTANT)
    Q_PROPERTY(PosCategoryList *categoryList READ categoryList CONSTANT)
    Q_PROPERTY(PosFavorites *favorites READ favorites CONSTANT)
    Q_PROPERTY(PosItemPicker *itemPicker READ itemPicker CONSTANT)
    Q_PROPERTY(PosUnitChooser *unitChooser READ unitChooser CONSTANT)
    Q_PROPERTY(PosCustomerList *customerList READ customerList CONSTANT)
    Q_PROPERTY(PosCashGate *cashGate READ cashGate CONSTANT)
    Q_PROPERTY(PosScreenSettings *settings READ settings CONSTANT)

    // The cart being paid as the payment screen shows it (the same as
    // `lines`' properties).
    Q_PROPERTY(CartLinesModel *cartItems READ cartItems CONSTANT)
    Q_PROPERTY(double total READ total NOTIFY totalsChanged)
    Q_PROPERTY(double subtotal READ subtotal NOTIFY totalsChanged)
    Q_PROPERTY(double igv READ igv NOTIFY totalsChanged)

    // Set by F2; the cart panel opens its customer list and sets it back.
    Q_PROPERTY(bool openCustomerListRequest READ openCustomerListRequest WRITE setOpenCustomerListRequest NOTIFY openCustomerListRequestChanged)

    // --- "Carrito Inválido" message --------------------------------------
    Q_PROPERTY(bool invalidCartMessageOpen READ invalidCartMessageOpen NOTIFY invalidCartMessageChanged)
    Q_PROPERTY(QString invalidCartTitle READ invalidCartTitle CONSTANT)
    Q_PROPERTY(QString invalidCartText READ invalidCartText CONSTANT)

public:
    // Every wait of the sale screen (tests shorten them).
    struct Timings {
        std::chrono::milliseconds searchDebounce{500};
        std::chrono::milliseconds favoriteSearchDebounce{500};
        std::chrono::milliseconds cashCheckTimeout{8000};
        std::chrono::milliseconds loadMoreCategoriesDelay{300};
        // How often a client device's shown page is read again.
        std::chrono::milliseconds clientFollow{5000};
    };

    explicit PosController(QObject *parent = nullptr);
    ~PosController() override;

    // Writes a waiting change of the carts now (done on quit and when the
    // screen closes).
    void saveNowIfPending();

    // Timings for the instances made from now on (and the current one).
    static void setDefaultTimings(Timings timings);
    void setTimings(Timings timings);
    const Timings &timings() const { return m_timings; }

    // The start-up of the sale screen, once; completes when every awaited
    // step has (the open-cash check and the permissions included).
    QCoro::Task<void> onInit();
    // Releases the watchers and the "pos" category context; clears the
    // rounding hook.
    void onClose();
    bool isInitialized() const { return m_initialized; }

    // --- To the payment screen -------------------------------------------
    // Checks the lines, then opens "/payment" with {"total": total} and
    // waits for finishPayment().
    Q_INVOKABLE void goToPayment();
    QCoro::Task<void> goToPaymentTask();
    // The payment screen's answer when it closes (false when cancelled).
    // The route leaving the stack without an answer counts as false.
    Q_INVOKABLE void finishPayment(bool result);
    Q_INVOKABLE void dismissInvalidCartMessage();
    // The unsaved document of the current cart. Does not change the cart.
    // Throws AppException when the preference "remoteUserId" is not a whole
    // number (a sale is never attributed to a default user).
    QCoro::Task<Document> generateDocumentFromCurrentCart(QString documentType, QString series,
                                                          QVariantList payments);
    Q_INVOKABLE void goToDocuments();

    // --- Reloads ---------------------------------------------------------
    // The items of the "pos" list again (after a synchronisation).
    QCoro::Task<void> refreshData() { return m_catalogue->refreshData(); }
    // Items, categories and favourites together; completes when all three have.
    QCoro::Task<void> refreshAllSections();
    Q_INVOKABLE void refreshAll();
    // Items changed (a sale here or on a till, a form): every section reads
    // again, keeping what the cashier has on screen (the item page in place,
    // the favourites only when their tab is not shown), after the reading
    // of the page shown under way, if any (PosCatalogue::readInTurn).
    QCoro::Task<void> reloadChangedItems();
    // The gate's check of an open cash session (quietly: the screen stays).
    QCoro::Task<bool> checkOpenSession(bool quiet);

    // --- SaleCart --------------------------------------------------------
    const Cart &currentCart() const override { return m_carts->currentCart(); }
    double total() const override { return m_lines->total(); }
    double igvRate() const override { return m_settings->igvRate(); }
    bool stockControl() const override { return m_settings->stockControl(); }
    qint64 establishmentId() const override { return m_settings->establishmentId(); }
    QString selectedCustomerName() const override { return m_carts->selectedCustomerName(); }
    QString selectedCustomerDocType() const override { return m_carts->selectedCustomerDocType(); }
    // After a stored sale: drops the current cart and every empty cart.
    Q_INVOKABLE void removeSoldCartAndCleanupEmpty() override;
    QMetaObject::Connection watchCustomer(QObject *context, std::function<void()> onChange) override;

    PosCarts *parkedCarts() const { return m_carts; }
    PosCartLines *lines() const { return m_lines; }
    PosCatalogue *catalogue() const { return m_catalogue; }
    PosCategoryList *categoryList() const { return m_categoryList; }
    PosFavorites *favorites() const { return m_favorites; }
    PosItemPicker *itemPicker() const { return m_itemPicker; }
    PosUnitChooser *unitChooser() const { return m_unitChooser; }
    PosCustomerList *customerList() const { return m_customerList; }
    PosCashGate *cashGate() const { return m_cashGate; }
    PosScreenSettings *settings() const { return m_settings; }
    CartLinesModel *cartItems() const { return m_lines->cartItems(); }
    double subtotal() const override { return m_lines->subtotal(); }
    double igv() const override { return m_lines->igv(); }
    bool openCustomerListRequest() const { return m_openCustomerListRequest; }
    void setOpenCustomerListRequest(bool value);
    bool invalidCartMessageOpen() const { return m_invalidCartMessageOpen; }
    static QString invalidCartTitle() { return QStringLiteral("Carrito Inválido"); }
    static QString invalidCartText()
    {
        return QStringLiteral("Hay productos con cantidad o precio inválido (vacio o 0). Revise el carrito de compras.");
    }

signals:
    void totalsChanged();
    void openCustomerListRequestChanged();
    void invalidCartMessageChanged();
    // A line's box should take the focus: `box` is "quantity" or "price";
    // with `selectAll` its whole text is selected (after the next frame).
    void lineFocusRequested(const QString &lineId, const QString &box, bool selectAll);
    // A box's text was put back (bad input): the view moves the cursor to
    // its end.
    void lineTextRestored(const QString &lineId, const QString &box);
    // The search field of the tab shown takes the focus (also after every
    // line added).
    void searchFieldFocusRequested();
    // Enter gave a code that no product has: the field keeps it, selected,
    // so the next scan replaces it.
    void searchCodeNotFound();
    // The search field's text is selected, so the next scan replaces it
    // (a code entered, a line added).
    void searchTextSelectRequested();
    // The item grid jumps to its top (page change).
    void itemsScrollToTopRequested();
    // The category grid moves its scroll position by `dy` pixels.
    void categoriesScrollByRequested(double dy);
    // The card of `itemId` enters its quantity row with this unit (a map to
    // hand back to itemPicker.addToCartFromCard).
    void cardUnitChosen(qint64 itemId, const QVariantMap &unit);

private:
    void connectParts();
    void listenToLists();
    // reloadChangedItems once its turn has come.
    QCoro::Task<void> reloadChangedSections();
    void setInvalidCartMessageOpen(bool open);

    Timings m_timings;
    bool m_initialized = false;
    bool m_initStarted = false;
    bool m_openCustomerListRequest = false;
    bool m_invalidCartMessageOpen = false;

    PosScreenSettings *m_settings;
    PosCarts *m_carts;
    PosCartLines *m_lines;
    PosCatalogue *m_catalogue;
    PosCategoryList *m_categoryList;
    PosFavorites *m_favorites;
    PosItemPicker *m_itemPicker;
    PosUnitChooser *m_unitChooser;
    PosCashGate *m_cashGate;
    PosCustomerList *m_customerList;
    // The payment screen, opened to learn whether the sale was stored.
    RouteAnswer *m_payment;
    // Cancel the "pos" list subscriptions (items, favourites, categories,
    // customers).
    QList<std::function<void()>> m_cancelLists;
};
