#pragma once

#include "catalog_selection_item.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One payment line being entered on the payment screen: a payment method and
// the amount paid with it.
struct PaymentMethodItem {
    CatalogSelectionItem method; // the payment method type's code and description
    double amount = 0.0;
    QString id; // creation moment in milliseconds since the epoch, in decimal

    // A new line whose id is the current moment in milliseconds, moved on past
    // the last id handed out so that two lines made within one millisecond
    // still differ.
    static PaymentMethodItem create(const CatalogSelectionItem &method, double amount);

    // "payment_method_type_id", "description", "amount"; the id is not written.
    QVariantMap toMap() const;
};

Q_DECLARE_METATYPE(PaymentMethodItem)
