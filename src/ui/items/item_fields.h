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

// The form's stamps (a product's and its price rows' created_at and
// updated_at): the instant in UTC to the millisecond, stored as
// "2026-12-17T19:51:21.365Z" as the back office's records arrive, so that
// the lists, which order products by that text, show a product made here
// among them by its age.
inline DateTime stampNow()
{
    return DateTime::fromMillisecondsSinceEpoch(DateTime::now().millisecondsSinceEpoch(), true);
}

} // namespace ItemFields
