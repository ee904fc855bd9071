#pragma once

#include "models/cart.h"
#include "models/person.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class PosController;

// The parked carts of the sale screen: creating, switching, renaming and
// deleting them, the customer of each, their persistence in the
// preferences, and dropping the sold cart after a sale. Owned by the
// PosController and reached from QML as its `parkedCarts`.
class PosCarts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    // One map per parked cart, in order: {"index", "name" (as stored, ""
    // when none), "displayName" (the name, else "Cesta " + (index + 1)),
    // "lineCount", "isCurrent"}.
    Q_PROPERTY(QVariantList carts READ cartsList NOTIFY cartsChanged)
    Q_PROPERTY(int cartCount READ cartCount NOTIFY cartsChanged)
    Q_PROPERTY(int currentCartIndex READ currentCartIndex NOTIFY currentCartIndexChanged)
    // False at 5 carts: the panels hide their new-cart action.
    Q_PROPERTY(bool canCreateCart READ canCreateCart NOTIFY cartsChanged)

    // The customer of the current cart (mirrors).
    Q_PROPERTY(QString selectedCustomerName READ selectedCustomerName WRITE setSelectedCustomerName NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerNumber READ selectedCustomerNumber NOTIFY customerChanged)
    Q_PROPERTY(qint64 selectedCustomerId READ selectedCustomerId NOTIFY customerChanged)
    Q_PROPERTY(qint64 selectedCustomerRemoteId READ selectedCustomerRemoteId NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerDocType READ selectedCustomerDocType NOTIFY customerChanged)

public:
    static constexpr int MaxCarts = 5;
    static constexpr std::chrono::milliseconds SaveDelay{200};
    static inline const QString WalkInName = QStringLiteral("CLIENTES - VARIOS");
    static inline const QString WalkInNumber = QStringLiteral("99999999");
    static inline const QString CartsKey = QStringLiteral("pos_carts");
    static inline const QString CurrentCartKey = QStringLiteral("pos_current_cart_index");

    explicit PosCarts(QObject *parent = nullptr);

    const QList<Cart> &cartList() const { return m_carts; }
    // The cart at currentCartIndex (an empty walk-in cart when there is none).
    const Cart &currentCart() const;
    // The lines of the cart at `index` to change (none when out of range);
    // the caller saves with saveSoon().
    QList<CartItem> *linesOf(int index);
    QList<CartItem> *currentLines() { return linesOf(m_currentCartIndex); }

    Q_INVOKABLE int createNewCart();
    Q_INVOKABLE void switchCart(int index);
    Q_INVOKABLE void renameCart(int index, const QString &name);
    // Asks first when the cart has lines ("Eliminar Carrito").
    Q_INVOKABLE void deleteCart(int index);
    QCoro::Task<void> deleteCartTask(int index);
    // After a stored sale: drops the current cart and every empty cart.
    void dropSoldAndEmptyCarts();
    // The start-up's cart when none was stored.
    void ensureOneCart();
    QCoro::Task<void> loadCartsFromPrefs();
    QCoro::Task<void> saveCartsToPrefs();
    // The carts are written a moment after they change (SaveDelay), once
    // per burst of changes; this writes a waiting change now.
    void saveSoon();
    void saveNowIfPending();

    void selectCustomer(const Person &person);
    // A row of `customerList.customers` (or any map with the same keys).
    Q_INVOKABLE void selectCustomer(const QVariantMap &person);
    std::optional<qint64> defaultCustomerId() const { return m_defaultCustomerId; }
    void setDefaultCustomerId(std::optional<qint64> id) { m_defaultCustomerId = id; }

    QVariantList cartsList() const;
    int cartCount() const { return int(m_carts.size()); }
    int currentCartIndex() const { return m_currentCartIndex; }
    bool canCreateCart() const { return m_carts.size() < MaxCarts; }
    QString selectedCustomerName() const { return m_selectedCustomerName; }
    void setSelectedCustomerName(const QString &name);
    QString selectedCustomerNumber() const { return m_selectedCustomerNumber; }
    qint64 selectedCustomerId() const { return m_selectedCustomerId; }
    qint64 selectedCustomerRemoteId() const { return m_selectedCustomerRemoteId; }
    QString selectedCustomerDocType() const { return m_selectedCustomerDocType; }

signals:
    void cartsChanged();
    void currentCartIndexChanged();
    void customerChanged();
    // Another cart became the current one (or the current one was
    // replaced): its lines and total are shown afresh.
    void currentCartReplaced();
    // A line left with its cart: its box texts go.
    void lineDropped(const QString &lineId);

private:
    Cart newCart(std::optional<QString> name) const;
    void updateCartReferences();
    void performDeleteCart(int index);
    void dropLinesOf(const Cart &cart);
    void setCustomerMirrors(const Cart &cart);

    QList<Cart> m_carts;
    int m_currentCartIndex = 0;
    std::optional<qint64> m_defaultCustomerId;
    QString m_selectedCustomerName = WalkInName;
    QString m_selectedCustomerNumber = WalkInNumber;
    qint64 m_selectedCustomerId = 1;
    qint64 m_selectedCustomerRemoteId = 1;
    QString m_selectedCustomerDocType = QStringLiteral("0");
    // The carts are written once a burst of changes is over (a scan, its
    // chooser and its quantity), not once per change, and never while the
    // screen has yet to draw the change.
    QTimer m_saveTimer;
};
