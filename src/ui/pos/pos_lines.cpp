// The lines of the current cart: adding and merging, the two number boxes of
// a line (quantity and unit price) with the cost check, removing, emptying,
// focus moves, and the total, subtotal and IGV.

#include "pos_controller.h"

#include "sale/sale_document.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/number_text.h"
#include "core/ui_messages.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// Digits with at most one point (the comma is not accepted here; it is read
// as a point once the text has passed).
const QRegularExpression &numberPattern()
{
    // Lets through "12", "12.", ".5", a lone "." and the empty text; refuses "1.2.3", "-1" and
    // "1,5". The callers therefore deal with an empty text and a trailing point themselves before
    // they parse.
    static const QRegularExpression pattern(QStringLiteral("^\\d*\\.?\\d*$"));
    return pattern;
}

std::optional<double> parseBoxNumber(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

// Key of a line's box texts: the line id, an underscore and the unit code.
// disposeControllersForItem finds entries by the first two parts, so the order must stay as it is.
QString PosController::lineKey(const CartItem &line)
{
    return line.id + QLatin1Char('_') + line.selectedUnitType.unitTypeId.value_or(QString());
}

double PosController::unitPrice(const CartItem &line)
{
    return SaleDocument::unitPrice(line);
}

QString PosController::formatQuantity(double quantity)
{
    // Whole quantities lose their decimals: 3.0 reads "3", while 2.5 goes to the general
    // formatter. The limit of 1e15 keeps the value well inside what qint64 can hold, as converting
    // a larger double could be undefined.
    if (std::isfinite(quantity) && quantity == std::floor(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    QString text = NumberText::fromDouble(quantity);
    return text;
}

QString PosController::priceTextOf(const CartItem &line)
{
    // Two decimals for display: a price of 3.456 shows as "3.46" while the line keeps its full
    // value.
    return QString::number(unitPrice(line), 'f', 2);
}

// Gives -1 for an unknown id and also when there are no carts. A result of 0 or more thus proves
// that the current cart exists, which the callers rely on when they index m_carts without a check
// of their own.
int PosController::lineIndex(const QString &lineId) const
{
    if (m_carts.isEmpty())
        return -1;
    const auto &items = currentCart().items;
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).id == lineId)
            return i;
    return -1;
}

// Creates the texts of a line that has none and leaves existing ones alone, so a half-typed "12."
// survives a redraw. updateControllersForItem does the reverse: it overwrites existing texts and
// creates none.
void PosController::initializeControllersForItem(const CartItem &line)
{
    const QString key = lineKey(line);
    auto it = m_lineTexts.find(key);
    if (it == m_lineTexts.end())
        m_lineTexts.emplace(key, LineTexts{formatQuantity(line.quantity), priceTextOf(line), 0});
}

void PosController::updateControllersForItem(const CartItem &line)
{
    auto it = m_lineTexts.find(lineKey(line));
    if (it == m_lineTexts.end())
        return;
    it->second.quantity = formatQuantity(line.quantity);
    it->second.price = priceTextOf(line);
}

// Rebuilds the rows of the current cart from its lines and their box texts. Any change to either
// must be followed by a call to this, or the model keeps the old rows. Without carts it sets an
// empty list.
void PosController::refreshLines()
{
    QList<CartLinesModel::Row> rows;
    if (!m_carts.isEmpty()) {
        for (const CartItem &line : currentCart().items) {
            // Must come first: at() throws when the key is missing.
            initializeControllersForItem(line);
            const LineTexts &texts = m_lineTexts.at(lineKey(line));
            rows.append({line, texts.quantity, texts.price, texts.focusRequest});
        }
    }
    const int before = m_cartItems->rowCount();
    m_cartItems->setRows(rows, m_selectedCartItemId);
    Q_UNUSED(before);
    emit cartItemsChanged();
    emit cartsChanged();
}

// Gives an empty text for an unknown line and for one whose texts do not exist yet; being const,
// it does not create them.
QString PosController::quantityText(const QString &lineId) const
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return {};
    auto it = m_lineTexts.find(lineKey(currentCart().items.at(i)));
    return it == m_lineTexts.end() ? QString() : it->second.quantity;
}

