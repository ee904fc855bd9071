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

// A new sale's amounts are in cents unless the sale screen's rounding switch
// is on (which keeps its own one-decimal rule for the cart's totals).
bool amountsInCents();
// `amount` in cents (Money::round) when amountsInCents(), else as it is.
double charged(double amount);

// One line as the sale carries it, r the IGV rate. In cents: the total t is
// p x q rounded, its value t / (1 + r) rounded and its IGV t - value. With the
// rounding switch on: t = p x q as it is, value t / (1 + r), IGV t - value.
// An exonerated line ("20") has value t and no IGV.
struct LineAmounts {
    double total = 0;
    double value = 0;
    double igv = 0;
};
LineAmounts lineAmounts(const CartItem &line, double igvRate);

// The sums of a cart, which its screen shows and its document carries. In
// cents: the sums of its lines' amounts, summed in whole cents. With the
// rounding switch on, over the lines' one-decimal totals (totalPrice): taxed
// sum of t / (1 + r), IGV sum of t / (1 + r) x r, exonerated and total sums of t.
struct Totals {
    double taxed = 0;
    double exonerated = 0;
    double igv = 0;
    double total = 0;
    double value() const { return taxed + exonerated; }
};
Totals totals(const QList<CartItem> &lines, double igvRate);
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
