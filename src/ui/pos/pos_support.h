#pragma once

#include "core/property_update.h"

// Helpers shared by the sale screen's catalogue parts.

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "local/search_fold.h"
#include "models/category.h"
#include "models/item.h"
#include "remote/category_repository.h"
#include "remote/item_repository.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include <optional>

namespace PosSupport {

inline const QString AllCategories = QStringLiteral("Todas");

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

// The item answers the search `needle` (folded): by its barcode, and
// unless `barcodeOnly` by its description or its internal code.
inline bool itemMatches(const Item &item, const QString &needle, bool barcodeOnly = false)
{
    return containsFolded(item.barcode, needle)
           || (!barcodeOnly && (containsFolded(item.description, needle) || containsFolded(item.internalId, needle)));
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
    c.name = AllCategories;
    c.status = true;
    c.syncStatus = QStringLiteral("SYNCED");
    return c;
}

inline void logError(const QString &prefix)
{
    Logger::shared()->error(prefix + Logger::describeCurrentException());
}

// Awaits a load for `guard` (the part of the screen whose coroutine
// waits); a failure is logged after `prefix`. Gives whether `guard`
// outlived the load. The load is held by a frame of its own, so a waiting
// coroutine that is gone before the load ends is never resumed by it.
inline OwnedLoad awaitLogged(QObject *guard, QCoro::Task<void> load, QString prefix)
{
    return OwnedLoad(guard, std::move(load), std::move(prefix));
}

// Typing into a debounced search field: the text is taken and announced,
// and the search waits `delay` for the next key.
template <class Object>
void typeDebounced(Object *object, QString &field, const QString &text, void (Object::*changed)(), QTimer &debounce,
                   std::chrono::milliseconds delay)
{
    if (text == field)
        return;
    field = text;
    emit (object->*changed)();
    debounce.setInterval(int(delay.count()));
    debounce.start();
}

} // namespace PosSupport
