#pragma once

#include "models/cash.h"
#include "models/cash_report.h"

#include <QVariantMap>

#include <optional>

// What the cash screen shows of a session and of the loaded report.
namespace CashRows {

// The sales of a session as every screen shows them: an open session's
// own count (Cash::sales, as its closing will count them), else, from a
// shop server that does not send it, the loaded report's when it is that
// session's, else the stored income; a closed session's stored income.
double sales(const Cash &cash, const std::optional<CashReport> &activeReport);
// A session as the cards and the table show it (see CashesController's
// `cashes`): its fields, and the texts of its dates and amounts.
QVariantMap row(const Cash &cash, const std::optional<CashReport> &activeReport);
// The summary card's amounts ("S/ 1000.50") for session `shown` (none:
// zeros): "salesText" (its sales, as its row shows them), "totalText"
// (opening balance + sales), "openingText", and from the loaded report's
// payment-method totals "cashText", "yapeText", "plinText".
QVariantMap summaryAmounts(const std::optional<CashReport> &activeReport, const std::optional<Cash> &shown);

} // namespace CashRows
