// Unit and price choice: the selectable units of an item, the chooser
// request the views draw ("Seleccionar Precio" / "Cambiar Unidad"), the card
// and table adds, and a line's unit change.

#include "pos_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/ui_messages.h"
#include "remote/catalogs_repository.h"
#include "remote/item_repository.h"


#include <QPointer>

namespace {

// Starts the message without waiting for it, so callers can return at once.
void showError(const QString &message, SnackbarType type = SnackbarType::error)
{
    detached(showCustomSnackbar(message, type), QStringLiteral("Error mostrando mensaje"));
}

} // namespace

// An item without an id gives none, which prepareItemUnits turns into an empty list and the
// callers into their message about missing units.
QCoro::Task<std::optional<Item>> PosController::getItemWithUnitTypes(Item item)
{
    if (!item.id)
        co_return std::nullopt;
    co_return co_await Container::find<ItemRepository>()->getItemWithUnitTypesById(*item.id, m_establishmentId);
}

// Builds the list the chooser shows: the item's own unit first, then its active unit types. A list
// is empty only when there is no item, and a single entry means there is nothing to choose. An
// item with three unit types, one of them inactive, gives three entries.
QCoro::Task<QList<ItemUnitType>> PosController::prepareItemUnits(std::optional<Item> item)
{
    QList<ItemUnitType> units;
    if (!item)
        co_return units;
    QString description = QStringLiteral("Unidad");
    const auto catalogue =
        co_await Container::find<CatalogsRepository>()->getCatalogItemsForSelection(QStringLiteral("cat_unit_types"));
    // The first catalogue entry whose id equals the item's unit type names the base unit; with no
    // match it keeps the name "Unidad".
    for (const QVariantMap &entry : catalogue) {
        if (entry.value(QStringLiteral("id")).toString() == item->unitTypeId.value_or(QString())) {
            description = entry.value(QStringLiteral("description")).toString();
            break;
        }
    }
    ItemUnitType base;
    base.description = description;
    base.unitTypeId = item->unitTypeId;
    // The base unit counts as one piece at the item's own sale price, so it can be sold like the
    // stored unit types.
    base.quantityUnit = 1.0;
    base.price1 = item->saleUnitPrice;
    base.priceDefault = 1;
    base.status = true;
    base.warehouseId = m_establishmentId;
    base.itemId = 0;
    base.syncStatus = QStringLiteral("SYNCED");
    units.append(base);
    // A unit type whose status is missing is left out like an inactive one.
    for (const ItemUnitType &unit : item->itemUnitTypes)
        if (unit.status.value_or(false))
            units.append(unit);
    co_return units;
}

// ---- adding ---------------------------------------------------------------------------

void PosController::tapItemCard(qint64 itemId, bool quantityMode)
{
    detached(tapItemCardTask(itemId, quantityMode), QStringLiteral("Error al agregar producto"));
}

// Each wait may outlast the controller, so self is tested after it and before members are used
// again. The price is tested before the units are loaded, so an item priced at 0 or less never
// reaches the chooser.
QCoro::Task<void> PosController::tapItemCardTask(qint64 itemId, bool quantityMode)
{
    QPointer<PosController> self(this);
    const auto item = co_await findItem(itemId);
    if (!self || !item)
        co_return;
    if (item->saleUnitPrice <= 0) {
        showError(QStringLiteral("El producto seleccionado su precio es 0."));
        co_return;
    }
    const auto fresh = co_await getItemWithUnitTypes(*item);
    if (!self)
        co_return;
    const auto units = co_await prepareItemUnits(fresh);
    if (!self)
        co_return;
    if (units.isEmpty()) {
        showError(QStringLiteral("No hay unidades disponibles."));
        co_return;
    }
    std::optional<ItemUnitType> unit;
    if (units.size() == 1) {
        unit = units.first();
    } else {
        // No current unit is passed, so the chooser normally starts on the base unit, the first in
        // the list. Cancelling gives none and adds nothing.
        unit = co_await m_unitChooser->ask(*item, QStringLiteral("Seleccionar Precio"), units);
        if (!self || !unit)
            co_return;
    }
    // In quantity mode the cart is left alone: the unit goes out with the signal, and the quantity
    // is still to be given.
    if (quantityMode)
        emit cardUnitChosen(itemId, unit->toMapForApiLocal());
    else
        addToCart(*item, *unit, 1);
}

