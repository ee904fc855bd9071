#pragma once

#include "base_api_provider.h"

#include "core/date_time.h"
#include "models/configuration.h"
#include "models/inventory_configuration.h"

#include <optional>

// The HTTP client of the tenant's two settings records: the general
// configuration ("configurations") and the inventory configuration
// ("configurations/inventory-configurations"). The reply body is the record
// itself. A plain client on SyncRoutesClient (token rule, deadlines, 401
// re-login, the address per operating mode).
//
// Replies: 200 with a body gives the record; 200 without one, any other 2xx
// status and 404 give none. Any other failure is logged as "Error en " +
// the operation + ": " + the message and thrown as RequestFailure; a body
// that is not a record is logged as "Error inesperado en " + the operation
// and thrown.
class ConfigurationApiProvider : public SyncRoutesClient
{
public:
    using SyncRoutesClient::SyncRoutesClient;

    QCoro::Task<std::optional<Configuration>> getConfigurationInitial();
    QCoro::Task<std::optional<InventoryConfiguration>> getInventoryConfigurationInitial();
    // The record when it changed after `time` (query "last_sync_time"). On the
    // shop server these ask its ".../updated" routes.
    QCoro::Task<std::optional<Configuration>> getConfigurationByDate(DateTime time);
    QCoro::Task<std::optional<InventoryConfiguration>> getInventoryConfigurationByDate(DateTime time);

private:
    // GET path [?last_sync_time=]: the record's JSON object or none.
    QCoro::Task<std::optional<QVariantMap>> fetchRecord(QString path, std::optional<DateTime> since,
                                                        QString operation);
};
