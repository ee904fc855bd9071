#pragma once

#include "base_local_data_source.h"

#include "models/person.h"

// Customers and suppliers (table "persons"). Lists join each person with the
// description of its identity-document type; a person whose type is missing
// from that catalogue is neither listed nor counted.
//
// Search columns, filter keys and the ordering must name columns of
// "persons"; anything else fails the call before a query runs.
class PersonLocalDataSource : public BaseLocalDataSource<Person>
{
public:
    explicit PersonLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                   std::shared_ptr<Logger> logger = Logger::shared());

    // Refuses a person whose name or number an active person already has
    // (PersonAlreadyExistsException); otherwise stores it and gives its id.
    qint64 insertItem(const Person &person) override;

    // Rewrites row `id` (which keeps its id); PersonNotFoundException when
    // no row has it. No duplicate check.
    int updateItem(const Person &person, qint64 id) override;

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Person &person) const override;

protected:
    // One page of active persons. The search text is matched as typed
    // (LIKE, "%" on both sides); `orderBy` is a column with or without "p."
    // and an optional ASC/DESC. An empty ordering means "p.id DESC".
    QList<Person> readPage(const ListQuery &query) override;
    // The number of persons the list would show over all pages.
    qint64 countPage(const ListQuery &query) override;

private:
    Condition listCondition(const ListQuery &query) const;
};
