/*
 * Stores item categories and keeps the names of active ones from clashing. The check runs in two
 * steps: an escaped LIKE query narrows the stored rows, then sameName judges each candidate by its
 * folded text. insertItem and renameItem run it inside the transaction that writes the row, so a
 * clash leaves the table as it was. Updates, renames and soft deletes turn a count of zero changed
 * rows into CategoryNotFoundException.
 */
#include "category_local_data_source.h"

#include "models/app_exception.h"
#include "search_fold.h"

CategoryLocalDataSource::CategoryLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Category>(QStringLiteral("categories"), helper, std::move(logger))
{
}

bool CategoryLocalDataSource::sameName(const QString &a, const QString &b)
{
    return SearchFold::fold(a) == SearchFold::fold(b);
}

void CategoryLocalDataSource::ensureNameIsFree(const QList<Category> &categories, const QString &name,
                                               std::optional<qint64> ownId)
{
    for (const Category &other : categories) {
        // With ownId 5, row 5 is passed over, so a category may keep its own name or change only
        // its case.
        if (other.status && (!ownId || other.id != ownId) && sameName(other.name, name))
            throw CategoryAlreadyExistsException(other.name);
    }
}

void CategoryLocalDataSource::ensureStoredNameIsFree(QSqlDatabase &db, const QString &name,
                                                     std::optional<qint64> ownId) const
{
    // The connection's LIKE folds case as sameName does: an escaped pattern
    // finds the rows sameName then judges.
    QString pattern = name;
    // The backslash must be escaped first: done last, it would double the one just put before a
    // percent sign, which would then be a wildcard again. "50%_A" becomes "50\%\_A" and matches
    // only that text.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    QList<Category> candidates;
    for (const QVariantMap &row :
         Sql::select(db, QStringLiteral("SELECT * FROM ") + tableName()
                             + QStringLiteral(" WHERE status = 1 AND name LIKE ? ESCAPE '\\'"),
                     {pattern}))
        candidates.append(Category::fromMap(row));
    ensureNameIsFree(candidates, name, ownId);
}

qint64 CategoryLocalDataSource::insertItem(const Category &category)
{
    return guardedTransaction(QStringLiteral("Error insertando categoria en ") + tableName(), [&](QSqlDatabase &db) {
        // A new row has no id to leave out, and the check runs whatever the new category's own
        // status is.
        ensureStoredNameIsFree(db, category.name, std::nullopt);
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

int CategoryLocalDataSource::renameItem(const Category &category, qint64 id)
{
    return guardedTransaction(QStringLiteral("Error actualizando categoria ID: ") + QString::number(id),
                              [&](QSqlDatabase &db) {
                                  // A missing row is told first; a taken name
                                  // rolls the rewrite back.
                                  const int changed = rewriteRow(db, category, id);
                                  if (changed == 0)
                                      throw CategoryNotFoundException(category.id.value_or(id));
                                  // The row already holds the new name here, so its id is passed
                                  // to keep it from clashing with itself. An inactive category
                                  // takes part in no clash and skips the check.
                                  if (category.status)
                                      ensureStoredNameIsFree(db, category.name, id);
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
