/*
 * Serves the rows of "series" through the shared base class: both listing calls end in the same
 * unfiltered read, one wrapped in guarded, and a page's count is the whole table's count, whatever
 * the query asks.
 */
#include "serie_local_data_source.h"

SerieLocalDataSource::SerieLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Serie>(QStringLiteral("series"), helper, std::move(logger))
{
}

QList<Serie> SerieLocalDataSource::getAllActive()
{
    return readAll(QStringLiteral("Error obteniendo todas las series"));
}

QList<Serie> SerieLocalDataSource::getAllActiveSeries()
{
    return guarded(QStringLiteral("Error obteniendo series activas"), [&] { return getAllActive(); });
}

qint64 SerieLocalDataSource::countPage(const ListQuery &)
{
    return countAll(QStringLiteral("Error obteniendo conteo total de series"));
}

QVariantMap SerieLocalDataSource::toMapForApi(const Serie &serie) const
{
    return backOfficeBody(serie);
}
