/*
 * Holds the lines of the quotation being edited and turns the lines of a stored quotation back
 * into cart lines. The editing methods find a line by its id, change m_cart and emit linesChanged,
 * on which the rows and totals are read again. The text shown in a quantity field lives apart from
 * the numeric quantity, in m_quantityTexts, under a key made of the line id and the unit id.
 * Editing a price or choosing among several units takes two steps: a first call fills
 * m_priceEditor or m_unitChooser, and a later call applies or cancels it. The repository lookups
 * are coroutines, so the cart may have changed by the time they resume.
 */
#include "quotation_cart_lines.h"

#include "quotation_catalogue.h"
#include "quotation_form_controller.h"
#include "quotation_rows.h"
#include "quotation_snapshots.h"

#include "ui/widgets/screen_support.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/money.h"
#include "core/preferences.h"
#include "models/app_exception.h"
#include "remote/item_repository.h"
#include "sale/sale_document.h"

#include <QPointer>

#include <cmath>

namespace {

// Used for comparing names only: " Arroz " and "arroz" count as the same product, while the line
// keeps the name as it was written.
QString normalisedName(const QString &name)
{
    return name.trimmed().toLower();
}

} // namespace

// The owner is also the QObject parent, so it deletes this object along with itself.
QuotationCartLines::QuotationCartLines(QuotationFormController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

QCoro::Task<CartItem> QuotationCartLines::lineFromStored(QuotationItem line, qint64 index)
{
    QPointer<QuotationCartLines> self(this);
    QuotationSnapshots::Name named = QuotationSnapshots::nameOf(line.item);
    // "Item" counts as no real name, just like an empty one, so the name printed on the PDF is
    // preferred when there is one.
    if ((named.name == QStringLiteral("Item") || named.name.isEmpty()) && !line.nameProductPdf.isEmpty())
        named.name = line.nameProductPdf;
    const qint64 stamp = DateTime::now().millisecondsSinceEpoch() + index;

    auto substitute = [&]() {
        Item item;
        item.id = 0;
        item.remoteId = line.remoteItemId;
        item.name = named.name;
        item.description = named.name;
        item.unitTypeId = named.unitCode;
        item.saleUnitPrice = line.unitPrice;
        item.purchaseUnitPrice = 0;
        item.saleAffectationIgvTypeId = line.affectationIgvTypeId;
        item.active = true;
        item.isFavorite = false;
        ItemUnitType unit;
        unit.description = named.unitCode;
        unit.unitTypeId = named.unitCode;
        unit.itemId = 0;
        unit.price1 = line.unitPrice;
        unit.priceDefault = 1;
        CartItem cartItem;
        cartItem.id = QString::number(stamp) + QStringLiteral("_fallback_") + QString::number(line.itemId);
        cartItem.item = item;
        cartItem.selectedUnitType = unit;
        cartItem.quantity = line.quantity;
        cartItem.unitType = QStringLiteral("und");
        cartItem.customPrice = line.unitPrice;
        cartItem.quotationItemId = line.id;
        cartItem.quotationItemRemoteId = line.remoteId;
        return cartItem;
    };

    std::optional<Item> item;
    try {
        std::optional<Item> found = co_await m_owner->itemRepository()->getItemWithUnitTypesById(line.itemId);
        if (!self)
            co_return CartItem{};
        // Ids contradict only when both sides have a remote id and these differ, for example 40 on
        // the product and 41 on the line. The local id then points at another product, whatever
        // its name says.
        const bool idsContradict =
            found && found->remoteId && line.remoteItemId && *found->remoteId != *line.remoteItemId;
        // A product found by local id is accepted when the names agree, when either name is blank,
        // or when the remote ids match. The last case lets a product renamed since the quotation
        // still be recognised.
        if (found && !idsContradict) {
            const QString itemName = normalisedName(found->name);
            const QString storedName = normalisedName(named.name);
            if (itemName.isEmpty() || storedName.isEmpty() || itemName == storedName
                || (line.remoteItemId && found->remoteId == line.remoteItemId))
                item = found;
        }
        if (!found && !idsContradict) {
            co_return substitute();
        }
        // The local id led to a product that does not fit the line, so the remote id gets a try.
        // The product is then read again by its own local id, because that call is the one that
        // brings the unit types.
        if (!item) {
            if (line.remoteItemId) {
                try {
                    std::optional<Item> byRemote = co_await m_owner->itemRepository()->getItemByRemoteId(*line.remoteItemId);
                    if (byRemote && byRemote->id)
                        item = co_await m_owner->itemRepository()->getItemWithUnitTypesById(*byRemote->id);
                } catch (...) {
                    item.reset();
                }
                if (!self)
                    co_return CartItem{};
            }
            if (!item) {
                Logger::shared()->error(QStringLiteral("Recovery Failed: Invalidating DB item to force snapshot fallback."));
                co_return substitute();
            }
        }

        Item used = *item;
        // The quoted name wins over the product's present one, so a rename in the catalogue does
        // not alter an existing quotation. A missing name or the bare "Item" leaves the product's
        // name in place.
        if (named.name != QStringLiteral("Item") && !named.name.isEmpty() && named.name != used.name) {
            used.name = named.name;
            used.description = named.name;
        }
        // The unit comes from the stored line's snapshot. The product's own unit code, or "NIU"
        // when it has none, is passed along as the default.
        const QuotationSnapshots::Unit unitInfo = QuotationSnapshots::unitOf(line.item, used.unitTypeId.value_or(QStringLiteral("NIU")));
        ItemUnitType unit;
        unit.description = unitInfo.description;
        unit.itemId = used.id.value_or(0);
        unit.unitTypeId = unitInfo.code;
        unit.quantityUnit = unitInfo.factor;
        unit.status = true;
        // The quoted price goes into both the unit and customPrice below, so the product's current
        // sale price does not reprice the line.
        unit.price1 = line.unitPrice;
        unit.priceDefault = 1;
        CartItem cartItem;
        cartItem.id = QString::number(stamp) + QLatin1Char('_') + QString::number(used.id.value_or(0));
        cartItem.item = used;
        cartItem.selectedUnitType = unit;
        cartItem.quantity = line.quantity;
        cartItem.unitType = unitInfo.code.isEmpty() ? QStringLiteral("NIU") : unitInfo.code;
        cartItem.customPrice = line.unitPrice;
        cartItem.quotationItemId = line.id;
        cartItem.quotationItemRemoteId = line.remoteId;
        co_return cartItem;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error fetching item details for quotation load: ") + currentErrorText(QStringLiteral("error desconocido")));
    }
    // Reached only after an exception, since the other ways through the try block have returned.
    // One failing lookup therefore still yields a usable line.
    co_return substitute();
}

// Adds one unit of the product. Product, unit and price must all match for an existing line to
// grow: with a line of 2 at 3.50, adding at 3.50 makes it 3, while adding at 3.00 starts a second
// line. Either way the line ends up first in the cart, which addConfirmed relies on.
void QuotationCartLines::addToCartWithPrice(const Item &item, const ItemUnitType &unit)
{
    const double price = unit.price1.value_or(item.saleUnitPrice);
    for (int i = 0; i < m_cart.items.size(); ++i) {
        const CartItem &line = m_cart.items.at(i);
        if (line.item.id == item.id && line.selectedUnitType.id == unit.id && line.customPrice.value_or(0) == price) {
            CartItem moved = m_cart.items.takeAt(i);
            moved.quantity += 1;
            m_cart.items.prepend(moved);
            // The quantity has changed without typing, so a text already held for the field must
            // follow it.
            updateControllers(moved);
            refreshLines();
            return;
        }
    }
    CartItem line;
    // The cart size is added to the time in thousandths of a millisecond, so lines of one product
    // added within the same millisecond at different cart sizes get different ids.
    line.id = QString::number(item.id.value_or(0)) + QLatin1Char('_')
              + QString::number(DateTime::now().millisecondsSinceEpoch() * 1000 + m_cart.items.size());
    line.item = item;
    line.selectedUnitType = unit;
    line.quantity = 1;
    line.unitType = unit.unitTypeId.value_or(QStringLiteral("NIU"));
    line.customPrice = price;
    m_cart.items.prepend(line);
    refreshLines();
}

// The quantity given here replaces the one addToCartWithPrice left on the line; it is not added to
// it. Confirming 5 gives a line of 5.
void QuotationCartLines::addConfirmed(const Item &item, const ItemUnitType &unit, double quantity)
{
    const double price = unit.price1.value_or(item.saleUnitPrice);
    addToCartWithPrice(item, unit);
    // The line just added or merged is at the front, so the first match is the right one. The
    // break leaves alone a line further down with the same product and unit at another price.
    for (CartItem &line : m_cart.items) {
        if (line.item.id == item.id && line.selectedUnitType.id == unit.id) {
            line.quantity = quantity;
            line.customPrice = price;
            const QString key = quantityKey(line);
            if (m_quantityTexts.count(key))
                m_quantityTexts[key] = formatQuantity(quantity);
            break;
        }
    }
    // The signal sent by addToCartWithPrice went out before the confirmed quantity was set, so the
    // views need a second one.
    refreshLines();
}


QString QuotationCartLines::formatQuantity(double quantity)
{
    if (std::floor(quantity) == quantity && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'g', 15);
}

// The unit is part of the key, so the key changes when the line's unit does. A unit without an id
// is written as "null", as in "7_5000_null".
QString QuotationCartLines::quantityKey(const CartItem &line)
{
    return line.id + QLatin1Char('_')
           + (line.selectedUnitType.id ? QString::number(*line.selectedUnitType.id) : QStringLiteral("null"));
}

// A custom price of 0 is a real price and is returned as it stands; only a missing one falls
// through to the unit's price.
double QuotationCartLines::linePrice(const CartItem &line)
{
    if (line.customPrice)
        return *line.customPrice;
    return line.selectedUnitType.price1.value_or(0);
}

// Gives -1 when no line has the id, which callers treat as nothing to do. The index holds only
// until the cart is next changed, since adding a line reorders it.
int QuotationCartLines::lineIndex(const QString &lineId) const
{
    for (int i = 0; i < m_cart.items.size(); ++i)
        if (m_cart.items.at(i).id == lineId)
            return i;
    return -1;
}

void QuotationCartLines::refreshLines()
{
    emit linesChanged();
}

// Updates a text that is already held and never creates one; quantityText does that when the field
// first asks.
void QuotationCartLines::updateControllers(const CartItem &line)
{
    const auto found = m_quantityTexts.find(quantityKey(line));
    if (found != m_quantityTexts.end() && found->second != formatQuantity(line.quantity))
        found->second = formatQuantity(line.quantity);
}

void QuotationCartLines::removeControllers(const CartItem &line)
{
    m_quantityTexts.erase(quantityKey(line));
}

// Stores the formatted quantity on first use and returns the held text afterwards, so what the
// user typed survives later reads. An unknown line gives an empty string.
QString QuotationCartLines::quantityText(const QString &lineId)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return {};
    const CartItem &line = m_cart.items.at(index);
    const QString key = quantityKey(line);
    if (!m_quantityTexts.count(key))
        m_quantityTexts[key] = formatQuantity(line.quantity);
    return m_quantityTexts[key];
}

