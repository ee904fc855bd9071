#pragma once

#include "models/person.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The customer list of the sale screen's cart panels: the pages of the
// "pos" customer list, its search and "load more". Choosing a customer is
// the cart's (PosController::selectCustomer). Owned by the PosController
// and reached from QML as its `customerList`.
class PosCustomerList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de PosController")

    // {"id", "remoteId", "name", "number", "identityDocumentTypeId",
    // "identityDocumentType"} per customer.
    Q_PROPERTY(QVariantList customers READ customersList NOTIFY customersChanged)
    Q_PROPERTY(QString customerSearchQuery READ customerSearchQuery NOTIFY customersChanged)
    Q_PROPERTY(int customerPage READ customerPage NOTIFY customersChanged)
    Q_PROPERTY(int customerTotal READ customerTotal NOTIFY customersChanged)
    Q_PROPERTY(int customerTotalPages READ customerTotalPages NOTIFY customersChanged)
    Q_PROPERTY(bool hasMoreCustomers READ hasMoreCustomers NOTIFY customersChanged)
    Q_PROPERTY(bool isLoadingCustomers READ isLoadingCustomers NOTIFY customersChanged)
    Q_PROPERTY(bool isLoadingMoreCustomers READ isLoadingMoreCustomers NOTIFY customersChanged)

public:
    static constexpr int PageSize = 10;

    explicit PosCustomerList(QObject *parent = nullptr);

    const QList<Person> &persons() const { return m_customers; }
    QVariantList customersList() const;
    QString customerSearchQuery() const { return m_customerSearchQuery; }
    int customerPage() const { return m_customerPage; }
    int customerTotal() const { return m_customerTotal; }
    int customerTotalPages() const { return m_customerTotalPages; }
    bool hasMoreCustomers() const { return m_hasMoreCustomers; }
    bool isLoadingCustomers() const { return m_isLoadingCustomers; }
    bool isLoadingMoreCustomers() const { return m_isLoadingMoreCustomers; }

    // A page delivered by the "pos" customer subscription.
    void onCustomersPage(const QList<Person> &persons, qint64 totalCount);
    Q_INVOKABLE void filterCustomers(const QString &text);
    QCoro::Task<void> filterCustomersTask(QString text);
    Q_INVOKABLE void loadMoreCustomers();
    QCoro::Task<void> loadMoreCustomersTask();
    // Tests and the screen gallery only: the list's loading state, as while
    // a search waits on the back office.
    void setLoadingCustomers(bool loading);

signals:
    void customersChanged();

private:
    QList<Person> m_customers;
    QString m_customerSearchQuery;
    int m_customerPage = 1;
    int m_customerTotal = 0;
    int m_customerTotalPages = 1;
    bool m_hasMoreCustomers = true;
    bool m_isLoadingCustomers = false;
    bool m_isLoadingMoreCustomers = false;
};
