/*
 * Answers list, lookup, create, update and delete requests for persons under one path prefix,
 * where a path segment names the kind. Registration obtains the local store, binds it to plain
 * handler functions and adds them to the route table; the writing handlers are wrapped so that a
 * synchronisation can follow them. Create and update share two steps that must come in order:
 * check that the person is identified, then fill in the time stamps before the row is rewritten.
 * Both also set a pending status on the person before storing it. The handlers choose the status
 * and text of their failures themselves.
 */
#include "person_routes.h"

#include "route_helpers.h"

#include "core/date_time.h"

#include "core/container.h"
#include "core/logger.h"
#include "local/person_local_data_source.h"
#include "local/sql.h"
#include "models/app_exception.h"
#include "remote/sync_service.h"

#include <exception>
#include <memory>

namespace {

const QString Prefix = QStringLiteral("/api/persons");
const QString Table = QStringLiteral("persons");
const QString NotFound = QStringLiteral("Persona no encontrada");
// The two kinds serve both as path segment and as the value of the "type" filter, so the spelling
// in the path must match the one stored in the rows.
const QString Customers = QStringLiteral("customers");
const QString Suppliers = QStringLiteral("suppliers");

using Persons = std::shared_ptr<PersonLocalDataSource>;
using Handler = ServerReply (*)(PersonLocalDataSource &, const ServerRequest &);

QString typeOf(const ServerRequest &request)
{
    return request.pathParam(QStringLiteral("type"));
}

// Searches in one of two ways: an exact match when the request names a real column, else a text
// search over name, number and type. The path's kind limits both.
ServerReply listPersons(PersonLocalDataSource &persons, const ServerRequest &request)
{
    try {
        const QString column = request.queryValue(QStringLiteral("column"));
        // The column name comes from the client, so it counts only when the table really has it.
        // An unknown name is not an error: the request falls back to the text search below.
        const bool knownColumn = !column.isEmpty() && Sql::isColumn(Table, column);
        const RouteHelpers::ListParams params = RouteHelpers::readTableListParams(request, Table);

        QVariantMap filters;
        const QString type = typeOf(request);
        // Another kind in the path adds no filter, so the list is then not narrowed by kind.
        if (type == Customers || type == Suppliers)
            filters.insert(QStringLiteral("type"), type);
        QStringList searchColumns;
        QString search;
        // The test is isNull, not isEmpty: an empty but non-null search text is still matched
        // exactly against the column, while the text search below needs a non-empty one.
        if (knownColumn && !params.search.isNull()) {
            // An exact match on one column; "remote_id" stands for the local id.
            const QString key = column == QLatin1String("remote_id") ? QStringLiteral("id") : column;
            // The kind of the path still holds: "type" asked for another kind
            // matches nobody, it does not replace the path's kind.
            if (filters.contains(key) && filters.value(key).toString() != params.search)
                return RouteHelpers::listReply({}, RouteHelpers::pageMetadata(request, 0, params.pageSize, params.page));
            // For the customers path with column "number" and search text "20", the filters become
            // type=customers and number=20. With column "type" and text "customers" the same value
            // is written again and nothing changes.
            filters.insert(key, params.search);
        } else if (!params.search.isEmpty()) {
            searchColumns = {QStringLiteral("name"), QStringLiteral("number"), QStringLiteral("type")};
            search = params.search;
        }

        return RouteHelpers::storePage(persons, request, params, {filters, searchColumns, search, {}, false});
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error obteniendo personas paginadas: "));
    }
}

ServerReply personByRemoteId(PersonLocalDataSource &persons, const ServerRequest &request)
{
    try {
        // The remote id goes through the filtered page query, asking for page 1 with one row, so
        // at most the first match is answered.
        const QVariantMap filters{{QStringLiteral("remote_id"), RouteHelpers::pathId(request)}};
        const QList<Person> found = persons.getPaginatedItems(1, 1, filters);
        if (found.isEmpty())
            return ServerReply::plainError(404, NotFound);
        return ServerReply::json(QVariantMap{{QStringLiteral("data"), found.first().toMapForApiLocal()}});
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error obteniendo persona por remote_id: "));
    }
}

ServerReply personById(PersonLocalDataSource &persons, const ServerRequest &request)
{
    // The lookup is passed as a function, so the path id is read and the store asked only when the
    // helper calls it.
    return RouteHelpers::plainRecord([&] { return persons.getItemById(RouteHelpers::pathId(request)); },
                                     &Person::toMapForApiLocal, NotFound,
                                     QStringLiteral("Error obteniendo persona por ID: "));
}

// Sent with status 400 by both create and update when isIdentified says no.
const QString MissingData =
    QStringLiteral("Faltan datos de la persona: nombre, número y tipo de documento son obligatorios");

// Whether the person carries what identifies it.
bool isIdentified(const Person &person)
{
    // Trimming makes a value of blanks count as missing: the name "  " fails even when the number
    // and document type are filled in.
    return !person.name.trimmed().isEmpty() && !person.number.trimmed().isEmpty()
        && !person.identityDocumentTypeId.trimmed().isEmpty();
}

// An update rewrites the whole row: without its creation time the stored
// one stands (a row cannot lose it), and the update time is now when the
// body gives none. False when no row has the id.
bool keepStamps(PersonLocalDataSource &persons, Person &person, qint64 id)
{
    if (!person.createdAt) {
        const std::optional<Person> stored = persons.getItemById(id);
        if (!stored)
            return false;
        // The stored row may itself lack a creation time; the present moment then takes its place,
        // so the rewritten row has one in either case.
        person.createdAt = stored->createdAt.value_or(DateTime::stampNow());
    }
    if (!person.updatedAt)
        person.updatedAt = DateTime::stampNow();
    return true;
}

// POST "/<type>": creates a person, or updates one when the body has an id.
ServerReply savePerson(PersonLocalDataSource &persons, const ServerRequest &request)
{
    try {
        // What reading the body throws goes to the outermost handler below, before the store has
        // been touched.
        Person person = Person::fromMap(RouteHelpers::readJsonObject(request));
        // A person needs what identifies it, new or updated.
        if (!isIdentified(person))
            return ServerReply::plainError(400, MissingData);
        if (!person.id) {
            // The stamps of a new person are ours.
            const DateTime now = DateTime::stampNow();
            // Stamps sent in the body are kept and only missing ones are filled. Both come from
            // the one instant taken above, so a person sent without stamps gets equal creation and
            // update times.
            if (!person.createdAt)
                person.createdAt = now;
            if (!person.updatedAt)
                person.updatedAt = now;
            // Set before the insert so that it is stored with the row; a status sent in the body
            // is overwritten.
            person.syncStatus = QStringLiteral("PENDING_CREATE");
            try {
                // The new id is put back into the person, because the reply is built from this
                // object and not from a fresh read.
                person.id = persons.insertItem(person);
            } catch (const PersonAlreadyExistsException &e) {
                // A duplicate is the one insert failure answered here; others pass on to the outer
                // handler and become a 500.
                return ServerReply::envelopeError(409, e.message());
            }
        } else {
            person.syncStatus = QStringLiteral("PENDING_UPDATE");
            try {
                // Must run before updateItem, which rewrites the whole row. A missing row is
                // raised as the same exception type that is caught below, so both ways of finding
                // it out end in one 404.
                if (!keepStamps(persons, person, *person.id))
                    throw PersonNotFoundException(*person.id);
                persons.updateItem(person, *person.id);
            } catch (const PersonNotFoundException &e) {
                return ServerReply::envelopeError(404, e.message());
            } catch (...) {
                // Keeps an unexpected update failure from reaching the outer handler, whose text
                // speaks of creating a person.
                return ServerReply::envelopeError(500, QStringLiteral("Error inesperado al actualizar la persona"));
            }
        }
        const QString message = typeOf(request) == Customers ? QStringLiteral("Cliente procesado exitosamente.")
                                                             : QStringLiteral("Proveedor procesado exitosamente.");
        return ServerReply::envelope(person.toMapForApiLocal(), message);
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error creando persona: "));
    }
}

// The path decides which row is updated: a PUT to "/customers/7" whose body says id 9 writes row
// 7, and the reply carries id 7.
ServerReply updatePerson(PersonLocalDataSource &persons, const ServerRequest &request)
{
    try {
        Person person = Person::fromMap(RouteHelpers::readJsonObject(request));
        const qint64 id = RouteHelpers::pathId(request);
        person.id = id;
        person.syncStatus = QStringLiteral("PENDING_UPDATE");
        // Checked before the store is asked, so an incomplete body gets 400 even when no row has
        // the id.
        if (!isIdentified(person))
            return ServerReply::plainError(400, MissingData);
        try {
            if (!keepStamps(persons, person, id))
                return ServerReply::plainError(404, NotFound);
            persons.updateItem(person, id); // writes nothing when no row has the id
        } catch (const PersonNotFoundException &) {
            return ServerReply::plainError(404, NotFound);
        }
        return ServerReply::json(person.toMapForApiLocal());
    } catch (...) {
        return RouteHelpers::plainFailure(500, QStringLiteral("Error actualizando persona: "));
    }
}

ServerReply deletePerson(PersonLocalDataSource &persons, const ServerRequest &request)
{
    return RouteHelpers::softDeleteReply(persons, request, QStringLiteral("Persona eliminada correctamente"),
                                         QStringLiteral("Error eliminando persona: "));
}

} // namespace