QVariantList QuotationCartLines::linesList() const
{
    QVariantList rows;
    for (const CartItem &line : m_cart.items) {
        // Without a unit description the three unit texts below differ on purpose of use: the
        // table gets "NIU", the card gets "UND" and the code text gets the line's own unitType.
        const QString unitDescription = line.selectedUnitType.description.value_or(QString());
        // Typed text wins over the number: after "1,5" the row carries the quantity 1.5 but still
        // shows "1,5". This const method only looks the text up and does not store one.
        const auto text = m_quantityTexts.find(quantityKey(line));
        rows.append(QVariantMap{
            {QStringLiteral("id"), line.id},
            {QStringLiteral("description"), line.item.description.value_or(QString())},
            {QStringLiteral("code"), QuotationRows::itemCode(line.item)},
            {QStringLiteral("unitDescription"), unitDescription},
            {QStringLiteral("unitTableText"), unitDescription.isEmpty() ? QStringLiteral("NIU") : unitDescription},
            {QStringLiteral("unitCardText"), unitDescription.isEmpty() ? QStringLiteral("UND") : unitDescription},
            {QStringLiteral("unitCodeText"), unitDescription.isEmpty() ? line.unitType : unitDescription},
            {QStringLiteral("quantity"), line.quantity},
            {QStringLiteral("quantityText"),
             text != m_quantityTexts.end() ? text->second : formatQuantity(line.quantity)},
            {QStringLiteral("unitPrice"), linePrice(line)},
            {QStringLiteral("unitPriceText"), QuotationRows::money(linePrice(line))},
            {QStringLiteral("total"), line.totalPrice()},
            {QStringLiteral("totalText"), QuotationRows::money(line.totalPrice())}});
    }
    return rows;
}

