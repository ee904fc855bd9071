#include "person_repository.h"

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
        const QList<Person> found = m_store->getPaginatedItems(1, 1, {{QStringLiteral("remote_id"), remoteId}});
        if (found.isEmpty())
            co_return std::nullopt;
        co_return found.first();
    }
    co_return co_await m_persons->getByRemoteId(remoteId);
}

QCoro::Task<void> PersonRepository::createPerson(Person person)
{
    co_await createPersonStored(std::move(person));
}

QCoro::Task<Person> PersonRepository::createPersonStored(Person person)
{
    Person stored = person;
    try {
        if (m_store) {
            Person copy = person;
            copy.syncStatus = PendingCreate;
            // Both are required columns.
            if (!copy.createdAt)
                copy.createdAt = DateTime::now();
            if (!copy.status)
                copy.status = true;
            copy.id = m_store->insertItem(copy);
            stored = copy;
        } else {
            stored = co_await saveRemote(person.toMapForDb());
        }
    } catch (const PersonAlreadyExistsException &) {
        logError(QStringLiteral("Persona ya existe"));
        throw;
    } catch (...) {
        logError(QStringLiteral("Error al crear persona: ") + Logger::describeCurrentException());
        throw;
    }
    co_await refreshData();
    co_return stored;
}

QCoro::Task<void> PersonRepository::updatePerson(Person person)
{
    try {
        if (m_store) {
            const qint64 id = person.id.value_or(0);
            Person copy = person;
            copy.syncStatus = PendingUpdate;
            // A copy built by a form may lack the back-office id; losing it
            // would send the customer as a new one.
            if (!copy.remoteId) {
                if (const auto stored = m_store->getItemById(id))
                    copy.remoteId = stored->remoteId;
            }
            m_store->updateItem(copy, id);
        } else {
            co_await saveRemote(person.toMapForDb());
        }
    } catch (const PersonNotFoundException &) {
        logError(QStringLiteral("Persona no encontrada"));
        throw;
    } catch (const PersonAlreadyExistsException &) {
        logError(QStringLiteral("Persona ya existe"));
        throw;
    } catch (...) {
        logError(QStringLiteral("Error al actualizar persona: ") + Logger::describeCurrentException());
        throw;
    }
    co_await refreshData();
}

QCoro::Task<void> PersonRepository::deletePerson(qint64 id)
{
    try {
        if (m_store)
            m_store->softDeleteItem(id);
        else
            co_await deleteRemote(id);
    } catch (...) {
        logError(QStringLiteral("Error al eliminar persona: ") + Logger::describeCurrentException());
        throw;
    }
    co_await refreshData();
}
