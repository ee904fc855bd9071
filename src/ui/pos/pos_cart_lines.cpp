// The lines of the sale screen's current cart.

#include "pos_cart_lines.h"
#include "pos_controller.h"

#include "sale/sale_document.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/money.h"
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
    // Accepts "12", "12." and ".5", and also a lone "." or an empty text, which handleBoxEdit()
    // deals with before parsing.
    static const QRegularExpression pattern(QStringLiteral("^\\d*\\.?\\d*$"));
    return pattern;
}

// Returns nothing when the text is no number or exceeds the range of a double, so no infinite
// value reaches a cart line.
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

// The owner is also the QObject parent, so this object does not outlive it through normal parent
// deletion; the row model is in turn a child of this object.
PosCartLines::PosCartLines(PosController *owner) : QObject(owner), m_owner(owner), m_cartItems(new CartLinesModel(this))
{
}

QString PosCartLines::lineKey(const CartItem &line)
{
    // The key of the line's box texts. disposeControllersForItem() relies on the line id coming
    // first, followed by "_".
    return line.id + QLatin1Char('_') + line.selectedUnitType.unitTypeId.value_or(QString());
}

double PosCartLines::unitPrice(const CartItem &line)
{
    return SaleDocument::unitPrice(line);
}

QString PosCartLines::formatQuantity(double quantity)
{
    // Whole quantities lose their decimals: 3.0 gives "3", while 2.5 goes to NumberText. The 1e15
    // bound keeps the cast to qint64 within range.
    if (std::isfinite(quantity) && quantity == std::floor(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return NumberText::fromDouble(quantity);
}

QString PosCartLines::priceTextOf(const CartItem &line)
{
    return Money::amount(unitPrice(line));
}

const QList<CartItem> &PosCartLines::currentItems() const
{
    // Follows whichever cart is current at the moment of the call, so an index taken from it must
    // not be kept across a cart switch.
    return m_owner->parkedCarts()->currentCart().items;
}

int PosCartLines::lineIndex(const QString &lineId) const
{
    const auto &items = currentItems();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).id == lineId)
            return i;
    return -1;
}

// Returns a copy, so callers can go on reading the line while the cart's own list is edited.
std::optional<CartItem> PosCartLines::line(const QString &lineId) const
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return std::nullopt;
    return currentItems().at(i);
}

const PosCartLines::LineTexts *PosCartLines::textsOf(const QString &lineId) const
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return nullptr;
    // The pointer returned leads into m_lineTexts and must not be used once that entry is erased.
    auto it = m_lineTexts.find(lineKey(currentItems().at(i)));
    return it == m_lineTexts.end() ? nullptr : &it->second;
}

void PosCartLines::initializeControllersForItem(const CartItem &line)
{
    const QString key = lineKey(line);
    // Existing texts are left alone. This lets refreshLines() call it for every line without
    // wiping out half-typed text such as "2.".
    if (m_lineTexts.find(key) == m_lineTexts.end())
        m_lineTexts.emplace(key, LineTexts{formatQuantity(line.quantity), priceTextOf(line), 0});
}

// Overwrites both box texts with the line's values and leaves the focus counter as it is. A line
// without texts is skipped.
void PosCartLines::updateControllersForItem(const CartItem &line)
{
    auto it = m_lineTexts.find(lineKey(line));
    if (it == m_lineTexts.end())
        return;
    it->second.quantity = formatQuantity(line.quantity);
    it->second.price = priceTextOf(line);
}

void PosCartLines::refreshLines()
{
    QList<CartLinesModel::Row> rows;
    for (const CartItem &line : currentItems()) {
        // Must come before the at() below, which throws for a line that has no texts yet.
        initializeControllersForItem(line);
        const LineTexts &texts = m_lineTexts.at(lineKey(line));
        rows.append({line, texts.quantity, texts.price, texts.focusRequest});
    }
    // The whole row list is handed over again together with the selected id, so a change of text,
    // focus counter or selection shows up after this call.
    m_cartItems->setRows(rows, m_selectedCartItemId);
    emit cartItemsChanged();
}

void PosCartLines::showCurrentCart()
{
    // Rows and total are rebuilt without a save, since showing a cart does not alter it;
    // linesChanged() is the variant for edits.
    refreshLines();
    calculateTotal();
}

