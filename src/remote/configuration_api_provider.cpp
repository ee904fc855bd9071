/*
 * Fetches the two settings records over HTTP and turns their JSON into models. The four public
 * methods differ in route, time and operation name; each goes through fetchRecord for the request
 * and the reply check, then through readRecord for the parse. An absent record passes through both
 * steps as nullopt, so a caller can tell it from a failure, which arrives as an exception.
 */
#include "configuration_api_provider.h"

#include "models/app_exception.h"

namespace {

const QString kConfigurations = QStringLiteral("configurations");
const QString kInventory = QStringLiteral("configurations/inventory-configurations");

} // namespace

// The arguments are taken by value because they then live in the coroutine's frame and stay valid
// while the request is suspended.
QCoro::Task<std::optional<QVariantMap>> ConfigurationApiProvider::fetchRecord(QString path,
                                                                              std::optional<DateTime> since,
                                                                              QString operation)
{
    QVariantMap query;
    if (since)
        query.insert(QStringLiteral("last_sync_time"), since->toIsoString());
    const QString unexpected = QStringLiteral("Error inesperado en ") + operation + QStringLiteral(": ");
    const HttpReply reply = co_await getLogged(urlFor(path, query), unexpected);
    // Has to come before requireOkLogged, so that a missing record ends as none and not as a
    // logged failure.
    if (reply.status == 404)
        co_return std::nullopt;
    requireOkLogged(reply, QStringLiteral("Error en ") + operation + QStringLiteral(": "));
    // The shop server answers the JSON text null when it holds no record.
    if (reply.status != 200 || reply.body.trimmed().isEmpty() || reply.body.trimmed() == "null")
        co_return std::nullopt;
    QVariantMap body = requireObjectLogged(reply, unexpected);
    // Tolerate the common envelope around the record.
    const QVariant data = body.value(QStringLiteral("data"));
    // Both tests are needed: {"success":true,"data":{"id":5}} is unwrapped to {"id":5}, while a
    // record that merely has a "data" object of its own, without "success", is kept whole.
    if (ApiClientDetail::isObjectValue(data) && body.contains(QStringLiteral("success")))
        body = data.toMap();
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
        // There is no return after this call, so the function relies on it throwing.
        logger->errorAndRethrow(QStringLiteral("Error inesperado en ") + operation + QStringLiteral(": "));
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
    // Away from the shop server the route is the same as for the initial request, and only the
    // last_sync_time query tells the two apart.
    const QString path = isLocal() ? kInventory + QStringLiteral("/updated") : kInventory;
    const auto json = co_await fetchRecord(path, time, operation);
    co_return readRecord<InventoryConfiguration>(json, logger(), operation);
}
