#pragma once

#include "models/catalog_selection_item.h"
#include "models/payment_method_item.h"
#include "sale/sale_rules.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class CatalogsRepository;
class Logger;

// The payment screen's lines: the total, the payment lines and their
// amounts, the methods offered, quick pay and the add-payment dialog. The
// first part of PaymentController (see payment_controller.h), which the view
// binds to as one object. The total, each line's amount, the received
// amount, the change and the remaining amount are in cents, as the sale
// stores them, unless the rounding switch is on (SaleDocument::charged).
class PaymentLines : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PaymentController")

    // --- amounts ---------------------------------------------------------
    Q_PROPERTY(double totalAmount READ totalAmount NOTIFY amountsChanged)
    // Sum of the lines' amounts.
    Q_PROPERTY(double receivedAmount READ receivedAmount NOTIFY amountsChanged)
    // receivedAmount − totalAmount (negative while lines fall short).
    Q_PROPERTY(double changeAmount READ changeAmount NOTIFY amountsChanged)
    // totalAmount − sum of the lines (negative when edited lines exceed it).
    Q_PROPERTY(double remainingAmount READ remainingAmount NOTIFY amountsChanged)
    // remainingAmount above 0.001: the sale goes on credit (orange pay
    // button "Pagar (con crédito)", "Crédito: " status line).
    Q_PROPERTY(bool isCredit READ isCredit NOTIFY amountsChanged)
    // "S/ 12.50": the total with two decimals.
    Q_PROPERTY(QString totalText READ totalText NOTIFY amountsChanged)
    // "S/ 2.50"; "S/ 0.00" while the change is negative.
    Q_PROPERTY(QString changeText READ changeText NOTIFY amountsChanged)
    // "Crédito: S/ 3.00" on credit, else "Restante: S/ 0.00".
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY amountsChanged)
    Q_PROPERTY(QString currencySymbol READ currencySymbol CONSTANT)

    // --- payment lines -----------------------------------------------------
    // The lines in the order entered. Each entry: {"id" (text, the line's
    // id for edit/remove), "code" (payment method code), "description"
    // (method name), "amount" (double), "abbreviation" ("Efectivo", "Yape",
    // ...), "icon" (see getPaymentIcon), "label" (chip text, "Efectivo:
    // S/12.50"), "editable" (true)}.
    Q_PROPERTY(QVariantList paymentMethods READ paymentMethodsModel NOTIFY paymentMethodsChanged)
    // The methods offered (catalogue "payment_method_types"). Each entry:
    // {"id", "description", "abbreviation", "icon"}.
    Q_PROPERTY(QVariantList paymentMethodTypes READ paymentMethodTypesModel NOTIFY paymentMethodTypesChanged)
    // Code of the method every payment line is paid in ("" with no line, or
    // with lines of several methods): the quick-pay button of that method
    // shows as chosen, whether the lines came from it, from "Agregar" or
    // from removing chips.
    Q_PROPERTY(QString selectedQuickPayCode READ selectedQuickPayCode NOTIFY selectedQuickPayMethodChanged)

    // --- add-payment dialog (request state) ----------------------------------
    // Open after showAddPaymentDialog(); the view draws "Agregar Pago" with
    // the method dropdown preset to addDialogMethodIndex (an index into
    // paymentMethodTypes, -1 when the catalogue is empty) and the "Monto"
    // field preset to addDialogAmountText; it answers with
    // confirmAddPayment(methodIndex, text) or cancelAddPayment().
    Q_PROPERTY(bool addDialogOpen READ addDialogOpen NOTIFY addDialogChanged)
    Q_PROPERTY(int addDialogMethodIndex READ addDialogMethodIndex NOTIFY addDialogChanged)
    Q_PROPERTY(QString addDialogAmountText READ addDialogAmountText NOTIFY addDialogChanged)

