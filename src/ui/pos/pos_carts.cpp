// The parked carts of the sale screen: creating, switching, renaming and
// deleting them, their persistence in the preferences, and dropping the sold
// cart after a sale.

#include "pos_carts.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/ui_messages.h"

#include <stdexcept>

#include <QCoreApplication>
#include <QPointer>

// Ties the delayed save together: saveSoon() starts the single-shot timer, and its timeout runs
// saveCartsToPrefs() once, until a later change starts it again.
PosCarts::PosCarts(QObject *parent) : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this,
            [this] { detached(saveCartsToPrefs(), QStringLiteral("Error al guardar carritos en persistencia")); });
    // A program that quits keeps the last change of its carts.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PosCarts::saveNowIfPending);
}

Cart PosCarts::newCart(std::optional<QString> name) const
{
    Cart cart;
    cart.customer = WalkInName;
    cart.customerNumber = WalkInNumber;
    cart.customerId = m_defaultCustomerId.value_or(1);
    cart.customerRemoteId = 1;
    cart.customerDocType = QStringLiteral("0");
    // Also tells carts apart: deleteCartTask() compares it to see whether the cart it asked about
    // is still at its index.
    cart.createdAt = DateTime::now();
    cart.name = std::move(name);
    return cart;
}

const Cart &PosCarts::currentCart() const
{
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const Cart none;
    if (m_currentCartIndex < 0 || m_currentCartIndex >= m_carts.size())
        return none;
    return m_carts.at(m_currentCartIndex);
}

// A cart without a name at index 2 is shown as "Cesta 3"; a stored empty name counts as a name and
// is shown empty.
QVariantList PosCarts::cartsList() const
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

// Sets all five mirrors before the one signal, so a listener never reads the name of one customer
// with the id of another.
void PosCarts::setCustomerMirrors(const Cart &cart)
{
    m_selectedCustomerName = cart.customer;
    m_selectedCustomerNumber = cart.customerNumber;
    m_selectedCustomerId = cart.customerId;
    m_selectedCustomerRemoteId = cart.customerRemoteId;
    m_selectedCustomerDocType = cart.customerDocType;
    emit customerChanged();
}