// Every edit of the lines ends here, so that the rows, the total and the parked cart's saved copy
// follow the change together.
void PosCartLines::linesChanged()
{
    refreshLines();
    calculateTotal();
    m_owner->parkedCarts()->saveSoon();
}

bool PosCartLines::linesValid()
{
    for (const CartItem &line : currentItems()) {
        // A line restored without box texts gets them from its values.
        initializeControllersForItem(line);
        const LineTexts &texts = m_lineTexts.at(lineKey(line));
        // The texts are checked as well as the values: emptying the quantity box of a line with
        // quantity 2 leaves that 2 in the line, and only the empty text makes it invalid. An empty
        // cart passes.
        if (texts.quantity.isEmpty() || line.quantity <= 0 || texts.price.isEmpty() || unitPrice(line) <= 0)
            return false;
    }
    return true;
}

QString PosCartLines::quantityText(const QString &lineId) const
{
    const LineTexts *texts = textsOf(lineId);
    return texts ? texts->quantity : QString();
}

QString PosCartLines::priceText(const QString &lineId) const
{
    const LineTexts *texts = textsOf(lineId);
    return texts ? texts->price : QString();
}

void PosCartLines::setSelectedCartItemId(const QString &id)
{
    if (id == m_selectedCartItemId)
        return;
    m_selectedCartItemId = id;
    emit selectedCartItemIdChanged();
}

void PosCartLines::setScrollToItemId(const QString &id)
{
    if (id == m_scrollToItemId)
        return;
    m_scrollToItemId = id;
    emit scrollToItemIdChanged();
}

void PosCartLines::requestLineFocus(const QString &lineId)
{
    const auto found = line(lineId);
    if (!found)
        return;
    auto it = m_lineTexts.find(lineKey(*found));
    // A counter instead of a flag, so a second request for the same line still changes its row.
    if (it != m_lineTexts.end())
        ++it->second.focusRequest;
    // The row has to carry the new counter before the signal reaches the view.
    refreshLines();
    emit lineFocusRequested(lineId, QStringLiteral("quantity"), true);
}

void PosCartLines::addToCart(const Item &item, const ItemUnitType &unit, double quantity)
{
    QList<CartItem> *items = m_owner->parkedCarts()->currentLines();
    if (!items)
        return;
    // A unit without a price counts as 0 here and in the comparison below, so two such additions
    // can share a line.
    const double price = unit.price1.value_or(0.0);
    int found = -1;
    for (int i = 0; i < items->size(); ++i) {
        const CartItem &line = items->at(i);
        // Lines merge on item, unit type and the unit's listed price. A price typed by the cashier
        // is not compared, so more units of the same item join that line and take its custom
        // price.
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
        // The millisecond within the second, 0 to 999; adding 1000 makes the suffix four digits
        // long. With item 7, unit "NIU" and 1700000000123456 microseconds, the id is
        // "7_NIU_1700000000123456_1123".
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
        // A missing or empty unit description falls back to a general word, so the line has a unit
        // name to show.
        line.unitType = unit.description && !unit.description->isEmpty() ? *unit.description : QStringLiteral("Unidad");
        line.customPrice = std::nullopt;
        items->append(line);
        initializeControllersForItem(line);
        id = line.id;
    } else {
        CartItem &line = (*items)[found];
        line.quantity += quantity;
        // A line restored without texts gets them here; one that has them keeps its old quantity
        // text until the next call rewrites it.
        initializeControllersForItem(line);
        updateControllersForItem(line);
        id = line.id;
    }
    // Set before linesChanged(), whose refresh passes the selected id to the model; afterwards the
    // highlight would stay on the earlier line.
    setSelectedCartItemId(id);
    setScrollToItemId(id);
    linesChanged();
    // The next scan goes to the search field, whatever the keypad switch:
    // a code typed into the new line's quantity box would become its
    // quantity. The line is highlighted; its boxes take the focus when the
    // cashier taps them or moves to them with the arrow keys.
    emit lineAdded();
}

