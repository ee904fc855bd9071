#include "item_routes.h"

#include "file_reply.h"
#include "route_helpers.h"

#include "remote/connectivity_service.h"
#include "core/app_paths.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/logger.h"
#include "remote/item_repository.h"
#include "local/item_local_data_source.h"
#include "local/sql.h"
#include "models/app_exception.h"
#include "models/sale_price.h"
#include "models/value_readers.h"
#include "remote/sync_service.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace {

const QString Prefix = QStringLiteral("/api/items");
const QString ImagePath = QStringLiteral("/api/items/image");
const QString ItemNotFound = QStringLiteral("Item no encontrado");
const QString DeletedMessage = QStringLiteral("Item eliminado correctamente");
const QString ServerErrorLog = QStringLiteral("❌ Error en servidor local: ");
const QString NotAnImage = QStringLiteral("El archivo no es una imagen válida (PNG, JPEG, GIF o WebP)");

// The largest picture file the image route reads from disk.
constexpr qint64 MaxServedImageBytes = 20 * 1024 * 1024;
// The first bytes of a picture file, enough to tell its kind.
constexpr qsizetype ImageSignatureBytes = 16;
// Room for the form fields and part headers around the picture.
constexpr qint64 MultipartOverheadBytes = 64 * 1024;

QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

// A 500 {"error": prefix + text}, logged first.
ServerReply failure(const QString &prefix, const QString &text, const QString &logPrefix = ServerErrorLog)
{
    Logger::shared()->error(logPrefix + text);
    return ServerReply::plainError(500, prefix + text);
}

QString currentScheme(const ServerRequest &request)
{
    return request.url.scheme().isEmpty() ? QStringLiteral("http") : request.url.scheme();
}

// scheme://host:port/api/items/image/<name>, as the client reached us (the
// port always written).
QString imageAddress(const ServerRequest &request, const QString &fileName)
{
    const QString scheme = currentScheme(request);
    int port = request.url.port();
    if (port == -1)
        port = scheme == QStringLiteral("https") ? 443 : 80;
    QString host = request.url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port) + ImagePath
        + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

// The local-server JSON of an item with its picture address rewritten to
// this server's image route (the stored item is not changed).
QVariantMap withImageAddress(const ServerRequest &request, const Item &item)
{
    QVariantMap map = item.toMapForApiLocal();
    if (item.imageMedium && !item.imageMedium->isEmpty()) {
        const QString stored = *item.imageMedium;
        const qsizetype cut = std::max(stored.lastIndexOf(QLatin1Char('/')), stored.lastIndexOf(QLatin1Char('\\')));
        map.insert(QStringLiteral("image_medium"), imageAddress(request, stored.mid(cut + 1)));
    }
    return map;
}

// Media types of the picture files we serve, by extension.
QByteArray mediaTypeForExtension(const QString &suffix)
{
    const QString s = suffix.toLower();
    if (s.isEmpty() || s == QStringLiteral("png"))
        return QByteArrayLiteral("image/png");
    if (s == QStringLiteral("jpg") || s == QStringLiteral("jpeg"))
        return QByteArrayLiteral("image/jpeg");
    if (s == QStringLiteral("gif"))
        return QByteArrayLiteral("image/gif");
    if (s == QStringLiteral("webp"))
        return QByteArrayLiteral("image/webp");
    return {};
}

// The path of `name` inside the items folder, or empty when the name is not
// a plain file name or the resolved path (symbolic links followed) leaves
// the folder.
QString pathInsideItemsFolder(const QString &name)
{
    if (!ItemRoutes::isPlainFileName(name))
        return {};
    const QString folder = ItemRoutes::itemsFolder();
    const QString folderCanonical = QFileInfo(folder).canonicalFilePath();
    if (folderCanonical.isEmpty())
        return {};
    const QString path = QDir(folderCanonical).filePath(name);
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || !canonical.startsWith(folderCanonical + QLatin1Char('/')))
            return {};
    }
    return path;
}

