#include "categories_controller.h"

#include "pos/pos_controller.h"

#include "category_repository.h"
#include "connectivity_service.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "models/app_exception.h"
#include "sync_service.h"

#include <QPointer>
#include <QQmlEngine>

namespace {

const QString CategoriesContext = QStringLiteral("categories");

QString currentErrorText()
{
    try {
        throw;
    } catch (const AppException &error) {
        return error.message();
    } catch (const ApiException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return Logger::describeCurrentException();
    }
}

} // namespace

QVariantMap CategoriesController::toMap(const Category &category)
{
    QVariantMap map;
    if (category.id)
        map.insert(QStringLiteral("id"), *category.id);
    if (category.remoteId)
        map.insert(QStringLiteral("remoteId"), *category.remoteId);
    map.insert(QStringLiteral("name"), category.name);
    map.insert(QStringLiteral("syncStatus"), category.syncStatus);
    return map;
}

CategoriesController::CategoriesController(QObject *parent)
    : ManagementListController(parent)
    , m_repository(Container::find<CategoryRepository>())
{
}

CategoriesController::~CategoriesController()
{
    if (m_subscription)
        m_repository->categoriesStreamForCategories()->cancel(m_subscription);
}

bool CategoriesController::screenControllerRegistered()
{
    return Container::hasInstance<CategoriesController>();
}

QCoro::Task<void> CategoriesController::onInit()
{
    QPointer<CategoriesController> self(this);
    initList(QStringLiteral("Error al registrar el servicio de sincronización: "));
    m_subscription = m_repository->categoriesStreamForCategories()->listen([self](const PageEvent<Category> &event) {
        if (!self || event.isError())
            return;
        self->setCategories(event.page->data);
        self->pageEventArrived(event.page->totalCount);
    });
    co_await m_repository->refreshForCategories(1);
}

void CategoriesController::onClose()
{
    if (m_subscription)
        m_repository->categoriesStreamForCategories()->cancel(m_subscription);
    m_subscription = 0;
    ManagementListController::onClose();
}

// ---- list ------------------------------------------------------------------------------

QString CategoriesController::listContext() const
{
    return CategoriesContext;
}

QCoro::Task<void> CategoriesController::reloadThroughStream(int page)
{
    co_await m_repository->refreshForCategories(page, searchQuery());
}

QCoro::Task<int> CategoriesController::fetchAndPlacePage(int page, bool atTop)
{
    QPointer<CategoriesController> self(this);
    const auto got = co_await m_repository->getPage(page, pageSize, CategoriesContext, searchQuery());
    if (!self || got.data.isEmpty())
        co_return 0;
    QList<Category> rows = m_categories;
    if (atTop)
        rows = got.data + rows;
    else
        rows += got.data;
    setCategories(rows);
    co_return int(got.data.size());
}

void CategoriesController::setCategories(QList<Category> categories)
{
    m_categories = std::move(categories);
    emit categoriesChanged();
}

QVariantList CategoriesController::categoriesModel() const
{
    QVariantList out;
    out.reserve(m_categories.size());
    for (const Category &category : m_categories)
        out.append(toMap(category));
    return out;
}

QCoro::Task<void> CategoriesController::refreshData()
{
    QPointer<CategoriesController> self(this);
    setLoading(true);
    const int page = isRefreshing() ? 1 : currentPage();
    setPages(page, page, page);
    try {
        if (m_syncService && isRefreshing())
            co_await m_syncService->startFullBackgroundSync(
                SyncService::Options::forModel(SyncService::Model::Category, searchQuery()));
        if (!self)
            co_return;
        co_await m_repository->refreshForCategories(page, searchQuery());
    } catch (...) {
        const QString error = currentErrorText();
        if (self) {
            m_logger->error(QStringLiteral("Error al refrescar categorías: ") + error);
            safeShowSnackbar(QStringLiteral("Error al cargar categorías"), SnackbarType::error,
                             &CategoriesController::screenControllerRegistered);
        }
    }
    if (self)
        setLoading(false);
}

