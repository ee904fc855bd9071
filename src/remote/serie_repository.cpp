/*
 * Copies the back office's series into the local table and answers reads from that table, or from
 * the server when there is none. The pull fetches first, then writes, then moves the sync mark,
 * and a failure at one stage keeps the later ones from running. Nothing is sent the other way.
 */
#include "serie_repository.h"

#include "repository_ids.h"

#include "local/database_helper.h"

namespace {

const QString &kSynced = RepositoryIds::Synced;

using RepositoryIds::backOfficeId;

} // namespace

// The base is initialised before the members, so it gets both pointers unmoved; moving them there
// could leave m_provider and m_store null.
SerieRepository::SerieRepository(std::shared_ptr<SerieApiProvider> provider,
                                 std::shared_ptr<SerieLocalDataSource> localDataSource, std::shared_ptr<Logger> logger)
    : BaseRepository<Serie>(provider, localDataSource, {QStringLiteral("number")}, std::move(logger)),
      m_provider(std::move(provider)),
      m_store(std::move(localDataSource))
{
}

QCoro::Task<void> SerieRepository::syncRemoteItems(bool, std::optional<QString>)
{
    if (!m_store)
        co_return;
    try {
        // An empty table asks for every series, whatever mark is left: a date limit would hide
        // those not changed since.
        const std::optional<DateTime> since =
            m_store->getTotalCount() > 0 ? incrementalSince() : std::optional<DateTime>();
        GlobalQueryFilter filter;
        filter.column = QStringLiteral("number");
        filter.value = QString();
        filter.page = 1;
        filter.pageSize = pullPageSize;
        filter.around = 1;
        // The whole fetch ends before the transaction opens, so no transaction is held across a
        // network wait.
        const auto fetched = co_await m_provider->fetchAllItems(filter, since);

        PullMarks marks;
        if (!fetched.records.isEmpty()) {
            // One commit for the whole pull; each series in a savepoint of
            // its own, so one that cannot be stored is undone alone.
            Transaction pulled(m_store->database());
            for (const Serie &received : fetched.records) {
                const std::optional<DateTime> at = received.updatedAt;
                try {
                    Transaction one(m_store->database());
                    const auto serverId = backOfficeId(received.remoteId, received.id);
                    std::optional<Serie> existing;
                    if (serverId)
                        existing = m_store->getItemByRemoteId(*serverId);
                    if (existing && existing->id) {
                        // The stored series keeps its own values: its correlative
                        // numbers this device's documents.
                        m_store->updateItem(existing->copyWith(std::nullopt, kSynced), *existing->id);
                    } else {
                        Serie serie = received;
                        // The id received is the back office's, not a local key: a series sent
                        // with id 7 and no remote id is inserted without an id and with remoteId
                        // 7.
                        serie.id.reset();
                        serie.remoteId = serverId;
                        serie.syncStatus = kSynced;
                        m_store->insertItem(serie);
                    }
                    one.commit();
                    // Counted as seen only after its savepoint commits; if the commit throws, the
                    // series goes to skipped instead.
                    marks.seen(at);
                } catch (...) {
                    logStoreFailure(SyncTable);
                    marks.skipped(at);
                }
            }
            pulled.commit();
        }
        // Must follow the commit and needs a complete fetch: a mark ahead of the stored rows would
        // make the next pull pass over what is lacking.
        if (fetched.complete)
            marks.advanceSyncMark(SyncTable);
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al sincronizar cambios remotos para Series: "));
    }
}

QCoro::Task<void> SerieRepository::syncLocalChanges(std::optional<QString>)
{
    co_return;
}

QCoro::Task<QList<Serie>> SerieRepository::getSeries()
{
    try {
        if (m_store)
            co_return m_store->getAllActiveSeries();
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = pullPageSize;
        co_return co_await m_provider->getAllListItems(filter);
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al obtener series: "));
    }
}
