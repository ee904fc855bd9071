// From the sale screen's catalogue to a cart line: units and prices.

#include "pos_item_picker.h"
#include "pos_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/ui_messages.h"
#include "remote/catalogs_repository.h"
#include "remote/item_repository.h"

#include <QPointer>

#include <algorithm>

namespace {

void showPickerError(const QString &message, SnackbarType type = SnackbarType::error)
{
    // Detached, so the caller goes on without waiting for the message to close.
    detached(showCustomSnackbar(message, type), QStringLiteral("Error mostrando mensaje"));
}

} // namespace

PosItemPicker::PosItemPicker(PosController *owner) : QObject(owner), m_owner(owner) {}

qint64 PosItemPicker::establishmentId() const
{
    return m_owner->settings()->establishmentId();
}

QCoro::Task<std::optional<Item>> PosItemPicker::getItemWithUnitTypes(Item item)
{
    // An item without an id cannot be looked up. The empty result passes on to prepareItemUnits,
    // which turns it into an empty list of units.
    if (!item.id)
        co_return std::nullopt;
    co_return co_await Container::find<ItemRepository>()->getItemWithUnitTypesById(*item.id, establishmentId());
}

// Builds the item's own unit from its sale price and puts it first, so a known item yields at
// least one unit and an empty list means there was no item.
QCoro::Task<QList<ItemUnitType>> PosItemPicker::prepareItemUnits(std::optional<Item> item)
{
    QList<ItemUnitType> units;
    if (!item)
        co_return units;
    // Stays as the description when no catalogue entry has the item's unit code. An item without a
    // code is compared as an empty string.
    QString description = QStringLiteral("Unidad");
    const auto catalogue =
        co_await Container::find<CatalogsRepository>()->getCatalogItemsForSelection(QStringLiteral("cat_unit_types"));
    for (const QVariantMap &entry : catalogue) {
        if (entry.value(QStringLiteral("id")).toString() == item->unitTypeId.value_or(QString())) {
            description = entry.value(QStringLiteral("description")).toString();
            break;
        }
    }
    ItemUnitType base;
    base.description = description;
    base.unitTypeId = item->unitTypeId;
    // A factor of 1 makes the cost of this unit the item's plain purchase price; an extra unit
    // with factor 12 costs twelve times that.
    base.quantityUnit = 1.0;
    base.price1 = item->saleUnitPrice;
    base.priceDefault = 1;
    base.status = true;
    base.warehouseId = establishmentId();
    base.itemId = 0;
    base.syncStatus = QStringLiteral("SYNCED");
    units.append(base);
    // A unit that repeats one already listed is not offered twice.
    ItemUnitType::appendActiveChoices(units, item->itemUnitTypes);
    co_return units;
}

