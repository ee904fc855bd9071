#include "serie_local_data_source.h"

SerieLocalDataSource::SerieLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Serie>(QStringLiteral("series"), helper, std::move(logger))
{
}

QList<Serie> SerieLocalDataSource::getAllActive()
{
    return guarded(QStringLiteral("Error obteniendo todas las series"), [&] {
        return fromRows(Sql::select(database(), QStringLiteral("SELECT * FROM ") + tableName()));
    });
}

QList<Serie> SerieLocalDataSource::getAllActiveSeries()
{
    return guarded(QStringLiteral("Error obteniendo series activas"), [&] { return getAllActive(); });
}

qint64 SerieLocalDataSource::getTotalCount(const QVariantMap &, const QStringList &, const QString &)
{
    return guarded(QStringLiteral("Error obteniendo conteo total de series"), [&] {
        return Sql::scalar(database(), QStringLiteral("SELECT COUNT(*) as count FROM ") + tableName()).toLongLong();
    });
}

QVariantMap SerieLocalDataSource::toMapForApi(const Serie &serie) const
{
    try {
        QVariantMap map = serie.toMapForApi();
        if (serie.remoteId)
            map.insert(QStringLiteral("id"), *serie.remoteId);
        else
            map.remove(QStringLiteral("id"));
        map.remove(QStringLiteral("remote_id"));
        return map;
    } catch (...) {
        logger()->error(QStringLiteral("Error convirtiendo Serie a mapa para API"),
                        Logger::describeCurrentException());
        throw;
    }
}
