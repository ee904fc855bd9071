/*
 * Keeps the shown page of categories and the state of the name dialog, and turns the view's calls
 * into repository work. Rows reach the list by two paths: the repository's stream, which the
 * refresh calls feed, and loadPage, which reads a page directly; both end in setCategories. A save
 * goes from saveCategory through validation and the name check to the repository, then to a
 * synchronisation and a reload of page 1. The coroutines hold a QPointer to the controller and
 * test it after a wait before they touch a member again, because the object may be destroyed while
 * they are suspended.
 */
#include "categories_controller.h"

#include "ui/widgets/record_maps.h"
#include "ui/widgets/screen_support.h"
#include "core/data_changes.h"

#include "remote/category_repository.h"
#include "remote/connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "local/category_local_data_source.h"
#include "models/app_exception.h"
#include "remote/sync_service.h"

#include <QPointer>
#include <QQmlEngine>

namespace {

// Given both to the base list and to the direct getPage reads, so that the two address the same
// list of the repository.
const QString CategoriesContext = QStringLiteral("categories");

} // namespace

QVariantMap CategoriesController::toMap(const Category &category)
{
    QVariantMap map = RecordMaps::withIds(category);
    map.insert(QStringLiteral("name"), category.name);
    map.insert(QStringLiteral("syncStatus"), category.syncStatus);
    return map;
}

CategoriesController::CategoriesController(QObject *parent)
    : ManagementListController(CategoriesContext, parent)
    , m_repository(Container::find<CategoryRepository>())
    , m_categoryName(new FormField(this))
{
    // Rows placed by the base class also go through setCategories, so the view is notified of
    // them.
    placePagesIn<CategoryRepository, Category>(m_repository, m_categories,
                                               [this](QList<Category> rows) { setCategories(std::move(rows)); });
    // A category stored here or by a till.
    DataChanges::instance().onChanged(DataChanges::Kind::categories, this, [this] { return reloadShownPages(); });
    // Only a name that isn't blank removes the error. Deleting the text again leaves "Campo
    // requerido" standing after a refused save.
    connect(m_categoryName, &FormField::textChanged, this, [this] {
        if (!m_categoryName->isBlank())
            m_categoryName->setError(QString());
    });
}

CategoriesController::~CategoriesController() = default;

// Passed as the condition for snackbars and for the page reload. It is static and asks the
// container, so it can be called without a live controller.
bool CategoriesController::screenControllerRegistered()
{
    return Container::hasInstance<CategoriesController>();
}

QCoro::Task<void> CategoriesController::onInit()
{
    QPointer<CategoriesController> self(this);
    initList(QStringLiteral("Error al registrar el servicio de sincronización: "));
    // The subscription comes before the first refresh because refreshForCategories returns no
    // rows: they arrive through this stream.
    listenToPages<Category>(m_repository->categoriesStreamForCategories(),
                            [this](QList<Category> rows) { setCategories(std::move(rows)); });
    co_await m_repository->refreshForCategories(1);
}

// ---- list ------------------------------------------------------------------------------

QCoro::Task<void> CategoriesController::reloadThroughStream(int page)
{
    // Completes without a result; the rows come in through the listener set up in onInit. The
    // current search text goes along, so a reload keeps the filter.
    co_await m_repository->refreshForCategories(page, searchQuery());
}

void CategoriesController::setCategories(QList<Category> categories)
{
    m_categories = std::move(categories);
    emit categoriesChanged();
}

QVariantList CategoriesController::categoriesModel() const
{
    return RecordMaps::mapRows(m_categories, &CategoriesController::toMap);
}

QCoro::Task<void> CategoriesController::refreshData()
{
    // With page 4 shown, a user's refresh asks for page 1, while search and reloadList, which
    // don't set the refresh flag, ask for page 4 again.
    const int page = isRefreshing() ? 1 : currentPage();
    return reloadShownPage(page, SyncService::Model::Category, QStringLiteral("Error al refrescar categorías: "),
                           QStringLiteral("Error al cargar categorías"),
                           &CategoriesController::screenControllerRegistered);
}

