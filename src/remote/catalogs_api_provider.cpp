/*
 * Fetches the reference catalogues over HTTP, with two opposite ways of failing. The full download
 * logs a failure and throws it, so that a sync can stop and report it. The pick-list request logs
 * it and gives an empty list, so its result alone does not tell a failure from a catalogue without
 * entries.
 */
#include "catalogs_api_provider.h"

#include "models/app_exception.h"

using ApiClientDetail::isObjectValue;

QCoro::Task<std::optional<QVariantMap>> CatalogsApiProvider::getAllCatalogs()
{
    const QString unexpected = QStringLiteral("Error inesperado en getAllCatalogs: ");
    const HttpReply reply = co_await getLogged(urlFor(QStringLiteral("configurations/tables")), unexpected);
    requireOkLogged(reply, QStringLiteral("Error al obtener los catálogos: "));
    // Other 2xx answers, such as 204, pass the check above; they give none before the body is
    // looked at, since requireObjectLogged throws on a body that is not an object.
    if (reply.status != 200)
        co_return std::nullopt;
    co_return requireObjectLogged(reply, unexpected);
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
        // The type is tested before the value because toBool would also turn the number 1 or the
        // text "true" into true; here only a JSON boolean counts.
        if (!(success.typeId() == QMetaType::Bool && success.toBool())
            || data.typeId() != QMetaType::QVariantList)
            co_return out;
        for (const QVariant &element : data.toList()) {
            if (!isObjectValue(element))
                continue;
            const QVariantMap entry = element.toMap();
            out.append({{QStringLiteral("id"), entry.value(QStringLiteral("id"))},
                        {QStringLiteral("description"), entry.value(QStringLiteral("description"))}});
        }
    } catch (...) {
        logError(QStringLiteral("Error inesperado en getCatalogItemsForSelection: ")
                 + Logger::describeCurrentException());
        // Entries gathered before the exception are dropped, so a list cut short is not taken for
        // the whole catalogue.
        out.clear();
    }
    co_return out;
}