// The sums the form shows (SaleDocument::totals of the lines). In cents (the
// rounding switch off) they are the sums the stored quotation keeps. With the
// switch on they add the lines' one-decimal totals (CartItem::totalPrice:
// 0.90 for 0.05 x 18.50), while the stored quotation keeps each line's price
// times its quantity as it is (0.925; QuotationSnapshots::storedLines).
double QuotationCartLines::total() const
{
    return SaleDocument::totals(m_cart.items, IgvRate).total;
}

// Computed from the lines on each read, as the other two sums are, so there is no stored total to
// keep in step with the cart.
double QuotationCartLines::totalTaxed() const
{
    return SaleDocument::totals(m_cart.items, IgvRate).taxed;
}

double QuotationCartLines::totalIgv() const
{
    return SaleDocument::totals(m_cart.items, IgvRate).igv;
}

void QuotationCartLines::removeFromCart(const QString &lineId)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    m_cart.items.removeAt(index);
    refreshLines();
}

// Called with the raw text of the field. Text that is not a number leaves both the line and the
// held text as they were, and zero or less takes the line out of the cart.
void QuotationCartLines::handleQuantityChangeFromWidget(const QString &lineId, const QString &text)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    QString normalised = text;
    // Either decimal mark is accepted here, so "1,5" and "1.5" both give 1.5. The price editor, in
    // contrast, refuses a comma.
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double quantity = normalised.trimmed().toDouble(&ok);
    if (!ok)
        return;
    CartItem &line = m_cart.items[index];
    // The text is kept exactly as typed, not normalised, so the field is not rewritten under the
    // user's cursor.
    m_quantityTexts[quantityKey(line)] = text;
    if (quantity > 0) {
        line.quantity = quantity;
        refreshLines();
    } else {
        removeFromCart(lineId);
    }
}

