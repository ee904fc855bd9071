/*
 * Writes numbers as text and reads them back, independently of Qt's locale settings when writing.
 * Both parsers trim the text, check its whole shape against a pattern and only then convert it,
 * returning an empty optional for a mismatch. The "NaN" and "Infinity" that fromDouble() can write
 * are not accepted by parseDecimal().
 */
#include "number_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace NumberText {

QString fromDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // -0.0 compares equal to 0, so only the sign bit tells them apart.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits in scientific form: d[.ddd]e±x.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, res.ptr);
    const bool negative = sci[0] == '-';
    const std::string body = negative ? sci.substr(1) : sci;
    const auto ePos = body.find('e');
    std::string digits = body.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(body.c_str() + ePos + 1);
    const int k = int(digits.size());
    // 1234.5 arrives as 1.2345e+03: digits "12345", k = 5, n = 4, so the point goes after the
    // fourth digit.
    const int n = exponent + 1; // position of the decimal point

    std::string out;
    // Whole numbers are padded with zeros: 1500 has digits "15" and n = 4, giving "1500.0".
    if (k <= n && n <= 21) {
        out = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 has digits "15" and n = -3, giving three zeros after the point. The smallest
        // power of ten written this way is 0.000001.
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // Exponents carry a sign but no padding: "1e+21", "1.5e-7".
        const int e = n - 1;
        out = digits.substr(0, 1);
        if (k > 1)
            out += "." + digits.substr(1);
        out += e < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(e));
    }
    return QString::fromLatin1((negative ? "-" : "") + out);
}

QString fromInt(qint64 value)
{
    return QString::number(value);
}

std::optional<qint64> parseInteger(QStringView text)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?\\d+$"));
    const QStringView t = text.trimmed();
    if (!re.match(t.toString()).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The pattern sets no limit on length, so 9223372036854775808 passes it and is refused here as
    // too large.
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> parseDecimal(QStringView text)
{
    // Takes "5.", ".5" and "1e3", but not "." or "1,5".
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QStringView t = text.trimmed();
    if (!re.match(t.toString()).hasMatch())
        return std::nullopt;
    const QByteArray latin = t.toLatin1();
    double v = 0;
    const char *begin = latin.constData();
    // std::from_chars rejects a leading plus, which the pattern allows.
    if (*begin == '+')
        ++begin;
    const auto res = std::from_chars(begin, latin.constData() + latin.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero, like a decimal parser does.
        return std::strtod(latin.constData(), nullptr);
    }
    if (res.ec != std::errc())
        return std::nullopt;
    return v;
}

} // namespace NumberText