QVariantMap listFilters(const ServerRequest &request, bool *matchesNothing)
{
    QVariantMap filters;
    if (request.queryValue(QStringLiteral("is_favorite")) == QStringLiteral("true"))
        filters.insert(QStringLiteral("is_favorite"), true);
    const QString category = request.queryValue(QStringLiteral("category_id"));
    if (!category.isNull() && category != QStringLiteral("0")) {
        bool ok = false;
        const qint64 id = category.toLongLong(&ok);
        if (ok)
            filters.insert(QStringLiteral("category_id"), id);
        else
            *matchesNothing = true;
    }
    return filters;
}

// The item list's page links: "page" and "pageSize" set (appended when
// absent); a "Page"/"PageSize" the request carried is set to the same values
// so that the link really leads to the other page.
QString itemPageUrl(const ServerRequest &request, int page, int pageSize)
{
    auto items = request.query.queryItems(QUrl::FullyDecoded);
    const auto set = [&items](const QString &key, const QString &value, bool append) {
        bool found = false;
        for (auto &item : items) {
            if (item.first == key) {
                item.second = value;
                found = true;
            }
        }
        if (!found && append)
            items.append({key, value});
    };
    set(QStringLiteral("page"), QString::number(page), true);
    set(QStringLiteral("pageSize"), QString::number(pageSize), true);
    set(QStringLiteral("Page"), QString::number(page), false);
    set(QStringLiteral("PageSize"), QString::number(pageSize), false);
    QStringList parts;
    for (const auto &[key, value] : std::as_const(items))
        parts.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(value, "!*'()")));
    const QUrl &url = request.url;
    const QString scheme = currentScheme(request);
    QString origin = scheme + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    const int defaultPort = scheme == QStringLiteral("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin + request.path + QLatin1Char('?') + parts.join(QLatin1Char('&'));
}

// The list's replies kept while the stored data stays as it was when they
// were built, by everything of the request they depend on (the address as
// the client reached us, the path and the query): a screen's pages and a
// search asked again are answered without reading the products again. Any
// change of the data stamp (a row written on the shared connection in any
// table, a commit by another connection or process, the connection opened
// again) drops them all.
class ListReplies
{
public:
    std::optional<ServerReply> find(const QString &key, const ItemLocalDataSource::DataStamp &stamp)
    {
        if (!(stamp == m_stamp)) {
            forget(stamp);
            return std::nullopt;
        }
        const auto it = m_replies.constFind(key);
        if (it == m_replies.cend())
            return std::nullopt;
        return *it;
    }

    void keep(const QString &key, const ItemLocalDataSource::DataStamp &stamp, const ServerReply &reply)
    {
        if (!(stamp == m_stamp))
            forget(stamp);
        const qsizetype size = reply.body.size() + key.size() * 2;
        if (size > MaxBytes / 4 || m_replies.contains(key))
            return;
        while (!m_order.isEmpty() && (m_bytes + size > MaxBytes || m_order.size() >= MaxReplies)) {
            const QString oldest = m_order.takeFirst();
            m_bytes -= m_replies.value(oldest).body.size() + oldest.size() * 2;
            m_replies.remove(oldest);
        }
        m_replies.insert(key, reply);
        m_order.append(key);
        m_bytes += size;
    }

private:
    static constexpr qsizetype MaxReplies = 64;
    static constexpr qsizetype MaxBytes = 8 * 1024 * 1024;

    void forget(const ItemLocalDataSource::DataStamp &stamp)
    {
        m_stamp = stamp;
        m_replies.clear();
        m_order.clear();
        m_bytes = 0;
    }

    ItemLocalDataSource::DataStamp m_stamp;
    QHash<QString, ServerReply> m_replies;
    QStringList m_order; // oldest first
    qsizetype m_bytes = 0;
};

