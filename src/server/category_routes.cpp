/*
 * Serves the category endpoints from the local category store and lets changes reach the back
 * office afterwards. List and read answer directly from the store. Create, update and delete are
 * coroutines that write locally first, turn store exceptions into 409, 404 or 500 envelopes, and
 * await the category synchronisation only once the write has succeeded. All handlers share one
 * store, taken from the container at registration, and without it no handler is added.
 */
#include "category_routes.h"

#include "route_helpers.h"

#include "core/container.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "local/category_local_data_source.h"
#include "local/sql.h"
#include "models/app_exception.h"
#include "remote/sync_service.h"

namespace {

const QString Prefix = QStringLiteral("/api/categories");
const QString NotFound = QStringLiteral("Categoría no encontrada");

ServerReply listCategories(CategoryLocalDataSource &categories, const ServerRequest &request)
{
    try {
        const auto params = RouteHelpers::readTableListParams(request, QStringLiteral("categories"));
        // The search text is matched against the name column alone; the other filters of the page
        // query stay empty.
        const RouteHelpers::PageQuery query{{}, {QStringLiteral("name")}, params.search, {}, false};
        return RouteHelpers::storePage(categories, request, params, query);
    } catch (const std::exception &) {
        return ServerReply::envelopeError(500, QStringLiteral("Error obteniendo categorías paginadas"));
    }
}

ServerReply readCategory(CategoryLocalDataSource &categories, const ServerRequest &request)
{
    // The lookup is passed as a lambda so that it runs inside recordEnvelope, which is given the
    // texts for a found, a missing and a failed read.
    return RouteHelpers::recordEnvelope([&] { return categories.getItemById(RouteHelpers::pathId(request)); },
                                        QStringLiteral("Categoría encontrada"), NotFound,
                                        QStringLiteral("Error obteniendo categoría por ID"));
}

// The body's id picks the branch: without one a row is inserted, with one the existing row is
// rewritten. Store and request are taken by value because the coroutine frame must own them across
// the co_await, after the calling handler has returned.
QCoro::Task<ServerReply> createOrUpdate(std::shared_ptr<CategoryLocalDataSource> categories, ServerRequest request)
{
    const QString unexpected = QStringLiteral("Error inesperado procesando categoría");
    Category category;
    std::optional<qint64> id;
    try {
        category = Category::fromMap(RouteHelpers::readJsonObject(request));
        // Remembered before the insert fills category.id. The update block below tests this copy,
        // so a freshly inserted category is not written a second time as an update.
        id = category.id;
        if (!id) {
            // The stamps of a new category are ours when the body has none;
            // the reply tells them as they are stored.
            if (!category.createdAt)
                category.createdAt = DateTime::stampNow();
            // A body with neither stamp gets the same instant twice; one with only createdAt 10:00
            // gets updatedAt 10:00 as well.
            if (!category.updatedAt)
                category.updatedAt = category.createdAt;
            category.syncStatus = QStringLiteral("PENDING_CREATE");
            // The new row's id goes into the object, since the reply is built from it and not from
            // a second read.
            category.id = categories->insertItem(category);
        }
    } catch (const CategoryAlreadyExistsException &e) {
        co_return ServerReply::envelopeError(409, e.message());
    } catch (const std::exception &) {
        co_return ServerReply::envelopeError(500, unexpected);
    }
    // Only a body that brought its own id comes here. It has its own try block because a missing
    // row is a 404 here and the general failure text differs.
    if (id) {
        try {
            category.syncStatus = QStringLiteral("PENDING_UPDATE");
            categories->renameItem(category, *id);
        } catch (const CategoryAlreadyExistsException &e) {
            co_return ServerReply::envelopeError(409, e.message());
        } catch (const CategoryNotFoundException &e) {
            co_return ServerReply::envelopeError(404, e.message());
        } catch (const std::exception &) {
            co_return ServerReply::envelopeError(500, QStringLiteral("Error inesperado al actualizar la categoría"));
        }
    }
    // Reached only after a successful write, as each failure above has already returned. The row
    // is stored with its pending mark before the synchronisation starts.
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Category));
    try {
        const QVariantMap data = category.toMapForApiLocal();
        co_return ServerReply::envelope(data, QStringLiteral("Categoría procesada exitosamente."));
    } catch (const std::exception &) {
        co_return ServerReply::envelopeError(500, unexpected);
    }
}