QCoro::Task<void> CategoriesController::loadPage(int page)
{
    QPointer<CategoriesController> self(this);
    setLoading(true);
    try {
        const auto got = co_await m_repository->getPage(page, pageSize, CategoriesContext, searchQuery());
        if (!self)
            co_return;
        setCategories(got.data);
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
    return m_editingCategoryId ? QVariant(*m_editingCategoryId) : QVariant();
}

QString CategoriesController::dialogTitle() const
{
    return m_editingCategoryId ? QStringLiteral("Editar categoría") : QStringLiteral("Nueva categoría");
}

void CategoriesController::setCategoryName(const QString &text)
{
    if (m_categoryName == text)
        return;
    m_categoryName = text;
    if (!text.trimmed().isEmpty())
        m_nameError.clear();
    emit dialogChanged();
}

void CategoriesController::openCategoryDialog(std::optional<Category> category)
{
    m_dialogCategory = category;
    if (category) {
        m_categoryName = category->name;
        m_editingCategoryId = category->id;
        m_isNewCategory = false;
    } else {
        m_categoryName.clear();
        m_editingCategoryId.reset();
        m_isNewCategory = true;
    }
    m_nameError.clear();
    m_dialogOpen = true;
    emit dialogChanged();
}

void CategoriesController::openDialog(const QVariant &id)
{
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
    if (!m_dialogOpen)
        return;
    m_dialogOpen = false;
    emit dialogChanged();
}

bool CategoriesController::validateName()
{
    m_nameError = m_categoryName.trimmed().isEmpty() ? QStringLiteral("Campo requerido") : QString();
    emit dialogChanged();
    return m_nameError.isEmpty();
}

void CategoriesController::saveCategory()
{
    if (isLoading())
        return;
    detached(saveCategoryAsync(), QStringLiteral("Error al guardar categoría"));
}

void CategoriesController::deleteCategory(const QVariant &id)
{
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
    const bool online = m_connectivity && m_connectivity->isConnected();
    if (!m_syncService || !online)
        co_return;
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
    if (auto pos = Container::findOrNull<PosController>())
        detached(pos->refreshCategoriesSection(), QStringLiteral("Error al refrescar categorías"));
}

void CategoriesController::showingFirstPage()
{
    // A save reloads page 1: the page selector shows that page, not the one
    // the user had jumped to.
    setPages(1, 1, 1);
}

QCoro::Task<void> CategoriesController::ensureNameIsFree(QString name, std::optional<qint64> ownId)
{
    // The search matches parts of names: keep the exact ones.
    const auto found = co_await m_repository->getPage(1, 100, CategoriesContext, name);
    for (const Category &other : found.data) {
        if (other.name == name && other.status && other.id != ownId)
            throw CategoryAlreadyExistsException(name);
    }
}

QCoro::Task<bool> CategoriesController::saveCategoryAsync()
{
    QPointer<CategoriesController> self(this);
    if (!validateName())
        co_return false;
    bool saved = false;
    if (m_isNewCategory)
        saved = co_await createCategory();
    else
        saved = co_await updateCategory(m_dialogCategory.value_or(Category()));
    if (!self)
        co_return saved;
    askPosToReloadCategories();
    co_return saved;
}

QCoro::Task<bool> CategoriesController::createCategory()
{
    QPointer<CategoriesController> self(this);
    setLoading(true);
    bool ok = false;
    try {
        Category category;
        category.name = m_categoryName.toUpper();
        category.createdAt = DateTime::now();
        category.updatedAt = category.createdAt;
        category.status = true;
        category.syncStatus = QStringLiteral("PENDING_CREATE");
        co_await m_repository->createCategory(category);
        if (!self)
            co_return false;
        co_await syncCategories();
        if (!self)
            co_return false;
        co_await m_repository->refreshForCategories(1);
        if (!self)
            co_return false;
        showingFirstPage();
        ok = true;
        safeShowSnackbar(QStringLiteral("Categoría creada con éxito"), SnackbarType::success,
                         &CategoriesController::screenControllerRegistered);
        closeDialog();
    } catch (const CategoryAlreadyExistsException &error) {
        m_logger->error(QStringLiteral("Categoría duplicada: ") + error.message());
        safeShowSnackbar(error.message(), SnackbarType::error, &CategoriesController::screenControllerRegistered);
    } catch (const ApiException &error) {
        m_logger->error(QStringLiteral("Error de API al crear categoría: ") + error.message());
        safeShowSnackbar(error.message(), SnackbarType::error, &CategoriesController::screenControllerRegistered);
    } catch (...) {
        // The repository has logged the cause; the user still learns that
        // nothing was saved.
        if (self)
            safeShowSnackbar(QStringLiteral("Error al guardar categoría"), SnackbarType::error,
                             &CategoriesController::screenControllerRegistered);
    }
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
        changes.name = m_categoryName.toUpper();
        changes.updatedAt = DateTime::now();
        // The store checks names only when a category is created: a rename
        // must not give two active categories one name either.
        co_await ensureNameIsFree(*changes.name, category.id);
        if (!self)
            co_return false;
        co_await m_repository->updateCategory(category.copyWith(changes));
        if (!self)
            co_return false;
        co_await m_repository->refreshForCategories(1);
        if (!self)
            co_return false;
        showingFirstPage();
        co_await syncCategories();
        if (!self)
            co_return false;
        ok = true;
        safeShowSnackbar(QStringLiteral("Categoría actualizada con éxito"), SnackbarType::success,
                         &CategoriesController::screenControllerRegistered);
        closeDialog();
    } catch (const CategoryAlreadyExistsException &error) {
        m_logger->error(QStringLiteral("Intento de actualizar categoría duplicada: ") + error.message());
        safeShowSnackbar(error.message(), SnackbarType::error, &CategoriesController::screenControllerRegistered);
    } catch (const CategoryNotFoundException &error) {
        m_logger->error(QStringLiteral("Intento de actualizar categoría no encontrada: ") + error.message());
        safeShowSnackbar(error.message(), SnackbarType::error, &CategoriesController::screenControllerRegistered);
    } catch (const ApiException &error) {
        m_logger->error(QStringLiteral("Error de API al actualizar categoría: ") + error.message());
        safeShowSnackbar(error.message(), SnackbarType::error, &CategoriesController::screenControllerRegistered);
    } catch (...) {
        if (self)
            safeShowSnackbar(QStringLiteral("Error al guardar categoría"), SnackbarType::error,
                             &CategoriesController::screenControllerRegistered);
    }
    if (self)
        setLoading(false);
    co_return ok;
}

QCoro::Task<bool> CategoriesController::deleteCategoryAsync(qint64 id)
{
    QPointer<CategoriesController> self(this);
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Eliminar Categoría"),
                                                        QStringLiteral("¿Está seguro de que desea eliminar la categoría?"),
                                                        {}, QStringLiteral("Eliminar"), QStringLiteral("#F44336"));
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
    if (!self)
        co_return true;
    co_await m_repository->refreshForCategories(1);
    if (!self)
        co_return true;
    showingFirstPage();
    safeShowSnackbar(QStringLiteral("Categoría eliminada"), SnackbarType::success,
                     &CategoriesController::screenControllerRegistered);
    co_return true;
}

std::shared_ptr<CategoriesController> ensureCategoriesController()
{
    if (auto existing = Container::findOrNull<CategoriesController>())
        return existing;
    std::shared_ptr<CategoriesController> controller(new CategoriesController(), [](CategoriesController *c) {
        c->onClose();
        c->deleteLater();
    });
    QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
    auto registered = Container::putPermanent<CategoriesController>(controller);
    Container::addToGroup<CategoriesController>(QStringLiteral("session"));
    if (registered == controller)
        detached(controller->onInit(), QStringLiteral("Error al iniciar categorías"));
    return registered;
}
