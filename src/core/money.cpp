#include "money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

constexpr int kSignificantDigits = 15;

int clampDecimals(int decimals)
{
    return std::clamp(decimals, 0, 6);
}

// |value| times 10^decimals as a whole number, rounded half away from zero
// on the value's 15-digit decimal form; empty when the result does not fit
// the exact path (|value| of 10^15 or more, where no fraction is left to
// round anyway).
std::optional<quint64> scaledMagnitude(double value, int decimals)
{
    const double magnitude = std::abs(value);
    if (magnitude >= 1e15)
        return std::nullopt;
    if (magnitude == 0)
        return 0;
    // d.dddddddddddddde±x: 15 significant digits, locale-free.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific,
                                   kSignificantDigits - 1);
    if (res.ec != std::errc())
        return std::nullopt;
    quint64 digits = 0;
    const char *p = buf;
    for (; p != res.ptr && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits = digits * 10 + quint64(*p - '0');
    }
    if (p == res.ptr)
        return std::nullopt;
    // The exponent ends where to_chars stopped: the buffer holds no
    // terminating zero, so it is read within its bounds only.
    const char *exponentStart = p + 1;
    if (exponentStart != res.ptr && *exponentStart == '+')
        ++exponentStart;
    int exponent = 0;
    if (std::from_chars(exponentStart, res.ptr, exponent).ec != std::errc())
        return std::nullopt;
    // magnitude = digits * 10^(exponent - 14); scaled = digits * 10^shift.
    const int shift = exponent - (kSignificantDigits - 1) + decimals;
    if (shift >= 0) {
        quint64 scaled = digits;
        for (int i = 0; i < shift; ++i)
            scaled *= 10;
        return scaled;
    }
    const int drop = -shift;
    if (drop > 18)
        return 0; // below a thousandth of the last place kept
    quint64 divisor = 1;
    for (int i = 0; i < drop; ++i)
        divisor *= 10;
    const quint64 kept = digits / divisor;
    const quint64 rest = digits % divisor;
    return rest >= divisor - rest ? kept + 1 : kept; // the half goes up (away from zero)
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

namespace Money {

double round(double amount, int decimals)
{
    decimals = clampDecimals(decimals);
    amount = finiteOrZero(amount);
    const auto scaled = scaledMagnitude(amount, decimals);
    if (!scaled)
        return amount;
    double result = double(*scaled) / std::pow(10.0, decimals);
    if (result == 0)
        return 0.0; // no negative zero
    return amount < 0 ? -result : result;
}

qint64 cents(double amount)
{
    amount = finiteOrZero(amount);
    const auto scaled = scaledMagnitude(amount, 2);
    const qint64 magnitude = scaled ? qint64(*scaled) : qint64(std::llround(std::abs(amount) * 100.0));
    return amount < 0 ? -magnitude : magnitude;
}

QString fixed(double value, int decimals)
{
    decimals = clampDecimals(decimals);
    value = finiteOrZero(value);
    const auto scaled = scaledMagnitude(value, decimals);
    if (!scaled)
        return QString::number(value, 'f', decimals);
    QString digits = QString::number(*scaled);
    if (decimals > 0) {
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals + 1 - digits.size(), QLatin1Char('0')));
        digits.insert(digits.size() - decimals, QLatin1Char('.'));
    }
    if (value < 0 && *scaled != 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString amount(double value)
{
    return fixed(value, 2);
}

QString text(double value)
{
    return QStringLiteral("S/ ") + amount(value);
}

QString chipText(double value)
{
    return QStringLiteral("S/") + amount(value);
}

} // namespace Money