// Applies a new price, a new quantity or both to one line. A refused price ends the call before
// the quantity is looked at, and nothing is saved.
void PosCartLines::updateCartItem(const QString &lineId, std::optional<double> newPrice,
                                  std::optional<double> newQuantity, bool updateController)
{
    const int i = lineIndex(lineId);
    QList<CartItem> *items = m_owner->parkedCarts()->currentLines();
    if (i < 0 || !items)
        return;
    CartItem &line = (*items)[i];
    if (newPrice) {
        // The cost of the unit sold, not of a single piece: a purchase price of 2.00 and a box of
        // 12 give 24.00. With selling below cost switched off, 24.00 is refused and 24.01
        // accepted. A missing unit count is taken as 1.
        const double cost = line.item.purchaseUnitPrice * line.selectedUnitType.quantityUnit.value_or(1.0);
        if (!m_owner->settings()->allowSellBelowCost() && *newPrice <= cost) {
            detached(showCustomSnackbar(QStringLiteral("El precio de venta no puede ser menor o igual al costo (")
                                            + Money::text(cost) + QLatin1Char(')'),
                                        SnackbarType::error),
                     QStringLiteral("Error mostrando mensaje"));
            // The price box still holds the refused text at this point, so the texts are rebuilt
            // from the unchanged line before the view is told to reload the box.
            updateControllersForItem(line);
            refreshLines();
            emit lineTextRestored(lineId, QStringLiteral("price"));
            return;
        }
        line.customPrice = *newPrice;
    }
    if (newQuantity)
        line.quantity = *newQuantity;
    // The plus and minus buttons ask for new texts. Typing does not, because rewriting the box
    // would change the text under the cursor.
    if (updateController)
        updateControllersForItem(line);
    linesChanged();
}

// Puts back the text of one box from the line's value and leaves the other box as typed. Any name
// other than "price" means the quantity.
void PosCartLines::restoreBox(const CartItem &line, const QString &box)
{
    auto it = m_lineTexts.find(lineKey(line));
    if (it == m_lineTexts.end())
        return;
    if (box == QLatin1String("price"))
        it->second.price = priceTextOf(line);
    else
        it->second.quantity = formatQuantity(line.quantity);
    // The model gets the restored text first, so a view reacting to the signal reads the right
    // one.
    refreshLines();
    emit lineTextRestored(line.id, box);
}

// Handles each change of a price or quantity box. The typed text is stored first; then it is left
// waiting for more input, replaced by the line's value, or applied through updateCartItem().
void PosCartLines::handleBoxEdit(const QString &lineId, const QString &text, bool price)
{
    const auto found = line(lineId);
    if (!found)
        return;
    const CartItem &edited = *found;
    // Ensures an entry with both texts exists; the operator[] below would otherwise create one
    // whose other box is empty.
    initializeControllersForItem(edited);
    LineTexts &texts = m_lineTexts[lineKey(edited)];
    (price ? texts.price : texts.quantity) = text; // the box shows what was typed
    const QString box = price ? QStringLiteral("price") : QStringLiteral("quantity");
    // An emptied quantity box waits for the next digit; an emptied price
    // goes back to the line's price.
    if (text.isEmpty() && !price) {
        refreshLines();
        return;
    }
    // An empty text that gets this far comes from the price box. "1,5" fails the pattern, so the
    // box returns to the line's value.
    if (text.isEmpty() || !numberPattern().match(text).hasMatch()) {
        restoreBox(edited, box);
        return;
    }
    // "1." is on its way to "1.5": the text stays in the box and the line keeps its value until
    // another digit arrives.
    if (text.endsWith(QLatin1Char('.'))) {
        refreshLines();
        return;
    }
    // Digits alone can still fail, when there are so many that the number does not fit a double.
    const auto value = parseBoxNumber(text);
    if (!value || *value < 0) {
        restoreBox(edited, box);
        return;
    }
    // Typing "1.0" on the way to "1.05" with quantity 1 changes no value, so only the rows are
    // refreshed, with no new total and no save.
    if (*value == (price ? unitPrice(edited) : edited.quantity))
        refreshLines();
    else if (price)
        updateCartItem(lineId, *value, std::nullopt, false);
    else
        updateCartItem(lineId, std::nullopt, *value, false);
}

void PosCartLines::handlePriceChangeFromWidget(const QString &lineId, const QString &text)
{
    handleBoxEdit(lineId, text, true);
}

void PosCartLines::handleQuantityChangeFromWidget(const QString &lineId, const QString &text)
{
    handleBoxEdit(lineId, text, false);
}

void PosCartLines::incrementQuantityFromWidget(const QString &lineId)
{
    if (const auto found = line(lineId))
        updateCartItem(lineId, std::nullopt, found->quantity + 1, true);
}

