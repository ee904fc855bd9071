#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Text forms of numbers as the records read and write them.
namespace NumberText {

// Shortest decimal that reads back as the same double, always with a point or
// an exponent: 12.0, 0.1, 1e+21, 1e-7, -0.5.
QString fromDouble(double value);
QString fromInt(qint64 value);

// An optional sign and decimal digits, blanks around ignored ("12", " -7 ").
// Empty for "12.0", "1e3", "abc" or a value beyond 64 bits.
std::optional<qint64> parseInteger(QStringView text);

// An optional sign, digits with an optional point and an optional exponent,
// blanks around ignored ("12", "12.5", "1e3", "-0.5", ".5").
std::optional<double> parseDecimal(QStringView text);

} // namespace NumberText
