/*
 * Fetches establishments over HTTP and turns the JSON replies into Establishment objects. The list
 * and the single record treat failure differently. For the list, fetchEstablishments logs a
 * failure and gives nullopt, which getEstablishments replaces with a built-in list. For one record
 * nothing is substituted: getEstablishment throws, so its caller must handle exceptions.
 */
#include "establishment_api_provider.h"

#include "models/app_exception.h"

using ApiClientDetail::describeBody;
using ApiClientDetail::isListValue;
using ApiClientDetail::isObjectValue;

QList<Establishment> EstablishmentApiProvider::defaultEstablishments()
{
    Establishment main;
    main.id = 1;
    main.remoteId = 1;
    main.description = QStringLiteral("Establecimiento Principal");
    main.address = QStringLiteral("Dirección Principal");
    main.code = QStringLiteral("001");
    main.createdAt = DateTime::now();
    main.updatedAt = main.createdAt;
    main.defaultDocumentType03 = false;
    main.printerDocumentType01 = true;
    main.printerDocumentType03 = true;
    main.printerDocumentType80 = true;
    main.syncStatus = QStringLiteral("SYNCED");
    return {main};
}

// The optional keeps failure apart from emptiness: nullopt stands for no reply, a status other
// than 200 or an exception, while an empty list is a successful answer.
QCoro::Task<std::optional<QList<Establishment>>> EstablishmentApiProvider::fetchEstablishments(
    std::optional<DateTime> lastSyncTime)
{
    try {
        QVariantMap query;
        // Without a time the parameter is left out altogether, not sent empty.
        if (lastSyncTime)
            query.insert(QStringLiteral("last_sync_time"), lastSyncTime->toIsoString());
        const HttpReply reply = co_await get(urlFor(QStringLiteral("establishments/records"), query));
        if (!reply.hasReply()) {
            logError(QStringLiteral("Error al cargar establecimientos (HTTP): ")
                     + failureMessage(reply, QStringLiteral("Error de conexión")));
            co_return std::nullopt;
        }
        if (reply.status != 200) {
            logError(QStringLiteral("Error HTTP ") + QString::number(reply.status)
                     + QStringLiteral(" al cargar establecimientos. Body: ") + describeBody(reply));
            co_return std::nullopt;
        }
        QList<Establishment> out;
        // A list keeps its object elements, so three elements with one null give two
        // establishments. A bare object becomes a list of one, and other JSON gives an empty list.
        if (isListValue(reply.json)) {
            for (const QVariant &element : reply.json.toList()) {
                if (isObjectValue(element))
                    out.append(Establishment::fromMap(element.toMap()));
            }
        } else if (isObjectValue(reply.json)) {
            out.append(Establishment::fromMap(reply.json.toMap()));
        }
        co_return out;
    } catch (...) {
        logError(QStringLiteral("Error inesperado en getEstablishments"), Logger::describeCurrentException());
    }
    co_return std::nullopt;
}

QCoro::Task<QList<Establishment>> EstablishmentApiProvider::getEstablishments(std::optional<DateTime> lastSyncTime)
{
    auto list = co_await fetchEstablishments(std::move(lastSyncTime));
    // Tests the optional, not the list: an empty list from the server is returned as it is.
    if (!list)
        co_return defaultEstablishments();
    co_return std::move(*list);
}

QCoro::Task<Establishment> EstablishmentApiProvider::getEstablishment(qint64 id)
{
    const QString unexpected = QStringLiteral("Error inesperado en getEstablishmentById: ");
    const QString failure = QStringLiteral("Error al cargar establecimiento: ");
    const HttpReply reply =
        co_await getLogged(urlFor(QStringLiteral("establishments/record/") + QString::number(id)), unexpected);
    requireOkLogged(reply, failure);
    // Outside the try below, so this refusal is logged once. A 204 arriving here would throw
    // "Respuesta inesperada (HTTP 204) sin establecimiento"; only the log line carries the prefix.
    if (reply.status != 200) {
        const QString message = QStringLiteral("Respuesta inesperada (HTTP ") + QString::number(reply.status)
                                + QStringLiteral(") sin establecimiento");
        logError(failure + message);
        throw RequestFailure(message, reply.status);
    }
    try {
        const QVariantMap body = reply.object();
        // Thrown inside the try so that the catch logs it too.
        if (!isObjectValue(reply.json))
            throw FormatException(QStringLiteral("Se esperaba un objeto JSON: ") + describeBody(reply));
        const QVariant data = body.value(QStringLiteral("data"));
        // Accepts both {"data": {...}} and the bare record: unless "data" holds an object, the
        // whole body is read.
        co_return Establishment::fromMap(isObjectValue(data) ? data.toMap() : body);
    } catch (...) {
        logger()->errorAndRethrow(unexpected);
    }
}