void PosController::addToCartFromCard(qint64 itemId, const QVariantMap &unit, double quantity)
{
    if (unit.isEmpty() || quantity <= 0)
        return;
    QPointer<PosController> self(this);
    const ItemUnitType chosen = ItemUnitType::fromMap(unit);
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would be gone with the lambda when this function
    // returns, while the load may still be waiting.
    auto run = [](QPointer<PosController> self, qint64 itemId, ItemUnitType chosen, double quantity) -> QCoro::Task<void> {
        const auto item = co_await self->findItem(itemId);
        if (self && item)
            self->addToCart(*item, chosen, quantity);
    };
    detached(run(self, itemId, chosen, quantity), QStringLiteral("Error al agregar producto"));
}

void PosController::quickAddToCartFromTable(qint64 itemId)
{
    QPointer<PosController> self(this);
    auto run = [](QPointer<PosController> self, qint64 itemId) -> QCoro::Task<void> {
        const auto item = co_await self->findItem(itemId);
        if (self && item)
            co_await self->quickAddToCartFromTableTask(*item);
    };
    detached(run(self, itemId), QStringLiteral("Error al agregar producto"));
}

// Adds one piece directly when there is a single unit, and otherwise only after the cashier has
// chosen one.
QCoro::Task<void> PosController::quickAddToCartFromTableTask(Item item)
{
    QPointer<PosController> self(this);
    if (item.saleUnitPrice <= 0) {
        showError(QStringLiteral("El producto seleccionado su precio es 0."));
        co_return;
    }
    const auto fresh = co_await getItemWithUnitTypes(item);
    if (!self)
        co_return;
    const auto units = co_await prepareItemUnits(fresh);
    if (!self)
        co_return;
    if (units.isEmpty()) {
        showError(QStringLiteral("No hay unidades disponibles."));
        co_return;
    }
    if (units.size() == 1) {
        addToCart(item, units.first(), 1);
        co_return;
    }
    const auto unit = co_await m_unitChooser->ask(item, QStringLiteral("Seleccionar Precio"), units);
    if (self && unit)
        addToCart(item, *unit, 1);
}

void PosController::changeCartItemUnit(const QString &lineId)
{
    detached(changeCartItemUnitTask(lineId), QStringLiteral("Error al cambiar unidad"));
}

QCoro::Task<void> PosController::changeCartItemUnitTask(QString lineId)
{
    QPointer<PosController> self(this);
    const int index = lineIndex(lineId);
    if (index < 0)
        co_return;
    // A copy, because the cart's list may change during the waits below and a reference into it
    // would dangle.
    const CartItem line = currentCart().items.at(index);
    std::optional<Item> fresh;
    // A line whose item has no id leaves fresh empty, so the unit list is empty too and the task
    // ends at the message below. Past that test fresh holds an item and can be dereferenced.
    if (line.item.id)
        fresh = co_await Container::find<ItemRepository>()->getItemWithUnitTypesById(*line.item.id, m_establishmentId);
    if (!self)
        co_return;
    const auto units = co_await prepareItemUnits(fresh);
    if (!self)
        co_return;
    if (units.size() <= 1) {
        showError(QStringLiteral("No hay otras unidades disponibles para este producto."), SnackbarType::info);
        co_return;
    }
    // The line's present unit is passed so that its row is marked as current.
    const auto unit = co_await m_unitChooser->ask(*fresh, QStringLiteral("Cambiar Unidad"), units, line.selectedUnitType);
    if (!self || !unit)
        co_return;
    // The line goes and comes back in the new unit (new id, no custom price).
    const double quantity = line.quantity;
    // The number is kept, not converted between units: a line of 3 pieces changed to a box becomes
    // 3 boxes.
    auto &items = m_carts[m_currentCartIndex].items;
    disposeControllersForItem(line.id);
    // The line is looked for by its id, since the index found at the start may have shifted during
    // the waits.
    items.erase(std::remove_if(items.begin(), items.end(), [&](const CartItem &l) { return l.id == line.id; }),
                items.end());
    addToCart(*fresh, *unit, quantity);
}
