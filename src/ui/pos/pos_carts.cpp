// The parked carts of the sale screen: creating, switching, renaming and
// deleting them, their persistence in the preferences, and dropping the sold
// cart after a sale.

#include "pos_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"

#include <QPointer>

Cart PosController::newCart(std::optional<QString> name) const
{
    Cart cart;
    cart.customer = WalkInName;
    cart.customerNumber = WalkInNumber;
    cart.customerId = m_defaultCustomerId.value_or(1);
    cart.customerRemoteId = 1;
    cart.customerDocType = QStringLiteral("0");
    cart.createdAt = DateTime::now();
    cart.name = std::move(name);
    return cart;
}

const Cart &PosController::currentCart() const
{
    static const Cart none;
    if (m_currentCartIndex < 0 || m_currentCartIndex >= m_carts.size())
        return none;
    return m_carts.at(m_currentCartIndex);
}

QVariantList PosController::cartsList() const
{
    QVariantList out;
    for (int i = 0; i < m_carts.size(); ++i) {
        const Cart &cart = m_carts.at(i);
        const QString name = cart.name.value_or(QString());
        out.append(QVariantMap{{QStringLiteral("index"), i},
                               {QStringLiteral("name"), name},
                               {QStringLiteral("displayName"),
                                cart.name ? name : QStringLiteral("Cesta ") + QString::number(i + 1)},
                               {QStringLiteral("lineCount"), int(cart.items.size())},
                               {QStringLiteral("isCurrent"), i == m_currentCartIndex}});
    }
    return out;
}

void PosController::setCustomerMirrors(const Cart &cart)
{
    m_selectedCustomerName = cart.customer;
    m_selectedCustomerNumber = cart.customerNumber;
    m_selectedCustomerId = cart.customerId;
    m_selectedCustomerRemoteId = cart.customerRemoteId;
    m_selectedCustomerDocType = cart.customerDocType;
    emit customerChanged();
}

void PosController::setSelectedCustomerName(const QString &name)
{
    if (name == m_selectedCustomerName)
        return;
    m_selectedCustomerName = name;
    emit customerChanged();
    // A name written into the mirror goes to the cart too.
    if (!m_carts.isEmpty()) {
        m_carts[m_currentCartIndex].customer = name;
        emit cartsChanged();
        saveSoon();
    }
}

void PosController::updateCartReferences()
{
    if (m_carts.isEmpty())
        return;
    setCustomerMirrors(currentCart());
    refreshLines();
    calculateTotal();
    saveSoon();
}

