#pragma once

#include "models/cart.h"
#include "models/item.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QQmlEngine>
#include <QString>

// What the sale screen's list models share: the row count as `count`, and
// a row as a map keyed by the role names.
class PosListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : size(); }
    // The row as a map with the role names as keys (empty when out of range).
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();

protected:
    virtual int size() const = 0;
    bool holds(const QModelIndex &index) const { return index.isValid() && index.row() >= 0 && index.row() < size(); }
};

// The current cart's lines as the cart panels list them (in cart order; the
// panels show them newest first). Each row carries the texts of its two
// number boxes as the sale screen's controller keeps them, so a box keeps
// its text when the list is rebuilt.
class CartLinesModel : public PosListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo da PosController")

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // "id": the line's id
        TitleRole,                 // "title": the item's description
        UnitLabelRole,             // "unitLabel": the unit's label ("Unidad", "Caja x12"...)
        UnitTypeIdRole,            // "unitTypeId": the unit code
        ItemIdRole,                // "itemId": the item's local id (-1 when none)
        QuantityRole,              // "quantity": double
        UnitPriceRole,             // "unitPrice": custom price, else the unit's price1, else 0
        TotalRole,                 // "total": CartItem::totalPrice (rounding switch applied)
        QuantityTextRole,          // "quantityText": the quantity box's text
        PriceTextRole,             // "priceText": the price box's text
        HasCustomPriceRole,        // "hasCustomPrice": bool
        IsSelectedRole,            // "isSelected": the line is `selectedCartItemId`
        FocusRequestRole,          // "focusRequest": grows by one each time the controller
                                   // asks the line's quantity box to take the focus
        LineIdRole,                // "lineId": same as "id"
        DescriptionRole,           // "description": same as "title"
        TotalPriceRole,            // "totalPrice": same as "total"
        UnitCodeRole,              // "unitCode": the unit code, else the unit label
    };
    Q_ENUM(Role)

    explicit CartLinesModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a line id, or -1.
    Q_INVOKABLE int indexOf(const QString &lineId) const;
    struct Row {
        CartItem line;
        QString quantityText;
        QString priceText;
        int focusRequest = 0;
    };
    // Replaces every row (resets the model when the ids differ, else updates
    // the rows in place so the delegates stay).
    void setRows(const QList<Row> &rows, const QString &selectedId);
    const QList<Row> &rows() const { return m_rows; }

protected:
    int size() const override { return int(m_rows.size()); }

private:
    QList<Row> m_rows;
    QString m_selectedId;
};

// A page of items for the item grid, the item table and the favourites.
class PosItemListModel : public PosListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo da PosController")

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // "itemId": local id (-1 when none)
        RemoteIdRole,              // "remoteId": back-office id (-1 when none)
        DescriptionRole,           // "description": description, else name, else ""
        InternalIdRole,            // "internalId": the shop's code ("" when none)
        BarcodeRole,               // "barcode" ("" when none)
        PriceRole,                 // "price": sale unit price
        PurchasePriceRole,         // "purchasePrice": purchase unit price
        StockRole,                 // "stock": double, or undefined when the item has none
        IsFavoriteRole,            // "isFavorite"
        ImageRole,                 // "image": imageMedium, else image, else ""
        UnitTypeIdRole,            // "unitTypeId" ("" when none)
        UnitTypeDescriptionRole,   // "unitTypeDescription" ("" when none)
        CategoryIdRole,            // "categoryId": the category's back-office id (-1 when none); the last role: sameShownRow compares them all up to it
    };
    Q_ENUM(Role)

    explicit PosItemListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of an item id, or -1.
    Q_INVOKABLE int indexOfItem(qint64 itemId) const;

    // What a new list of items is to the rows shown.
    enum class Replace {
        // Another page, search or filter: the model is reset, unless the
        // same items come back in the same order (then changed in place).
        NewPage,
        // The same page read again (the items' stock or price, a product
        // added, removed or moved by a write elsewhere): rows that stay are
        // changed in place or moved, the others removed or inserted, so a
        // view keeps its rows, scroll and delegates.
        SamePage,
    };
    // Gives whether the rows shown changed (rows that show the same values
    // as before are not signalled, so a view redraws nothing for them).
    bool setItems(const QList<Item> &items, Replace how = Replace::NewPage);
    const QList<Item> &items() const { return m_items; }

protected:
    int size() const override { return int(m_items.size()); }

private:
    static QVariant roleValue(const Item &item, int role);
    // Whether two items show the same row (every role's value).
    static bool sameShownRow(const Item &a, const Item &b);
    bool moveRowsInPlace(const QList<Item> &items);
    // m_items now holds the items of `before`, row for row: the rows whose
    // shown values changed are signalled; gives whether any did.
    bool signalChangedRows(const QList<Item> &before);

    QList<Item> m_items;
};
