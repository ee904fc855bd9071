#pragma once

#include "core/date_time.h"
#include "item.h"
#include "item_unit_type.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// One line of a sale cart: an item, the sale unit chosen for it, a quantity
// and optionally a unit price typed by the cashier. Saved with its cart in
// the preference "pos_carts"; it has no database row.
struct CartItem {
    QString id; // unique within the carts, made by the sale screen
    Item item;
    ItemUnitType selectedUnitType;
    double quantity = 1.0;
    QString unitType = QStringLiteral("und"); // the unit label shown after the price
    std::optional<double> customPrice;        // used instead of the unit's price when set (0 included)
    std::optional<qint64> quotationItemId;       // local id of the quotation line it came from
    std::optional<qint64> quotationItemRemoteId; // that line's back-office id

    // Throws FormatException for a missing or non-text "id", a missing or
    // non-object "item" or "selectedUnitType" (or one their readers reject),
    // a "quantity" or "customPrice" that is not a number, a "unitType" that
    // is not a text, or a quotation link that is not an integer.
    static CartItem fromJson(const QVariantMap &json);
    // "item" and "selectedUnitType" in their local-server form.
    QVariantMap toJson() const;

    // (customPrice, else the unit's price1, else 0) x quantity, in cents
    // (Money::round); rounded to one decimal instead, halves away from zero,
    // while the sale screen's rounding switch is on.
    double totalPrice() const;
    // Whether the sale screen's rounding switch is on (off when it cannot
    // be asked).
    static bool roundsToOneDecimal();
    // The item's description, or "" when it has none.
    QString name() const;
};

// A customer's basket in the sale screen. The member defaults are those of a
// saved cart whose keys are missing; the screens set their own walk-in
// customer ("CLIENTES - VARIOS") when they open a cart.
struct Cart {
    QList<CartItem> items; // in the order added
    QString customer = QStringLiteral("Cliente Varios");
    QString customerNumber = QStringLiteral("99999999");
    qint64 customerId = 1;       // local id
    qint64 customerRemoteId = 1; // back-office id
    QString customerDocType = QStringLiteral("0");
    DateTime createdAt = DateTime::now();
    std::optional<QString> notes;
    std::optional<QString> customerAddress;
    std::optional<QString> customerEmail;
    std::optional<QString> customerTelephone;
    std::optional<QString> name; // the cart's label; none for the first cart

    // Throws FormatException for "items" that is not a list of objects, a
    // text field that is not a text, an id that is not an integer or a
    // "createdAt" that is not ISO-8601 text (or for a line that fails).
    static Cart fromJson(const QVariantMap &json);
    QVariantMap toJson() const;
};

Q_DECLARE_METATYPE(CartItem)
Q_DECLARE_METATYPE(Cart)
