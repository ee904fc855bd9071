#pragma once

#include <QString>
#include <QtGlobal>

// Amounts in soles: the one rounding rule and the one way to write them.
//
// Rounding is half away from zero on the decimal amount, not on the binary
// double that holds it: 2.675 is stored as 2.67499999999999982236431605997495353221893310546875,
// yet the user typed and sees 2.675, so it rounds to 2.68. The double is
// first read back as the decimal of 15 significant digits it stands for
// (every decimal of up to 15 digits survives the trip through a double
// unchanged, and the few units of binary noise that sums and products pick
// up vanish there), and that decimal is rounded exactly. A value that really
// lies below the half (2.6749) still rounds down.
//
// Texts have two decimals, a point and no grouping ("1250.00"), and never a
// "-0.00". A value that is not a finite number reads as 0.
namespace Money {

// The amount rounded to `decimals` places (0 to 6) by the rule above.
double round(double amount, int decimals = 2);
// The amount in whole cents, rounded by the rule above.
qint64 cents(double amount);

// "1250.00": two decimals, a point, no grouping.
QString amount(double value);
// "S/ 1250.00": how screens show an amount.
QString text(double value);
// "S/1250.00": the payment chips' form, the symbol without a space.
QString chipText(double value);
// The amount with `decimals` places (0 to 6), rounded by the rule above.
QString fixed(double value, int decimals);

} // namespace Money
