#pragma once

#include "ui/widgets/form_field.h"
#include "ui/widgets/management_list_controller.h"

#include "models/category.h"

#include <QCoroTask>
#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class CategoryRepository;

// The product categories of the "/categories" screen: the list of the
// repository's "categories" context (ten a page, newest first, the search
// text matched against the name) and the one-field dialog that creates or
// renames a category, and the deletion after a confirmation. One controller
// lives as long as the process (see ensureCategoriesController), shared by
// the categories screen and the sale screen.
class CategoriesController : public ManagementListController
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /categories")

    // The loaded categories, in list order: {"id", "remoteId", "name",
    // "syncStatus"} (absent ids are none).
    Q_PROPERTY(QVariantList categories READ categoriesModel NOTIFY categoriesChanged)

    // The name dialog: open or not, creating or editing (the local id of the
    // category edited, none for a new one), its title ("Nueva categoría" /
    // "Editar categoría"), and the name field: its text as typed and its
    // error ("Campo requerido" after a save with a blank name, gone once a
    // name is typed).
    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogChanged)
    Q_PROPERTY(bool isNewCategory READ isNewCategory NOTIFY dialogChanged)
    Q_PROPERTY(QVariant editingCategoryId READ editingCategoryIdValue NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogChanged)
    Q_PROPERTY(FormField *categoryName READ categoryName CONSTANT)

public:
    static inline const QString Route = QStringLiteral("/categories");

    static QVariantMap toMap(const Category &category);

    // Finds CategoryRepository (must be registered) and ConnectivityService
    // in the container; the sync service at onInit in mode 2.
    explicit CategoriesController(QObject *parent = nullptr);
    ~CategoriesController() override;

    // Start-up: the list (page 1 of the "categories" context) and the
    // search debounce.
    QCoro::Task<void> onInit();

    const QList<Category> &categories() const { return m_categories; }
    QVariantList categoriesModel() const;
    bool dialogOpen() const { return m_dialogOpen; }
    bool isNewCategory() const { return m_isNewCategory; }
    std::optional<qint64> editingCategoryId() const { return m_editingCategoryId; }
    QVariant editingCategoryIdValue() const;
    QString dialogTitle() const;
    FormField *categoryName() const { return m_categoryName; }

    // Reloads the current page (page 1 after a user's refresh) through the
    // stream; a failure shows "Error al cargar categorías".
    QCoro::Task<void> refreshData() override;
    // One page read directly: replaces the list, the loaded range is that
    // page; totals stay. A failure shows "Error al cargar página".
    QCoro::Task<void> loadPage(int page);

    // Opens the dialog for a new category (none) or for `category`.
    void openCategoryDialog(std::optional<Category> category = std::nullopt);
    // Validates the name, then creates or renames; the sale screen's
    // category bar is asked to reload afterwards, whatever the outcome.
    // Gives whether the category was stored.
    QCoro::Task<bool> saveCategoryAsync();
    QCoro::Task<bool> createCategory();
    QCoro::Task<bool> updateCategory(Category category);
    // Asks, then soft-deletes the category with local id `id`. Gives
    // whether it was deleted.
    QCoro::Task<bool> deleteCategoryAsync(qint64 id);

    // For the views.
    // The dialog for the loaded category with local id `id`, or (none) for
    // a new one.
    Q_INVOKABLE void openDialog(const QVariant &id = QVariant());
    Q_INVOKABLE void closeDialog();
    // The dialog's "Guardar".
    Q_INVOKABLE void saveCategory();
    Q_INVOKABLE void deleteCategory(const QVariant &id);
    // The search box: stores the text and reloads the current page at once
    // (the debounce reloads page 1 once the text has settled).
    Q_INVOKABLE void search(const QString &text);
    // The page selector: loads that page directly.
    Q_INVOKABLE void changePage(int page);
    // Reloads without the refresh flag (the back-to-top button).
    Q_INVOKABLE void reloadList();

signals:
    void categoriesChanged();
    void dialogChanged();

protected:
    QCoro::Task<void> reloadThroughStream(int page) override;

private:
    void setCategories(QList<Category> categories);
    void setDialogBusyDone();
    bool validateName();
    QCoro::Task<void> syncCategories();
    // CategoryAlreadyExistsException when another active category has
    // `name` by the store's rule (CategoryLocalDataSource::sameName); run
    // before a category is created and before one is renamed.
    QCoro::Task<void> ensureNameIsFree(QString name, std::optional<qint64> ownId);
    void askPosToReloadCategories();
    // Page 1 again, through the stream, shown as the only loaded page.
    QCoro::Task<void> reloadFirstPage();
    static bool screenControllerRegistered();
    // Inside a catch block: logs and shows why a save failed. A category
    // not found is reported as such only with a `notFoundLog`.
    void reportSaveFailure(const QString &duplicateLog, const QString &notFoundLog, const QString &apiLog);

    std::shared_ptr<CategoryRepository> m_repository;
    QList<Category> m_categories;
    bool m_dialogOpen = false;
    bool m_isNewCategory = false;
    std::optional<qint64> m_editingCategoryId;
    std::optional<Category> m_dialogCategory;
    FormField *m_categoryName;
};

// The categories controller of the process: made, registered permanently
// and started on first use, then the same one every time.
std::shared_ptr<CategoriesController> ensureCategoriesController();
