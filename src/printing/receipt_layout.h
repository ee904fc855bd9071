#pragma once

#include "escpos_builder.h"

#include "core/date_time.h"
#include "core/money.h"

#include <QDateTime>
#include <QString>

// The small text and column helpers that the ESC/POS receipts share.
namespace ReceiptLayout {

using Align = EscPosBuilder::Align;
using Style = EscPosBuilder::Style;
using Column = EscPosBuilder::Column;

// The text with its accents folded for the printer.
inline QString fold(const QString &text) { return EscPosBuilder::foldAccents(text); }

// "S/ " + the amount with two decimals ("S/ 118.00").
inline QString money(double amount) { return Money::text(amount); }

// The date-time's own fields in a QDateTime pattern ("dd/MM/yyyy").
inline QString formatDate(const DateTime &value, const QString &pattern)
{
    const DateTime::Fields f = value.fields();
    const QDateTime dt(QDate(int(f.year), f.month, f.day), QTime(f.hour, f.minute, f.second));
    return dt.toString(pattern);
}

inline Column col(const QString &text, int width, const Style &style) { return Column{text, width, style}; }

} // namespace ReceiptLayout
