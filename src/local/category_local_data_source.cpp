#include "category_local_data_source.h"

#include "models/app_exception.h"

CategoryLocalDataSource::CategoryLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Category>(QStringLiteral("categories"), helper, std::move(logger))
{
}

qint64 CategoryLocalDataSource::insertItem(const Category &category)
{
    return guardedTransaction(QStringLiteral("Error insertando categoria en ") + tableName(), [&](QSqlDatabase &db) {
        const auto existing = Sql::selectOne(db, QStringLiteral("SELECT id FROM ") + tableName()
                                                     + QStringLiteral(" WHERE name = ? AND status = 1 LIMIT 1"),
                                             {category.name});
        if (existing)
            throw CategoryAlreadyExistsException(category.name);
        return Sql::insert(db, tableName(), rowWithoutId(category), Sql::Conflict::Replace);
    });
}

int CategoryLocalDataSource::updateItem(const Category &category, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando categoria ID: ") + QString::number(id), [&] {
        const int changed = rewriteRow(database(), category, id);
        if (changed == 0)
            throw CategoryNotFoundException(category.id.value_or(id));
        return changed;
    });
}

int CategoryLocalDataSource::softDeleteItem(qint64 id)
{
    return guarded(softDeleteFailure(id), [&] {
        const int changed = markDeleted(id);
        if (changed == 0)
            throw CategoryNotFoundException(id);
        return changed;
    });
}

QVariantMap CategoryLocalDataSource::toMapForApi(const Category &category) const
{
    return backOfficeBody(category);
}