public:
    static constexpr double creditThreshold = SaleRules::creditThreshold;

    explicit PaymentLines(QObject *parent = nullptr);
    ~PaymentLines() override;

    double totalAmount() const { return m_totalAmount; }
    double receivedAmount() const { return m_receivedAmount; }
    double changeAmount() const { return m_changeAmount; }
    double remainingAmount() const { return m_remainingAmount; }
    bool isCredit() const { return m_remainingAmount > creditThreshold; }
    QString totalText() const;
    QString changeText() const;
    QString remainingText() const;
    QString currencySymbol() const { return QStringLiteral("S/"); }

    QList<PaymentMethodItem> paymentMethods() const { return m_paymentMethods; }
    QVariantList paymentMethodsModel() const;
    QList<CatalogSelectionItem> paymentMethodTypes() const { return m_paymentMethodTypes; }
    QVariantList paymentMethodTypesModel() const;
    std::optional<CatalogSelectionItem> selectedQuickPayMethod() const { return m_selectedQuickPayMethod; }
    QString selectedQuickPayCode() const;

    bool addDialogOpen() const { return m_addDialogOpen; }
    int addDialogMethodIndex() const { return m_addDialogMethodIndex; }
    QString addDialogAmountText() const { return m_addDialogAmountText; }

    // Opens the add-payment dialog (request state above).
    Q_INVOKABLE void showAddPaymentDialog();
    // The dialog's "Agregar": `text` trimmed and parsed (unparsable is 0).
    // Above 0: adds the line (or refuses it with its own warning) and closes
    // the dialog, giving true. Otherwise warns "El monto debe ser mayor a 0",
    // keeps the dialog open and gives false.
    Q_INVOKABLE bool confirmAddPayment(int methodIndex, const QString &text);
    Q_INVOKABLE void cancelAddPayment();
    // Adds a line of the method with that code, or refuses it with a
    // warning (0 or less; above the remaining amount). True when added.
    Q_INVOKABLE bool addPaymentMethod(const QString &methodCode, double amount);
    bool addPaymentMethod(const CatalogSelectionItem &method, double amount);
    // Sets the amount of the line with that id (no check against the
    // remaining amount); nothing when there is none.
    Q_INVOKABLE void updatePaymentMethodAmount(const QString &lineId, double amount);
    // Removes the lines with that id.
    Q_INVOKABLE void removePaymentMethod(const QString &lineId);
    // The amount editor, desktop dialog: `text` trimmed and parsed; above 0
    // sets the line's amount and gives true (close the dialog); otherwise
    // changes nothing and gives false (the dialog stays open).
    Q_INVOKABLE bool submitLineAmount(const QString &lineId, const QString &text);
    // The amount editor on phones and tablets: opens the shared numeric
    // keypad titled "Editar monto - " + the method's description and applies
    // what was typed as submitLineAmount does.
    Q_INVOKABLE void editLineWithKeypad(const QString &lineId);

    // Quick pay: one line of the whole total in that method ("01", "14",
    // "15", or the catalogue's first method when the code is absent).
    Q_INVOKABLE void payWithCash();
    Q_INVOKABLE void payWithYape();
    Q_INVOKABLE void payWithPlin();
    Q_INVOKABLE void handleQuickPay(const QString &methodCode);
    void handleQuickPay(const CatalogSelectionItem &method);
    Q_INVOKABLE bool isQuickPayMethodSelected(const QString &code) const;

    // Labels. getPaymentIcon gives an icon name of the Icon widget: "money"
    // ("01"), "card" ("02", "03"), "phone" ("14", "15"), "payment" (others).
    Q_INVOKABLE QString getPaymentIcon(const QString &code) const;
    Q_INVOKABLE QString getPaymentAbbreviation(const QString &description) const;

    // {"id", "description"} of a catalogue entry.
    static QVariantMap catalogEntry(const CatalogSelectionItem &item);
    // The document's payments (the change on cash lines).
    QVariantList getDocumentPayments() const;

signals:
    void amountsChanged();
    void paymentMethodsChanged();
    void paymentMethodTypesChanged();
    void selectedQuickPayMethodChanged();
    void addDialogChanged();

protected:
    // The methods of the catalogue, then one cash line of the route's
    // `total` (when the arguments hold one).
    QCoro::Task<void> initializePaymentData(QVariantMap arguments);
    void initializeQuickPayDefault();

    std::shared_ptr<CatalogsRepository> m_catalogsRepository;
    std::shared_ptr<Logger> m_logger;

    double m_totalAmount = 0.0;
    QList<PaymentMethodItem> m_paymentMethods;
    QString m_receivedText;

private:
    void initializeDefaultPayment();
    void updateReceivedAmount();
    void calculateRemainingAmount();
    void linesChanged();
    // selectedQuickPayMethod from the lines present.
    void followLines();
    CatalogSelectionItem methodOrFirst(const QString &code) const;
    std::optional<CatalogSelectionItem> methodByCode(const QString &code) const;

    double m_receivedAmount = 0.0;
    double m_changeAmount = 0.0;
    double m_remainingAmount = 0.0;
    QList<CatalogSelectionItem> m_paymentMethodTypes;
    std::optional<CatalogSelectionItem> m_selectedQuickPayMethod;

    bool m_addDialogOpen = false;
    int m_addDialogMethodIndex = -1;
    QString m_addDialogAmountText;
};