ServerReply buildList(ItemLocalDataSource &items, const ServerRequest &request)
{
    const auto params = RouteHelpers::readTableListParams(request, QStringLiteral("items"));
    bool matchesNothing = false;
    const QVariantMap filters = listFilters(request, &matchesNothing);
    const QStringList searchColumns{QStringLiteral("description"), QStringLiteral("barcode")};
    QVariantList records;
    qint64 total = 0;
    if (!matchesNothing) {
        const auto page = items.getPaginatedItems(params.pageSize, params.page, filters, params.orderBy,
                                                  searchColumns, params.search);
        for (const Item &item : page)
            records.append(withImageAddress(request, item));
        total = items.getTotalCount(filters, searchColumns, params.search);
    }
    QVariantMap meta = RouteHelpers::pageMetadata(request, total, params.pageSize, params.page, false);
    if (meta.value(QStringLiteral("hasNextPage")).toBool())
        meta.insert(QStringLiteral("nextPageUrl"), itemPageUrl(request, params.page + 1, params.pageSize));
    if (meta.value(QStringLiteral("hasPreviousPage")).toBool())
        meta.insert(QStringLiteral("previousPageUrl"), itemPageUrl(request, params.page - 1, params.pageSize));
    return RouteHelpers::listReply(records, meta);
}

ServerReply listItems(ItemLocalDataSource &items, ListReplies &replies, const ServerRequest &request)
{
    try {
        const QString key = request.url.toString(QUrl::FullyEncoded) + QLatin1Char('\n') + request.path
            + QLatin1Char('\n') + request.query.toString(QUrl::FullyEncoded);
        const ItemLocalDataSource::DataStamp stamp = items.dataStamp();
        if (auto kept = replies.find(key, stamp))
            return *kept;
        ServerReply reply = buildList(items, request);
        // Kept only when nothing was written while it was read.
        if (reply.status == 200 && items.dataStamp() == stamp)
            replies.keep(key, stamp, reply);
        return reply;
    } catch (const std::exception &e) {
        return failure(QStringLiteral("Error obteniendo items paginados: "), errorText(e));
    }
}

ServerReply readItem(ItemLocalDataSource &items, const ServerRequest &request)
{
    try {
        const qint64 id = RouteHelpers::pathId(request);
        std::optional<qint64> warehouse;
        bool ok = false;
        const qint64 warehouseId = request.queryValue(QStringLiteral("warehouse_id")).toLongLong(&ok);
        if (ok && warehouseId >= 1)
            warehouse = warehouseId;
        const auto item = items.getItemWithUnitTypesById(id, warehouse);
        if (!item)
            return ServerReply::plainError(404, ItemNotFound);
        return ServerReply::json(withImageAddress(request, *item));
    } catch (const std::exception &e) {
        return failure(QStringLiteral("Error obteniendo item por ID: "), errorText(e));
    }
}

ServerReply serveImage(const ServerRequest &request)
{
    const QString name = QUrl::fromPercentEncoding(request.pathParam(QStringLiteral("fileName")).toUtf8());
    const auto missing = [&name] { return ServerReply::plainError(404, QStringLiteral("Image not found: ") + name); };
    try {
        // Only plain names of picture files inside the items folder.
        const QString path = pathInsideItemsFolder(name);
        if (path.isEmpty())
            return missing();
        const QFileInfo info(path);
        const QByteArray type = mediaTypeForExtension(info.suffix());
        if (type.isEmpty() || !info.isFile())
            return missing();
        if (info.size() > MaxServedImageBytes)
            return missing();
        // Read as it goes out, never whole; the bytes must really be a
        // picture, whatever the name says.
        QByteArray signature;
        const auto file = FileBody::open(path, &signature, ImageSignatureBytes);
        if (!file || ItemRoutes::imageTypeOf(signature).isEmpty())
            return missing();
        return ServerReply::fromFile(file, type);
    } catch (const std::exception &e) {
        return failure(QStringLiteral("Error sirviendo imagen: "), errorText(e));
    }
}

// Why a product cannot be stored from `body`, or none: as the product form,
// it needs a name and a sale price (0 is a price; whether a price is a number
// is the reader's to judge).
std::optional<QString> missingRequired(const QVariantMap &body)
{
    const auto blank = [&body](const QString &key) {
        const QVariant value = body.value(key);
        return isNullValue(value) || (isTextValue(value) && value.toString().trimmed().isEmpty());
    };
    if (blank(QStringLiteral("description")))
        return QStringLiteral("El nombre del producto es requerido.");
    if (blank(QStringLiteral("sale_unit_price")))
        return QStringLiteral("El precio de venta es requerido.");
    return std::nullopt;
}