QString PosController::priceText(const QString &lineId) const
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return {};
    auto it = m_lineTexts.find(lineKey(currentCart().items.at(i)));
    return it == m_lineTexts.end() ? QString() : it->second.price;
}

void PosController::setSelectedCartItemId(const QString &id)
{
    if (id == m_selectedCartItemId)
        return;
    m_selectedCartItemId = id;
    emit selectedCartItemIdChanged();
}

void PosController::setScrollToItemId(const QString &id)
{
    if (id == m_scrollToItemId)
        return;
    m_scrollToItemId = id;
    emit scrollToItemIdChanged();
}

void PosController::requestLineFocus(const QString &lineId)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    auto it = m_lineTexts.find(lineKey(currentCart().items.at(i)));
    // A counter and not a flag, so that a second request for the same line still changes its row.
    // refreshLines carries the new count to the model before the signal goes out.
    if (it != m_lineTexts.end())
        ++it->second.focusRequest;
    refreshLines();
    emit lineFocusRequested(lineId, QStringLiteral("quantity"), true);
}

// Merges into a line with the same item, unit code and unit price, else appends a new one. With 2
// on a line at 5.00, adding 3 more at 5.00 makes it 5, while the same unit at 4.50 gets its own
// line. A custom price on the line is not compared.
void PosController::addToCart(const Item &item, const ItemUnitType &unit, double quantity)
{
    if (m_carts.isEmpty())
        return;
    Cart &cart = m_carts[m_currentCartIndex];
    const double price = unit.price1.value_or(0.0);
    int found = -1;
    for (int i = 0; i < cart.items.size(); ++i) {
        const CartItem &line = cart.items.at(i);
        if (line.item.id == item.id && line.selectedUnitType.unitTypeId == unit.unitTypeId
            && line.selectedUnitType.price1.value_or(0.0) == price) {
            found = i;
            break;
        }
    }
    QString id;
    if (found < 0) {
        const DateTime now = DateTime::now();
        const qint64 us = now.microsecondsSinceEpoch();
        // The millisecond part of the time: 1700000000123456 microseconds give 123, and adding
        // 1000 below makes the last part of the id 1123, which keeps it at four digits.
        const qint64 millisecond = (us / 1000) % 1000;
        CartItem line;
        line.id = QString::number(item.id.value_or(0)) + QLatin1Char('_') + unit.unitTypeId.value_or(QString())
                  + QLatin1Char('_') + QString::number(us) + QLatin1Char('_') + QString::number(1000 + millisecond);
        // Two lines added within the same microsecond still get their own id.
        while (lineIndex(line.id) >= 0)
            line.id += QLatin1Char('1');
        line.item = item;
        line.selectedUnitType = unit;
        line.quantity = quantity;
        line.unitType = unit.description && !unit.description->isEmpty() ? *unit.description : QStringLiteral("Unidad");
        line.customPrice = std::nullopt;
        cart.items.append(line);
        initializeControllersForItem(line);
        id = line.id;
    } else {
        CartItem &line = cart.items[found];
        line.quantity += quantity;
        // Texts that are missing are created first, because updateControllersForItem skips a line
        // without them. The box then shows the summed quantity in place of anything half typed.
        initializeControllersForItem(line);
        updateControllersForItem(line);
        id = line.id;
    }
    // Set before refreshLines, which hands the selected id to the model along with the rows.
    setSelectedCartItemId(id);
    setScrollToItemId(id);
    refreshLines();
    calculateTotal();
    saveSoon();
    // The next scan goes to the search field, whatever the keypad switch:
    // a code typed into the new line's quantity box would become its
    // quantity. The line is highlighted; its boxes take the focus when the
    // cashier taps them or moves to them with the arrow keys.
    emit searchFieldFocusRequested();
}

