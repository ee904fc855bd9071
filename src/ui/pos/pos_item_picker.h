#pragma once

#include "models/item.h"
#include "models/item_unit_type.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class PosController;

// From the catalogue to a cart line: the item of a card or a table row, its
// price check, its selectable units and the "Seleccionar Precio" chooser
// when there are several, and a line's unit change ("Cambiar Unidad").
// Owned by the PosController and reached from QML as its `itemPicker`.
class PosItemPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

public:
    explicit PosItemPicker(PosController *owner);

    // Card flow: price check, units, the "Seleccionar Precio" chooser when
    // there are several. With `quantityMode` false the chosen unit goes into
    // the cart with quantity 1; with it true the card gets
    // cardUnitChosen(itemId, unit) and enters its quantity row.
    Q_INVOKABLE void tapItemCard(qint64 itemId, bool quantityMode);
    // The card's add button: `unit` is the map cardUnitChosen gave.
    Q_INVOKABLE void addToCartFromCard(qint64 itemId, const QVariantMap &unit, double quantity);
    // One unit from the item table (Enter or a row).
    Q_INVOKABLE void quickAddToCartFromTable(qint64 itemId);
    QCoro::Task<void> quickAddToCartFromTableTask(Item item);
    // The "Cambiar Unidad" chooser of a line.
    Q_INVOKABLE void changeCartItemUnit(const QString &lineId);
    QCoro::Task<void> changeCartItemUnitTask(QString lineId);

    QCoro::Task<std::optional<Item>> getItemWithUnitTypes(Item item);
    // The item's own unit first, then its active extra units; a unit with
    // the code, factor and price of one listed before it is left out.
    QCoro::Task<QList<ItemUnitType>> prepareItemUnits(std::optional<Item> item);

signals:
    // The card of `itemId` enters its quantity row with this unit (a map to
    // hand back to addToCartFromCard).
    void cardUnitChosen(qint64 itemId, const QVariantMap &unit);

private:
    QCoro::Task<void> tapItemCardTask(qint64 itemId, bool quantityMode);
    // The unit to add `item` in: its only unit, else the chooser's answer;
    // none after a message or a cancelled chooser.
    QCoro::Task<std::optional<ItemUnitType>> unitToAdd(Item item);
    // A loaded item of the catalogue, else the store's.
    std::optional<Item> findLoadedItem(qint64 itemId) const;
    QCoro::Task<std::optional<Item>> findItem(qint64 itemId);
    qint64 establishmentId() const;

    PosController *m_owner;
};