// Unlike the POST handler this one never inserts: the row named in the path has to exist.
QCoro::Task<ServerReply> updateCategory(std::shared_ptr<CategoryLocalDataSource> categories, ServerRequest request)
{
    Category category;
    try {
        const qint64 id = RouteHelpers::pathId(request);
        category = Category::fromMap(RouteHelpers::readJsonObject(request));
        // The path wins over the body: a PUT to id 7 whose body says id 3 writes row 7 and answers
        // with id 7.
        category.id = id;
        category.syncStatus = QStringLiteral("PENDING_UPDATE");
        // The store refuses a missing row or a name another category has
        // without writing anything.
        categories->renameItem(category, id);
    } catch (const CategoryAlreadyExistsException &e) {
        co_return ServerReply::envelopeError(409, e.message());
    } catch (const CategoryNotFoundException &e) {
        co_return ServerReply::envelopeError(404, e.message());
    } catch (const std::exception &) {
        co_return ServerReply::envelopeError(500, QStringLiteral("Error actualizando categoría"));
    }
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Category));
    const QVariantMap data = category.toMapForApiLocal();
    co_return ServerReply::envelope(data, QStringLiteral("Categoría actualizada correctamente"));
}

// The delete needs no body; the path id alone selects the row, and a missing one is answered 404
// without starting a synchronisation.
QCoro::Task<ServerReply> deleteCategory(std::shared_ptr<CategoryLocalDataSource> categories, ServerRequest request)
{
    try {
        categories->softDeleteItem(RouteHelpers::pathId(request));
    } catch (const CategoryNotFoundException &e) {
        co_return ServerReply::envelopeError(404, e.message());
    } catch (const std::exception &) {
        co_return ServerReply::envelopeError(500, QStringLiteral("Error eliminando categoría"));
    }
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Category));
    const QString empty = QStringLiteral("");
    co_return ServerReply::envelope(empty, QStringLiteral("Categoría eliminada correctamente"));
}

} // namespace

void CategoryRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // The handlers below capture this pointer by value, so the store lives as long as any of them
    // does.
    const auto categories = RouteHelpers::storeOrUnavailable<CategoryLocalDataSource>(wrapper, Prefix);
    if (!categories)
        return;
    RouteGroup group(wrapper, Prefix, RouteHelpers::envelopeErrors());

    group.add(QHttpServerRequest::Method::Get, QStringLiteral("/"), SyncRouteHandler([categories](const ServerRequest &r) {
                  return listCategories(*categories, r);
              }));
    group.add(QHttpServerRequest::Method::Get, QStringLiteral("/<id>"),
              SyncRouteHandler([categories](const ServerRequest &r) { return readCategory(*categories, r); }));
    // This lambda is no coroutine itself. It passes its captured store into createOrUpdate's own
    // parameters, so the running task does not depend on the closure.
    group.add(QHttpServerRequest::Method::Post, QStringLiteral("/"), AsyncRouteHandler([categories](ServerRequest r) {
                  return createOrUpdate(categories, std::move(r));
              }));
    group.add(QHttpServerRequest::Method::Put, QStringLiteral("/<id>"), AsyncRouteHandler([categories](ServerRequest r) {
                  return updateCategory(categories, std::move(r));
              }));
    group.add(QHttpServerRequest::Method::Delete, QStringLiteral("/<id>"),
              AsyncRouteHandler([categories](ServerRequest r) { return deleteCategory(categories, std::move(r)); }));
}
