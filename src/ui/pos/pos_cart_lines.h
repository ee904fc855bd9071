#pragma once

#include "pos_models.h"

#include "models/cart.h"
#include "models/item.h"
#include "models/item_unit_type.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>

class PosController;

// The lines of the current cart: adding and merging, the two number boxes
// of a line (quantity and unit price) with the cost check, removing,
// emptying, the selected line and focus moves, and the total, subtotal and
// IGV. Owned by the PosController and reached from QML as its `lines`; a
// line is named by its id in every call.
class PosCartLines : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    // The current cart's lines.
    Q_PROPERTY(CartLinesModel *cartItems READ cartItems CONSTANT)
    Q_PROPERTY(int cartItemCount READ cartItemCount NOTIFY cartItemsChanged)
    Q_PROPERTY(QString selectedCartItemId READ selectedCartItemId NOTIFY selectedCartItemIdChanged)
    // The line the cart panel scrolls to; the panel sets it back to "".
    Q_PROPERTY(QString scrollToItemId READ scrollToItemId WRITE setScrollToItemId NOTIFY scrollToItemIdChanged)
    Q_PROPERTY(double total READ total NOTIFY totalsChanged)
    Q_PROPERTY(double subtotal READ subtotal NOTIFY totalsChanged)
    Q_PROPERTY(double igv READ igv NOTIFY totalsChanged)

public:
    explicit PosCartLines(PosController *owner);

    void addToCart(const Item &item, const ItemUnitType &unit, double quantity);
    void updateCartItem(const QString &lineId, std::optional<double> newPrice, std::optional<double> newQuantity,
                        bool updateController = true);
    // Every edit of the boxes (the text as it stands after the edit).
    Q_INVOKABLE void handlePriceChangeFromWidget(const QString &lineId, const QString &text);
    Q_INVOKABLE void handleQuantityChangeFromWidget(const QString &lineId, const QString &text);
    Q_INVOKABLE void incrementQuantityFromWidget(const QString &lineId);
    // Quantity - 1, or removes the line when that would not be above 0.
    Q_INVOKABLE void decrementQuantityFromWidget(const QString &lineId);
    Q_INVOKABLE void removeFromCart(const QString &lineId);
    // Drops a line without a trace (its unit is being changed).
    void takeLine(const QString &lineId);
    // Asks "¿Está seguro de quitar?" and empties the current cart.
    Q_INVOKABLE void resetCurrentCartItems();
    QCoro::Task<void> resetCurrentCartItemsTask();
    Q_INVOKABLE void selectCartItem(const QString &lineId);
    // Up: the line before in cart order (shown below); emits
    // lineFocusRequested for the quantity box of that line.
    Q_INVOKABLE void moveCartFocus(const QString &lineId, bool up);
    // The box texts of a line ("" when the line is unknown).
    Q_INVOKABLE QString quantityText(const QString &lineId) const;
    Q_INVOKABLE QString priceText(const QString &lineId) const;
    // Every line has a quantity and a price above 0 in its boxes.
    bool linesValid();
    // The current cart's line with this id, if any.
    std::optional<CartItem> line(const QString &lineId) const;

    void disposeControllersForItem(const QString &lineId);
    void disposeAllControllers();
    // The current cart shown afresh: its lines and its total.
    void showCurrentCart();
    void calculateTotal();
    static QString formatQuantity(double quantity);

    CartLinesModel *cartItems() const { return m_cartItems; }
    int cartItemCount() const { return m_cartItems->rowCount(); }
    QString selectedCartItemId() const { return m_selectedCartItemId; }
    QString scrollToItemId() const { return m_scrollToItemId; }
    void setScrollToItemId(const QString &id);
    double total() const { return m_cartTotal; }
    double subtotal() const;
    double igv() const;

signals:
    void cartItemsChanged();
    void selectedCartItemIdChanged();
    void scrollToItemIdChanged();
    void totalsChanged();
    // A line's box should take the focus: `box` is "quantity" or "price";
    // with `selectAll` its whole text is selected (after the next frame).
    void lineFocusRequested(const QString &lineId, const QString &box, bool selectAll);
    // The controller put a box's text back (bad input): the view moves the
    // cursor to its end.
    void lineTextRestored(const QString &lineId, const QString &box);
    // A line was added: the next scan goes to the search field.
    void lineAdded();

private:
    struct LineTexts {
        QString quantity;
        QString price;
        int focusRequest = 0;
    };

    const QList<CartItem> &currentItems() const;
    int lineIndex(const QString &lineId) const;
    const LineTexts *textsOf(const QString &lineId) const;
    static QString lineKey(const CartItem &line);
    static double unitPrice(const CartItem &line);
    static QString priceTextOf(const CartItem &line);
    void initializeControllersForItem(const CartItem &line);
    void updateControllersForItem(const CartItem &line);
    void handleBoxEdit(const QString &lineId, const QString &text, bool price);
    void restoreBox(const CartItem &line, const QString &box);
    void requestLineFocus(const QString &lineId);
    void setSelectedCartItemId(const QString &id);
    void setCartTotal(double value);
    void refreshLines();
    // The lines changed: shown, totalled and saved.
    void linesChanged();

    PosController *m_owner;
    CartLinesModel *m_cartItems;
    std::map<QString, LineTexts> m_lineTexts; // by line key
    QString m_selectedCartItemId;
    QString m_scrollToItemId;
    double m_cartTotal = 0;
};
