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

    // The rule of category names: two names are one name when they differ
    // only in letter case ("Bebidas", "BEBIDAS"; "Ñandú", "ÑANDÚ"), with
    // accents and blanks kept ("LACTEOS" is not "LÁCTEOS"). No active
    // category is created or renamed to the name another one has.
    static bool sameName(const QString &a, const QString &b);
    // Throws CategoryAlreadyExistsException, naming the category as it is
    // stored, when one of `categories` other than `ownId` is active and has
    // `name` under that rule.
    static void ensureNameIsFree(const QList<Category> &categories, const QString &name,
                                 std::optional<qint64> ownId = std::nullopt);

    // Refuses a name that an active category already has, by the rule
    // above (CategoryAlreadyExistsException); otherwise stores the row
    // without its id and gives the new id.
    qint64 insertItem(const Category &category) override;

    // Rewrites row `id`, which keeps its id; CategoryNotFoundException when
    // no row has it. No duplicate-name check (a pull stores the back
    // office's rows as they are).
    int updateItem(const Category &category, qint64 id) override;

    // A rename from the shop: refuses, by the rule above, a name that
    // another active category already has (CategoryAlreadyExistsException),
    // then rewrites row `id` as updateItem does.
    int renameItem(const Category &category, qint64 id);

    // Marks row `id` deleted (status 0, "PENDING_DELETE", updated now), even
    // when it already is; CategoryNotFoundException when no row has it.
    int softDeleteItem(qint64 id) override;

    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Category &category) const override;

private:
    // Throws as ensureNameIsFree when an active stored category other than
    // `ownId` has `name`.
    void ensureStoredNameIsFree(QSqlDatabase &db, const QString &name, std::optional<qint64> ownId) const;
};