void PosController::saveSoon()
{
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

void PosController::saveNowIfPending()
{
    if (!m_saveTimer.isActive())
        return;
    m_saveTimer.stop();
    detached(saveCartsToPrefs(), QStringLiteral("Error al guardar carritos en persistencia"));
}

int PosController::createNewCart()
{
    if (m_carts.size() > MaxCarts - 1)
        return -1;
    const int n = int(m_carts.size());
    m_carts.append(newCart(QStringLiteral("Cesta ") + QString::number(n + 1)));
    m_currentCartIndex = n;
    emit currentCartIndexChanged();
    emit cartsChanged();
    updateCartReferences();
    return n;
}

void PosController::switchCart(int index)
{
    if (index < 0 || index >= m_carts.size())
        return;
    m_currentCartIndex = index;
    emit currentCartIndexChanged();
    emit cartsChanged();
    updateCartReferences();
}

void PosController::renameCart(int index, const QString &name)
{
    if (index < 0 || index >= m_carts.size())
        return;
    m_carts[index].name = name;
    emit cartsChanged();
    saveSoon();
}

void PosController::deleteCart(int index)
{
    detached(deleteCartTask(index), QStringLiteral("Error al eliminar carrito"));
}

QCoro::Task<void> PosController::deleteCartTask(int index)
{
    if (m_carts.size() <= 1) {
        co_await showCustomSnackbar(QStringLiteral("Debe haber al menos un carrito activo."), SnackbarType::warning);
        co_return;
    }
    if (index < 0 || index >= m_carts.size())
        co_return;
    if (m_carts.at(index).items.isEmpty()) {
        performDeleteCart(index);
        co_return;
    }
    QPointer<PosController> self(this);
    const Cart *asked = &m_carts.at(index);
    const QDateTime askedAt = asked->createdAt.toQDateTime();
    const bool confirmed = co_await ConfirmDialog::show(
        QStringLiteral("Eliminar Carrito"),
        QStringLiteral("El carrito ") + QString::number(index + 1) + QStringLiteral(" tiene productos. ¿Desea eliminarlo?"),
        {}, QStringLiteral("Sí"), snackbarColor(SnackbarType::error));
    if (!self || !confirmed)
        co_return;
    // The list may have changed while the question was open.
    if (index < m_carts.size() && m_carts.at(index).createdAt.toQDateTime() == askedAt)
        performDeleteCart(index);
}

void PosController::performDeleteCart(int index)
{
    if (index < 0 || index >= m_carts.size())
        return;
    for (const CartItem &line : m_carts.at(index).items)
        disposeControllersForItem(line.id);
    m_carts.removeAt(index);
    if (index < m_currentCartIndex)
        --m_currentCartIndex;
    else if (m_currentCartIndex >= m_carts.size())
        m_currentCartIndex = int(m_carts.size()) - 1;
    emit currentCartIndexChanged();
    emit cartsChanged();
    updateCartReferences();
}

void PosController::removeSoldCartAndCleanupEmpty()
{
    const int sold = m_currentCartIndex;
    if (sold >= 0 && sold < m_carts.size())
        m_items->setItems(m_items->items()); // the item views redraw (stock)
    QList<Cart> kept;
    for (int i = 0; i < m_carts.size(); ++i) {
        if (i == sold || m_carts.at(i).items.isEmpty()) {
            for (const CartItem &line : m_carts.at(i).items)
                disposeControllersForItem(line.id);
            continue;
        }
        kept.append(m_carts.at(i));
    }
    m_carts = kept;
    if (!m_carts.isEmpty()) {
        m_currentCartIndex = 0;
        emit currentCartIndexChanged();
        updateCartReferences();
    } else {
        createNewCart();
    }
    // The item search starts again.
    setIsCategorySelected(false);
    m_searchDebounce.stop();
    if (!m_searchQuery.isEmpty()) {
        m_searchQuery.clear();
        emit searchQueryChanged();
    }
    m_isBarcodeSearch = false;
    emit searchStateChanged();
    m_currentPage = 1;
    emit itemsPageChanged();
    emit cartsChanged();
    saveSoon();
}

QCoro::Task<void> PosController::saveCartsToPrefs()
{
    try {
        auto prefs = Preferences::instance();
        QVariantList list;
        for (const Cart &cart : m_carts)
            list.append(cart.toJson());
        if (!prefs->setString(CartsKey, Json::encodeToString(list)))
            throw std::runtime_error("no se pudo escribir pos_carts");
        if (!prefs->setInt(CurrentCartKey, m_currentCartIndex))
            throw std::runtime_error("no se pudo escribir pos_current_cart_index");
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al guardar carritos en persistencia: ")
                                + Logger::describeCurrentException());
    }
    co_return;
}

QCoro::Task<void> PosController::loadCartsFromPrefs()
{
    auto prefs = Preferences::instance();
    try {
        const QString text = prefs->getStringOr(CartsKey, QString());
        const qint64 storedIndex = prefs->getIntOr(CurrentCartKey, 0);
        if (text.isEmpty())
            co_return;
        const QVariant decoded = Json::decode(text.toUtf8());
        if (decoded.typeId() != QMetaType::QVariantList)
            throw std::runtime_error("pos_carts no es una lista");
        const QVariantList list = decoded.toList();
        if (list.isEmpty())
            co_return;
        QList<Cart> carts;
        for (const QVariant &element : list) {
            if (element.typeId() != QMetaType::QVariantMap)
                throw std::runtime_error("un carrito no es un objeto");
            carts.append(Cart::fromJson(element.toMap()));
        }
        m_carts = carts;
        m_currentCartIndex = storedIndex >= 0 && storedIndex < m_carts.size() ? int(storedIndex) : 0;
        emit currentCartIndexChanged();
        emit cartsChanged();
        updateCartReferences();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al cargar carritos desde persistencia: ")
                                + Logger::describeCurrentException());
        prefs->remove(CartsKey);
    }
    co_return;
}