void PersonRoutes::registerRoutes(RouteWrapper &wrapper)
{
    // The routes below are added only when a store comes back; from then on the lambdas hold it by
    // shared pointer.
    const Persons persons = RouteHelpers::storeOrUnavailable<PersonLocalDataSource>(wrapper, Prefix);
    if (!persons)
        return;

    RouteGroup group(wrapper, Prefix);
    using Method = QHttpServerRequest::Method;

    const auto reading = [persons](Handler fn) { return RouteHelpers::onStore(persons, fn); };
    // A write, then (when it succeeded) the person synchronisation before the reply.
    const auto writing = [persons](Handler fn) {
        return RouteHelpers::writingThenSync(persons, fn, int(SyncService::Model::Person));
    };

    group.add(Method::Get, QStringLiteral("/<type>"), reading(&listPersons), group.queued());
    // The literal "remote" segment sets this lookup apart from the one by local id, which has one
    // segment fewer.
    group.add(Method::Get, QStringLiteral("/<type>/remote/<id>"), reading(&personByRemoteId));
    group.add(Method::Get, QStringLiteral("/<type>/<id>"), reading(&personById));
    group.add(Method::Post, QStringLiteral("/<type>"), writing(&savePerson));
    group.add(Method::Put, QStringLiteral("/<type>/<id>"), writing(&updatePerson));
    group.add(Method::Delete, QStringLiteral("/<type>/<id>"), writing(&deletePerson));
}
