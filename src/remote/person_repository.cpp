/*
 * Binds the generic master data repository to customers, handing reads, writes and reloads to its
 * templates with the customer contexts, exception types and defaults. Only the lookup by
 * back-office id chooses its source here, by whether there is a local store.
 */
#include "person_repository.h"

// The base is initialised before the members, so it receives copies of both pointers; moving them
// there would leave m_persons and m_store null.
PersonRepository::PersonRepository(std::shared_ptr<PersonApiProvider> provider,
                                   std::shared_ptr<PersonLocalDataSource> localDataSource,
                                   std::shared_ptr<Logger> logger)
    : MasterDataRepository<Person>(provider, localDataSource,
                                   {QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("type")},
                                   QStringLiteral("Persona"), std::move(logger)),
      m_persons(std::move(provider)),
      m_store(std::move(localDataSource))
{
}

QCoro::Task<void> PersonRepository::refreshForCustomers(int page, std::optional<QString> searchQuery)
{
    co_await refreshData(CustomersContext, page, defaultPageSize, std::move(searchQuery));
}

QCoro::Task<void> PersonRepository::refreshForPos(std::optional<int> page, std::optional<int> pageSize,
                                                  std::optional<QString> searchQuery)
{
    co_await refreshData(PosContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<std::optional<Person>> PersonRepository::getByRemoteId(qint64 remoteId)
{
    if (m_store) {
        // A page of one row is enough, as only the first match is returned.
        const QList<Person> found = m_store->getPaginatedItems(1, 1, {{QStringLiteral("remote_id"), remoteId}});
        if (found.isEmpty())
            co_return std::nullopt;
        co_return found.first();
    }
    co_return co_await m_persons->getByRemoteId(remoteId);
}

// Person is taken by value because the coroutine can suspend and must own its copy until it
// resumes.
QCoro::Task<void> PersonRepository::createPerson(Person person)
{
    co_await createPersonStored(std::move(person));
}

QCoro::Task<Person> PersonRepository::createPersonStored(Person person)
{
    co_return co_await createRecord<PersonAlreadyExistsException>(std::move(person));
}

// Only absent values are filled in, so a status explicitly set to false stays false.
void PersonRepository::completeCreation(Person &person) const
{
    // Both are required columns.
    if (!person.createdAt)
        person.createdAt = DateTime::stampNow();
    if (!person.status)
        person.status = true;
}

QCoro::Task<void> PersonRepository::updatePerson(Person person)
{
    co_await updateRecord<PersonNotFoundException, PersonAlreadyExistsException>(std::move(person));
}

QCoro::Task<void> PersonRepository::deletePerson(qint64 id)
{
    co_await deleteRecord(id, QStringLiteral("Error al eliminar persona: "));
    // Reached only when the deletion did not throw, so a failed one triggers no reload.
    co_await refreshData();
}
