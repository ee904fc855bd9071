#pragma once

#include "models/cash.h"
#include "models/cash_report.h"

#include <QVariantMap>

#include <optional>

// What the cash screen shows of a session and of the loaded report.
namespace CashRows {

// A session as the cards and the table show it (see CashesController's
// `cashes`): its fields, and the texts of its dates and amounts; the sales
// of an open session are the loaded report's when it is that session's.
QVariantMap row(const Cash &cash, const std::optional<CashReport> &activeReport);
// The summary card's amounts ("S/ 1000.50"):
// "salesText", "totalText" (with `opening`), "openingText", "cashText",
// "yapeText", "plinText".
QVariantMap summaryAmounts(const std::optional<CashReport> &activeReport, double opening);

} // namespace CashRows