// Opens the editor for one line, filled with its current price. The permission is checked here,
// before anything opens; applyPriceEdit only accepts an answer while the editor is open.
void QuotationCartLines::handlePriceTap(const QString &lineId)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    if (!m_owner->canModifyPrices()) {
        showSnackbarNow(QStringLiteral("No tienes permisos para modificar precios"), SnackbarType::warning);
        return;
    }
    m_priceEditor.open = true;
    m_priceEditor.keypad = Preferences::instance()->getBoolOr(QStringLiteral("showVirtualKeyboard"), true);
    m_priceEditor.lineId = lineId;
    m_priceEditor.text = Money::amount(linePrice(m_cart.items.at(index)));
    emit priceEditorChanged();
}

bool QuotationCartLines::applyPriceEdit(const QString &text)
{
    if (!m_priceEditor.open)
        return false;
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double price = trimmed.toDouble(&ok);
    // A comma is not a decimal point here; a negative price is refused
    // (0 stays allowed).
    if (trimmed.isEmpty() || !ok || trimmed.contains(QLatin1Char(',')) || price < 0 || !std::isfinite(price))
        return false;
    // The id must be copied out before the editor is reset, as the reset clears it. If the line
    // has left the cart meanwhile, the update does nothing and the editor still closes.
    const QString lineId = m_priceEditor.lineId;
    m_priceEditor = PriceEditor{};
    emit priceEditorChanged();
    updateCartItemPrice(lineId, price);
    return true;
}

void QuotationCartLines::cancelPriceEdit()
{
    if (!m_priceEditor.open)
        return;
    m_priceEditor = PriceEditor{};
    emit priceEditorChanged();
}

// Entering the price the line already has changes nothing and sends no signal.
void QuotationCartLines::updateCartItemPrice(const QString &lineId, double price)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    CartItem &line = m_cart.items[index];
    if (linePrice(line) == price)
        return;
    line.customPrice = price;
    refreshLines();
}

void QuotationCartLines::changeItemUnit(const QString &lineId)
{
    detached(changeItemUnitTask(lineId), QStringLiteral("Error changing item unit"));
}

