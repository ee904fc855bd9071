/*
 * Builds the sale of one unit of milk as a QVariantMap: a Document gets one item line and one
 * payment, and its API map is returned. The caller gives the cashier, the series and the item's
 * id, while the amounts are literals that have to agree with MilkPrice.
 */
#pragma once

#include "models/document.h"

#include <QString>
#include <QVariantMap>

// The sample shop's milk, and a till's sale of one as a client device sends
// it to the desktop's shop server (the journeys and the till-sales benchmark).
namespace TillSale {

inline const QString MilkName = QStringLiteral("Leche evaporada 400 g");
inline constexpr int MilkRemoteId = 11;
inline constexpr double MilkPrice = 4.10;

inline QVariantMap milkSale(qint64 userId, const QString &series, qint64 milkId)
{
    Document d;
    d.userId = userId;
    d.establishmentId = 1;
    d.series = series;
    d.number = 0;
    d.documentTypeId = QStringLiteral("03");
    d.stateTypeId = QStringLiteral("01");
    d.currencyTypeId = QStringLiteral("PEN");
    d.paymentMethodTypeId = 1;
    d.timeOfIssue = QStringLiteral("10:15:00");
    // The price includes 18 percent tax: 4.10 / 1.18 = 3.4746, rounded to 3.47, and 4.10 - 3.47 =
    // 0.63. If MilkPrice changes, these literals and those of the item line must change with it.
    d.totalTaxed = 3.47;
    d.totalIgv = 0.63;
    d.totalTaxes = 0.63;
    d.totalValue = 3.47;
    d.total = MilkPrice;
    DocumentItem line;
    line.itemId = milkId;
    line.item = QVariantMap{{QStringLiteral("id"), milkId}, {QStringLiteral("description"), MilkName}};
    line.quantity = 1;
    line.unitValue = 3.47;
    line.unitPrice = MilkPrice;
    line.affectationIgvTypeId = QStringLiteral("10");
    line.totalBaseIgv = 3.47;
    line.percentageIgv = 18.0;
    line.totalIgv = 0.63;
    line.totalTaxes = 0.63;
    line.totalValue = 3.47;
    line.total = MilkPrice;
    d.documentItems.append(line);
    DocumentPayment payment;
    payment.paymentMethodTypeId = QStringLiteral("01");
    payment.payment = MilkPrice;
    d.documentPayments.append(payment);
    QVariantMap map = d.toMapForApiLocal();
    // The document has no id of its own yet, so the key is taken out rather than sent without a
    // meaning.
    map.remove(QStringLiteral("id"));
    return map;
}

} // namespace TillSale
