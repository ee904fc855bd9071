#pragma once

#include "models/cart.h"
#include "models/document.h"
#include "models/item2.h"

#include <QString>
#include <QVariantList>

// The unsaved sales document made from a cart: its lines with their item
// snapshots, the taxed and exonerated totals, the IGV, and its payments.
namespace SaleDocument {

// Where the product snapshots of a sale's and a quotation's lines differ.
struct SnapshotTerms {
    // The snapshot's "sale_unit_price": the item's list price on a sale, the
    // line's price on a quotation.
    double saleUnitPrice = 0;
    // The unit code when the chosen unit names none.
    std::optional<QString> unitTypeFallback;
    // How a decimal of the item or its unit is written as text (none too).
    QString (*decimalText)(const std::optional<double> &value) = nullptr;
};

// The product of a cart line as the line keeps it: `quantity` of it in the
// chosen unit at `unitPrice`.
Item2 lineSnapshot(const CartItem &line, double unitPrice, double quantity, const SnapshotTerms &terms);

// What the cart's line costs per unit: the typed price, else the unit's price.
double unitPrice(const CartItem &line);
// Card payments: "02", "03" and "06".
bool isCardPayment(const QString &code);

// `payments` holds maps of "payment_method_type_id", "amount" and "change".
// Dates are now; the payment condition is cash ("01").
Document build(const Cart &cart, double igvRate, qint64 establishmentId, qint64 userId, const QString &documentType,
               const QString &series, const QVariantList &payments);

// As build(), for the signed-in cashier ("remoteUserId"): a sale is never put
// on a default user, so without that id it throws AppException.
Document forCashier(const Cart &cart, double igvRate, qint64 establishmentId, const QString &documentType,
                    const QString &series, const QVariantList &payments);

} // namespace SaleDocument
