#include "category_repository.h"

CategoryRepository::CategoryRepository(std::shared_ptr<CategoryApiProvider> provider,
                                       std::shared_ptr<CategoryLocalDataSource> localDataSource,
                                       std::shared_ptr<Logger> logger)
    : MasterDataRepository<Category>(provider, localDataSource, {QStringLiteral("name")},
                                     QStringLiteral("Categoría"), std::move(logger)),
      m_categories(std::move(localDataSource))
{
}

QCoro::Task<void> CategoryRepository::refreshForCategories(int page, std::optional<QString> searchQuery)
{
    co_await refreshData(CategoriesContext, page, defaultPageSize, std::move(searchQuery));
}

QCoro::Task<void> CategoryRepository::refreshForPos(std::optional<int> pageSize, std::optional<int> page,
                                                    std::optional<QString> searchQuery)
{
    co_await refreshData(PosContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<void> CategoryRepository::createCategory(Category category)
{
    try {
        if (m_categories) {
            Category::Changes changes;
            changes.syncStatus = PendingCreate;
            m_categories->insertItem(category.copyWith(changes));
        } else {
            co_await saveRemote(category.toMapForDb());
        }
    } catch (const CategoryAlreadyExistsException &) {
        logError(QStringLiteral("Categoría ya existe"));
        throw;
    } catch (...) {
        logError(QStringLiteral("Error al crear categoría: ") + Logger::describeCurrentException());
        throw;
    }
    co_await refreshData();
}

QCoro::Task<void> CategoryRepository::updateCategory(Category category)
{
    try {
        if (m_categories) {
            const qint64 id = category.id.value_or(0);
            Category copy = category;
            copy.syncStatus = PendingUpdate;
            // A copy built by a form may lack the back-office id; losing it
            // would send the category as a new one.
            if (!copy.remoteId) {
                if (const auto stored = m_categories->getItemById(id))
                    copy.remoteId = stored->remoteId;
            }
            m_categories->updateItem(copy, id);
        } else {
            co_await saveRemote(category.toMapForDb());
        }
    } catch (const CategoryNotFoundException &) {
        logError(QStringLiteral("Categoría no encontrada"));
        throw;
    } catch (const CategoryAlreadyExistsException &) {
        logError(QStringLiteral("Categoría ya existe"));
        throw;
    } catch (...) {
        logError(QStringLiteral("Error al actualizar categoría: ") + Logger::describeCurrentException());
        throw;
    }
    co_await refreshData();
}

QCoro::Task<void> CategoryRepository::deleteCategory(qint64 id)
{
    try {
        if (m_categories)
            m_categories->softDeleteItem(id);
        else
            co_await deleteRemote(id);
    } catch (...) {
        logError(QStringLiteral("Error al eliminar categoría: ") + Logger::describeCurrentException());
        throw;
    }
    co_await refreshData();
}
