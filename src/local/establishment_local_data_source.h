#pragma once

#include "base_local_data_source.h"

#include "models/establishment.h"

// The tenant's branches ("establishments"). The table has no active flag:
// every row counts as active. A branch's id is also the id of the warehouse
// it sells from.
class EstablishmentLocalDataSource : public BaseLocalDataSource<Establishment>
{
public:
    explicit EstablishmentLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                          std::shared_ptr<Logger> logger = Logger::shared());

    // Every branch, in stored order.
    QList<Establishment> getAllActive();
    QList<Establishment> getAllActiveEstablishments();

    // NOTE: the argument is the branch's back-office id (remote_id), not its
    // local id. Throws AppException when no branch has it; the failure is
    // not logged here (the caller reports it).
    std::optional<Establishment> getItemById(qint64 remoteId) override;


protected:
    // Every row; filters and search are accepted and not applied.
    qint64 countPage(const ListQuery &query) override;
};