QCoro::Task<void> CategoriesController::loadPage(int page)
{
    QPointer<CategoriesController> self(this);
    setLoading(true);
    try {
        const auto got = co_await m_repository->getPage(page, pageSize, CategoriesContext, searchQuery());
        // After the wait the controller may be gone, and then even the loading flag must not be
        // touched.
        if (!self)
            co_return;
        setCategories(got.data);
        // The list now holds this page alone, so the range starts and ends at it: a jump to page 3
        // gives 3, 3, 3. On a failure this line isn't reached, and the old rows and page number
        // stay together.
        setPages(page, page, page);
        emit scrollOffsetRequested(0); // the table starts at its top again
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al cargar página ") + QString::number(page) + QStringLiteral(": ")
                            + error);
            safeShowSnackbar(QStringLiteral("Error al cargar página"), SnackbarType::error,
                             &CategoriesController::screenControllerRegistered);
        }
    }
    if (self)
        setLoading(false);
}

void CategoriesController::changePage(int page)
{
    // With 5 pages and page 2 shown, the requests 0, 6 and 2 are ignored and 3 is loaded. An empty
    // list with no pages ignores every request.
    if (page < 1 || page > totalPages() || page == currentPage())
        return;
    detached(loadPage(page), QStringLiteral("Error al cambiar de página"));
}

void CategoriesController::search(const QString &text)
{
    setSearchQuery(text);
    detached(refreshData(), QStringLiteral("Error al buscar categorías"));
}

void CategoriesController::reloadList()
{
    detached(refreshData(), QStringLiteral("Error al refrescar categorías"));
}

// ---- the name dialog ------------------------------------------------------------------------

QVariant CategoriesController::editingCategoryIdValue() const
{
    // An invalid QVariant reaches QML as undefined, which is how the view sees that no category is
    // being edited.
    return m_editingCategoryId ? QVariant(*m_editingCategoryId) : QVariant();
}

QString CategoriesController::dialogTitle() const
{
    return m_editingCategoryId ? QStringLiteral("Editar categoría") : QStringLiteral("Nueva categoría");
}

void CategoriesController::openCategoryDialog(std::optional<Category> category)
{
    // The whole record is kept, not just its id, because updateCategory builds the renamed record
    // from it. Being a copy, it isn't affected when the list is reloaded while the dialog is open.
    m_dialogCategory = category;
    if (category) {
        m_categoryName->setText(category->name);
        m_editingCategoryId = category->id;
        m_isNewCategory = false;
    } else {
        m_categoryName->setText(QString());
        m_editingCategoryId.reset();
        m_isNewCategory = true;
    }
    // Needed after setText: an empty name doesn't clear the error through the textChanged handler,
    // so a new dialog would otherwise open with the error of the last one.
    m_categoryName->setError(QString());
    m_dialogOpen = true;
    // Emitted once, after the id, the mode and the open flag are set, so that the bindings never
    // read a half-changed dialog.
    emit dialogChanged();
}

void CategoriesController::openDialog(const QVariant &id)
{
    // Only the loaded rows are searched. No id, or one that matches none of them, leads to the
    // dialog for a new category.
    if (id.isValid() && !id.isNull()) {
        for (const Category &category : m_categories) {
            if (category.id == id.toLongLong()) {
                openCategoryDialog(category);
                return;
            }
        }
    }
    openCategoryDialog(std::nullopt);
}

void CategoriesController::closeDialog()
{
    // Only the open flag changes here. The name, the id and the kept record stay until
    // openCategoryDialog sets them again.
    updateProperty(this, m_dialogOpen, false, &CategoriesController::dialogChanged);
}

bool CategoriesController::validateName()
{
    m_categoryName->setError(m_categoryName->isBlank() ? QStringLiteral("Campo requerido") : QString());
    return m_categoryName->error().isEmpty();
}

void CategoriesController::saveCategory()
{
    // Stops a second press from storing the category twice. The coroutine runs at once up to its
    // first wait, and createCategory and updateCategory set the loading flag before that, so the
    // next press already finds it set.
    if (isLoading())
        return;
    detached(saveCategoryAsync(), QStringLiteral("Error al guardar categoría"));
}

