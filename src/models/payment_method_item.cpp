/*
 * Builds payment lines with distinct ids and writes them as maps.
 */
#include "payment_method_item.h"

#include "core/date_time.h"

#include <algorithm>

PaymentMethodItem PaymentMethodItem::create(const CatalogSelectionItem &method, double amount)
{
    static qint64 lastId = 0;
    // With lastId 1000 and the clock at 1000 or earlier, the id becomes 1001, so ids keep rising
    // even if the clock steps back.
    lastId = std::max(DateTime::now().millisecondsSinceEpoch(), lastId + 1);
    return PaymentMethodItem{method, amount, QString::number(lastId)};
}

QVariantMap PaymentMethodItem::toMap() const
{
    return {
        {QStringLiteral("payment_method_type_id"), method.id},
        {QStringLiteral("description"), method.description},
        {QStringLiteral("amount"), amount},
    };
}
