/*
 * Looks up a company by its RUC or a person by their DNI. ServiceRepository builds the request,
 * starts the provider's search and hands the task to lookUpData, which takes out the data or turns
 * the failure into one prefixed error. In between, lookUp checks the number, posts it and accepts
 * only a JSON object, which search then reads as the answer type.
 */
#include "service_provider.h"

#include "models/app_exception.h"


namespace {

const QString SunatRegistry = QStringLiteral("SUNAT");
const QString ReniecRegistry = QStringLiteral("RENIEC");

// Accepts only ASCII digits, where QChar::isDigit would let other scripts' digits through. An
// empty text passes, so the caller must check the length as well.
bool onlyDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The body of an answer in a log line: its kind and length, never its content.
QString shapeOf(const HttpReply &reply)
{
    // The first match wins, so an empty body is named before its JSON is looked at. The body [1,2]
    // gives "List, 5 bytes".
    const QString kind = reply.body.isEmpty()                              ? QStringLiteral("vacía")
        : reply.json.typeId() == QMetaType::QVariantList                   ? QStringLiteral("List")
        : reply.json.isValid()                                              ? QString::fromLatin1(reply.json.typeName())
                                                                            : QStringLiteral("texto no JSON");
    return kind + QStringLiteral(", ") + QString::number(reply.body.size()) + QStringLiteral(" bytes");
}

// The body of a look-up: the number as typed, without blanks around it.
ServiceRequest lookUpRequest(const QString &number, qint64 maxLength)
{
    ServiceRequest request;
    request.value = number.trimmed();
    // More than a limit: validationMessage picks the RUC or the DNI rule by this value.
    request.maxLength = maxLength;
    return request;
}

// Turns every failure of a look-up into one error with the registry's prefix.
template<typename Answer, typename Data>
QCoro::Task<Data> lookUpData(QCoro::Task<Answer> request, QString registry, std::shared_ptr<Logger> logger)
{
    // The task, registry and logger are taken by value, so they live in this coroutine's frame
    // while it waits.
    const QString prefix = QStringLiteral("Fallo al obtener datos de ") + registry + QStringLiteral(": ");
    try {
        const Answer answer = co_await std::move(request);
        if (answer.success && answer.data)
            co_return *answer.data;
        // Success without data is still a failure for the caller. This throw and the one below
        // land in the catch underneath, which adds the prefix, so they must not add it themselves.
        if (answer.success) {
            const QString text = QStringLiteral("No se encontraron datos de ") + registry + QStringLiteral(".");
            logger->error(text);
            throw AppException(text);
        }
        logger->error(prefix + answer.message);
        throw AppException(answer.message);
    } catch (...) {
        const QString description = Logger::describeCurrentException();
        logger->error(prefix + description);
        // Whatever was thrown, the caller gets an AppException; the original type ends here and
        // only its description is kept.
        throw AppException(prefix + description);
    }
}

} // namespace

ServiceProvider::ServiceProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : ApiClientBase(apiUrl, std::move(logger))
{
}

void ServiceProvider::updateBaseUrl(const QString &url, int mode)
{
    setBaseApiUrl(url);
    setLocal(mode == 1);
}

QString ServiceProvider::validationMessage(const ServiceRequest &request)
{
    const QString value = request.value.trimmed();
    if (request.maxLength == RucLength) {
        if (value.size() != RucLength || !onlyDigits(value))
            return QStringLiteral("El RUC debe tener 11 dígitos");
        return QString();
    }
    if (request.maxLength == DniLength) {
        if (value.size() != DniLength || !onlyDigits(value))
            return QStringLiteral("El DNI debe tener 8 dígitos");
        return QString();
    }
    // The length must be one of the two known ones: a maxLength of 9 is refused whatever the value
    // holds.
    return QStringLiteral("Tipo de documento no soportado");
}

QCoro::Task<QVariantMap> ServiceProvider::lookUp(QString path, ServiceRequest request, QString registry)
{
    const QString invalid = validationMessage(request);
    if (!invalid.isEmpty())
        throw AppException(invalid); // nothing is sent
    // The check trimmed only its own copy. Without this, " 12345678 " would pass as 8 digits and
    // go out with its blanks.
    request.value = request.value.trimmed();

    const HttpReply reply = co_await postJson(urlFor(path), request.toJson());
    // Tested before the shape of the body, since a failed request may also carry a JSON object,
    // which would otherwise be read as an answer. The log gets the failure's description, the
    // exception the message from failureMessage.
    if (!reply.ok()) {
        QString description = reply.failureDescription();
        if (description.isEmpty())
            description = QStringLiteral("Error de conexión");
        logError(QStringLiteral("Error en la petición a ") + registry + QStringLiteral(": ") + description);
        throw ApiException(failureMessage(reply, QStringLiteral("Error de conexión")));
    }
    if (!reply.isObject()) {
        const QString text = QStringLiteral("Respuesta inesperada del servidor (") + shapeOf(reply) + QLatin1Char(')');
        logError(QStringLiteral("Error inesperado: ") + text);
        throw FormatException(text);
    }
    co_return reply.object();
}

template<typename Response>
QCoro::Task<Response> ServiceProvider::search(QString path, ServiceRequest request, QString registry)
{
    // Awaited outside the try, so errors from lookUp pass through as they are and only a failure
    // in fromJson is logged here.
    const QVariantMap json = co_await lookUp(std::move(path), std::move(request), std::move(registry));
    try {
        co_return Response::fromJson(json);
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error inesperado: "));
    }
}

QCoro::Task<SunatApiResponse> ServiceProvider::searchSunatData(ServiceRequest request)
{
    co_return co_await search<SunatApiResponse>(QStringLiteral("service/ruc"), std::move(request), SunatRegistry);
}

QCoro::Task<ServiceResponse> ServiceProvider::searchReniecData(ServiceRequest request)
{
    co_return co_await search<ServiceResponse>(QStringLiteral("service/dni"), std::move(request), ReniecRegistry);
}

// A null logger is replaced by the shared one, because lookUpData uses the logger without checking
// it.
ServiceRepository::ServiceRepository(std::shared_ptr<ServiceProvider> provider, std::shared_ptr<Logger> logger)
    : m_provider(std::move(provider)),
      m_logger(logger ? std::move(logger) : Logger::shared())
{
}

QCoro::Task<SunatResponseData> ServiceRepository::getCompanyData(QString ruc)
{
    // A QCoro task starts when called and keeps its exception until awaited. A refused number
    // therefore surfaces inside lookUpData's try and gets the registry's prefix like any other
    // failure.
    auto answer = m_provider->searchSunatData(lookUpRequest(ruc, ServiceProvider::RucLength));
    co_return co_await lookUpData<SunatApiResponse, SunatResponseData>(std::move(answer), SunatRegistry, m_logger);
}

QCoro::Task<ServiceResponseData> ServiceRepository::getPersonData(QString dni)
{
    // With "1234567" nothing is posted: the 8-digit rule refuses it, and the caller gets the
    // RENIEC prefix followed by that reason.
    auto answer = m_provider->searchReniecData(lookUpRequest(dni, ServiceProvider::DniLength));
    co_return co_await lookUpData<ServiceResponse, ServiceResponseData>(std::move(answer), ReniecRegistry, m_logger);
}