void CategoriesController::deleteCategory(const QVariant &id)
{
    // Without this test a missing id would become 0 in toLongLong and the user would be asked to
    // confirm a deletion of that id.
    if (!id.isValid() || id.isNull())
        return;
    detached(deleteCategoryAsync(id.toLongLong()), QStringLiteral("Error al eliminar categoría"));
}

// ---- writes -------------------------------------------------------------------------------

QCoro::Task<void> CategoriesController::syncCategories()
{
    // The category is stored whatever the synchronisation does: a failed
    // one is logged and retried by the next cycle.
    QPointer<CategoriesController> self(this);
    // Both services may be absent. Without them, or offline, the method ends quietly and the
    // change stays as the repository stored it.
    const bool online = m_connectivity && m_connectivity->isConnected();
    if (!m_syncService || !online)
        co_return;
    // The exception has to end here: in createCategory and updateCategory it would otherwise reach
    // their own catch and be shown as a failed save, although the category is already stored.
    try {
        co_await m_syncService->startFullBackgroundSync(
            SyncService::Options::forModel(SyncService::Model::Category, searchQuery()));
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            m_logger->error(QStringLiteral("Error al sincronizar categorías: ") + error);
    }
}

void CategoriesController::askPosToReloadCategories()
{
    // This controller listens for the same kind of change, see the constructor, so the
    // announcement also reloads its own shown pages.
    detached(DataChanges::instance().changed(DataChanges::Kind::categories),
             QStringLiteral("Error al refrescar categorías"));
}

QCoro::Task<void> CategoriesController::reloadFirstPage()
{
    QPointer<CategoriesController> self(this);
    co_await m_repository->refreshForCategories(1);
    // A save reloads page 1: the page selector shows that page, not the one
    // the user had jumped to.
    if (self)
        setPages(1, 1, 1);
}

// Returns normally when the name is free and throws otherwise, so callers need no result to test.
// A rename passes its own id because the search can also find the category being renamed. The name
// is taken by value, since a reference might not outlive the wait.
QCoro::Task<void> CategoriesController::ensureNameIsFree(QString name, std::optional<qint64> ownId)
{
    // The search matches parts of names, without letter case; the store's
    // rule keeps the whole ones and names the category that has it. On a
    // client device the list comes from the shop server.
    const auto found = co_await m_repository->getPage(1, 100, CategoriesContext, name);
    CategoryLocalDataSource::ensureNameIsFree(found.data, name, ownId);
}

QCoro::Task<bool> CategoriesController::saveCategoryAsync()
{
    QPointer<CategoriesController> self(this);
    // A blank name ends the save before the loading flag is set or anything is announced; the
    // dialog stays open with its error.
    if (!validateName())
        co_return false;
    bool saved = false;
    // The mode was fixed when the dialog opened. Both branches catch their own exceptions and give
    // false, so the announcement below is reached after a failed save too.
    if (m_isNewCategory)
        saved = co_await createCategory();
    else
        saved = co_await updateCategory(m_dialogCategory.value_or(Category()));
    if (!self)
        co_return saved;
    askPosToReloadCategories();
    co_return saved;
}

void CategoriesController::reportSaveFailure(const QString &duplicateLog, const QString &notFoundLog,
                                             const QString &apiLog)
{
    // A refusal with its own message is logged and shown as it is; any
    // other failure the repository has logged, and the user still learns
    // that nothing was saved.
    QString message;
    try {
        // Throws the exception now being handled once more, so that the handlers below can sort it
        // by type. Called with no exception in flight, this statement would end the program.
        throw;
    } catch (const CategoryAlreadyExistsException &error) {
        m_logger->error(duplicateLog + error.message());
        message = error.message();
    } catch (const CategoryNotFoundException &error) {
        if (!notFoundLog.isEmpty())
            m_logger->error(notFoundLog + error.message());
        // createCategory passes an empty log text, so this case gets the general message there;
        // updateCategory passes one, so the exception's own message is logged and shown.
        message = notFoundLog.isEmpty() ? QStringLiteral("Error al guardar categoría") : error.message();
    } catch (const ApiException &error) {
        m_logger->error(apiLog + error.message());
        message = error.message();
    } catch (...) {
        message = QStringLiteral("Error al guardar categoría");
    }
    safeShowSnackbar(message, SnackbarType::error, &CategoriesController::screenControllerRegistered);
}

