/*
 * Answers for the shop's settings, its catalogue tables and the identity look-ups. The general and
 * the inventory settings share one set of templates, which read the active row, write a body over
 * it and tell whether it has changed; a successful write is followed by a synchronisation.
 * Catalogues are read either all together or as one chosen column of one known table. Look-ups are
 * not answered from local data: the body is forwarded to the back office and its answer is rebuilt
 * through a typed model before it goes to the client.
 */
#include "configuration_routes.h"

#include "route_helpers.h"

#include "remote/base_api_provider.h"
#include "remote/sync_service.h"

#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/date_time.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "local/catalog_local_data_sources.h"
#include "local/configuration_local_data_source.h"
#include "local/person_local_data_source.h"
#include "local/sql.h"
#include "models/app_environment.h"
#include "models/identity_lookup.h"

#include <memory>
#include <optional>
#include <stdexcept>

using Method = QHttpServerRequest::Method;

namespace {

// The failure's text with the route's prefix, as a plain 500.
ServerReply failure(const QString &prefix)
{
    // The exception is not a parameter, so this belongs inside a catch block.
    return RouteHelpers::plainFailure(500, prefix);
}

// {"message": text} without content type (the "nothing changed" answers).
ServerReply bareMessage(int status, const QString &text)
{
    return ServerReply::raw(status, Json::encode(QVariantMap{{QStringLiteral("message"), text}}));
}

// A store from the container, or one of our own on the shared database when
// the container has none.
template<typename Store>
std::shared_ptr<Store> storeOf()
{
    if (Container::isRegistered<Store>())
        return Container::find<Store>();
    return std::make_shared<Store>();
}

// Every row of a catalogue table, each as the store writes it for clients.
template<typename Store>
QVariantList catalogueRows()
{
    // Runs anew for each request and keeps no rows in between, so a changed catalogue shows in the
    // next reply.
    const auto store = storeOf<Store>();
    QVariantList rows;
    for (const auto &entry : store->getAllItems())
        rows.append(store->toMapForApi(entry));
    return rows;
}

// "last_sync_time" as an instant; throws when it is not ISO-8601 text.
DateTime readSyncTime(const QString &text)
{
    // The exception thrown for unreadable text is caught by the ".../updated" handler, which makes
    // it a 500 with that route's prefix.
    const auto parsed = DateTime::parseIso(text);
    if (!parsed)
        throw std::invalid_argument("Fecha inválida en last_sync_time: " + text.toStdString());
    return *parsed;
}

// GET ".../updated": the record when it changed after "last_sync_time".
template<typename Record>
ServerReply changedSince(const ServerRequest &request, const std::optional<Record> &active,
                         const QString &notFoundText, const QString &unchangedText)
{
    const QString since = request.queryValue(QStringLiteral("last_sync_time"));
    // A null text means that no time was asked for. The route then acts as a plain read: the
    // active record, or 404 without one.
    if (since.isNull()) {
        if (!active)
            return ServerReply::plainError(404, notFoundText);
        return ServerReply::json(active->toMapForApiLocal());
    }
    const DateTime limit = readSyncTime(since);
    // Equal times count as unchanged: with a limit of 10:00, a record updated at 10:00 gives the
    // 404 and one updated at 10:01 is sent. A record without an update time also counts as
    // unchanged, as there is nothing to compare.
    if (active && (!active->updatedAt || *active->updatedAt <= limit))
        return bareMessage(404, unchangedText);
    // With a time given, a missing active row is answered as JSON null with a success status,
    // unlike the 404 of the branch without a time.
    return ServerReply::json(active ? QVariant(active->toMapForApiLocal()) : QVariant());
}

// The texts of one settings table's routes.
struct SettingsTexts {
    // addConfigurationRoutes fills these by position. All are plain strings, so a changed order
    // still compiles and only shows as the wrong text in a reply.
    QString notFound;     // GET: no active row
    QString readError;    // GET: failure prefix
    QString missing;      // PUT: no active row to write over
    QString writeError;   // PUT: failure prefix
    QString unchanged;    // ".../updated": not changed since the time asked
    QString changedError; // ".../updated": failure prefix
};

// PUT of a settings table: the body's values under the active row's id,
// then the synchronisation of the settings.
template<typename Store, typename Record>
QCoro::Task<ServerReply> writeSettings(std::shared_ptr<Store> store, std::optional<Record> (Store::*active)(),
                                       SettingsTexts texts, ServerRequest request)
{
    // Declared outside the try block because the reply is built from it after the synchronisation.
    std::optional<Record> written;
    try {
        const Record fromBody = Record::fromMap(RouteHelpers::readJsonObject(request));
        // Calls the getter through the member pointer, which lets one template serve stores whose
        // getters have different names.
        const std::optional<Record> current = ((*store).*active)();
        if (!current)
            co_return ServerReply::plainError(404, texts.missing);
        // The body cannot choose the row: if the active row has id 1 and the body says 9, row 1 is
        // the one written. The id is dereferenced without a test, so the store must return active
        // rows with their id set.
        const Record updated = fromBody.copyWith(*current->id);
        store->updateItem(updated, *current->id);
        written = updated;
    } catch (...) {
        co_return failure(texts.writeError);
    }
    // Reached only when the row is stored. Both settings tables use this same model, so an
    // inventory change also goes out with the configuration synchronisation.
    co_await RouteHelpers::runBackgroundSync(int(SyncService::Model::Configuration));
    // Shows the record as it was handed to the store; the row is not read again.
    co_return ServerReply::json(written->toMapForApiLocal());
}

// The routes of one settings table: GET `path` reads the active row, PUT
// `path` writes the body's values over it (then synchronises), GET
// `updatedPath` answers whether it changed after "last_sync_time".
template<typename Store, typename Record>
void addSettingsRoutes(RouteGroup &group, const QString &path, const QString &updatedPath,
                       std::shared_ptr<Store> store, std::optional<Record> (Store::*active)(),
                       const SettingsTexts &texts)
{
    // Store, getter and texts are captured by value, since the handler runs long after this
    // function and its reference parameters are gone.
    group.add(Method::Get, path, [store, active, texts](const ServerRequest &) {
        try {
            const std::optional<Record> record = ((*store).*active)();
            if (!record)
                return ServerReply::plainError(404, texts.notFound);
            return ServerReply::json(record->toMapForApiLocal());
        } catch (...) {
            return failure(texts.readError);
        }
    });

    // The coroutine is writeSettings, which takes its arguments by value, so the running task
    // holds its own copies and not references into this closure.
    group.add(Method::Put, path, AsyncRouteHandler([store, active, texts](ServerRequest request) {
                  return writeSettings(store, active, texts, std::move(request));
              }));

    group.add(Method::Get, updatedPath, [store, active, texts](const ServerRequest &request) {
        try {
            // The active row is read before the time is parsed, and both happen inside the try, so
            // either failing gives the same 500 prefix.
            return changedSince(request, ((*store).*active)(), texts.notFound, texts.unchanged);
        } catch (...) {
            return failure(texts.changedError);
        }
    });
}

void addConfigurationRoutes(RouteWrapper &wrapper, std::shared_ptr<ConfigurationLocalDataSource> general,
                            std::shared_ptr<InventoryConfigurationLocalDataSource> inventory)
{
    RouteGroup group(wrapper, QStringLiteral("/api/configurations"));

    // The record type is deduced from the getter's return type, so passing the getter is enough to
    // pick which model parses and writes the JSON.
    addSettingsRoutes(group, QStringLiteral("/"), QStringLiteral("/configuration/updated"), general,
                      &ConfigurationLocalDataSource::getActiveConfiguration,
                      {QStringLiteral("Configuración no encontrada"),
                       QStringLiteral("Error obteniendo configuración: "),
                       QStringLiteral("No se puede actualizar, la configuración no existe localmente"),
                       QStringLiteral("Error actualizando configuración: "),
                       QStringLiteral("No hay configuraciones actualizadas"),
                       QStringLiteral("Error obteniendo configuración actualizada: ")});
    addSettingsRoutes(group, QStringLiteral("/inventory-configurations"),
                      QStringLiteral("/inventory-configurations/updated"), inventory,
                      &InventoryConfigurationLocalDataSource::getActiveInventoryConfiguration,
                      {QStringLiteral("Configuración de inventario no encontrada"),
                       QStringLiteral("Error obteniendo configuración de inventario: "),
                       QStringLiteral("No se puede actualizar, la configuración de inventario no existe localmente"),
                       QStringLiteral("Error actualizando configuración de inventario: "),
                       QStringLiteral("No hay configuraciones de inventario actualizadas"),
                       QStringLiteral("Error obteniendo configuración de inventario actualizada: ")});

    // A missing row does not fail this route: its key is present with null, so a client can
    // receive one of the settings without the other.
    group.add(Method::Get, QStringLiteral("/all"), [general, inventory](const ServerRequest &) {
        try {
            const auto active = general->getActiveConfiguration();
            const auto activeInventory = inventory->getActiveInventoryConfiguration();
            return ServerReply::json(QVariantMap{
                {QStringLiteral("configuration"), active ? QVariant(active->toMapForApiLocal()) : QVariant()},
                {QStringLiteral("inventory_configuration"),
                 activeInventory ? QVariant(activeInventory->toMapForApiLocal()) : QVariant()},
            });
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo configuraciones: "));
        }
    });

    group.add(Method::Get, QStringLiteral("/tables"), [](const ServerRequest &) {
        try {
            // The keys are the names clients read and do not always match the table names:
            // "unitTypes" and "document_types" stand beside "cat_unit_types" and
            // "cat_document_types" in knownTables. The map is built in one expression, so a
            // failure in one catalogue turns the whole reply into a 500 and no partial set is
            // sent.
            return ServerReply::json(QVariantMap{
                {QStringLiteral("person_types"), catalogueRows<PersonTypesLocalDataSource>()},
                {QStringLiteral("document_types"), catalogueRows<CatDocumentTypesLocalDataSource>()},
                {QStringLiteral("affectation_igv_types"), catalogueRows<CatAffectationIgvTypesLocalDataSource>()},
                {QStringLiteral("identity_document_types"),
                 catalogueRows<CatIdentityDocumentTypesLocalDataSource>()},
                {QStringLiteral("currency_types"), catalogueRows<CatCurrencyTypesLocalDataSource>()},
                {QStringLiteral("cat_payment_method_types"), catalogueRows<CatPaymentMethodTypesLocalDataSource>()},
                {QStringLiteral("unitTypes"), catalogueRows<CatUnitTypeLocalDataSource>()},
                {QStringLiteral("payment_method_types"), catalogueRows<PaymentMethodTypesLocalDatasource>()},
                {QStringLiteral("state_types"), catalogueRows<StateTypeLocalDataSource>()},
                {QStringLiteral("cat_permissions"), catalogueRows<CatPermissionLocalDataSource>()},
            });
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo tablas de catálogos: "));
        }
    });
}

// ---------------------------------------------------------------------------
// Identity look-ups

// The back office's reply body for "details": its JSON when it is JSON,
// else its text.
QVariant replyDetails(const HttpReply &reply)
{
    // Tested first because an empty body has neither JSON nor text to show. The failure's
    // description takes its place, for instance when no request was sent.
    if (reply.body.isEmpty())
        return reply.failureDescription();
    if (reply.json.isValid())
        return reply.json;
    return QString::fromUtf8(reply.body);
}

// Forwards one look-up to the back office. The type in the path selects both the remote service
// and the model that reads the answer. Everything from the preferences onward is inside one try
// block, so an unexpected exception is logged and answered as a 500.
QCoro::Task<ServerReply> lookUp(ServerRequest request, std::chrono::milliseconds timeout)
{
    const QString type = request.pathParam(QStringLiteral("type"));
    try {
        // Read for each look-up and not at registration, so a changed subdomain takes effect
        // without registering the routes again.
        const QString subdomain = Preferences::instance()->getStringOr(QStringLiteral("subdomain"), QString());
        const QVariantMap body = RouteHelpers::readJsonObject(request);
        // The type becomes part of the outgoing address, so only these two words get past this
        // point.
        if (type != QLatin1String("dni") && type != QLatin1String("ruc")) {
            ServerReply reply = ServerReply::plainError(400, QStringLiteral("Tipo de servicio no soportado: ") + type);
            reply.withHeader("Content-Type", "application/json");
            co_return reply;
        }

        const AppEnvironment environment(subdomain);
        // Joined without a slash before "service/", so the base address has to end in one. For
        // "dni" the added part is "service/dni".
        const QString address = environment.baseApiUrl() + QStringLiteral("service/") + type;
        // One client per look-up: its base address follows the current
        // subdomain, and the desktop's own token goes only to that address.
        const auto client = std::make_shared<ApiClientBase>(environment.baseApiUrl());
        // Bounds the wait for the back office with the value given at registration.
        client->setRequestTimeout(timeout);
        HttpRequest outgoing;
        outgoing.method = "POST";
        outgoing.url = QUrl(address);
        outgoing.json = QVariant(body);
        // A refused desktop token is answered as the back office answers it.
        outgoing.retryOnUnauthorized = false;

        HttpReply answer;
        // Without an address nothing is sent. The reply object gets only an error text and then
        // passes through the same ok() test as a real answer, so both cases share one way of
        // reporting.
        if (!BackofficeAddress::isConfigured()) {
            answer.errorText = QStringLiteral("La dirección del servidor central no está configurada");
        } else {
            // Client and request are locals of this coroutine, so they stay alive in its frame
            // until the answer has arrived.
            QCoro::Task<HttpReply> sending = client->send(outgoing);
            answer = co_await std::move(sending);
        }

        if (!answer.ok()) {
            Logger::shared()->error(QStringLiteral("Error en la petición al API remota: ")
                                    + answer.failureDescription());
            // The client gets a 500 for a failed remote request whatever status the back office
            // gave; the particulars are under "details".
            const QVariantMap error{
                {QStringLiteral("error"), QStringLiteral("Error en la petición al API remota")},
                {QStringLiteral("details"), replyDetails(answer)},
            };
            co_return ServerReply::json(error, 500);
        }

        // A successful status is not enough: a list or plain text cannot be read by the models
        // below, so it is thrown into the general failure.
        if (!answer.isObject())
            throw std::runtime_error("la respuesta del API remota no es un objeto JSON");
        const QVariantMap data = answer.object();
        // The answer is passed through a model and written out again, so the client sees the
        // model's form and not the raw remote body. Both sides are wrapped in QVariant because the
        // two branches of the conditional need one common type.
        const QVariant payload = type == QLatin1String("dni") ? QVariant(ServiceResponse::fromJson(data).toJson())
                                                              : QVariant(SunatApiResponse::fromJson(data).toJson());
        co_return ServerReply::json(payload);
    } catch (...) {
        // Taken while the exception is current and used for both the log and the reply.
        const QString why = Logger::describeCurrentException();
        Logger::shared()->error(QStringLiteral("Error inesperado: ") + why);
        co_return ServerReply::plainError(500, QStringLiteral("Error inesperado: ") + why);
    }
}

} // namespace

