/*
 * Supplies the contexts and exception types for categories and leaves the storing, posting and
 * syncing to the MasterDataRepository templates.
 */
#include "category_repository.h"

// The base is built before m_categories, so localDataSource is copied into it and moved only into
// the member; moving it earlier would leave the member null.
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
    // This method takes the page size first, refreshData the page; both are optional ints here, so
    // swapping them would still compile.
    co_await refreshData(PosContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<void> CategoryRepository::createCategory(Category category)
{
    co_await createRecord<CategoryAlreadyExistsException>(std::move(category));
}

QCoro::Task<void> CategoryRepository::updateCategory(Category category)
{
    co_await updateRecord<CategoryNotFoundException, CategoryAlreadyExistsException>(std::move(category));
}

QCoro::Task<void> CategoryRepository::deleteCategory(qint64 id)
{
    // A failed deletion throws here, so the reload below runs only after a successful one.
    co_await deleteRecord(id, QStringLiteral("Error al eliminar categoría: "));
    co_await refreshData();
}