// Why `value` cannot be the number field `field`, or none: the value is read
// as every number field of a product is (a number, or a text holding one;
// anything else holds none), and `judge` gives the refusal of the number
// read, or of none. A number too large for a double is out of range, as one
// past the bound of these fields (10^9) is.
template<typename Judge>
std::optional<QString> refusedNumber(const QVariant &value, const QString &field, Judge judge)
{
    try {
        return judge(parseDoubleOrNull(value), field);
    } catch (const NonFiniteNumberException &) {
        return SalePrice::outOfRange(field);
    }
}

// Why `value` is no price a till could sell at, or none: a value that is
// not a number or is below 0, or one past the largest price. `field` names it
// in the refusal.
std::optional<QString> refusedPrice(const QVariant &value, const QString &field)
{
    return refusedNumber(value, field, [](std::optional<double> price, const QString &name) {
        return SalePrice::refusal(price, name);
    });
}

std::optional<QString> refusedSalePrice(const QVariantMap &body)
{
    const QString field = QStringLiteral("sale_unit_price");
    return refusedPrice(body.value(field), field);
}

// Why `value` is no number of base units a presentation could hold, or
// none: a value that is not a number or is not above 0 (a sale of it would
// take no stock, or add to it), or one past the bound of prices.
std::optional<QString> refusedUnits(const QVariant &value, const QString &field)
{
    return refusedNumber(value, field, [](std::optional<double> units, const QString &name) -> std::optional<QString> {
        if (!units || !(*units > 0.0))
            return QStringLiteral("El campo ") + name + QStringLiteral(" debe ser un número mayor que 0");
        if (*units > SalePrice::Max)
            return SalePrice::outOfRange(name);
        return std::nullopt;
    });
}

// The value a presentation gives under `key`, read as the presentation's
// reader reads it: from the first of the key and its camel-case form that
// is not null.
QVariant presentationValue(const QVariantMap &presentation, const QString &key, const QString &camelKey)
{
    const QVariant value = presentation.value(key);
    return isNullValue(value) ? presentation.value(camelKey) : value;
}

// Why a presentation in the body cannot be stored as sent (the sale screen
// sells it at its price1, taking its quantity_unit base units for each), or
// none: it names its unit (any code that is not blank), a price sent, and
// not null, is held to the sale price's bounds, and a number of base units
// sent, and not null, is above 0 and at most 10^9. Codes are not checked
// against the catalogue. Entries and lists of another shape are the
// reader's to judge.
std::optional<QString> refusedPresentations(const QVariantMap &body)
{
    const QVariant presentations = body.value(QStringLiteral("item_unit_types"));
    if (!isListValue(presentations))
        return std::nullopt;
    const QString where = QStringLiteral(" de item_unit_types");
    for (const QVariant &entry : presentations.toList()) {
        if (!isMapValue(entry))
            continue;
        const QVariantMap presentation = toVariantMap(entry);
        const QVariant unit =
            presentationValue(presentation, QStringLiteral("unit_type_id"), QStringLiteral("unitTypeId"));
        if (isNullValue(unit) || (isTextValue(unit) && unit.toString().trimmed().isEmpty()))
            return QStringLiteral("El campo unit_type_id") + where + QStringLiteral(" es requerido");
        for (const QString &key : {QStringLiteral("price1"), QStringLiteral("price2"), QStringLiteral("price3")}) {
            const QVariant value = presentation.value(key);
            if (isNullValue(value))
                continue;
            if (auto refused = refusedPrice(value, key + where))
                return refused;
        }
        const QVariant units =
            presentationValue(presentation, QStringLiteral("quantity_unit"), QStringLiteral("quantityUnit"));
        if (!isNullValue(units)) {
            if (auto refused = refusedUnits(units, QStringLiteral("quantity_unit") + where))
                return refused;
        }
    }
    return std::nullopt;
}

// The first reason why `body` cannot be stored as a product, or none.
std::optional<QString> refusedBody(const QVariantMap &body)
{
    if (auto missing = missingRequired(body))
        return missing;
    if (auto price = refusedSalePrice(body))
        return price;
    return refusedPresentations(body);
}

