#pragma once

#include "models/item_unit_type.h"
#include "ui/widgets/form_field.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class ItemFormController;

// The product form's price list: a unit's price rows (unit, description,
// quantity, price), one text holder per row for each of its fields (every
// layout of the form shows and edits those same holders, so a row typed at
// one size reads the same at any other), adding and removing rows, and the
// rows the save stores. Owned by the ItemFormController and reached from
// QML as its `prices`.
class ItemPriceRows : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ItemFormController")

    // The active price rows, in list order: {"index" (in the whole list),
    // "unitDescription", "hasFields", and while it has them the row's text
    // holders "descriptionField", "quantityField", "priceField" (FormField)}.
    // Typing changes the holders, not this list: the rows are not rebuilt.
    Q_PROPERTY(QVariantList priceRows READ priceRowsModel NOTIFY priceRowsChanged)

public:
    explicit ItemPriceRows(ItemFormController *owner);

    // The rows of a stored product (their item id set to `itemId`), or none.
    void load(const QList<ItemUnitType> &rows, qint64 itemId);
    void clear();
    // Every active row has its fields.
    bool complete() const;
    // The rows with their fields' texts written in (the save stores them).
    void updatePriceListFromControllers();

    const QList<ItemUnitType> &priceList() const { return m_priceList; }
    QVariantList priceRowsModel() const;
    // The row fields' texts by row index (none: the row has no field).
    std::optional<QString> quantityField(int index) const;
    std::optional<QString> priceField(int index) const;

    QCoro::Task<void> confirmRemovePriceItemAsync(int index);
    Q_INVOKABLE void addPriceItem();
    Q_INVOKABLE void removePriceItem(int index);
    // The bin button: asks "Eliminar precio", then removePriceItem.
    Q_INVOKABLE void confirmRemovePriceItem(int index);
    // A row's unit picker: the catalogue entry with that description (code
    // "0" / "Unidades" when none has it).
    Q_INVOKABLE void setRowUnit(int index, const QString &unitDescription);
    Q_INVOKABLE void setRowDescription(int index, const QString &text);
    // `phoneLayout`: an empty or unreadable number gives none; otherwise
    // (tablet) quantity 0 for empty and 1 for unreadable, price 0.
    Q_INVOKABLE void setRowQuantity(int index, const QString &text, bool phoneLayout);
    Q_INVOKABLE void setRowPrice(int index, const QString &text, bool phoneLayout);

signals:
    void priceRowsChanged();

private:
    void initializePriceItemControllers();
    void cleanupDisposedControllers();
    void disposePriceItemControllers();
    void priceListChanged();
    FormField *newField(const QString &text);
    // Drops the holder of `index` from `holders`; the holder itself goes
    // after the rows built on it, which the next change of the list rebuilds.
    static void dispose(QHash<int, FormField *> &holders, int index);

    ItemFormController *m_owner;
    QList<ItemUnitType> m_priceList;
    QHash<int, FormField *> m_quantityControllers;
    QHash<int, FormField *> m_priceControllers;
    QHash<int, FormField *> m_descriptionControllers;
};