// An empty optional leaves that value as it is. A refused price returns before the quantity is
// touched, so a call with both changes neither.
void PosController::updateCartItem(const QString &lineId, std::optional<double> newPrice,
                                   std::optional<double> newQuantity, bool updateController)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    CartItem &line = m_carts[m_currentCartIndex].items[i];
    if (newPrice) {
        // The cost is for the whole unit: a purchase price of 2.00 with a factor of 12 gives
        // 24.00. Unless selling below cost is allowed, 24.00 is refused and 24.01 accepted.
        const double cost = line.item.purchaseUnitPrice * line.selectedUnitType.quantityUnit.value_or(1.0);
        if (!m_allowSellBelowCost && *newPrice <= cost) {
            detached(showCustomSnackbar(QStringLiteral("El precio de venta no puede ser menor o igual al costo (S/ ")
                                            + QString::number(cost, 'f', 2) + QLatin1Char(')'),
                                        SnackbarType::error),
                     QStringLiteral("Error mostrando mensaje"));
            // The box already holds the refused number, so both texts are written again from the
            // line, which has not changed.
            updateControllersForItem(line);
            refreshLines();
            emit lineTextRestored(lineId, QStringLiteral("price"));
            return;
        }
        line.customPrice = *newPrice;
    }
    if (newQuantity)
        line.quantity = *newQuantity;
    // Typing passes false, so that "5.0" is not rewritten to "5.00" under the cursor. The plus and
    // minus buttons pass true, as their box has to follow the new value.
    if (updateController)
        updateControllersForItem(line);
    refreshLines();
    calculateTotal();
    saveSoon();
}

// Puts back one box from the line's stored value and leaves the other as typed.
void PosController::restoreBox(const CartItem &line, const QString &box)
{
    auto it = m_lineTexts.find(lineKey(line));
    if (it == m_lineTexts.end())
        return;
    if (box == QLatin1String("price"))
        it->second.price = priceTextOf(line);
    else
        it->second.quantity = formatQuantity(line.quantity);
    refreshLines();
    emit lineTextRestored(line.id, box);
}

void PosController::handlePriceChangeFromWidget(const QString &lineId, const QString &text)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    // A copy, so the old values stay at hand whatever the calls below do to the cart.
    const CartItem line = currentCart().items.at(i);
    initializeControllersForItem(line);
    m_lineTexts[lineKey(line)].price = text; // the box shows what was typed
    // An emptied price goes straight back to the stored one, unlike the quantity box, which may
    // stay empty while a new number is typed.
    if (text.isEmpty() || !numberPattern().match(text).hasMatch()) {
        restoreBox(line, QStringLiteral("price"));
        return;
    }
    // A number still being typed: "12." stays in the box and the line keeps its old price until
    // the next digit makes it, say, "12.5".
    if (text.endsWith(QLatin1Char('.'))) {
        refreshLines();
        return;
    }
    const auto value = parseBoxNumber(text);
    if (!value || *value < 0) {
        restoreBox(line, QStringLiteral("price"));
        return;
    }
    // An equal number, such as "5.0" for a price of 5, skips the cost check and sets no custom
    // price.
    if (*value != unitPrice(line))
        updateCartItem(lineId, *value, std::nullopt, false);
    else
        refreshLines();
}

void PosController::handleQuantityChangeFromWidget(const QString &lineId, const QString &text)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    const CartItem line = currentCart().items.at(i);
    initializeControllersForItem(line);
    m_lineTexts[lineKey(line)].quantity = text;
    // The line keeps its last quantity while the box is empty. goToPaymentTask looks at the text
    // as well as the number, so the payment does not open in this state.
    if (text.isEmpty()) {
        refreshLines();
        return;
    }
    if (!numberPattern().match(text).hasMatch()) {
        restoreBox(line, QStringLiteral("quantity"));
        return;
    }
    if (text.endsWith(QLatin1Char('.'))) {
        refreshLines();
        return;
    }
    const auto value = parseBoxNumber(text);
    // Zero is let through, since "0.5" begins with "0". The line then stays in the cart with
    // quantity 0, which goToPaymentTask refuses.
    if (!value || *value < 0) {
        restoreBox(line, QStringLiteral("quantity"));
        return;
    }
    if (*value != line.quantity)
        updateCartItem(lineId, std::nullopt, *value, false);
    else
        refreshLines();
}

void PosController::incrementQuantityFromWidget(const QString &lineId)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    // Counts from the stored quantity and not from the text in the box: 2.5 becomes 3.5.
    updateCartItem(lineId, std::nullopt, currentCart().items.at(i).quantity + 1, true);
}

void PosController::decrementQuantityFromWidget(const QString &lineId)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    // From 1.5 the line goes to 0.5 and stays; from 1 or 0.5 the result is not above zero and the
    // line is removed.
    const double next = currentCart().items.at(i).quantity - 1;
    if (next > 0)
        updateCartItem(lineId, std::nullopt, next, true);
    else
        removeFromCart(lineId); // the sale screen's remove action: no question
}

