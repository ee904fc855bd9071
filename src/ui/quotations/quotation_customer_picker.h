#pragma once

#include "models/person.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QuotationFormController;

// The quotation form's customer field: the customers of the "pos" context
// searched by the typed text, the chosen one (written into the form's
// cart), and clearing it. Owned by the QuotationFormController and reached
// from QML as its `customer`.
class QuotationCustomerPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de QuotationFormController")

    Q_PROPERTY(qint64 selectedCustomerId READ selectedCustomerId NOTIFY customerChanged)
    Q_PROPERTY(QString selectedCustomerName READ selectedCustomerName NOTIFY customerChanged)
    // The customer field's text.
    Q_PROPERTY(QString customerSearchText READ customerSearchText WRITE setCustomerSearchText NOTIFY customerChanged)
    Q_PROPERTY(QString customerSearchQuery READ customerSearchQuery NOTIFY customersChanged)
    // {"id", "remoteId", "name", "number", "identityDocumentTypeId"}.
    Q_PROPERTY(QVariantList customers READ customersList NOTIFY customersChanged)
    Q_PROPERTY(bool showCustomerResults READ showCustomerResults NOTIFY customersChanged)

public:
    static constexpr int CustomersPageSize = 20;

    explicit QuotationCustomerPicker(QuotationFormController *owner);

    // Listens to the customers' pages and asks for the first.
    void start();
    void stop();

    Q_INVOKABLE void filterCustomers(const QString &text);
    QCoro::Task<void> filterCustomersTask(QString text);
    Q_INVOKABLE void selectCustomer(const QVariantMap &person);
    void selectCustomer(const Person &person);
    // The clear button of the customer field: no customer selected.
    Q_INVOKABLE void clearCustomer();
    // The customer the form holds (a loaded quotation's, the walk-in's local
    // id); `fieldText` is the field's text when given.
    void setSelected(qint64 id, const QString &name, const std::optional<QString> &fieldText = std::nullopt);

    qint64 selectedCustomerId() const { return m_selectedCustomerId; }
    QString selectedCustomerName() const { return m_selectedCustomerName; }
    QString customerSearchText() const { return m_customerSearchText; }
    void setCustomerSearchText(const QString &text);
    QString customerSearchQuery() const { return m_customerSearchQuery; }
    QVariantList customersList() const;
    bool showCustomerResults() const { return !m_customerSearchQuery.isEmpty() && !m_customers.isEmpty(); }

signals:
    void customerChanged();
    void customersChanged();

private:
    QuotationFormController *m_owner;
    // Cancels the page subscription (none while stopped).
    std::function<void()> m_cancelCustomers;
    QList<Person> m_customers;
    QString m_customerSearchQuery;
    QString m_customerSearchText;
    qint64 m_selectedCustomerId = 1;
    QString m_selectedCustomerName;
};
