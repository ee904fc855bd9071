#pragma once

#include "models/item.h"
#include "models/item_unit_type.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The sale screen's unit chooser ("Seleccionar Precio" / "Cambiar Unidad")
// as request state: the views draw it while `open` and answer with
// chooseUnit(row) or cancelUnitChoice(). Owned by the PosController and
// reached from QML as its `unitChooser`.
class PosUnitChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    // "Seleccionar Precio" or "Cambiar Unidad".
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString itemDescription READ itemDescription NOTIFY changed)
    // One map per unit: {"description" ("" when none), "factor" (1 when
    // missing), "factorText" (2 decimals), "purchasePrice" (item purchase
    // price x factor), "price" (price1, 0 when missing), "isCurrent"}.
    Q_PROPERTY(QVariantList units READ units NOTIFY changed)
    // The row of the current unit (takes the focus when the chooser opens).
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)

public:
    explicit PosUnitChooser(QObject *parent = nullptr);

    bool isOpen() const { return m_state.open; }
    QString title() const { return m_state.title; }
    QString itemDescription() const { return m_state.itemDescription; }
    QVariantList units() const;
    int currentIndex() const { return m_state.currentIndex; }

    // Opens the chooser and completes when it closes: the chosen unit, or
    // none when cancelled. A new request cancels an open one.
    QCoro::Task<std::optional<ItemUnitType>> ask(Item item, QString title, QList<ItemUnitType> units,
                                                 std::optional<ItemUnitType> currentUnit = std::nullopt);
    Q_INVOKABLE void chooseUnit(int row);
    Q_INVOKABLE void cancelUnitChoice();

    static bool sameUnit(const ItemUnitType &a, const ItemUnitType &b);

signals:
    void changed();
    // The chooser was answered (chosen or cancelled).
    void answered();

private:
    struct State {
        bool open = false;
        QString title;
        QString itemDescription;
        double purchasePrice = 0;
        QList<ItemUnitType> units;
        int currentIndex = 0;
        std::function<void(std::optional<ItemUnitType>)> answer;
    };

    void openRequest(const Item &item, const QString &title, const QList<ItemUnitType> &units,
                     const std::optional<ItemUnitType> &currentUnit,
                     std::function<void(std::optional<ItemUnitType>)> answer);
    void close(std::optional<ItemUnitType> choice);

    State m_state;
};
