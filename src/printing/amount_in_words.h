#pragma once

#include <QString>

// The amount text of a receipt's "SON: " line, in figures: the whole part
// grouped in threes with the Spanish separator ".", " Y ", the cents with
// two digits, "/100 " and the currency word: amountInWords(1234.5, "SOLES")
// gives "1.234 Y 50/100 SOLES". The amount is rounded to whole cents first, so the cents are
// always 00..99 (7.999 gives "8 Y 00/100"). Negative amounts keep a "-".
QString amountInWords(double amount, const QString &currency = QStringLiteral("SOLES"));