QCoro::Task<ServerReply> createOrUpdate(std::shared_ptr<ItemLocalDataSource> items, ServerRequest request)
{
    Item item;
    std::optional<qint64> id;
    try {
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        if (const auto refused = refusedBody(body))
            co_return ServerReply::plainError(400, *refused);
        item = Item::fromMap(body);
        id = item.id;
        if (!id) {
            // A product created from a client device is stocked in its
            // branch's warehouse from the start, as one created here is.
            item = ItemRepository::withBranchStock(item, ItemRepository::branchWarehouseOf(item));
            // A creation sent again (its answer was lost) finds the product
            // its first attempt stored: same description, same branch.
            const auto held = Sql::selectOne(
                items->database(),
                QStringLiteral("SELECT id FROM items WHERE description = ? AND warehouse_id IS ? "
                               "AND COALESCE(active, 1) = 1 ORDER BY id LIMIT 1"),
                {item.description.value_or(QString()), item.warehouseId ? QVariant(*item.warehouseId) : QVariant()});
            if (held && !item.description.value_or(QString()).trimmed().isEmpty()) {
                if (const auto stored = items->getItemWithUnitTypesById(held->value(QStringLiteral("id")).toLongLong()))
                    co_return ServerReply::envelope(stored->toMapForApiLocal(),
                                                    QStringLiteral("Producto procesado exitosamente."));
            }
            item.syncStatus = QStringLiteral("PENDING_CREATE");
            item.id = items->insertItem(item);
        }
    } catch (const NonFiniteNumberException &e) {
        co_return ServerReply::plainError(400, e.message());
    } catch (const std::exception &e) {
        co_return failure(QStringLiteral("Error creando item: "), errorText(e));
    }
    if (id) {
        try {
            item.syncStatus = QStringLiteral("PENDING_UPDATE");
            items->updateItem(item, *id);
        } catch (const ItemNotFoundException &e) {
            co_return ServerReply::envelopeError(404, e.message());
        } catch (const std::exception &e) {
            Logger::shared()->error(ServerErrorLog + errorText(e));
            co_return ServerReply::envelopeError(500, QStringLiteral("Error inesperado al actualizar el producto"));
        }
    }
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Item));
    const QVariantMap data = item.toMapForApiLocal();
    co_return ServerReply::envelope(data, QStringLiteral("Producto procesado exitosamente."));
}

QCoro::Task<ServerReply> updateItem(std::shared_ptr<ItemLocalDataSource> items, ServerRequest request)
{
    Item item;
    try {
        const qint64 id = RouteHelpers::pathId(request);
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        if (const auto refused = refusedBody(body))
            co_return ServerReply::plainError(400, *refused);
        item = Item::fromMap(body);
        item.id = id;
        item.syncStatus = QStringLiteral("PENDING_UPDATE");
        // The store refuses a missing item without writing anything.
        items->updateItem(item, id);
    } catch (const ItemNotFoundException &) {
        co_return ServerReply::plainError(404, ItemNotFound);
    } catch (const NonFiniteNumberException &e) {
        co_return ServerReply::plainError(400, e.message());
    } catch (const std::exception &e) {
        co_return failure(QStringLiteral("Error actualizando item: "), errorText(e));
    }
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Item));
    const QVariantMap data = item.toMapForApiLocal();
    co_return ServerReply::json(data);
}

QCoro::Task<ServerReply> deleteItem(std::shared_ptr<ItemLocalDataSource> items, ServerRequest request)
{
    try {
        items->softDeleteItem(RouteHelpers::pathId(request));
    } catch (const std::exception &e) {
        co_return failure(QStringLiteral("Error eliminando item: "), errorText(e));
    }
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Item));
    const QVariantMap data{{QStringLiteral("message"), DeletedMessage}};
    co_return ServerReply::json(data);
}

