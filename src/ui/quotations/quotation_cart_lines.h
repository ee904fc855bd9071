#pragma once

#include "models/cart.h"
#include "models/item.h"
#include "models/item_unit_type.h"
#include "models/quotation.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>

class QuotationFormController;

// The quotation form's cart: its lines and totals, the quantity each line's
// field shows, the price editor and the unit chooser of a line, and the
// lines rebuilt from a stored quotation. Owned by the
// QuotationFormController and reached from QML as its `lines`; a line is
// named by its id in every call.
class QuotationCartLines : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationFormController")

    // One map per cart line, in cart order: {"id", "description", "code",
    // "unitDescription", "unitTableText" ("NIU" when none), "unitCardText"
    // ("UND"/unitType when none), "quantity", "quantityText", "unitPrice",
    // "unitPriceText", "total", "totalText"}.
    Q_PROPERTY(QVariantList lines READ linesList NOTIFY linesChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY linesChanged)
    Q_PROPERTY(double totalTaxed READ totalTaxed NOTIFY linesChanged)
    Q_PROPERTY(double totalIgv READ totalIgv NOTIFY linesChanged)
    Q_PROPERTY(double total READ total NOTIFY linesChanged)

    // --- Price editor request ("Nuevo Precio:" keypad / "Editar Precio") ----------
    Q_PROPERTY(bool priceEditorOpen READ priceEditorOpen NOTIFY priceEditorChanged)
    Q_PROPERTY(bool priceEditorUsesKeypad READ priceEditorUsesKeypad NOTIFY priceEditorChanged)
    Q_PROPERTY(QString priceEditorText READ priceEditorText NOTIFY priceEditorChanged)

    // --- Unit chooser request ("Seleccionar Precio") ------------------------------
    Q_PROPERTY(bool unitChooserOpen READ unitChooserOpen NOTIFY unitChooserChanged)
    Q_PROPERTY(QString unitChooserItemText READ unitChooserItemText NOTIFY unitChooserChanged)
    // {"description", "factorText" (2 decimals), "factorWhole" (no
    // decimals), "purchaseText" ("S/ " + purchase x factor, 2 decimals),
    // "purchaseShort" ("PC: S/ " + purchase x factor, 2 decimals), "priceText",
    // "isCurrent"}.
    Q_PROPERTY(QVariantList unitChooserUnits READ unitChooserUnits NOTIFY unitChooserChanged)

public:
    static constexpr double IgvRate = 0.18;

    explicit QuotationCartLines(QuotationFormController *owner);

    const Cart &cart() const { return m_cart; }
    Cart &cart() { return m_cart; }

    void addToCartWithPrice(const Item &item, const ItemUnitType &unit);
    // The add dialog's answer: the product in `unit` (its price set), then
    // that line's quantity.
    void addConfirmed(const Item &item, const ItemUnitType &unit, double quantity);
    // A stored quotation's line as a cart line: the product as stored now
    // when it is still the one sold, else a stand-in from the line's
    // snapshot.
    QCoro::Task<CartItem> lineFromStored(QuotationItem stored, qint64 index);
    void refreshLines();

    Q_INVOKABLE void removeFromCart(const QString &lineId);
    Q_INVOKABLE QString quantityText(const QString &lineId);
    Q_INVOKABLE void handleQuantityChangeFromWidget(const QString &lineId, const QString &text);
    Q_INVOKABLE void handlePriceTap(const QString &lineId);
    // The price editor's answer: false (editor stays open) when the text
    // is not a usable price.
    Q_INVOKABLE bool applyPriceEdit(const QString &text);
    Q_INVOKABLE void cancelPriceEdit();
    Q_INVOKABLE void changeItemUnit(const QString &lineId);
    QCoro::Task<void> changeItemUnitTask(QString lineId);
    Q_INVOKABLE void chooseUnit(int row);
    Q_INVOKABLE void cancelUnitChoice();
    static QString formatQuantity(double quantity);
    // The line's unit price: its own, else its unit's.
    static double linePrice(const CartItem &line);

    QVariantList linesList() const;
    int lineCount() const { return int(m_cart.items.size()); }
    double totalTaxed() const;
    double totalIgv() const;
    double total() const;
    bool priceEditorOpen() const { return m_priceEditor.open; }
    bool priceEditorUsesKeypad() const { return m_priceEditor.keypad; }
    QString priceEditorText() const { return m_priceEditor.text; }
    bool unitChooserOpen() const { return m_unitChooser.open; }
    QString unitChooserItemText() const { return m_unitChooser.itemText; }
    QVariantList unitChooserUnits() const;

signals:
    void linesChanged();
    void priceEditorChanged();
    void unitChooserChanged();

private:
    struct PriceEditor {
        bool open = false;
        bool keypad = true;
        QString lineId;
        QString text;
    };
    struct UnitChooser {
        bool open = false;
        QString lineId;
        QString itemText;
        double purchasePrice = 0;
        QList<ItemUnitType> units;
        std::optional<ItemUnitType> current;
    };

    int lineIndex(const QString &lineId) const;
    static QString quantityKey(const CartItem &line);
    void updateControllers(const CartItem &line);
    void removeControllers(const CartItem &line);
    void updateCartItemPrice(const QString &lineId, double price);
    void updateCartItemUnit(const QString &lineId, const ItemUnitType &unit);

    QuotationFormController *m_owner;
    Cart m_cart;
    std::map<QString, QString> m_quantityTexts; // quantityControllers, by line key
    PriceEditor m_priceEditor;
    UnitChooser m_unitChooser;
};
