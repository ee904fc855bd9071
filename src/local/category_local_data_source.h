#pragma once

#include "base_local_data_source.h"

#include "models/category.h"

// Item categories ("categories"). Unlike most reference data they are also
// created and edited on the shop; an active category's name is unique.
class CategoryLocalDataSource : public BaseLocalDataSource<Category>
{
public:
    explicit CategoryLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                     std::shared_ptr<Logger> logger = Logger::shared());

    // Refuses a name that an active category already has, compared exactly
    // (CategoryAlreadyExistsException); otherwise stores the row without its
    // id and gives the new id.
    qint64 insertItem(const Category &category) override;

    // Rewrites row `id`, which keeps its id; CategoryNotFoundException when
    // no row has it. No duplicate-name check.
    int updateItem(const Category &category, qint64 id) override;

    // Marks row `id` deleted (status 0, "PENDING_DELETE", updated now), even
    // when it already is; CategoryNotFoundException when no row has it.
    int softDeleteItem(qint64 id) override;

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Category &category) const override;
};
