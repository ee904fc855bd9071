/*
 * Serves the /api/users routes: a paged list, a single user, a user's module values, and creation,
 * update and deletion. registerRoutes obtains the shared user store and binds it to free handler
 * functions that take the store and the request. Users read from a body and users written to a
 * reply both pass through withoutSecrets, so credential members are dropped in both directions.
 * Writes go to the local store, and create and update mark the row with a pending sync status.
 * Handlers turn exceptions into plain error replies rather than letting them escape.
 */
#include "user_routes.h"

#include "route_helpers.h"

#include "core/container.h"
#include "core/logger.h"
#include "local/sql.h"
#include "local/user_local_data_source.h"
#include "models/app_exception.h"

#include <exception>
#include <memory>

namespace {

const QString Prefix = QStringLiteral("/api/users");
const QString Table = QStringLiteral("users");
const QString NotFound = QStringLiteral("Usuario no encontrado");

using Users = std::shared_ptr<UserLocalDataSource>;

// Whether a member name carries a credential: passwords, their hashes and
// salts, and tokens of any kind, in any spelling.
bool isSecretKey(const QString &key)
{
    // Lower-casing first makes the substring test ignore case: "passwordHash" becomes
    // "passwordhash" and matches "password". The match is on any part of the name, so a new
    // harmless member such as "hashtag" would be dropped too.
    const QString k = key.toLower();
    for (const char *word : {"password", "token", "salt", "hash", "secret"}) {
        if (k.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Takes the map by value, so the entries are removed from a copy and the caller's map stays whole.
QVariantMap withoutSecrets(QVariantMap map)
{
    map.removeIf([](const auto &entry) { return isSecretKey(entry.key()); });
    return map;
}

// A user as sent by a client: credentials are never taken from a body.
User userFromBody(const ServerRequest &request)
{
    return User::fromMap(withoutSecrets(RouteHelpers::readJsonObject(request)));
}

QVariantMap userJson(const User &user)
{
    return withoutSecrets(user.toMapForApiLocal());
}

ServerReply listUsers(UserLocalDataSource &users, const ServerRequest &request)
{
    try {
        // Parameters are read inside the try, so a failure in reading them gets the same 500 reply
        // as a failing query.
        const RouteHelpers::ListParams params = RouteHelpers::readTableListParams(request, Table);
        const QStringList searchColumns{QStringLiteral("name"), QStringLiteral("email")};
        return RouteHelpers::storePage(users, request, params, {{}, searchColumns, params.search, {}, false}, userJson);
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error obteniendo usuarios paginados: "));
    }
}

ServerReply userByRemoteId(UserLocalDataSource &users, const ServerRequest &request)
{
    // The path id is read inside the lookup, so a failure there arises where plainRecord runs it,
    // not in this function.
    return RouteHelpers::plainRecord([&] { return users.getUserWithRelations(RouteHelpers::pathId(request)); },
                                     userJson, NotFound, QStringLiteral("Error obteniendo usuario por ID: "));
}

ServerReply moduleValues(UserLocalDataSource &users, const ServerRequest &request)
{
    try {
        const QStringList values = users.getUserModuleValues(RouteHelpers::pathId(request));
        return ServerReply::json(QVariantMap{{QStringLiteral("values"), values}});
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error obteniendo módulos del usuario: "));
    }
}

ServerReply createUser(UserLocalDataSource &users, const ServerRequest &request)
{
    try {
        User user = userFromBody(request);
        // Set after the body is parsed, so a sync status sent by the client is overwritten.
        user.syncStatus = QStringLiteral("PENDING_CREATE");
        // The id given by the insert replaces the one from the body, and the reply then carries
        // it.
        user.id = users.insertUserWithRelations(user);
        return ServerReply::json(userJson(user));
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error creando usuario: "));
    }
}

ServerReply updateUser(UserLocalDataSource &users, const ServerRequest &request)
{
    try {
        const qint64 id = RouteHelpers::pathId(request);
        User user = userFromBody(request);
        // The stored row is read before anything is written: it decides the early 404 and supplies
        // the credentials that userFromBody has stripped.
        const auto stored = users.getItemById(id);
        if (!stored)
            return ServerReply::plainError(404, NotFound);
        // The sign-in hash and salt are the stored ones: a client never sets
        // them, and the rewrite of the row must not clear them.
        user.passwordHash = stored->passwordHash;
        user.passwordSalt = stored->passwordSalt;
        // The id in the path wins over an id in the body.
        user.id = id;
        user.syncStatus = QStringLiteral("PENDING_UPDATE");
        // The row can vanish between the read above and this write; zero is then answered as not
        // found.
        if (users.updateUserWithRelations(user, id) == 0)
            return ServerReply::plainError(404, NotFound);
        return ServerReply::json(userJson(user));
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error actualizando usuario: "));
    }
}

ServerReply deleteUser(UserLocalDataSource &users, const ServerRequest &request)
{
    return RouteHelpers::softDeleteReply(users, request, QStringLiteral("Usuario eliminado correctamente"),
                                         QStringLiteral("Error eliminando usuario: "));
}

} // namespace

void UserRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // Without a store none of the handlers below is registered.
    const Users users = RouteHelpers::storeOrUnavailable<UserLocalDataSource>(wrapper, Prefix);
    if (!users)
        return;

    RouteGroup group(wrapper, Prefix);
    RouteOptions admin;
    admin.requiresAdmin = true;
    using Method = QHttpServerRequest::Method;

    // The shared pointer is captured by value, so each handler keeps the store alive after this
    // function returns.
    const auto handler = [users](ServerReply (*fn)(UserLocalDataSource &, const ServerRequest &)) {
        return RouteHelpers::onStore(users, fn);
    };

    group.add(Method::Get, QStringLiteral("/"), handler(&listUsers));
    group.add(Method::Get, QStringLiteral("/<id>"), handler(&userByRemoteId));
    group.add(Method::Get, QStringLiteral("/<id>/module-values"), handler(&moduleValues));
    // The three writing routes carry the admin requirement; the reading routes above use the
    // group's default options.
    group.add(Method::Post, QStringLiteral("/"), handler(&createUser), admin);
    group.add(Method::Put, QStringLiteral("/<id>"), handler(&updateUser), admin);
    group.add(Method::Delete, QStringLiteral("/<id>"), handler(&deleteUser), admin);
}
