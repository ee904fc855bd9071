/*
 * Carries a new category from the typed name to being the product's category. createCategory
 * starts createCategoryAsync, which stores the category, waits for a sync, finds the record again
 * by name and hands its remote id to the form's choices. The dialog is a child of the form
 * controller, so m_owner can be used as long as the dialog exists; that is checked through `self`
 * after each wait.
 */
#include "item_category_dialog.h"

#include "item_form_controller.h"
#include "items_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "remote/category_repository.h"
#include "core/logger.h"
#include "models/app_exception.h"

#include <QPointer>

ItemCategoryDialog::ItemCategoryDialog(ItemFormController *owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void ItemCategoryDialog::setCategoryName(const QString &text)
{
    updateProperty(this, m_categoryName, text, &ItemCategoryDialog::categoryDialogChanged);
}

void ItemCategoryDialog::openCategoryDialog()
{
    updateProperty(this, m_categoryDialogOpen, true, &ItemCategoryDialog::categoryDialogChanged);
}

void ItemCategoryDialog::closeCategoryDialog()
{
    updateProperty(this, m_categoryDialogOpen, false, &ItemCategoryDialog::categoryDialogChanged);
}

// The result is not waited for; the coroutine itself shows success or failure to the user.
void ItemCategoryDialog::createCategory()
{
    detached(createCategoryAsync(), QStringLiteral("Error al crear categoría"));
}

QCoro::Task<bool> ItemCategoryDialog::createCategoryAsync()
{
    QPointer<ItemCategoryDialog> self(this);
    m_owner->setLoading(true);
    bool created = false;
    try {
        const Category category = Category::newNamed(m_categoryName);
        co_await m_owner->categoryRepository()->createCategory(category);
        // Set before anything else can fail: if the sync or the look-up throws later, the category
        // is stored all the same and the result stays true.
        created = true;
        if (!self)
            co_return true;
        co_await m_owner->startBackgroundSync(true);
        if (!self)
            co_return true;
        m_owner->showMessage(QStringLiteral("Categoría creada con éxito"), SnackbarType::success);
        // The new category becomes the product's: from the known list, else
        // from a look-up by its name.
        std::optional<Category> found;
        if (m_owner->items()) {
            for (const Category &known : m_owner->items()->categories()) {
                if (known.name == category.name) {
                    found = known;
                    break;
                }
            }
        }
        if (!found) {
            // Newest first: the new one leads the unfiltered first page.
            const auto page = co_await m_owner->categoryRepository()->getPage(1, 50, CategoryRepository::DefaultContext,
                                                                     QString());
            if (!self)
                co_return true;
            for (const Category &known : page.data) {
                if (known.name == category.name) {
                    found = known;
                    break;
                }
            }
        }
        // If neither search finds it, the form keeps the category it had and the dialog still
        // closes.
        if (found)
            m_owner->choices()->setFormCategory(found->remoteId, found->name);
        // Skipped when something throws, so the dialog stays open with the typed name for another
        // try.
        closeCategoryDialog();
    } catch (const ApiException &error) {
        if (self) {
            Logger::shared()->error(QStringLiteral("Error al crear categoría: ") + error.message());
            m_owner->showMessage(QStringLiteral("Error: ")
                            + (error.message().isEmpty() ? QStringLiteral("Error al crear categoría") : error.message()),
                        SnackbarType::error);
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            Logger::shared()->error(QStringLiteral("Error al crear categoría: ") + error);
            m_owner->showMessage(QStringLiteral("Error al crear categoría: ") + error, SnackbarType::error);
        }
    }
    // Reached after success and after both handlers; the early returns above happen only when the
    // dialog no longer exists.
    if (self)
        m_owner->setLoading(false);
    co_return created;
}