QCoro::Task<ServerReply> deleteUnitType(std::shared_ptr<ItemLocalDataSource> items, ServerRequest request)
{
    try {
        const qint64 id = RouteHelpers::pathId(request);
        Sql::exec(items->database(),
                  QStringLiteral("UPDATE item_unit_types SET status = ?, sync_status = ?, updated_at = ? WHERE id = ?"),
                  {0, QStringLiteral("PENDING_DELETE"), DateTime::now().toIsoString(), id});
    } catch (const std::exception &e) {
        co_return failure(QStringLiteral("Error eliminando item: "), errorText(e));
    }
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Item));
    const QVariantMap data{{QStringLiteral("message"), DeletedMessage}};
    co_return ServerReply::json(data);
}

// Sends the stored picture on to the back office. The fields it answers
// with, or none (a failure is logged, never passed on).
QCoro::Task<std::optional<QVariantMap>> forwardUpload(QString fileName, QByteArray content)
{
    const QString warning = QStringLiteral("⚠️ No se pudo reenviar imagen a API remota: ");
    try {
        if (!Container::isRegistered<ItemRepository>())
            co_return std::nullopt;
        const auto repository = Container::find<ItemRepository>();
        const auto provider = repository ? repository->itemApiProvider() : nullptr;
        if (!provider)
            co_return std::nullopt;
        HttpRequest outgoing;
        outgoing.method = "POST";
        outgoing.url = provider->urlFor(ItemApiProvider::UploadPath);
        outgoing.retryOnUnauthorized = false;
        outgoing.multipart = [fileName, content]() {
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            const auto field = [form](const QString &name, const QByteArray &value) {
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QStringLiteral("form-data; name=\"%1\"").arg(name));
                part.setBody(value);
                form->append(part);
            };
            field(QStringLiteral("Name"), fileName.toUtf8());
            field(QStringLiteral("UniqueName"), fileName.toUtf8());
            QHttpPart file;
            file.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(fileName));
            file.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(ItemRoutes::imageTypeOf(content)));
            file.setBody(content);
            form->append(file);
            return form;
        };
        QCoro::Task<HttpReply> sending = provider->send(outgoing);
        const HttpReply reply = co_await std::move(sending);
        if (reply.status != 200 || reply.body.isEmpty()) {
            if (!reply.errorText.isEmpty())
                Logger::shared()->error(warning + reply.errorText);
            co_return std::nullopt;
        }
        const QVariantMap body = reply.object();
        const QVariant data = body.value(QStringLiteral("data"));
        co_return body.contains(QStringLiteral("data")) ? data.toMap() : body;
    } catch (const std::exception &e) {
        Logger::shared()->error(warning + errorText(e));
    } catch (...) {
        Logger::shared()->error(warning + QStringLiteral("error desconocido"));
    }
    co_return std::nullopt;
}

