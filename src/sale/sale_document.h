#pragma once

#include "models/cart.h"
#include "models/document.h"
#include "models/item2.h"

#include <QString>
#include <QVariantList>

// The unsaved sales document made from a cart: its lines with their item
// snapshots, the taxed and exonerated totals, the IGV, and its payments.
namespace SaleDocument {

// What the cart's line costs per unit: the typed price, else the unit's price.
double unitPrice(const CartItem &line);
// Card payments: "02", "03" and "06".
bool isCardPayment(const QString &code);

// The snapshot a sale's line keeps of the cart line's item, sold at price
// `p` (its unit price) in quantity `q`: the item's ids, texts, flags and own
// sale price, with their defaults when missing ("PEN", "10"), and the chosen
// unit as its presentation (numbers as text, "null" when missing;
// price_default 1).
Item2 itemSnapshot(const CartItem &line, double p, double q);

// `payments` holds maps of "payment_method_type_id", "amount" and "change".
// Dates are now; the payment condition is cash ("01").
Document build(const Cart &cart, double igvRate, qint64 establishmentId, qint64 userId, const QString &documentType,
               const QString &series, const QVariantList &payments);

// As build(), for the signed-in cashier ("remoteUserId"): a sale is never put
// on a default user, so without that id it throws AppException.
Document forCashier(const Cart &cart, double igvRate, qint64 establishmentId, const QString &documentType,
                    const QString &series, const QVariantList &payments);

} // namespace SaleDocument