// ---------------------------------------------------------------------------

void ConfigurationRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // Both stores are required together because the handlers share one group and "/all" reads
    // both. If either is missing, the whole group is registered as unavailable.
    if (!Container::isRegistered<ConfigurationLocalDataSource>()
        || !Container::isRegistered<InventoryConfigurationLocalDataSource>()) {
        RouteHelpers::addUnavailableRoutes(
            wrapper, QStringLiteral("/api/configurations"),
            {QStringLiteral("/configuration"), QStringLiteral("/inventory-configurations"), QStringLiteral("/all")},
            {QStringLiteral("/configuration"), QStringLiteral("/inventory-configurations")});
        return;
    }
    addConfigurationRoutes(wrapper, Container::find<ConfigurationLocalDataSource>(),
                           Container::find<InventoryConfigurationLocalDataSource>());
}

const QStringList &CatalogRoutes::knownTables()
{
    // These are the real table names, as they end up in SQL. Adding one makes its columns readable
    // through the catalogue route. The list is static, so the returned reference stays valid.
    static const QStringList tables{
        QStringLiteral("person_types"),
        QStringLiteral("cat_document_types"),
        QStringLiteral("cat_affectation_igv_types"),
        QStringLiteral("cat_identity_document_types"),
        QStringLiteral("cat_currency_types"),
        QStringLiteral("cat_payment_method_types"),
        QStringLiteral("cat_unit_types"),
        QStringLiteral("payment_method_types"),
        QStringLiteral("state_types"),
        QStringLiteral("cat_permissions"),
    };
    return tables;
}

void CatalogRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // The handler never uses this store, as it reads through LocalTableAccess; its registration
    // only decides whether the route is offered.
    if (!Container::isRegistered<CatIdentityDocumentTypesLocalDataSource>()) {
        RouteHelpers::addUnavailableRoutes(wrapper, QStringLiteral("/api/catalogs"), {QStringLiteral("/")}, {},
                                           QStringLiteral("Endpoint de Catálogos no disponible en modo Cliente"));
        return;
    }
    RouteGroup group(wrapper, QStringLiteral("/api/catalogs"));
    group.add(Method::Get, QStringLiteral("/"), [](const ServerRequest &request) {
        const QString table = request.queryValue(QStringLiteral("tableName"));
        const QString column = request.queryValue(QStringLiteral("columnName"));
        // Both names become SQL identifiers: only known tables and their
        // own columns get that far.
        if (table.isNull() || column.isNull() || !knownTables().contains(table) || !Sql::isColumn(table, column))
            return ServerReply::plainError(400, QStringLiteral("Los parámetros tableName y columnName son requeridos."));
        try {
            // The names were checked before this try block, so a bad one is a 400 and only a
            // failing read is a 500. A table without rows gives an empty list with the success
            // text.
            QVariantList rows;
            for (const QVariantMap &row : LocalTableAccess::getColumnsForSelection(table, column))
                rows.append(row);
            return ServerReply::envelope(rows, QStringLiteral("Catálogo obtenido exitosamente."));
        } catch (...) {
            return failure(QStringLiteral("Error obteniendo el catálogo: "));
        }
    });
}

void ServiceRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // Same registration with the default time limit; the other overload lets the caller choose it.
    registerRoutes(wrapper, DefaultLookupTimeout);
}

void ServiceRoutes::registerRoutes(RouteWrapper &wrapper, std::chrono::milliseconds lookupTimeout)
{
    // The person store only decides whether look-ups are offered and is not used by them. Without
    // it the function adds nothing, not even routes saying that the service is unavailable.
    if (!Container::isRegistered<PersonLocalDataSource>())
        return;
    RouteGroup group(wrapper, QStringLiteral("/api/service"));
    group.add(Method::Post, QStringLiteral("/<type>"),
              AsyncRouteHandler([lookupTimeout](ServerRequest request) -> QCoro::Task<ServerReply> {
                  // This lambda is a coroutine itself. Request and time limit are handed to lookUp
                  // by value before the first co_await, so nothing captured is read after the
                  // suspension.
                  QCoro::Task<ServerReply> running = lookUp(std::move(request), lookupTimeout);
                  ServerReply reply = co_await std::move(running);
                  co_return reply;
              }));
}