QCoro::Task<ServerReply> upload(ServerRequest request)
{
    const QString logPrefix = QStringLiteral("❌ Error en upload de imagen: ");
    const QString errorPrefix = QStringLiteral("Error subiendo imagen: ");
    QString fileName;
    QString localPath;
    QByteArray content;
    try {
        const QByteArray contentType = request.header("Content-Type");
        if (!contentType.contains("multipart/form-data"))
            co_return ServerReply::plainError(400, QStringLiteral("Se requiere multipart/form-data"));
        const QByteArray boundary = ItemRoutes::multipartBoundary(contentType);
        if (boundary.isEmpty())
            co_return ServerReply::plainError(400, QStringLiteral("No se encontró boundary"));

        const QString folder = ItemRoutes::itemsFolder();
        if (!QDir().mkpath(folder))
            throw std::runtime_error("no se pudo crear la carpeta de imágenes");

        const auto parsed = ItemRoutes::parseMultipart(request.body, boundary);
        if (!parsed.hasFile)
            co_return ServerReply::plainError(400, QStringLiteral("No se encontró el archivo"));
        if (parsed.content.size() > ItemRoutes::MaxImageBytes)
            co_return ServerReply::plainError(413, RouteWrapper::bodyTooLargeText());
        const QByteArray type = ItemRoutes::imageTypeOf(parsed.content);
        if (type.isEmpty())
            co_return ServerReply::plainError(400, NotAnImage);
        content = parsed.content;

        // The server names the file: a name sent by a device could replace
        // another item's picture, and its extension could belie the bytes.
        // The "UniqueName" field is not used.
        do {
            fileName = ItemRoutes::newImageName(type);
            localPath = pathInsideItemsFolder(fileName);
            if (localPath.isEmpty())
                throw std::runtime_error("nombre de archivo no permitido");
        } while (QFileInfo::exists(localPath) || QFileInfo(localPath).isSymLink());
        QSaveFile file(localPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
            throw std::runtime_error(("no se pudo guardar el archivo: " + file.errorString()).toStdString());
    } catch (const std::exception &e) {
        co_return failure(errorPrefix, errorText(e), logPrefix);
    }

    QVariant outName = fileName;
    QVariant tempPath = imageAddress(request, fileName);
    QVariant tempImage; // null
    const bool online = Container::isRegistered<ConnectivityService>()
        && Container::find<ConnectivityService>()->isConnected();
    if (online) {
        // Started as its own statement: GCC 12 may destroy a by-value
        // argument of a coroutine called inside a co_await expression twice.
        QCoro::Task<std::optional<QVariantMap>> forwarding = forwardUpload(fileName, content);
        const std::optional<QVariantMap> remote = co_await std::move(forwarding);
        if (remote) {
            if (remote->contains(QStringLiteral("filename")))
                outName = remote->value(QStringLiteral("filename"));
            if (remote->contains(QStringLiteral("temp_path")))
                tempPath = remote->value(QStringLiteral("temp_path"));
            const QVariant image = remote->value(QStringLiteral("temp_image"));
            tempImage = image.typeId() == QMetaType::QString ? image : QVariant();
        }
    }
    QVariantMap data{
        {QStringLiteral("filename"), outName},
        {QStringLiteral("temp_path"), tempPath},
        {QStringLiteral("temp_image"), tempImage},
        {QStringLiteral("local_path"), localPath},
    };
    const QVariantMap reply{{QStringLiteral("success"), true}, {QStringLiteral("data"), data}};
    co_return ServerReply::json(reply);
}

} // namespace

QString ItemRoutes::itemsFolder()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("items"));
}

bool ItemRoutes::isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString ItemRoutes::newImageName(const QByteArray &imageType)
{
    QString extension = QStringLiteral(".png");
    if (imageType == "image/jpeg")
        extension = QStringLiteral(".jpg");
    else if (imageType == "image/gif")
        extension = QStringLiteral(".gif");
    else if (imageType == "image/webp")
        extension = QStringLiteral(".webp");
    const quint64 random = QRandomGenerator::system()->generate64();
    return QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-')
        + QStringLiteral("%1").arg(random, 16, 16, QLatin1Char('0')) + extension;
}

QByteArray ItemRoutes::imageTypeOf(const QByteArray &bytes)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return QByteArrayLiteral("image/png");
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return QByteArrayLiteral("image/jpeg");
    if (bytes.startsWith(QByteArrayLiteral("GIF87a")) || bytes.startsWith(QByteArrayLiteral("GIF89a")))
        return QByteArrayLiteral("image/gif");
    if (bytes.size() >= 12 && bytes.startsWith(QByteArrayLiteral("RIFF")) && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("image/webp");
    return {};
}

QByteArray ItemRoutes::multipartBoundary(const QByteArray &contentType)
{
    const int at = contentType.indexOf("boundary=");
    if (at < 0)
        return {};
    QByteArray value = contentType.mid(at + 9).trimmed();
    if (value.startsWith('"')) {
        const int end = value.indexOf('"', 1);
        return end < 0 ? QByteArray() : value.mid(1, end - 1);
    }
    const int semicolon = value.indexOf(';');
    if (semicolon >= 0)
        value = value.left(semicolon).trimmed();
    return value;
}

