/*
 * Reads and writes quotations over HTTP and turns the JSON replies into Quotation values. Both
 * requests demand a strictly true "success" and turn exceptions into an empty or failed result, so
 * callers test the result instead of catching. The write leans on the read: a POST answered with a
 * bare id leads to a second request for the full record.
 */
#include "quotation_api_provider.h"

#include "client_mode_query.h"

namespace {

using ApiClientDetail::isIntegerValue;
using ApiClientDetail::isStrictTrue;

// An absent key or a value of another type gives an empty string, so a numeric message such as 5
// is not shown as "5" and callers need only isEmpty() to choose their default text.
QString textOf(const QVariantMap &body, const QString &key)
{
    const QVariant value = body.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace

QuotationApiProvider::QuotationApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Quotation>(apiUrl, Endpoint, std::move(logger))
{
}

QVariantMap QuotationApiProvider::clientModeRangeQuery(const GlobalQueryFilter &filter) const
{
    return ClientModeQuery::issueDateRange(filter);
}

QCoro::Task<std::optional<Quotation>> QuotationApiProvider::getItemWithRelationsById(qint64 id)
{
    try {
        const HttpReply reply = co_await get(resourceUrl(QStringLiteral("/record/") + QString::number(id)));
        if (!reply.ok())
            co_return std::nullopt;
        const QVariantMap body = reply.object();
        const QVariant data = body.value(QStringLiteral("data"));
        // An absent "data" is an invalid QVariant, so the type test rejects it too.
        if (!isStrictTrue(body.value(QStringLiteral("success"))) || data.typeId() != QMetaType::QVariantMap)
            co_return std::nullopt;
        co_return Quotation::fromMap(data.toMap());
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<ApiResponse<Quotation>> QuotationApiProvider::createOrUpdateItem(QVariantMap body)
{
    ApiResponse<Quotation> out;
    try {
        const HttpReply reply = co_await postJson(resourceUrl(), body, /*retryOnUnauthorized=*/false);
        // Tested before the body, so that a lost connection is not reported as an invalid reply.
        if (!reply.hasReply()) {
            out.message = reply.errorText.isEmpty() ? QStringLiteral("Error de conexión") : reply.errorText;
            co_return out;
        }
        if (!reply.isObject()) {
            out.message = QStringLiteral("Respuesta inválida del servidor");
            co_return out;
        }
        const QVariantMap json = reply.object();
        if (!isStrictTrue(json.value(QStringLiteral("success")))) {
            out.message = textOf(json, QStringLiteral("message"));
            if (out.message.isEmpty())
                out.message = QStringLiteral("Error desconocido");
            co_return out;
        }
        const QVariant data = json.value(QStringLiteral("data"));
        // With data 57, record 57 is fetched. If that yields nothing, control passes the map test
        // below and ends at the unsupported-format message, with success unset.
        if (isIntegerValue(data)) {
            // Only the id of the stored quotation: read it back.
            if (auto stored = co_await getItemWithRelationsById(data.toLongLong())) {
                out.data = std::move(*stored);
                out.success = true;
                out.message = textOf(json, QStringLiteral("message"));
                if (out.message.isEmpty())
                    out.message = QStringLiteral("Operación exitosa");
                co_return out;
            }
        }
        if (data.typeId() == QMetaType::QVariantMap) {
            out = ApiResponse<Quotation>::fromJson(json, [](const QVariant &value) {
                return Quotation::fromMap(value.toMap());
            });
            co_return out;
        }
        out.message = QStringLiteral("Formato de datos no soportado en respuesta");
    } catch (...) {
        // The exception may arrive with out partly filled; the reset drops those values before the
        // message is set.
        out = {};
        out.message = QStringLiteral("Error inesperado: ") + Logger::describeCurrentException();
    }
    co_return out;
}
