#pragma once

#include "models/item.h"
#include "models/quotation.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

// What the quotations list shows of a quotation: its card or table row and
// the lines of its items dialog, every text already worked out; and the
// amounts and product codes the quotation form shows.
namespace QuotationRows {

// The map of one card or row: {"id", "title", "customer", "dateText",
// "timeText", "totalText", "totalTaxedText", "stateTypeId",
// "stateDescription", "isAnnulled", "statusText", "statusColor",
// "statusBackground", "syncStatus", "syncCardText", "syncTableText",
// "syncColor", "syncBackground", "syncBorder", "syncIcon",
// "syncTooltip"}.
QVariantMap row(const Quotation &quotation);
QString titleOf(const Quotation &quotation);
bool isAnnulled(const Quotation &quotation);
QString formatTime(const QString &timeOfIssue);
// The items dialog's lines: {"position", "name", "quantityText" ("2.00
// unid."), "unitPriceText" ("x  S/ 10.00"), "totalText" ("S/ 20.00")}.
QVariantList itemLines(const Quotation &quotation);
// "S/ 20.00".
QString money(double value);
// The code a product shows: its item code, else its internal id, else "-".
QString itemCode(const Item &item);

} // namespace QuotationRows
