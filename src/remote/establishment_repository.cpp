/*
 * Pulls the branches into the local table and reads single branches from the server, with that
 * table as second source. The pull matches each received branch to a stored row by back-office id,
 * writes it, and collects two times on the way: the newest one stored and the oldest one skipped.
 * The sync mark is advanced from both, and only after the commit, since a mark moved earlier would
 * count branches whose writes could still be undone.
 */
#include "establishment_repository.h"

#include "base_repository.h"
#include "repository_ids.h"

#include "local/database_helper.h"

#include "core/preferences.h"
#include "models/app_exception.h"

namespace {

const QString &kSynced = RepositoryIds::Synced;

using RepositoryIds::backOfficeId;

} // namespace

// A null store or logger is replaced here, so the methods use m_store and m_logger without
// checking them. The provider has no replacement and must not be null.
EstablishmentRepository::EstablishmentRepository(std::shared_ptr<EstablishmentApiProvider> provider,
                                                 std::shared_ptr<EstablishmentLocalDataSource> localDataSource,
                                                 std::shared_ptr<Logger> logger)
    : m_provider(std::move(provider)),
      m_store(localDataSource ? std::move(localDataSource) : std::make_shared<EstablishmentLocalDataSource>()),
      m_logger(logger ? std::move(logger) : Logger::shared())
{
}

QCoro::Task<void> EstablishmentRepository::syncRemoteEstablishments(bool fullSync)
{
    try {
        const qint64 stored = m_store->getTotalCount();
        // Stays empty for an empty table or a full sync, and the provider is then asked for every
        // branch.
        std::optional<DateTime> since;
        if (stored > 0 && !fullSync)
            since = RepositoryContexts::changesSince(*m_store);
        const auto fetched = co_await m_provider->fetchEstablishments(since);
        if (!fetched)
            co_return; // logged by the client; the table stays as it is

        std::optional<DateTime> newest;
        std::optional<DateTime> oldestSkipped;
        // One commit for the whole pull; each branch in a savepoint of its
        // own, so one that cannot be stored is undone alone.
        std::optional<Transaction> pulled;
        if (!fetched->isEmpty())
            pulled.emplace(m_store->database());
        for (const Establishment &received : *fetched) {
            try {
                Transaction one(m_store->database());
                Establishment branch = received;
                const auto serverId = backOfficeId(branch.remoteId, branch.id);
                branch.remoteId = serverId;
                branch.syncStatus = kSynced;
                // The received id belongs to the back office. It is cleared so that a new branch
                // is not inserted under it, and a known branch gets its local id back below.
                branch.id.reset();
                std::optional<Establishment> existing;
                if (serverId)
                    existing = m_store->getItemByRemoteId(*serverId);
                if (existing && existing->id) {
                    branch.id = existing->id;
                    m_store->updateItem(branch, *existing->id);
                } else {
                    m_store->insertItem(branch);
                }
                one.commit();
                if (!newest || *newest < received.updatedAt)
                    newest = received.updatedAt;
            } catch (...) {
                m_logger->error(QStringLiteral("Error al guardar registro sincronizado en ") + SyncTable
                                + QStringLiteral(": ") + Logger::describeCurrentException());
                // With branches of 10:00, 11:00 and 12:00 where the 11:00 one fails, newest ends
                // at 12:00 and oldestSkipped at 11:00, so the mark can be held back for the failed
                // one.
                if (!oldestSkipped || received.updatedAt < *oldestSkipped)
                    oldestSkipped = received.updatedAt;
            }
        }
        if (pulled)
            pulled->commit();
        // A skipped branch is asked for again.
        RepositoryContexts::advanceSyncMark(SyncTable, newest, oldestSkipped);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al sincronizar establecimientos"), Logger::describeCurrentException());
        throw;
    }
}

QCoro::Task<QList<Establishment>> EstablishmentRepository::getEstablishments()
{
    try {
        co_return co_await m_provider->getEstablishments();
    } catch (...) {
        m_logger->error(QStringLiteral("Error al obtener establecimientos"), Logger::describeCurrentException());
        throw;
    }
}

QCoro::Task<Establishment> EstablishmentRepository::getEstablishment(qint64 id)
{
    QString cause;
    try {
        co_return co_await m_provider->getEstablishment(id);
    } catch (...) {
        cause = Logger::describeCurrentException();
    }
    // A device with its own database has the branch the pull stored: a
    // reprint made offline uses it.
    if (Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1) != 1) {
        // An unset "selectedMode" reads as -1, so the local table is tried then too. A failure of
        // this second read is only a warning: the error thrown below still carries the server's
        // cause.
        try {
            if (auto stored = m_store->getItemById(id)) {
                m_logger->warning(QStringLiteral("Establecimiento leído de la base local: ") + cause);
                co_return *stored;
            }
        } catch (...) {
            m_logger->warning(QStringLiteral("No se pudo leer el establecimiento local: ")
                              + Logger::describeCurrentException());
        }
    }
    const QString message = QStringLiteral("Error al obtener datos de establecimiento: ") + cause;
    m_logger->error(message);
    throw AppException(message);
}
