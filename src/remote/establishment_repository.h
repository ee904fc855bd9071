#pragma once

#include "establishment_api_provider.h"
#include "local/establishment_local_data_source.h"

#include "core/logger.h"
#include "models/establishment.h"

#include <QCoroTask>
#include <QList>

#include <memory>
#include <optional>

// The tenant's branches. Screens read them over HTTP in every mode (the back
// office, or the shop server in client mode); the pull keeps the local
// "establishments" table in step in modes 0 and 2.
class EstablishmentRepository
{
public:
    static inline const QString SyncTable = QStringLiteral("establishments");

    // Without a store one is made on the process-wide database handle; it is
    // only used by the pull.
    explicit EstablishmentRepository(std::shared_ptr<EstablishmentApiProvider> provider,
                                     std::shared_ptr<EstablishmentLocalDataSource> localDataSource = nullptr,
                                     std::shared_ptr<Logger> logger = Logger::shared());

    // The pull into the local table. With no branch stored every branch is
    // asked for; otherwise those changed since the table's sync mark (else
    // the newest stored updated_at; everything with `fullSync`). A branch is
    // matched to a stored one by its back-office id (its "remote_id", else
    // its "id") and rewritten in place, keeping its local id; a new one is
    // inserted; both "SYNCED", with the back-office id as "remote_id". A
    // branch that cannot be stored is logged and skipped. A failed list
    // request stores nothing (the default branch is never written). Other
    // failures are logged ("Error al sincronizar establecimientos") and
    // rethrown.
    QCoro::Task<void> syncRemoteEstablishments(bool fullSync = false);

    // Every branch from the server; the default branch when they cannot be
    // loaded.
    QCoro::Task<QList<Establishment>> getEstablishments();

    // One branch by its back-office id, from the server; when that fails, on
    // a device with its own database (modes other than 1) the branch the
    // pull stored under that back-office id. When neither has it the failure
    // is logged and thrown as an AppException reading "Error al obtener
    // datos de establecimiento: " + the cause: no stand-in branch is made
    // up, so a receipt or PDF never carries an invented branch. Callers
    // that have a branch of their own to fall back on catch it.
    QCoro::Task<Establishment> getEstablishment(qint64 id);

    const std::shared_ptr<EstablishmentApiProvider> &apiProvider() const { return m_provider; }
    const std::shared_ptr<EstablishmentLocalDataSource> &localDataSource() const { return m_store; }

private:
    std::shared_ptr<EstablishmentApiProvider> m_provider;
    std::shared_ptr<EstablishmentLocalDataSource> m_store;
    std::shared_ptr<Logger> m_logger;
};
