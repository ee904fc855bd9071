#pragma once

#include "core/date_time.h"
#include "core/number_text.h"

#include <QString>

#include <optional>

// What the product form and its price rows read alike.
namespace ItemFields {

// The unit a new product and a price row without one show.
inline const QString Unidades = QStringLiteral("Unidades");

// A number typed in a field: none when empty or unreadable.
inline std::optional<double> readNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return NumberText::parseDecimal(trimmed);
}

} // namespace ItemFields