void PosCarts::setSelectedCustomerName(const QString &name)
{
    // An unchanged name stops here, with no signal and no save.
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

// Expects m_carts and m_currentCartIndex to be settled already, since it reads the current cart
// and its listeners may do the same.
void PosCarts::updateCartReferences()
{
    if (m_carts.isEmpty())
        return;
    setCustomerMirrors(currentCart());
    emit currentCartReplaced();
    saveSoon();
}

void PosCarts::saveSoon()
{
    // A running timer is not restarted, so steady changes can't put the write off: changes at 0
    // and 150 ms are both written at 200 ms, and one at 250 ms opens a new wait.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
}

void PosCarts::saveNowIfPending()
{
    if (!m_saveTimer.isActive())
        return;
    // Stopped first, so that the same change is not written again by the timeout.
    m_saveTimer.stop();
    // The save has no co_await and a QCoro::Task starts running when called, so its writes are
    // made before this returns, which matters while the program is quitting.
    detached(saveCartsToPrefs(), QStringLiteral("Error al guardar carritos en persistencia"));
}

int PosCarts::createNewCart()
{
    // With 4 carts a fifth is added and 4 is returned; with 5 nothing changes and the result is
    // -1.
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

void PosCarts::switchCart(int index)
{
    if (index < 0 || index >= m_carts.size())
        return;
    m_currentCartIndex = index;
    emit currentCartIndexChanged();
    emit cartsChanged();
    updateCartReferences();
}

void PosCarts::renameCart(int index, const QString &name)
{
    if (index < 0 || index >= m_carts.size())
        return;
    m_carts[index].name = name;
    emit cartsChanged();
    saveSoon();
}

void PosCarts::deleteCart(int index)
{
    detached(deleteCartTask(index), QStringLiteral("Error al eliminar carrito"));
}

QCoro::Task<void> PosCarts::deleteCartTask(int index)
{
    if (m_carts.size() <= 1) {
        co_await showCustomSnackbar(QStringLiteral("Debe haber al menos un carrito activo."), SnackbarType::warning);
        co_return;
    }
    if (index < 0 || index >= m_carts.size())
        co_return;
    // Nothing would be lost with an empty cart, so it goes without a question.
    if (m_carts.at(index).items.isEmpty()) {
        performDeleteCart(index);
        co_return;
    }
    // The sale screen may be destroyed while the dialog is open; the guard is checked before any
    // member is touched again.
    QPointer<PosCarts> self(this);
    const Cart *asked = &m_carts.at(index);
    // Copied before the co_await, because the pointer into m_carts may dangle once the list
    // changes.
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

void PosCarts::performDeleteCart(int index)
{
    if (index < 0 || index >= m_carts.size())
        return;
    // Comes before removeAt(), while the lines and their ids still exist.
    dropLinesOf(m_carts.at(index));
    m_carts.removeAt(index);
    // Keeps the same cart current where it can: with 3 current, deleting 1 makes it 2. Deleting
    // the current cart leaves the index on the one that followed, or on the new last one: deleting
    // 2 of three carts gives 1.
    if (index < m_currentCartIndex)
        --m_currentCartIndex;
    else if (m_currentCartIndex >= m_carts.size())
        m_currentCartIndex = int(m_carts.size()) - 1;
    emit currentCartIndexChanged();
    emit cartsChanged();
    updateCartReferences();
}

void PosCarts::dropLinesOf(const Cart &cart)
{
    for (const CartItem &line : cart.items)
        emit lineDropped(line.id);
}

// Builds the list of carts to keep and swaps it in at the end, so indexes stay steady during the
// loop. With the sold cart at 0, an empty one at 1 and a filled one at 2, only the last stays and
// becomes cart 0.
void PosCarts::dropSoldAndEmptyCarts()
{
    const int sold = m_currentCartIndex;
    QList<Cart> kept;
    for (int i = 0; i < m_carts.size(); ++i) {
        if (i == sold || m_carts.at(i).items.isEmpty()) {
            dropLinesOf(m_carts.at(i));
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
        // Sets the index and announces the new cart itself; the list is empty here, so the
        // MaxCarts limit can't refuse it.
        createNewCart();
    }
    emit cartsChanged();
    saveSoon();
}

// The cart added here has no name, so cartsList() numbers it by position. The references are
// refreshed even when carts exist, which fills the customer mirrors.
void PosCarts::ensureOneCart()
{
    if (m_carts.isEmpty()) {
        m_carts.append(newCart(std::nullopt));
        m_currentCartIndex = 0;
        emit currentCartIndexChanged();
        emit cartsChanged();
    }
    updateCartReferences();
}

// The pointer leads into m_carts: use it at once and don't keep it across a call that adds,
// removes or replaces carts.
QList<CartItem> *PosCarts::linesOf(int index)
{
    if (index < 0 || index >= m_carts.size())
        return nullptr;
    return &m_carts[index].items;
}

// Failures are logged here and don't reach the caller. The list is written before the index, so a
// failed index write leaves new carts beside the old index, which loading checks against the
// list's size.
QCoro::Task<void> PosCarts::saveCartsToPrefs()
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

// Changes nothing when no carts are stored; ensureOneCart() can then supply one.
QCoro::Task<void> PosCarts::loadCartsFromPrefs()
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
        // Filled apart from m_carts, so one bad element throws before the carts in use are
        // touched.
        QList<Cart> carts;
        for (const QVariant &element : list) {
            if (element.typeId() != QMetaType::QVariantMap)
                throw std::runtime_error("un carrito no es un objeto");
            carts.append(Cart::fromJson(element.toMap()));
        }
        m_carts = carts;
        // A stored index outside the list falls back to the first cart: 4 with three carts loaded
        // gives 0.
        m_currentCartIndex = storedIndex >= 0 && storedIndex < m_carts.size() ? int(storedIndex) : 0;
        emit currentCartIndexChanged();
        emit cartsChanged();
        updateCartReferences();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al cargar carritos desde persistencia: ")
                                + Logger::describeCurrentException());
        // Text that failed to load would fail again at the next start, so it is removed; the
        // stored index stays.
        prefs->remove(CartsKey);
    }
    co_return;
}

// ---- customer of the current cart ---------------------------------------------------

void PosCarts::selectCustomer(const Person &person)
{
    if (m_carts.isEmpty())
        return;
    Cart &cart = m_carts[m_currentCartIndex];
    cart.customer = person.name;
    cart.customerNumber = person.number;
    // A person without an id falls back to 1. With id 42 and no remote id, the cart gets 42 and 0;
    // with neither, 1 and 1.
    cart.customerId = person.id.value_or(1);
    // A customer stored here and not yet in the back office has no back-office
    // id: 0 until its push, never the walk-in customer's 1.
    cart.customerRemoteId = person.remoteId.value_or(person.id ? 0 : 1);
    cart.customerDocType = person.identityDocumentTypeId;
    // The mirrors are filled from the cart just changed, so both hold the same fallback ids.
    setCustomerMirrors(cart);
    emit cartsChanged();
    saveSoon();
}

// Turns the map into a Person and leaves the fallbacks to the other overload.
void PosCarts::selectCustomer(const QVariantMap &map)
{
    Person person;
    const QVariant id = map.value(QStringLiteral("id"));
    // The snake_case key is read only when the camelCase one is absent; a camelCase key holding
    // null still wins.
    const QVariant remoteId = map.value(QStringLiteral("remoteId"), map.value(QStringLiteral("remote_id")));
    // A null would convert to 0 and pass for a real id, so it is left unset and the fallback
    // applies.
    if (id.isValid() && !id.isNull())
        person.id = id.toLongLong();
    if (remoteId.isValid() && !remoteId.isNull())
        person.remoteId = remoteId.toLongLong();
    person.name = map.value(QStringLiteral("name")).toString();
    person.number = map.value(QStringLiteral("number")).toString();
    person.identityDocumentTypeId = map.value(QStringLiteral("identityDocumentTypeId"),
                                              map.value(QStringLiteral("identity_document_type_id")))
                                        .toString();
    selectCustomer(person);
}
