// Unit and price choice: the selectable units of an item, the chooser
// request the views draw ("Seleccionar Precio" / "Cambiar Unidad"), the card
// and table adds, and a line's unit change.

#include "pos_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/ui_messages.h"
#include "remote/catalogs_repository.h"
#include "remote/item_repository.h"


#include <QCoroSignal>
#include <QPointer>

namespace {

void showError(const QString &message, SnackbarType type = SnackbarType::error)
{
    detached(showCustomSnackbar(message, type), QStringLiteral("Error mostrando mensaje"));
}

} // namespace

void PosController::prepareCashForm()
{
    emit cashFormNeeded();
}

bool PosController::sameUnit(const ItemUnitType &a, const ItemUnitType &b)
{
    return a.unitTypeId == b.unitTypeId && a.quantityUnit == b.quantityUnit && a.price1 == b.price1;
}

QCoro::Task<std::optional<Item>> PosController::getItemWithUnitTypes(Item item)
{
    if (!item.id)
        co_return std::nullopt;
    co_return co_await Container::find<ItemRepository>()->getItemWithUnitTypesById(*item.id, m_establishmentId);
}

QCoro::Task<QList<ItemUnitType>> PosController::prepareItemUnits(std::optional<Item> item)
{
    QList<ItemUnitType> units;
    if (!item)
        co_return units;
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
    base.quantityUnit = 1.0;
    base.price1 = item->saleUnitPrice;
    base.priceDefault = 1;
    base.status = true;
    base.warehouseId = m_establishmentId;
    base.itemId = 0;
    base.syncStatus = QStringLiteral("SYNCED");
    units.append(base);
    for (const ItemUnitType &unit : item->itemUnitTypes)
        if (unit.status.value_or(false))
            units.append(unit);
    co_return units;
}

// ---- the chooser request -------------------------------------------------------------

void PosController::openUnitChooser(const Item &item, const QString &title, const QList<ItemUnitType> &units,
                                    const std::optional<ItemUnitType> &currentUnit,
                                    std::function<void(std::optional<ItemUnitType>)> answer)
{
    if (m_unitChooser.open)
        closeUnitChooser(std::nullopt); // a new request replaces an open one
    m_unitChooser.open = true;
    m_unitChooser.title = title;
    m_unitChooser.itemDescription = item.description.value_or(item.name);
    m_unitChooser.purchasePrice = item.purchaseUnitPrice;
    m_unitChooser.units = units;
    m_unitChooser.currentIndex = 0;
    const ItemUnitType current = currentUnit ? *currentUnit : (units.isEmpty() ? ItemUnitType{} : units.first());
    for (int i = 0; i < units.size(); ++i) {
        if (sameUnit(units.at(i), current)) {
            m_unitChooser.currentIndex = i;
            break;
        }
    }
    m_unitChooser.answer = std::move(answer);
    emit unitChooserChanged();
}

void PosController::closeUnitChooser(std::optional<ItemUnitType> choice)
{
    if (!m_unitChooser.open)
        return;
    auto answer = std::move(m_unitChooser.answer);
    m_unitChooser = UnitChooser{};
    emit unitChooserChanged();
    if (answer)
        answer(std::move(choice));
}

QVariantList PosController::unitChooserUnits() const
{
    QVariantList out;
    for (int i = 0; i < m_unitChooser.units.size(); ++i) {
        const ItemUnitType &unit = m_unitChooser.units.at(i);
        const double factor = unit.quantityUnit.value_or(1.0);
        out.append(QVariantMap{{QStringLiteral("description"), unit.description.value_or(QString())},
                               {QStringLiteral("unitTypeId"), unit.unitTypeId.value_or(QString())},
                               {QStringLiteral("factor"), factor},
                               {QStringLiteral("factorText"), QString::number(factor, 'f', 2)},
                               {QStringLiteral("purchasePrice"), m_unitChooser.purchasePrice * factor},
                               {QStringLiteral("price"), unit.price1.value_or(0.0)},
                               {QStringLiteral("isCurrent"), i == m_unitChooser.currentIndex}});
    }
    return out;
}

void PosController::chooseUnit(int row)
{
    if (!m_unitChooser.open || row < 0 || row >= m_unitChooser.units.size())
        return;
    closeUnitChooser(m_unitChooser.units.at(row));
}

void PosController::cancelUnitChoice()
{
    closeUnitChooser(std::nullopt);
}

QCoro::Task<std::optional<ItemUnitType>> PosController::showUnitSelection(Item item, QString title,
                                                                          QList<ItemUnitType> units,
                                                                          std::optional<ItemUnitType> currentUnit)
{
    QPointer<PosController> self(this);
    auto result = std::make_shared<std::optional<std::optional<ItemUnitType>>>();
    openUnitChooser(item, title, units, currentUnit, [result, self](std::optional<ItemUnitType> choice) {
        *result = std::move(choice);
        if (self)
            emit self->unitChooserAnswered();
    });
    while (!result->has_value()) {
        co_await qCoro(this, &PosController::unitChooserAnswered);
        if (!self)
            co_return std::nullopt;
    }
    co_return **result;
}

// ---- adding ---------------------------------------------------------------------------

void PosController::tapItemCard(qint64 itemId, bool quantityMode)
{
    detached(tapItemCardTask(itemId, quantityMode), QStringLiteral("Error al agregar producto"));
}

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
        unit = co_await showUnitSelection(*item, QStringLiteral("Seleccionar Precio"), units);
        if (!self || !unit)
            co_return;
    }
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
    const auto unit = co_await showUnitSelection(item, QStringLiteral("Seleccionar Precio"), units);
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
    const CartItem line = currentCart().items.at(index);
    std::optional<Item> fresh;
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
    const auto unit = co_await showUnitSelection(*fresh, QStringLiteral("Cambiar Unidad"), units, line.selectedUnitType);
    if (!self || !unit)
        co_return;
    // The line goes and comes back in the new unit (new id, no custom price).
    const double quantity = line.quantity;
    auto &items = m_carts[m_currentCartIndex].items;
    disposeControllersForItem(line.id);
    items.erase(std::remove_if(items.begin(), items.end(), [&](const CartItem &l) { return l.id == line.id; }),
                items.end());
    addToCart(*fresh, *unit, quantity);
}
