#pragma once

#include "models/cart.h"

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

// The cart being paid, as the sale screen holds it. The payment screen reads
// the sale from it and drops the cart once the sale is stored; the sale
// screen registers itself under this interface when it is wired.
class SaleCart
{
public:
    virtual ~SaleCart() = default;

    virtual const Cart &currentCart() const = 0;
    // The cart's total as shown (the rounding switch applied).
    virtual double total() const = 0;
    // The total before IGV (exonerated lines whole) and the IGV in it.
    virtual double subtotal() const = 0;
    virtual double igv() const = 0;
    virtual double igvRate() const = 0;
    virtual bool stockControl() const = 0;
    // The establishment (and warehouse) the sale belongs to.
    virtual qint64 establishmentId() const = 0;
    virtual QString selectedCustomerName() const = 0;
    // The customer's identity document type: "6" RUC, "1" DNI, "0" none.
    virtual QString selectedCustomerDocType() const = 0;
    // The sold cart goes; an empty cart left behind goes with it.
    virtual void removeSoldCartAndCleanupEmpty() = 0;
    // Calls `onChange` (in `context`) whenever the cart's customer changes.
    virtual QMetaObject::Connection watchCustomer(QObject *context, std::function<void()> onChange) = 0;
};