// Searches the filtered items, then all loaded items, then the favourites, and returns a copy from
// the first list that has the id.
std::optional<Item> PosItemPicker::findLoadedItem(qint64 itemId) const
{
    const PosCatalogue *catalogue = m_owner->catalogue();
    PosItemListModel *favourites = m_owner->favorites()->favoriteItems();
    for (const PosItemListModel *model : {catalogue->filteredItems(), catalogue->items(), favourites}) {
        const int row = model->indexOfItem(itemId);
        if (row >= 0)
            return model->items().at(row);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<Item>> PosItemPicker::findItem(qint64 itemId)
{
    // A loaded copy saves the read from the repository. It may be older than the stored item,
    // which is why unitToAdd reads the units again.
    if (auto loaded = findLoadedItem(itemId))
        co_return loaded;
    co_return co_await Container::find<ItemRepository>()->getItemWithUnitTypesById(itemId, establishmentId());
}

// Each wait is followed by a test of `self`, since the picker can go while the store or the
// chooser is being waited on. An empty result tells the callers to add nothing.
QCoro::Task<std::optional<ItemUnitType>> PosItemPicker::unitToAdd(Item item)
{
    QPointer<PosItemPicker> self(this);
    // A price of zero or less is refused before anything is read from the store.
    if (item.saleUnitPrice <= 0) {
        showPickerError(QStringLiteral("El producto seleccionado su precio es 0."));
        co_return std::nullopt;
    }
    const auto fresh = co_await getItemWithUnitTypes(item);
    if (!self)
        co_return std::nullopt;
    const auto units = co_await prepareItemUnits(fresh);
    if (!self)
        co_return std::nullopt;
    if (units.isEmpty()) {
        showPickerError(QStringLiteral("No hay unidades disponibles."));
        co_return std::nullopt;
    }
    // With one unit there is nothing to choose, so the chooser stays closed.
    if (units.size() == 1)
        co_return units.first();
    co_return co_await m_owner->unitChooser()->ask(item, QStringLiteral("Seleccionar Precio"), units);
}

// ---- adding ---------------------------------------------------------------------------

void PosItemPicker::tapItemCard(qint64 itemId, bool quantityMode)
{
    detached(tapItemCardTask(itemId, quantityMode), QStringLiteral("Error al agregar producto"));
}

QCoro::Task<void> PosItemPicker::tapItemCardTask(qint64 itemId, bool quantityMode)
{
    QPointer<PosItemPicker> self(this);
    const auto item = co_await findItem(itemId);
    if (!self || !item)
        co_return;
    const auto unit = co_await unitToAdd(*item);
    if (!self || !unit)
        co_return;
    if (quantityMode)
        emit cardUnitChosen(itemId, unit->toMapForApiLocal());
    else
        m_owner->lines()->addToCart(*item, *unit, 1);
}

void PosItemPicker::addToCartFromCard(qint64 itemId, const QVariantMap &unit, double quantity)
{
    // An empty map carries no unit and a quantity of zero or less adds nothing, so both end here
    // without a message.
    if (unit.isEmpty() || quantity <= 0)
        return;
    QPointer<PosItemPicker> self(this);
    const ItemUnitType chosen = ItemUnitType::fromMap(unit);
    // The lambda captures nothing and takes everything as parameters by value. Parameters are
    // copied into the coroutine's frame, while captures would live in the lambda object, which is
    // gone once this function returns and the task is still waiting.
    auto run = [](QPointer<PosItemPicker> self, qint64 itemId, ItemUnitType chosen, double quantity) -> QCoro::Task<void> {
        const auto item = co_await self->findItem(itemId);
        if (self && item)
            self->m_owner->lines()->addToCart(*item, chosen, quantity);
    };
    detached(run(self, itemId, chosen, quantity), QStringLiteral("Error al agregar producto"));
}

void PosItemPicker::quickAddToCartFromTable(qint64 itemId)
{
    QPointer<PosItemPicker> self(this);
    // Takes its values as parameters for the same reason as in addToCartFromCard: the task
    // outlives the lambda.
    auto run = [](QPointer<PosItemPicker> self, qint64 itemId) -> QCoro::Task<void> {
        const auto item = co_await self->findItem(itemId);
        if (self && item)
            co_await self->quickAddToCartFromTableTask(*item);
    };
    detached(run(self, itemId), QStringLiteral("Error al agregar producto"));
}

QCoro::Task<void> PosItemPicker::quickAddToCartFromTableTask(Item item)
{
    QPointer<PosItemPicker> self(this);
    const auto unit = co_await unitToAdd(item);
    if (self && unit)
        m_owner->lines()->addToCart(item, *unit, 1);
}

void PosItemPicker::changeCartItemUnit(const QString &lineId)
{
    detached(changeCartItemUnitTask(lineId), QStringLiteral("Error al cambiar unidad"));
}

QCoro::Task<void> PosItemPicker::changeCartItemUnitTask(QString lineId)
{
    QPointer<PosItemPicker> self(this);
    const auto found = m_owner->lines()->line(lineId);
    if (!found)
        co_return;
    // A copy, because the cart can change during the waits below and a reference into it could
    // dangle.
    const CartItem line = *found;
    // Stays empty for a line whose item has no id; the list of units is then empty too and the
    // message below is shown.
    std::optional<Item> fresh;
    if (line.item.id)
        fresh = co_await Container::find<ItemRepository>()->getItemWithUnitTypesById(*line.item.id, establishmentId());
    if (!self)
        co_return;
    const auto units = co_await prepareItemUnits(fresh);
    if (!self)
        co_return;
    // Past this check `fresh` surely holds an item, since units come from an item alone. That is
    // what allows it to be dereferenced below.
    if (units.size() <= 1) {
        showPickerError(QStringLiteral("No hay otras unidades disponibles para este producto."), SnackbarType::info);
        co_return;
    }
    const auto unit =
        co_await m_owner->unitChooser()->ask(*fresh, QStringLiteral("Cambiar Unidad"), units, line.selectedUnitType);
    if (!self || !unit)
        co_return;
    // The line goes and comes back in the new unit (new id, no custom price).
    PosCartLines *lines = m_owner->lines();
    // The old line is taken out before the new one is added, so the two do not stand in the cart
    // together. Its id and quantity come from the copy made at the start.
    lines->takeLine(line.id);
    lines->addToCart(*fresh, *unit, line.quantity);
}
