#include "category_local_data_source.h"

#include "models/app_exception.h"

CategoryLocalDataSource::CategoryLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Category>(QStringLiteral("categories"), helper, std::move(logger))
{
}

qint64 CategoryLocalDataSource::insertItem(const Category &category)
{
    return guarded(QStringLiteral("Error insertando categoria en ") + tableName(), [&] {
        QSqlDatabase db = database();
        return inTransaction(db, [&] {
            const auto existing = Sql::selectOne(db, QStringLiteral("SELECT id FROM ") + tableName()
                                                         + QStringLiteral(" WHERE name = ? AND status = 1 LIMIT 1"),
                                                 {category.name});
            if (existing)
                throw CategoryAlreadyExistsException(category.name);
            QVariantMap row = toMap(category);
            row.remove(QStringLiteral("id"));
            return Sql::insert(db, tableName(), row, Sql::Conflict::Replace);
        });
    });
}

int CategoryLocalDataSource::updateItem(const Category &category, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando categoria ID: ") + QString::number(id), [&] {
        QVariantMap row = toMap(category);
        row.remove(QStringLiteral("id")); // the row keeps its id
        const int changed =
            Sql::update(database(), tableName(), row, QStringLiteral("id = ?"), {id}, Sql::Conflict::Replace);
        if (changed == 0)
            throw CategoryNotFoundException(category.id.value_or(id));
        return changed;
    });
}

int CategoryLocalDataSource::softDeleteItem(qint64 id)
{
    return guarded(QStringLiteral("Error eliminando suavemente item ID: ") + QString::number(id)
                       + QStringLiteral(" en ") + tableName(),
                   [&] {
                       const int changed =
                           Sql::exec(database(),
                                     QStringLiteral("UPDATE ") + tableName()
                                         + QStringLiteral(" SET status = ?, sync_status = ?, updated_at = ? WHERE id = ?"),
                                     {0, QStringLiteral("PENDING_DELETE"), DateTime::now().toIsoString(), id})
                               .numRowsAffected();
                       if (changed == 0)
                           throw CategoryNotFoundException(id);
                       return changed;
                   });
}

QVariantMap CategoryLocalDataSource::toMapForApi(const Category &category) const
{
    try {
        QVariantMap map = category.toMapForApi();
        if (category.remoteId)
            map.insert(QStringLiteral("id"), *category.remoteId);
        else
            map.remove(QStringLiteral("id"));
        map.remove(QStringLiteral("remote_id"));
        return map;
    } catch (...) {
        logger()->error(QStringLiteral("Error convirtiendo Category a mapa para API"),
                        Logger::describeCurrentException());
        throw;
    }
}
