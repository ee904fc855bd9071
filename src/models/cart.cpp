/*
 * Saves sale carts as JSON maps, reads them back and prices their lines. Cart::fromJson reads each
 * line through CartItem::fromJson, which in turn needs a readable item and sale unit; a failure at
 * any depth throws out of the whole read, so a cart is never returned with lines left out. Missing
 * or null optional keys take defaults instead. Totals are not saved: totalPrice works them out on
 * each call from the price, the quantity and the current rounding switch.
 */
#include "cart.h"

#include "core/money.h"
#include "core/rounding_hook.h"
#include "value_readers.h"

#include <cmath>

namespace {

// A number (integer or double) as a double; null gives none; any other kind fails.
std::optional<double> readNumber(const QVariant &v, const QString &key)
{
    // A missing key arrives here as an invalid QVariant and counts as null, so the caller chooses
    // the default. Whole numbers are accepted too, so a quantity saved as 2 reads as 2.0.
    if (isNullValue(v))
        return std::nullopt;
    if (isIntValue(v))
        return double(v.toLongLong());
    if (isDoubleValue(v))
        return requireFinite(v.toDouble(), key);
    throwShapeError(key, "un número");
}

QString readText(const QVariantMap &json, const QString &key, const QString &fallback)
{
    // The fallback replaces only a missing or null value; a value of another kind throws instead
    // of being hidden by it.
    return readStringOrNullStrict(json.value(key), key).value_or(fallback);
}

template<typename T>
T requiredRecord(const QVariantMap &json, const QString &key)
{
    // readRecord gives none when there is no object to read, which is an error here because a line
    // cannot be priced or shown without its item and unit.
    std::optional<T> record = readRecord<T>(json.value(key), key);
    if (!record)
        throwShapeError(key, "un objeto");
    // The explicit move is needed: *record is not a local variable, so a plain return would copy
    // the whole record.
    return std::move(*record);
}

} // namespace

CartItem CartItem::fromJson(const QVariantMap &json)
{
    CartItem line;
    const QVariant id = json.value(QStringLiteral("id"));
    if (!isTextValue(id))
        throwShapeError(QStringLiteral("id"), "un texto");
    line.id = id.toString();
    line.item = requiredRecord<Item>(json, QStringLiteral("item"));
    line.selectedUnitType = requiredRecord<ItemUnitType>(json, QStringLiteral("selectedUnitType"));
    // Only an absent quantity becomes 1; a saved 0 stays 0.
    line.quantity = readNumber(json.value(QStringLiteral("quantity")), QStringLiteral("quantity")).value_or(1.0);
    line.unitType = readText(json, QStringLiteral("unitType"), QStringLiteral("und"));
    // Kept optional, with no default, because totalPrice treats a price of 0 differently from no
    // price.
    line.customPrice = readNumber(json.value(QStringLiteral("customPrice")), QStringLiteral("customPrice"));
    line.quotationItemId = readIntStrict(json.value(QStringLiteral("quotationItemId")), QStringLiteral("quotationItemId"));
    line.quotationItemRemoteId =
        readIntStrict(json.value(QStringLiteral("quotationItemRemoteId")), QStringLiteral("quotationItemRemoteId"));
    return line;
}

QVariantMap CartItem::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("item"), item.toMapForApiLocal()},
        {QStringLiteral("selectedUnitType"), selectedUnitType.toMapForApiLocal()},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("unitType"), unitType},
        {QStringLiteral("customPrice"), nullable(customPrice)},
        {QStringLiteral("quotationItemId"), nullable(quotationItemId)},
        {QStringLiteral("quotationItemRemoteId"), nullable(quotationItemRemoteId)},
    };
}

bool CartItem::roundsToOneDecimal()
{
    try {
        // Asked anew on every call, so flipping the switch changes the totals of lines already in
        // a cart.
        return RoundingHook::roundItemTotals();
    } catch (...) {
        return false; // the sale screen could not be asked: the switch reads as off
    }
}

