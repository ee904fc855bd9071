#pragma once

#include <QString>

#include <optional>

// A product's sale price as the product form and the shop server's product
// routes accept it: a number from 0 (a price, as a gift is) to 10^9.
namespace SalePrice {

inline constexpr double Max = 1'000'000'000.0;

inline const QString NotAPrice = QStringLiteral("El campo sale_unit_price debe ser un número mayor o igual a 0");
inline const QString OutOfRange =
    QStringLiteral("Número fuera de rango en el campo sale_unit_price (máximo 1000000000)");

// Why `price` cannot be a product's sale price, or none when it can; no
// price at all (a value that is not a number) is not a price.
inline std::optional<QString> refusal(std::optional<double> price)
{
    if (!price || !(*price >= 0.0))
        return NotAPrice;
    if (*price > Max)
        return OutOfRange;
    return std::nullopt;
}

} // namespace SalePrice
