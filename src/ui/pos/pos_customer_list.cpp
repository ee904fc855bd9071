// The customer list of the sale screen's cart panels.

#include "pos_customer_list.h"
#include "pos_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "remote/person_repository.h"

#include <QPointer>

#include <cmath>

// Keeps the customers read so far and pages through them, either for a new filter text or further
// down the same one. The tasks only ask the repository for a page; the rows come in through
// onCustomersPage, which uses the loading flags set by the tasks to choose between replacing and
// extending the list. The flags therefore have to be set before the request.
PosCustomerList::PosCustomerList(QObject *parent) : QObject(parent) {}

void PosCustomerList::onCustomersPage(const QList<Person> &persons, qint64 totalCount)
{
    // Read before the flag is cleared below: a page asked for by loadMoreCustomersTask extends the
    // list, any other page replaces it.
    if (m_isLoadingMoreCustomers)
        m_customers.append(persons);
    else
        m_customers = persons;
    m_customerTotal = int(totalCount);
    // Divided as doubles and rounded up, so a part-filled last page counts: 41 customers at 20 a
    // page give 3 pages, and none give 0.
    m_customerTotalPages = int(std::ceil(double(totalCount) / PageSize));
    m_hasMoreCustomers = m_customers.size() < totalCount;
    m_isLoadingMoreCustomers = false;
    m_isLoadingCustomers = false;
    emit customersChanged();
}

QVariantList PosCustomerList::customersList() const
{
    QVariantList out;
    for (const Person &p : m_customers)
        out.append(QVariantMap{{QStringLiteral("id"), p.id ? QVariant(*p.id) : QVariant()},
                               {QStringLiteral("remoteId"), p.remoteId ? QVariant(*p.remoteId) : QVariant()},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("number"), p.number},
                               {QStringLiteral("identityDocumentTypeId"), p.identityDocumentTypeId},
                               {QStringLiteral("identityDocumentType"), p.identityDocumentType}});
    return out;
}

void PosCustomerList::filterCustomers(const QString &text)
{
    detached(filterCustomersTask(text), QStringLiteral("Error al buscar clientes"));
}

QCoro::Task<void> PosCustomerList::filterCustomersTask(QString text)
{
    QPointer<PosCustomerList> self(this);
    m_customerSearchQuery = text;
    m_customerPage = 1;
    m_isLoadingCustomers = true;
    // Cleared so that the first page of the new filter replaces the list instead of being appended
    // to the old results.
    m_isLoadingMoreCustomers = false;
    emit customersChanged();
    try {
        co_await Container::find<PersonRepository>()->refreshForPos(1, PageSize, PosSupport::noneWhenEmpty(text));
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al buscar clientes: "));
    }
    // If onCustomersPage has already run, the flag is down and no second signal goes out; after a
    // failed read this ends the loading state.
    if (self && m_isLoadingCustomers) {
        m_isLoadingCustomers = false;
        emit customersChanged();
    }
}

void PosCustomerList::setLoadingCustomers(bool loading)
{
    if (m_isLoadingCustomers == loading)
        return;
    m_isLoadingCustomers = loading;
    emit customersChanged();
}

void PosCustomerList::loadMoreCustomers()
{
    detached(loadMoreCustomersTask(), QStringLiteral("Error al cargar más clientes"));
}

QCoro::Task<void> PosCustomerList::loadMoreCustomersTask()
{
    if (!m_hasMoreCustomers || m_isLoadingMoreCustomers)
        co_return;
    QPointer<PosCustomerList> self(this);
    // Set before the request: it turns away a second call and makes onCustomersPage append.
    m_isLoadingMoreCustomers = true;
    ++m_customerPage;
    emit customersChanged();
    try {
        co_await Container::find<PersonRepository>()->refreshForPos(m_customerPage, PageSize,
                                                                    PosSupport::noneWhenEmpty(m_customerSearchQuery));
    } catch (...) {
        PosSupport::logError(QStringLiteral("Error al cargar más clientes: "));
    }
    if (self && m_isLoadingMoreCustomers) {
        m_isLoadingMoreCustomers = false;
        emit customersChanged();
    }
}

