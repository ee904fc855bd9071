/*
 * Builds the amount text with integer arithmetic on whole cents, so the units and the two-digit
 * cents come from one rounded figure and cannot disagree.
 */
#include "amount_in_words.h"

#include "core/money.h"


#include <cmath>

QString amountInWords(double amount, const QString &currency)
{
    // NaN and the infinities print as zero: "0 Y 00/100".
    if (!std::isfinite(amount))
        amount = 0.0;
    const qint64 scaled = Money::cents(amount);
    const bool negative = scaled < 0;
    const qint64 totalCents = static_cast<qint64>(negative ? -scaled : scaled);
    const qint64 whole = totalCents / 100;
    const qint64 cents = totalCents % 100;

    // Pattern "###,###,##0" with the Spanish grouping separator, every
    // group of three (1.234, 1.234.567).
    const QString digits = QString::number(whole);
    QString wholeText;
    for (int i = 0; i < digits.size(); ++i) {
        // The number of digits still to come decides: "1234567" gets a dot before index 1 (6 left)
        // and before index 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            wholeText += QLatin1Char('.');
        wholeText += digits.at(i);
    }
    QString out;
    if (negative && totalCents != 0)
        out += QLatin1Char('-');
    out += wholeText + QStringLiteral(" Y ") + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'))
        + QStringLiteral("/100");
    if (!currency.isEmpty())
        out += QLatin1Char(' ') + currency;
    return out;
}
