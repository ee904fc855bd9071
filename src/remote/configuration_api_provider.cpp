#include "configuration_api_provider.h"

#include "models/app_exception.h"

namespace {

const QString kSynchronizations = QStringLiteral("synchronizations/");
const QString kConfigurations = QStringLiteral("configurations");
const QString kInventory = QStringLiteral("configurations/inventory-configurations");

bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

} // namespace

ConfigurationApiProvider::ConfigurationApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : ApiClientBase(apiUrl + kSynchronizations, std::move(logger))
{
}

void ConfigurationApiProvider::updateBaseUrl(const QString &url, int mode)
{
    if (mode == 1) {
        setBaseApiUrl(url);
        setLocal(true);
    } else {
        setBaseApiUrl(url + kSynchronizations);
        setLocal(false);
    }
}

QCoro::Task<std::optional<QVariantMap>> ConfigurationApiProvider::fetchRecord(QString path,
                                                                              std::optional<DateTime> since,
                                                                              QString operation)
{
    QVariantMap query;
    if (since)
        query.insert(QStringLiteral("last_sync_time"), since->toIsoString());
    HttpReply reply;
    try {
        reply = co_await get(urlFor(path, query));
    } catch (...) {
        logError(QStringLiteral("Error inesperado en ") + operation + QStringLiteral(": ")
                 + Logger::describeCurrentException());
        throw;
    }
    if (reply.status == 404)
        co_return std::nullopt;
    if (!reply.ok()) {
        const QString message = failureMessage(reply, QStringLiteral("Error de conexión"));
        logError(QStringLiteral("Error en ") + operation + QStringLiteral(": ") + message);
        throw RequestFailure(message, reply.status);
    }
    // The shop server answers the JSON text null when it holds no record.
    if (reply.status != 200 || reply.body.trimmed().isEmpty() || reply.body.trimmed() == "null")
        co_return std::nullopt;
    if (!isMap(reply.json)) {
        const QString error = QStringLiteral("Se esperaba un objeto JSON y se recibió ")
            + (reply.json.isValid() ? QString::fromLatin1(reply.json.typeName()) : QStringLiteral("texto no JSON"))
            + QStringLiteral(" (") + QString::number(reply.body.size()) + QStringLiteral(" bytes)");
        logError(QStringLiteral("Error inesperado en ") + operation + QStringLiteral(": ") + error);
        throw FormatException(error);
    }
    QVariantMap body = reply.json.toMap();
    // Tolerate the common envelope around the record.
    if (isMap(body.value(QStringLiteral("data"))) && body.contains(QStringLiteral("success")))
        body = body.value(QStringLiteral("data")).toMap();
    co_return body;
}

namespace {

template<typename T>
std::optional<T> readRecord(const std::optional<QVariantMap> &json, const std::shared_ptr<Logger> &logger,
                            const QString &operation)
{
    if (!json)
        return std::nullopt;
    try {
        return T::fromMap(*json);
    } catch (...) {
        logger->error(QStringLiteral("Error inesperado en ") + operation + QStringLiteral(": ")
                      + Logger::describeCurrentException());
        throw;
    }
}

} // namespace

QCoro::Task<std::optional<Configuration>> ConfigurationApiProvider::getConfigurationInitial()
{
    const QString operation = QStringLiteral("getConfigurationInitial");
    const auto json = co_await fetchRecord(kConfigurations, std::nullopt, operation);
    co_return readRecord<Configuration>(json, logger(), operation);
}

QCoro::Task<std::optional<InventoryConfiguration>> ConfigurationApiProvider::getInventoryConfigurationInitial()
{
    const QString operation = QStringLiteral("getInventoryConfigurationInitial");
    const auto json = co_await fetchRecord(kInventory, std::nullopt, operation);
    co_return readRecord<InventoryConfiguration>(json, logger(), operation);
}

QCoro::Task<std::optional<Configuration>> ConfigurationApiProvider::getConfigurationByDate(DateTime time)
{
    const QString operation = QStringLiteral("getConfigurationByDate");
    // The shop server answers changes on its own route.
    const QString path = isLocal() ? kConfigurations + QStringLiteral("/configuration/updated") : kConfigurations;
    const auto json = co_await fetchRecord(path, time, operation);
    co_return readRecord<Configuration>(json, logger(), operation);
}

QCoro::Task<std::optional<InventoryConfiguration>> ConfigurationApiProvider::getInventoryConfigurationByDate(
    DateTime time)
{
    const QString operation = QStringLiteral("getInventoryConfigurationByDate");
    const QString path = isLocal() ? kInventory + QStringLiteral("/updated") : kInventory;
    const auto json = co_await fetchRecord(path, time, operation);
    co_return readRecord<InventoryConfiguration>(json, logger(), operation);
}
