/*
 * Posts a link between a cash session and a document to a route on the API root and decides
 * whether it counts as created. The reply passes through checks in a fixed order: status,
 * readability of the body, then its "success" flag. Only after those is the returned link parsed,
 * and its absence does not undo the success.
 */
#include "cash_document_api_provider.h"

CashDocumentApiProvider::CashDocumentApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<CashDocument>(apiUrl, Endpoint, std::move(logger))
{
}

QString CashDocumentApiProvider::apiRoot() const
{
    QString root = baseApiUrl();
    const QString sync = QStringLiteral("synchronizations/");
    // Without the segment the address comes back whole. createCashDocument appends its path with
    // no separator, so the result has to end in "/".
    if (const qsizetype at = root.indexOf(sync); at >= 0)
        root.remove(at, sync.size());
    return root;
}

QCoro::Task<ApiResponse<std::optional<CashDocument>>> CashDocumentApiProvider::createCashDocument(QVariantMap body)
{
    ApiResponse<std::optional<CashDocument>> out;
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(apiRoot() + QStringLiteral("cash/cash_document"));
        request.json = body;
        const HttpReply reply = co_await send(std::move(request));
        if (!reply.ok()) {
            const QString description = reply.failureDescription();
            logError(QStringLiteral("Error creando CashDocument: ")
                     + (description.isEmpty() ? QStringLiteral("Error de conexión") : description));
            // The log above receives the failure description, while the caller's message is built
            // separately by failureMessage.
            out.message = failureMessage(reply, QStringLiteral("Error de conexión"));
            co_return out;
        }
        if (reply.status != 200 && reply.status != 201) {
            out.message = QStringLiteral("Error al crear CashDocument");
            co_return out;
        }
        if (!reply.body.trimmed().isEmpty() && !reply.json.isValid()) {
            // A body that cannot be read (cut short on the way) says nothing
            // of what was stored: the link stays unsent, and the next push
            // looks it up before posting it again.
            out.message = QStringLiteral("Respuesta no válida del servidor al crear CashDocument");
            logError(QStringLiteral("Error creando CashDocument: ") + out.message);
            co_return out;
        }
        const QVariantMap answer = reply.object();
        const QVariant success = answer.value(QStringLiteral("success"));
        // Only a real JSON boolean false refuses. A missing flag, or the text "false", lets the
        // reply go on as a success.
        if (success.typeId() == QMetaType::Bool && !success.toBool()) {
            // A refusal sent with a success status is still a refusal.
            out.message = failureMessage(reply, QStringLiteral("Error al crear CashDocument"));
            logError(QStringLiteral("Error creando CashDocument: ") + out.message);
            co_return out;
        }
        const QVariant data = answer.value(QStringLiteral("data"));
        if (data.typeId() == QMetaType::QVariantMap) {
            // This inner try keeps a parsing error away from the outer handler, which would report
            // failure for a link the server has accepted. Here the error costs only the data:
            // success is still set below.
            try {
                out.data = CashDocument::fromMap(data.toMap());
            } catch (...) {
                logError(QStringLiteral("No se pudo parsear CashDocument de la respuesta: ")
                         + Logger::describeCurrentException());
                out.data = std::nullopt;
            }
        }
        out.success = true;
        out.message = QStringLiteral("CashDocument creado exitosamente");
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        logError(QStringLiteral("Error inesperado creando CashDocument: ") + error);
        // Starting from a fresh result drops whatever was filled in before the throw, so a failure
        // carries nothing but its message.
        out = {};
        out.message = QStringLiteral("Error inesperado: ") + error;
    }
    co_return out;
}