double CartItem::totalPrice() const
{
    // The test is whether a custom price is set, not whether it is above zero: a typed 0 makes the
    // line free, even when price1 is 10.
    const double unitPrice = customPrice ? *customPrice : selectedUnitType.price1.value_or(0.0);
    const double total = unitPrice * quantity;
    if (!roundsToOneDecimal())
        return Money::round(total); // in the cents it is charged: 0.05 kg at 18.50 is 0.93
    // For example, 2.25 becomes 22.5, rounds to 23 and gives 2.3. The product is rounded directly,
    // not after a first rounding to cents, which could push a value just under a half over it.
    return std::round(total * 10.0) / 10.0; // std::round takes halves away from zero
}

QString CartItem::name() const
{
    return item.description.value_or(QString(QLatin1String("")));
}

Cart Cart::fromJson(const QVariantMap &json)
{
    Cart cart;
    const QVariant items = json.value(QStringLiteral("items"));
    // No "items" key, or a null one, gives an empty cart; any other value must be a list.
    if (!isNullValue(items)) {
        if (!isListValue(items))
            throwShapeError(QStringLiteral("items"), "una lista");
        for (const QVariant &e : items.toList()) {
            if (!isMapValue(e))
                throwShapeError(QStringLiteral("items"), "una lista de objetos");
            cart.items.append(CartItem::fromJson(toVariantMap(e)));
        }
    }
    cart.customer = readText(json, QStringLiteral("customer"), QStringLiteral("Cliente Varios"));
    cart.customerNumber = readText(json, QStringLiteral("customerNumber"), QStringLiteral("99999999"));
    // Both ids fall back to 1, the same values as the member defaults in the struct; change them
    // together.
    cart.customerId = readIntStrict(json.value(QStringLiteral("customerId")), QStringLiteral("customerId")).value_or(1);
    cart.customerRemoteId =
        readIntStrict(json.value(QStringLiteral("customerRemoteId")), QStringLiteral("customerRemoteId")).value_or(1);
    cart.customerDocType = readText(json, QStringLiteral("customerDocType"), QStringLiteral("0"));

    const QVariant createdAt = json.value(QStringLiteral("createdAt"));
    if (isNullValue(createdAt)) {
        // A cart saved without a creation time gets the moment of reading, so reading the same map
        // twice gives two different times.
        cart.createdAt = DateTime::now();
    } else {
        // A value that is not text leaves parsed empty, so it ends in the same error as text that
        // is not a date.
        std::optional<DateTime> parsed;
        if (isTextValue(createdAt))
            parsed = DateTime::parseIso(createdAt.toString());
        if (!parsed)
            throwShapeError(QStringLiteral("createdAt"), "una fecha ISO-8601");
        cart.createdAt = *parsed;
    }

    cart.notes = readStringOrNullStrict(json.value(QStringLiteral("notes")), QStringLiteral("notes"));
    cart.customerAddress =
        readStringOrNullStrict(json.value(QStringLiteral("customerAddress")), QStringLiteral("customerAddress"));
    cart.customerEmail = readStringOrNullStrict(json.value(QStringLiteral("customerEmail")), QStringLiteral("customerEmail"));
    cart.customerTelephone =
        readStringOrNullStrict(json.value(QStringLiteral("customerTelephone")), QStringLiteral("customerTelephone"));
    cart.name = readStringOrNullStrict(json.value(QStringLiteral("name")), QStringLiteral("name"));
    return cart;
}

QVariantMap Cart::toJson() const
{
    // Lines are written in cart order, and fromJson appends them in list order, so the order
    // survives a save. The keys here must match those fromJson reads: a renamed optional key would
    // not fail there, it would quietly read as its default.
    QVariantList lines;
    lines.reserve(items.size());
    for (const CartItem &line : items)
        lines.append(line.toJson());
    return {
        {QStringLiteral("items"), lines},
        {QStringLiteral("customer"), customer},
        {QStringLiteral("customerNumber"), customerNumber},
        {QStringLiteral("customerId"), customerId},
        {QStringLiteral("customerRemoteId"), customerRemoteId},
        {QStringLiteral("customerDocType"), customerDocType},
        {QStringLiteral("createdAt"), createdAt.toIsoString()},
        {QStringLiteral("notes"), nullable(notes)},
        {QStringLiteral("name"), nullable(name)},
        {QStringLiteral("customerAddress"), nullable(customerAddress)},
        {QStringLiteral("customerEmail"), nullable(customerEmail)},
        {QStringLiteral("customerTelephone"), nullable(customerTelephone)},
    };
}
