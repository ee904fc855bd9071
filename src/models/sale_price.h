#pragma once

#include <QString>

#include <optional>

// A product's sale price as the product form and the shop server's product
// routes accept it: a number from 0 (a price, as a gift is) to 10^9. A
// presentation's prices are held to the same bound by the shop server.
namespace SalePrice {

inline constexpr double Max = 1'000'000'000.0;

// The refusals of the price field `field` (its key, and where it is when
// that is not the product itself: "price1 de item_unit_types").
inline QString notAPrice(const QString &field)
{
    return QStringLiteral("El campo ") + field + QStringLiteral(" debe ser un número mayor o igual a 0");
}
inline QString outOfRange(const QString &field)
{
    return QStringLiteral("Número fuera de rango en el campo ") + field + QStringLiteral(" (máximo 1000000000)");
}

// Why `price` cannot be the price `field`, or none when it can; no price at
// all (a value that is not a number) is not a price.
inline std::optional<QString> refusal(std::optional<double> price, const QString &field)
{
    if (!price || !(*price >= 0.0))
        return notAPrice(field);
    if (*price > Max)
        return outOfRange(field);
    return std::nullopt;
}

// Why `price` cannot be a product's sale price, or none when it can.
inline std::optional<QString> refusal(std::optional<double> price)
{
    return refusal(price, QStringLiteral("sale_unit_price"));
}

} // namespace SalePrice
