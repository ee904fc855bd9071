#include "catalogs_api_provider.h"

#include "models/app_exception.h"

namespace {

const QString kSynchronizations = QStringLiteral("synchronizations/");

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

QString kindOf(const HttpReply &reply)
{
    if (reply.body.isEmpty())
        return QStringLiteral("vacío");
    if (!reply.json.isValid())
        return QStringLiteral("texto no JSON");
    return QString::fromLatin1(reply.json.typeName());
}

} // namespace

CatalogsApiProvider::CatalogsApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : ApiClientBase(apiUrl + kSynchronizations, std::move(logger))
{
}

void CatalogsApiProvider::updateBaseUrl(const QString &url, int mode)
{
    if (mode == 1) {
        setBaseApiUrl(url);
        setLocal(true);
    } else {
        setBaseApiUrl(url + kSynchronizations);
        setLocal(false);
    }
}

QCoro::Task<std::optional<QVariantMap>> CatalogsApiProvider::getAllCatalogs()
{
    HttpReply reply;
    try {
        reply = co_await get(urlFor(QStringLiteral("configurations/tables")));
    } catch (...) {
        logError(QStringLiteral("Error inesperado en getAllCatalogs: ") + Logger::describeCurrentException());
        throw;
    }
    if (!reply.ok()) {
        const QString message = failureMessage(reply, QStringLiteral("Error de conexión"));
        logError(QStringLiteral("Error al obtener los catálogos: ") + message);
        throw RequestFailure(message, reply.status);
    }
    if (reply.status != 200)
        co_return std::nullopt;
    if (!isMap(reply.json)) {
        const QString error = QStringLiteral("Se esperaba un objeto JSON y se recibió ") + kindOf(reply)
            + QStringLiteral(" (") + QString::number(reply.body.size()) + QStringLiteral(" bytes)");
        logError(QStringLiteral("Error inesperado en getAllCatalogs: ") + error);
        throw FormatException(error);
    }
    co_return reply.json.toMap();
}

QCoro::Task<QList<QVariantMap>> CatalogsApiProvider::getCatalogItemsForSelection(QString tableName)
{
    QList<QVariantMap> out;
    try {
        const QVariantMap query{{QStringLiteral("tableName"), tableName},
                                {QStringLiteral("columnName"), QStringLiteral("description")}};
        const HttpReply reply = co_await get(urlFor(QStringLiteral("catalogs"), query));
        if (!reply.ok()) {
            const QString kind = reply.hasReply() ? QStringLiteral("HTTP ") + QString::number(reply.status)
                                                  : (reply.timedOut ? QStringLiteral("tiempo agotado")
                                                                    : QStringLiteral("conexión"));
            logError(QStringLiteral("Error de red (") + kind + QStringLiteral(") en getCatalogItemsForSelection: ")
                     + failureMessage(reply, QStringLiteral("Error de conexión")));
            co_return out;
        }
        const QVariantMap body = reply.object();
        const QVariant success = body.value(QStringLiteral("success"));
        const QVariant data = body.value(QStringLiteral("data"));
        if (!(success.typeId() == QMetaType::Bool && success.toBool())
            || data.typeId() != QMetaType::QVariantList)
            co_return out;
        for (const QVariant &element : data.toList()) {
            if (!isMap(element))
                continue;
            const QVariantMap entry = element.toMap();
            out.append({{QStringLiteral("id"), entry.value(QStringLiteral("id"))},
                        {QStringLiteral("description"), entry.value(QStringLiteral("description"))}});
        }
    } catch (...) {
        logError(QStringLiteral("Error inesperado en getCatalogItemsForSelection: ")
                 + Logger::describeCurrentException());
        out.clear();
    }
    co_return out;
}