// Loads the product's units, then applies a single one directly or opens the chooser for several.
// The id is passed by value because the task outlives the call that started it.
QCoro::Task<void> QuotationCartLines::changeItemUnitTask(QString lineId)
{
    QPointer<QuotationCartLines> self(this);
    const int index = lineIndex(lineId);
    if (index < 0)
        co_return;
    // A copy, not a reference: the cart can change during the awaits, which would leave a
    // reference dangling.
    const CartItem line = m_cart.items.at(index);
    m_owner->setLoading(true);
    QList<ItemUnitType> units;
    try {
        if (!line.item.id || *line.item.id <= 0)
            throw AppException(QStringLiteral("El producto no tiene id local"));
        std::optional<Item> full = co_await m_owner->itemRepository()->getItemWithUnitTypesById(*line.item.id);
        if (!self)
            co_return;
        units = co_await m_owner->catalogue()->prepareItemWithUnits(full);
        if (!self)
            co_return;
    } catch (...) {
        if (!self)
            co_return;
        m_owner->setLoading(false);
        Logger::shared()->error(QStringLiteral("Error changing item unit: ") + currentErrorText(QStringLiteral("error desconocido")));
        co_return;
    }
    m_owner->setLoading(false);
    if (units.isEmpty())
        co_return;
    if (units.size() == 1) {
        // The line is looked up again by id in there, so a line removed during the wait is simply
        // skipped.
        updateCartItemUnit(lineId, units.first());
        co_return;
    }
    m_unitChooser.open = true;
    m_unitChooser.lineId = lineId;
    m_unitChooser.itemText = line.item.description.value_or(line.item.name);
    m_unitChooser.purchasePrice = line.item.purchaseUnitPrice;
    m_unitChooser.units = units;
    m_unitChooser.current = line.selectedUnitType;
    emit unitChooserChanged();
}

// A unit without a factor counts as 1. At a base cost of 2.50, a pack of 50 shows 125.00.
QVariantList QuotationCartLines::unitChooserUnits() const
{
    QVariantList rows;
    for (const ItemUnitType &unit : m_unitChooser.units) {
        const double factor = unit.quantityUnit.value_or(1);
        rows.append(QVariantMap{
            {QStringLiteral("description"), unit.description.value_or(QString())},
            {QStringLiteral("factorText"), QString::number(factor, 'f', 2)},
            {QStringLiteral("factorWhole"), QStringLiteral("Fact: ") + QString::number(factor, 'f', 0)},
            {QStringLiteral("purchaseText"), QuotationRows::money(m_unitChooser.purchasePrice * factor)},
            // Each pack shows its own cost (the base cost times its factor),
            // with two decimals like every amount: a sack of 50 is not
            // offered at the cost of one unit.
            {QStringLiteral("purchaseShort"), QStringLiteral("PC: ") + QuotationRows::money(m_unitChooser.purchasePrice * factor)},
            {QStringLiteral("priceText"), QuotationRows::money(unit.price1.value_or(0))},
            {QStringLiteral("isCurrent"), m_unitChooser.current && m_unitChooser.current->id == unit.id}});
    }
    return rows;
}

// The row indexes the list held in m_unitChooser. Unit and line id are copied before the reset,
// which empties both.
void QuotationCartLines::chooseUnit(int row)
{
    if (!m_unitChooser.open || row < 0 || row >= m_unitChooser.units.size())
        return;
    const ItemUnitType unit = m_unitChooser.units.at(row);
    const QString lineId = m_unitChooser.lineId;
    m_unitChooser = UnitChooser{};
    emit unitChooserChanged();
    updateCartItemUnit(lineId, unit);
}

void QuotationCartLines::cancelUnitChoice()
{
    if (!m_unitChooser.open)
        return;
    m_unitChooser = UnitChooser{};
    emit unitChooserChanged();
}

// Switching units replaces the price with the new unit's, or the product's sale price when it has
// none, so a price edited by hand is dropped. The quantity number stays. Picking the unit already
// in use returns early and keeps the edited price.
void QuotationCartLines::updateCartItemUnit(const QString &lineId, const ItemUnitType &unit)
{
    const int index = lineIndex(lineId);
    if (index < 0)
        return;
    CartItem &line = m_cart.items[index];
    if (line.selectedUnitType.id == unit.id)
        return;
    // Must come before the unit is replaced: the key contains the unit id, so afterwards the old
    // text could no longer be found.
    removeControllers(line);
    line.selectedUnitType = unit;
    line.unitType = unit.unitTypeId.value_or(QStringLiteral("NIU"));
    line.customPrice = unit.price1.value_or(line.item.saleUnitPrice);
    refreshLines();
}
