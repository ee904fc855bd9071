#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

// The state of the product add dialog: the quantity and price texts, made
// from the dialog's starting values when the dialog is built or shown ("1.0"
// for a quantity of 1, two decimals for the price; a starting value that
// changes before the user touched its text is written again), and the
// reading of both numbers for "Agregar". The dialog (ProductAddDialog.qml) builds one.
class ProductAddState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The item's description, else its name.
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY itemChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY itemChanged)
    Q_PROPERTY(QString itemTitle READ itemTitle NOTIFY itemChanged)
    Q_PROPERTY(double initialQuantity READ initialQuantity WRITE setInitialQuantity NOTIFY initialValuesChanged)
    Q_PROPERTY(double initialPrice READ initialPrice WRITE setInitialPrice NOTIFY initialValuesChanged)
    Q_PROPERTY(bool useNumericKeyboard READ useNumericKeyboard WRITE setUseNumericKeyboard NOTIFY optionsChanged)
    Q_PROPERTY(bool canEditPrice READ canEditPrice WRITE setCanEditPrice NOTIFY optionsChanged)
    // The keypad buttons of the two fields.
    Q_PROPERTY(bool quantityKeypadShown READ quantityKeypadShown NOTIFY optionsChanged)
    Q_PROPERTY(bool priceKeypadShown READ priceKeypadShown NOTIFY optionsChanged)
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY quantityTextChanged)
    Q_PROPERTY(QString priceText READ priceText WRITE setPriceText NOTIFY priceTextChanged)

public:
    explicit ProductAddState(QObject *parent = nullptr);

    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString itemTitle() const;
    double initialQuantity() const { return m_initialQuantity; }
    void setInitialQuantity(double quantity);
    double initialPrice() const { return m_initialPrice; }
    void setInitialPrice(double price);
    bool useNumericKeyboard() const { return m_useNumericKeyboard; }
    void setUseNumericKeyboard(bool use);
    bool canEditPrice() const { return m_canEditPrice; }
    void setCanEditPrice(bool can);
    bool quantityKeypadShown() const { return m_useNumericKeyboard; }
    bool priceKeypadShown() const { return m_useNumericKeyboard && m_canEditPrice; }
    QString quantityText() const { return m_quantityText; }
    void setQuantityText(const QString &text);
    QString priceText() const { return m_priceText; }
    void setPriceText(const QString &text);

    // A C++ caller's action for "Agregar" (besides the `added` signal).
    void setOnAdd(std::function<void(double quantity, double price)> onAdd) { m_onAdd = std::move(onAdd); }

    // Writes both texts from the starting values (done once when the
    // dialog is built).
    Q_INVOKABLE void reset();
    // "Agregar": reads both numbers, hands them over, asks to close.
    Q_INVOKABLE void add();
    // "Cancelar": asks to close; nothing is handed over.
    Q_INVOKABLE void cancel();
    // The keypad of a field ("Cantidad" / "Precio"); "Aceptar" replaces the
    // field's text. The price keypad does nothing while the price is locked.
    Q_INVOKABLE void openQuantityKeypad();
    Q_INVOKABLE void openPriceKeypad();

    // A starting quantity as a real number's text: 1 -> "1.0".
    static QString quantityTextFor(double quantity);
    // Every "," read as "."; `fallback` when the text is not a number.
    static double readNumber(const QString &text, double fallback);

    void classBegin() override {}
    void componentComplete() override { reset(); }

signals:
    void itemChanged();
    void initialValuesChanged();
    void optionsChanged();
    void quantityTextChanged();
    void priceTextChanged();
    void added(double quantity, double price);
    void closeRequested();

private:
    QCoro::Task<void> runKeypad(QString title, bool price);

    QString m_description;
    QString m_name;
    double m_initialQuantity = 1;
    double m_initialPrice = 0;
    bool m_useNumericKeyboard = false;
    bool m_canEditPrice = true;
    QString m_quantityText;
    QString m_priceText;
    // Typed (or keyed in) since the texts were last written from the
    // starting values: a later starting value leaves them alone.
    bool m_quantityEdited = false;
    bool m_priceEdited = false;
    std::function<void(double, double)> m_onAdd;
};
