#pragma once

#include "models/item.h"
#include "models/item_unit_type.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The sale screen's unit chooser ("Seleccionar Precio" / "Cambiar Unidad")
// as request state: the views draw it while `open` and answer with
// chooseUnit(row) or cancelUnitChoice(). Owned by the PosController and
// reached from QML as its `unitChooser`.
//
// The chooser has no use for letters or digits: what is typed while it is
// open is held for the search field, so a barcode scanned before the
// cashier answers is not lost. Enter after held text ends a code (as Enter
// in the search field would) instead of choosing a row; the codes ended so
// are handed on (codesEntered) once the chooser has closed and its answer
// has been acted on, and text not ended by Enter goes back to the search
// field (typedLeft).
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
    // The codes waiting for the search: those held by an earlier chooser
    // and not yet looked up, then those typed while it is open, ended ones
    // first and then the one being typed: "En espera: 7750000000113" (""
    // when none).
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY waitingChanged)

public:
    explicit PosUnitChooser(QObject *parent = nullptr);

    bool isOpen() const { return m_state.open; }
    QString title() const { return m_state.title; }
    QString itemDescription() const { return m_state.itemDescription; }
    QVariantList units() const;
    int currentIndex() const { return m_state.currentIndex; }
    QString waitingText() const;

    // Opens the chooser and completes when it closes: the chosen unit, or
    // none when cancelled. A new request cancels an open one.
    QCoro::Task<std::optional<ItemUnitType>> ask(Item item, QString title, QList<ItemUnitType> units,
                                                 std::optional<ItemUnitType> currentUnit = std::nullopt);
    Q_INVOKABLE void chooseUnit(int row);
    Q_INVOKABLE void cancelUnitChoice();

    // A printable key typed while the chooser is open: held for the search.
    Q_INVOKABLE void typeText(const QString &text);
    // Backspace: the last character held goes.
    Q_INVOKABLE void eraseTyped();
    // Enter: with text held, that text is a code ended (true: the chooser
    // does not choose); without, false and the chooser chooses as usual.
    Q_INVOKABLE bool enterTyped();
    // Text typed for the search just before the chooser opened: held as
    // if typed into the chooser.
    void holdTyped(const QString &text);
    // Codes an earlier chooser held that still wait their turn (this
    // chooser was opened by the one before them): shown waiting ahead of
    // what is typed here, and not handed on again when it closes.
    void showCodesAhead(const QStringList &codes);

signals:
    void changed();
    void waitingChanged();
    // The chooser was answered (chosen or cancelled).
    void answered();
    // A request has just opened the chooser.
    void opened();
    // After the chooser closed and its answer was acted on: the codes
    // ended with Enter while it was open, in the order typed.
    void codesEntered(const QStringList &codes);
    // When the chooser closes: text typed while it was open and not ended
    // with Enter, for the search field.
    void typedLeft(const QString &text);

private:
    struct State {
        bool open = false;
        QString title;
        QString itemDescription;
        double purchasePrice = 0;
        QList<ItemUnitType> units;
        int currentIndex = 0;
        std::function<void(std::optional<ItemUnitType>)> answer;
        // Codes of an earlier chooser still waiting (shown only).
        QStringList codesAhead;
        // Codes ended with Enter, and the text being typed.
        QStringList enteredCodes;
        QString typed;
    };

    void openRequest(const Item &item, const QString &title, const QList<ItemUnitType> &units,
                     const std::optional<ItemUnitType> &currentUnit,
                     std::function<void(std::optional<ItemUnitType>)> answer);
    void close(std::optional<ItemUnitType> choice);

    State m_state;
};
