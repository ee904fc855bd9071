#pragma once

// File-local helpers of the sale screen's catalogue files.

#include "pos_controller.h"

#include "core/container.h"
#include "core/logger.h"
#include "local/search_fold.h"
#include "remote/category_repository.h"
#include "remote/item_repository.h"

#include <optional>

namespace PosCatalogueSupport {

// The case fold of the store's search (every letter alike, Ñ/ñ and É/é
// included; accents are not folded).
inline QString folded(const QString &text)
{
    return SearchFold::fold(text);
}

inline bool containsFolded(const std::optional<QString> &value, const QString &needle)
{
    return folded(value.value_or(QString())).contains(needle);
}

inline std::shared_ptr<ItemRepository> itemRepository()
{
    return Container::find<ItemRepository>();
}

inline std::shared_ptr<CategoryRepository> categoryRepository()
{
    return Container::find<CategoryRepository>();
}

inline std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

inline Category allCategories()
{
    Category c;
    c.id = -1;
    c.remoteId = -1;
    c.name = PosController::AllCategories;
    c.status = true;
    c.syncStatus = QStringLiteral("SYNCED");
    return c;
}

inline void logError(const QString &prefix)
{
    Logger::shared()->error(prefix + Logger::describeCurrentException());
}

} // namespace PosCatalogueSupport
