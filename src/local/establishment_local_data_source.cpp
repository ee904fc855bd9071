/*
 * Reads branches through the generic base source: the list and the count go to its whole-table
 * helpers, while the single look-up runs its own query on remote_id.
 */
#include "establishment_local_data_source.h"

#include "models/app_exception.h"

EstablishmentLocalDataSource::EstablishmentLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Establishment>(QStringLiteral("establishments"), helper, std::move(logger))
{
}

QList<Establishment> EstablishmentLocalDataSource::getAllActive()
{
    return readAll(QStringLiteral("Error obteniendo registros activos de ") + tableName());
}

QList<Establishment> EstablishmentLocalDataSource::getAllActiveEstablishments()
{
    return getAllActive();
}

std::optional<Establishment> EstablishmentLocalDataSource::getItemById(qint64 remoteId)
{
    std::optional<QVariantMap> row;
    try {
        // If several rows share a remote_id, one of them is taken, with no order set between them.
        row = Sql::selectOne(database(), QStringLiteral("SELECT * FROM ") + tableName()
                                             + QStringLiteral(" WHERE remote_id = ? LIMIT 1"),
                             {remoteId});
    } catch (...) {
        // Not logged, but a locked database still drops the shared connection
        // so that the next request opens a fresh one.
        if (Logger::describeCurrentException().contains(QLatin1String("locked")) && dbHelper().isOpen())
            dbHelper().closeDatabase();
        // Rethrown as it was, so the caller still sees the original exception type after the
        // connection is closed.
        throw;
    }
    // Outside the try, so an unknown id never closes the connection. The returned optional
    // therefore always holds a branch.
    if (!row)
        throw AppException(QStringLiteral("No se encontró el establecimiento con id ") + QString::number(remoteId));
    return fromMap(*row);
}

qint64 EstablishmentLocalDataSource::countPage(const ListQuery &)
{
    return countAll(QStringLiteral("Error obteniendo conteo total de ") + tableName());
}