ItemRoutes::MultipartUpload ItemRoutes::parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    MultipartUpload out;
    if (boundary.isEmpty())
        return out;
    const QByteArray dash = QByteArrayLiteral("--") + boundary;
    const QByteArray next = QByteArrayLiteral("\r\n") + dash;
    // The first delimiter: at the very start or after a line break.
    qsizetype at = body.startsWith(dash) ? 0 : body.indexOf(next);
    if (at < 0)
        return out;
    if (at > 0 || !body.startsWith(dash))
        at += 2;
    while (at >= 0 && at < body.size()) {
        qsizetype lineEnd = at + dash.size();
        if (body.mid(lineEnd, 2) == "--")
            break; // the closing delimiter
        lineEnd = body.indexOf("\r\n", lineEnd);
        if (lineEnd < 0)
            break;
        const qsizetype partStart = lineEnd + 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", partStart);
        // A part runs to the next delimiter, or to the end of the body.
        qsizetype partEnd = body.indexOf(next, partStart);
        const qsizetype stop = partEnd < 0 ? body.size() : partEnd;
        if (headerEnd >= 0 && headerEnd + 4 <= stop) {
            const QByteArray headers = body.mid(partStart, headerEnd - partStart);
            const QByteArray value = body.mid(headerEnd + 4, stop - headerEnd - 4);
            const QByteArray lower = headers.toLower();
            if (!out.hasFile && lower.contains("filename=")) {
                out.hasFile = true;
                out.content = value;
            } else if (!out.uniqueName && headers.contains("name=\"UniqueName\"") && !lower.contains("filename=")) {
                const qsizetype line = value.indexOf("\r\n");
                const QString first = QString::fromUtf8(line < 0 ? value : value.left(line)).trimmed();
                if (!first.isEmpty())
                    out.uniqueName = first;
            }
        } else if (headerEnd < 0 && partStart == body.size()) {
            break;
        }
        if (partEnd < 0)
            break;
        at = partEnd + 2;
    }
    return out;
}

void ItemRoutes::registerRoutes(RouteWrapper &wrapper)
{
    if (!Container::isRegistered<ItemLocalDataSource>()) {
        RouteHelpers::addUnavailableRoutes(wrapper, Prefix, {QStringLiteral("/")}, {QStringLiteral("/")});
        return;
    }
    const auto items = Container::find<ItemLocalDataSource>();
    RouteGroup group(wrapper, Prefix);

    group.add(QHttpServerRequest::Method::Get, QStringLiteral("/<id>"),
              SyncRouteHandler([items](const ServerRequest &request) { return readItem(*items, request); }));

    // Pictures load in views that send no headers: no token, image files of
    // the items folder only. Any path below "/image/" comes here so that a
    // name with separators is refused by the same checks.
    RouteOptions open;
    open.requiresToken = false;
    open.body = RouteOptions::Body::None;
    group.add(QHttpServerRequest::Method::Get, QStringLiteral("/image/<fileName|.+>"), SyncRouteHandler(serveImage),
              open);

    auto replies = std::make_shared<ListReplies>();
    group.add(QHttpServerRequest::Method::Get, QStringLiteral("/"),
              SyncRouteHandler([items, replies](const ServerRequest &request) {
                  return listItems(*items, *replies, request);
              }),
              group.queued());
    group.add(QHttpServerRequest::Method::Post, QStringLiteral("/"),
              AsyncRouteHandler([items](ServerRequest request) { return createOrUpdate(items, std::move(request)); }));
    group.add(QHttpServerRequest::Method::Put, QStringLiteral("/<id>"),
              AsyncRouteHandler([items](ServerRequest request) { return updateItem(items, std::move(request)); }));

    // The cap bounds what the handler parses; Qt has already buffered the
    // whole body by then, so an oversized upload still costs its memory
    // while it is received.
    RouteOptions uploadOptions;
    uploadOptions.body = RouteOptions::Body::Other;
    uploadOptions.maxBodyBytes = MaxImageBytes + MultipartOverheadBytes;
    group.add(QHttpServerRequest::Method::Post, QStringLiteral("/upload"), AsyncRouteHandler(upload), uploadOptions);

    group.add(QHttpServerRequest::Method::Delete, QStringLiteral("/<id>"),
              AsyncRouteHandler([items](ServerRequest request) { return deleteItem(items, std::move(request)); }));
    group.add(QHttpServerRequest::Method::Delete, QStringLiteral("/<type>/<id>"),
              AsyncRouteHandler([items](ServerRequest request) { return deleteUnitType(items, std::move(request)); }));
}