void PosController::disposeControllersForItem(const QString &lineId)
{
    for (auto it = m_lineTexts.begin(); it != m_lineTexts.end();) {
        // The underscore matters: addToCart may tell two ids apart by an added "1", and without it
        // the shorter id would also match the texts of the longer one. The unit code is not needed
        // to find them.
        if (it->first.startsWith(lineId + QLatin1Char('_')))
            it = m_lineTexts.erase(it);
        else
            ++it;
    }
}

void PosController::disposeAllControllers()
{
    m_lineTexts.clear();
}

void PosController::removeFromCart(const QString &lineId)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    disposeControllersForItem(lineId);
    m_carts[m_currentCartIndex].items.removeAt(i);
    // A selection on another line is kept; one on the removed line would point at nothing.
    if (m_selectedCartItemId == lineId)
        setSelectedCartItemId(QString());
    refreshLines();
    calculateTotal();
    saveSoon();
}

void PosController::resetCurrentCartItems()
{
    detached(resetCurrentCartItemsTask(), QStringLiteral("Error al quitar productos"));
}

QCoro::Task<void> PosController::resetCurrentCartItemsTask()
{
    if (m_carts.isEmpty())
        co_return;
    QPointer<PosController> self(this);
    // The cart the question was about. Another one may be current by the time the answer comes, so
    // the index is kept and checked against the number of carts again.
    const int asked = m_currentCartIndex;
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Quitar productos"),
                                                        QStringLiteral("¿Está seguro de quitar?"), {},
                                                        QStringLiteral("Sí"), snackbarColor(SnackbarType::error));
    if (!self || !confirmed || asked >= m_carts.size())
        co_return;
    m_carts[asked].items.clear();
    setSelectedCartItemId(QString());
    refreshLines();
    calculateTotal();
    saveSoon();
}

void PosController::selectCartItem(const QString &lineId)
{
    setSelectedCartItemId(lineId);
    // The rows are sent again because the model receives the selected id together with them.
    refreshLines();
}

void PosController::moveCartFocus(const QString &lineId, bool up)
{
    if (m_carts.isEmpty() || currentCart().items.isEmpty())
        return;
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    // Stops at both ends: up from the first line or down from the last does nothing.
    const int target = up ? i - 1 : i + 1;
    if (target < 0 || target >= currentCart().items.size())
        return;
    requestLineFocus(currentCart().items.at(target).id);
}

void PosController::setCartTotal(double value)
{
    m_cartTotal = value;
    emit totalsChanged(); // even when the value is the same
}

void PosController::calculateTotal()
{
    // A failure while adding up is logged and leaves a total of 0, so no stale amount stays on
    // show.
    try {
        double sum = 0;
        if (!m_carts.isEmpty())
            for (const CartItem &line : currentCart().items)
                sum += line.totalPrice();
        setCartTotal(sum);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error calculating total: ") + Logger::describeCurrentException());
        setCartTotal(0);
    }
}

double PosController::subtotal() const
{
    double sum = 0;
    if (m_carts.isEmpty())
        return sum;
    for (const CartItem &line : currentCart().items) {
        const double t = line.totalPrice();
        // Type "20" counts in full, as its price holds no IGV here. Other lines, those without a
        // type included, have it taken out: at a rate of 0.18, a line of 118 counts as 100.
        if (line.item.saleAffectationIgvTypeId.value_or(QString()) == QLatin1String("20"))
            sum += t;
        else
            sum += t / (1 + m_igvRate);
    }
    return sum;
}

double PosController::igv() const
{
    double sum = 0;
    if (m_carts.isEmpty())
        return sum;
    for (const CartItem &line : currentCart().items) {
        if (line.item.saleAffectationIgvTypeId.value_or(QString()) == QLatin1String("20"))
            continue;
        // The tax part of the same split: at 0.18, a line of 118 gives 100 × 0.18 = 18. Together
        // with subtotal() this adds up to the line totals, apart from rounding, as long as both
        // skip the same type.
        sum += line.totalPrice() / (1 + m_igvRate) * m_igvRate;
    }
    return sum;
}