void PosCartLines::decrementQuantityFromWidget(const QString &lineId)
{
    const auto found = line(lineId);
    if (!found)
        return;
    // A quantity of 1.5 goes down to 0.5 and stays; 1 or 0.5 would reach zero or less, so the line
    // is removed.
    const double next = found->quantity - 1;
    if (next > 0)
        updateCartItem(lineId, std::nullopt, next, true);
    else
        removeFromCart(lineId); // the sale screen's remove action: no question
}

void PosCartLines::disposeControllersForItem(const QString &lineId)
{
    for (auto it = m_lineTexts.begin(); it != m_lineTexts.end();) {
        // The "_" ends the id: without it, removing a line whose id ends in "1123" would also drop
        // the texts of one ending in "11231".
        if (it->first.startsWith(lineId + QLatin1Char('_')))
            it = m_lineTexts.erase(it);
        else
            ++it;
    }
}

void PosCartLines::disposeAllControllers()
{
    // The next refreshLines() builds the texts anew from the line values, so anything half typed
    // is lost.
    m_lineTexts.clear();
}

// Takes the line and its box texts out without refreshing, totalling or saving; the caller has to
// finish with linesChanged().
void PosCartLines::takeLine(const QString &lineId)
{
    QList<CartItem> *items = m_owner->parkedCarts()->currentLines();
    if (!items)
        return;
    disposeControllersForItem(lineId);
    items->erase(std::remove_if(items->begin(), items->end(), [&](const CartItem &l) { return l.id == lineId; }),
                 items->end());
}

void PosCartLines::removeFromCart(const QString &lineId)
{
    if (lineIndex(lineId) < 0)
        return;
    takeLine(lineId);
    // A selection on another line is kept; one on the removed line would point at nothing.
    if (m_selectedCartItemId == lineId)
        setSelectedCartItemId(QString());
    linesChanged();
}

void PosCartLines::resetCurrentCartItems()
{
    detached(resetCurrentCartItemsTask(), QStringLiteral("Error al quitar productos"));
}

QCoro::Task<void> PosCartLines::resetCurrentCartItemsTask()
{
    PosCarts *carts = m_owner->parkedCarts();
    if (carts->cartCount() == 0)
        co_return;
    QPointer<PosCartLines> self(this);
    // Remembered before the question is shown, because the current cart can change while it is
    // open; the answer applies to the cart index that was asked about.
    const int asked = carts->currentCartIndex();
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Quitar productos"),
                                                        QStringLiteral("¿Está seguro de quitar?"), {},
                                                        QStringLiteral("Sí"), snackbarColor(SnackbarType::error));
    // This object may be gone by the time the user answers, so the pointer is tested before any
    // member is used.
    if (!self || !confirmed)
        co_return;
    QList<CartItem> *items = carts->linesOf(asked);
    if (!items)
        co_return;
    items->clear();
    setSelectedCartItemId(QString());
    linesChanged();
}

void PosCartLines::selectCartItem(const QString &lineId)
{
    setSelectedCartItemId(lineId);
    // The rows carry the selection, and the setter alone does not rebuild them.
    refreshLines();
}

void PosCartLines::moveCartFocus(const QString &lineId, bool up)
{
    const int i = lineIndex(lineId);
    if (i < 0)
        return;
    const int target = up ? i - 1 : i + 1;
    // The focus stops at the first and last line and does not wrap round.
    if (target < 0 || target >= currentItems().size())
        return;
    requestLineFocus(currentItems().at(target).id);
}

void PosCartLines::setCartTotal(double value)
{
    m_cartTotal = value;
    emit totalsChanged(); // even when the value is the same
}

// The three amounts are the sale's own (SaleDocument::totals): what the
// screen asks is what the document stores.
void PosCartLines::calculateTotal()
{
    try {
        // Only the total is stored. If the computation throws, the error is logged and the total
        // becomes 0, so an earlier cart's amount does not stay on the screen.
        setCartTotal(SaleDocument::totals(currentItems(), m_owner->settings()->igvRate()).total);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error calculating total: ") + Logger::describeCurrentException());
        setCartTotal(0);
    }
}

double PosCartLines::subtotal() const
{
    // Computed from the current lines and tax rate at each call, unlike the stored total, and an
    // exception goes on to the caller.
    return SaleDocument::totals(currentItems(), m_owner->settings()->igvRate()).value();
}

double PosCartLines::igv() const
{
    return SaleDocument::totals(currentItems(), m_owner->settings()->igvRate()).igv;
}
