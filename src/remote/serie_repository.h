#pragma once

#include "base_repository.h"
#include "serie_api_provider.h"
#include "local/serie_local_data_source.h"

#include "models/serie.h"

// The document series: the local "series" table in modes 0 and 2 (filled
// and kept in step by the pull), the shop server in client mode.
class SerieRepository : public BaseRepository<Serie>
{
public:
    static inline const QString SyncTable = QStringLiteral("series");
    static constexpr int pullPageSize = 10;

    // `localDataSource` is null in client mode.
    SerieRepository(std::shared_ptr<SerieApiProvider> provider, std::shared_ptr<SerieLocalDataSource> localDataSource,
                    std::shared_ptr<Logger> logger = Logger::shared());

    // The pull (nothing without the local table): every page from page 1
    // until the total is reached or a page comes back empty (column
    // "number", "around" 1, 10 a page); once series are stored, only those
    // changed since the table's sync mark (else the newest stored
    // updated_at), `fullSync` or not. A series is matched by its back-office
    // id (its "remote_id", else its "id"): a new one is inserted with what
    // the back office sent and that id as "remote_id"; a stored one keeps its
    // own values (its correlative above all) and becomes "SYNCED". A series
    // that cannot be stored is logged and skipped. The search text is not
    // used and no list is refreshed. Other failures are logged ("Error al
    // sincronizar cambios remotos para Series: ") and rethrown.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override;

    // The back office owns the series: nothing is pushed.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // Every stored series (modes 0 and 2); in client mode the shop server's
    // list (page 1 of 10). Failures are logged ("Error al obtener series: ")
    // and rethrown.
    QCoro::Task<QList<Serie>> getSeries();

private:
    std::shared_ptr<SerieApiProvider> m_provider;
    std::shared_ptr<SerieLocalDataSource> m_store;
};