QCoro::Task<bool> CategoriesController::createCategory()
{
    QPointer<CategoriesController> self(this);
    setLoading(true);
    bool ok = false;
    try {
        const Category category = Category::newNamed(m_categoryName->text());
        // Created and renamed by one rule: a name another active category
        // has, in any letter case, is refused before anything is written.
        co_await ensureNameIsFree(category.name, std::nullopt);
        if (!self)
            co_return false;
        co_await m_repository->createCategory(category);
        if (!self)
            co_return false;
        co_await syncCategories();
        if (!self)
            co_return false;
        co_await reloadFirstPage();
        if (!self)
            co_return false;
        // Set only after the store, the synchronisation and the reload have completed. An
        // exception on the way leaves it false and the dialog open, so the typed name isn't lost.
        ok = true;
        safeShowSnackbar(QStringLiteral("Categoría creada con éxito"), SnackbarType::success,
                         &CategoriesController::screenControllerRegistered);
        closeDialog();
    } catch (...) {
        if (self)
            reportSaveFailure(QStringLiteral("Categoría duplicada: "), QString(),
                              QStringLiteral("Error de API al crear categoría: "));
    }
    // Runs after success and after a caught failure alike, otherwise saveCategory would refuse
    // further saves.
    if (self)
        setLoading(false);
    co_return ok;
}

QCoro::Task<bool> CategoriesController::updateCategory(Category category)
{
    QPointer<CategoriesController> self(this);
    setLoading(true);
    bool ok = false;
    try {
        Category::Changes changes;
        // Names are stored in capitals: "bebidas" becomes "BEBIDAS". The name check below gets
        // this form, the one that will be written.
        changes.name = m_categoryName->text().toUpper();
        changes.updatedAt = DateTime::stampNow();
        // The store checks names only when a category is created: a rename
        // follows the same rule here.
        co_await ensureNameIsFree(*changes.name, category.id);
        if (!self)
            co_return false;
        // The changes hold just the name and the time; copyWith applies them to the record kept
        // since the dialog opened.
        co_await m_repository->updateCategory(category.copyWith(changes));
        if (!self)
            co_return false;
        co_await reloadFirstPage();
        if (!self)
            co_return false;
        co_await syncCategories();
        if (!self)
            co_return false;
        ok = true;
        safeShowSnackbar(QStringLiteral("Categoría actualizada con éxito"), SnackbarType::success,
                         &CategoriesController::screenControllerRegistered);
        closeDialog();
    } catch (...) {
        if (self)
            reportSaveFailure(QStringLiteral("Intento de actualizar categoría duplicada: "),
                              QStringLiteral("Intento de actualizar categoría no encontrada: "),
                              QStringLiteral("Error de API al actualizar categoría: "));
    }
    if (self)
        setLoading(false);
    co_return ok;
}

QCoro::Task<bool> CategoriesController::deleteCategoryAsync(qint64 id)
{
    QPointer<CategoriesController> self(this);
    const bool confirmed = co_await confirmDeletion(QStringLiteral("Eliminar Categoría"),
                                                    QStringLiteral("¿Está seguro de que desea eliminar la categoría?"));
    // The question can stay open for long, so the controller is tested together with the answer
    // before anything is deleted.
    if (!confirmed || !self)
        co_return false;
    try {
        co_await m_repository->deleteCategory(id);
        if (!self)
            co_return false;
    } catch (...) {
        // The repository has logged the cause; the category stays listed.
        if (self)
            safeShowSnackbar(QStringLiteral("Error al eliminar categoría"), SnackbarType::error,
                             &CategoriesController::screenControllerRegistered);
        co_return false;
    }
    co_await syncCategories();
    // From here on the category is deleted, so the answer is true even if the controller has gone;
    // only the reload and the message are skipped.
    if (!self)
        co_return true;
    co_await reloadFirstPage();
    if (!self)
        co_return true;
    safeShowSnackbar(QStringLiteral("Categoría eliminada"), SnackbarType::success,
                     &CategoriesController::screenControllerRegistered);
    co_return true;
}

std::shared_ptr<CategoriesController> ensureCategoriesController()
{
    return ensureSessionController<CategoriesController>(QStringLiteral("Error al iniciar categorías"));
}
