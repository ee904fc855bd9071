#pragma once

#include "category_repository.h"
#include "person_api_provider.h"
#include "local/person_local_data_source.h"

#include "models/person.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// Customers: the customers screen ("customers" context), the sale screen's
// customer choice ("pos" context) and the pick-lists; the local database in
// modes 0 and 2, the shop server in client mode. Pull and push are those of
// MasterDataRepository (matched by back-office id, else a customer created
// here by identity type and number; no duplicate check on received
// customers, creation first for rows the back office never had).
class PersonRepository : public MasterDataRepository<Person>
{
public:
    static inline const QString CustomersContext = QStringLiteral("customers");
    static inline const QString PosContext = QStringLiteral("pos");

    // `localDataSource` is null in client mode.
    PersonRepository(std::shared_ptr<PersonApiProvider> provider,
                     std::shared_ptr<PersonLocalDataSource> localDataSource,
                     std::shared_ptr<Logger> logger = Logger::shared());

    // Page `page` of the "customers" context, 10 a page.
    QCoro::Task<void> refreshForCustomers(int page, std::optional<QString> searchQuery = std::nullopt);
    // A page of the "pos" context (page 1 and 10 a page by default).
    QCoro::Task<void> refreshForPos(std::optional<int> page = std::nullopt, std::optional<int> pageSize = std::nullopt,
                                    std::optional<QString> searchQuery = std::nullopt);
    std::shared_ptr<PageStream<Person>> personsStreamForCustomers() { return getItemsStream(CustomersContext); }
    std::shared_ptr<PageStream<Person>> personsStreamForPos() { return getItemsStream(PosContext); }
    // Forgets the search text, filters and page of the "pos" context.
    void clearPosContext() { clearContext(PosContext); }

    // The active customer with this back-office id (the first of the
    // customers' listing), or none; client mode: GET "/remote/<id>" of the
    // shop server. Failures pass through without a log line of their own.
    QCoro::Task<std::optional<Person>> getByRemoteId(qint64 remoteId);

    // Writes; each reloads the "default" context when it succeeds and logs
    // and rethrows when it fails (no reload then).
    // Stores a copy as "PENDING_CREATE" (PersonAlreadyExistsException when
    // an active customer has the name or the number; a missing creation
    // date is now, a missing status active); client mode: posts the
    // customer's database form, ApiException with the server's message when
    // refused.
    QCoro::Task<void> createPerson(Person person);
    // createPerson, giving the stored customer with its local id (the shop
    // server's record in client mode), so a caller can hand it on.
    QCoro::Task<Person> createPersonStored(Person person);
    // Writes a copy as "PENDING_UPDATE" over row `person.id`, keeping the
    // stored back-office id when the copy has none (PersonNotFoundException
    // without such a row); client mode: as create.
    QCoro::Task<void> updatePerson(Person person);
    // Soft-deletes row `id`; client mode: DELETE of the resource,
    // ApiException with the server's message when refused.
    QCoro::Task<void> deletePerson(qint64 id);

protected:
    // A missing creation date is now, a missing status active.
    void completeCreation(Person &person) const override;
    // A customer created here is the back office's one of the same kind,
    // identity document type and number.
    QList<QStringList> adoptionKeys() const override
    {
        return {{QStringLiteral("type"), QStringLiteral("identity_document_type_id"), QStringLiteral("number")}};
    }
    QString heldKeyColumn() const override { return QStringLiteral("number"); }

private:
    std::shared_ptr<PersonApiProvider> m_persons;
    std::shared_ptr<PersonLocalDataSource> m_store;
};
