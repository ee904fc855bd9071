#include "establishment_api_provider.h"

#include "models/app_exception.h"

namespace {

const QString kSynchronizations = QStringLiteral("synchronizations/");

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

// What a body is, for log lines: its kind and size, never its content.
QString describeBody(const HttpReply &reply)
{
    QString kind;
    if (reply.body.isEmpty())
        kind = QStringLiteral("vacío");
    else if (isMap(reply.json))
        kind = QStringLiteral("Map");
    else if (isList(reply.json))
        kind = QStringLiteral("List");
    else if (reply.json.isValid())
        kind = QString::fromLatin1(reply.json.typeName());
    else
        kind = QStringLiteral("texto no JSON");
    return kind + QStringLiteral(" (") + QString::number(reply.body.size()) + QStringLiteral(" bytes)");
}

} // namespace

EstablishmentApiProvider::EstablishmentApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : ApiClientBase(apiUrl + kSynchronizations, std::move(logger))
{
}

void EstablishmentApiProvider::updateBaseUrl(const QString &url, int mode)
{
    if (mode == 1) {
        setBaseApiUrl(url);
        setLocal(true);
    } else {
        setBaseApiUrl(url + kSynchronizations);
        setLocal(false);
    }
}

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

QCoro::Task<std::optional<QList<Establishment>>> EstablishmentApiProvider::fetchEstablishments(
    std::optional<DateTime> lastSyncTime)
{
    try {
        QVariantMap query;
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
        if (isList(reply.json)) {
            for (const QVariant &element : reply.json.toList()) {
                if (isMap(element))
                    out.append(Establishment::fromMap(element.toMap()));
            }
        } else if (isMap(reply.json)) {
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
    if (!list)
        co_return defaultEstablishments();
    co_return std::move(*list);
}

QCoro::Task<Establishment> EstablishmentApiProvider::getEstablishment(qint64 id)
{
    HttpReply reply;
    try {
        reply = co_await get(urlFor(QStringLiteral("establishments/record/") + QString::number(id)));
    } catch (...) {
        logError(QStringLiteral("Error inesperado en getEstablishmentById: ") + Logger::describeCurrentException());
        throw;
    }
    if (!reply.ok()) {
        const QString message = failureMessage(reply, QStringLiteral("Error de conexión"));
        logError(QStringLiteral("Error al cargar establecimiento: ") + message);
        throw RequestFailure(message, reply.status);
    }
    if (reply.status != 200) {
        const QString message = QStringLiteral("Respuesta inesperada (HTTP ") + QString::number(reply.status)
                                + QStringLiteral(") sin establecimiento");
        logError(QStringLiteral("Error al cargar establecimiento: ") + message);
        throw RequestFailure(message, reply.status);
    }
    try {
        const QVariantMap body = reply.object();
        if (!isMap(reply.json))
            throw FormatException(QStringLiteral("Se esperaba un objeto JSON: ") + describeBody(reply));
        const QVariant data = body.value(QStringLiteral("data"));
        co_return Establishment::fromMap(isMap(data) ? data.toMap() : body);
    } catch (...) {
        logError(QStringLiteral("Error inesperado en getEstablishmentById: ") + Logger::describeCurrentException());
        throw;
    }
}
