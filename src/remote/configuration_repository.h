#pragma once

#include "configuration_api_provider.h"
#include "local/configuration_local_data_source.h"

#include "core/date_time.h"
#include "core/logger.h"
#include "models/configuration.h"
#include "models/inventory_configuration.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The tenant's general and inventory configuration: kept in the local
// tables "configurations" and "inventory_configurations" in modes 0 and 2
// (filled at the first synchronisation, refreshed by date on every cycle),
// read from the shop server on each request in client mode.
class ConfigurationRepository
{
public:
    static inline const QString ConfigurationTable = QStringLiteral("configurations");
    static inline const QString InventoryTable = QStringLiteral("inventory_configurations");

    // Both stores are null in client mode.
    ConfigurationRepository(std::shared_ptr<ConfigurationApiProvider> provider,
                            std::shared_ptr<ConfigurationLocalDataSource> configurations,
                            std::shared_ptr<InventoryConfigurationLocalDataSource> inventoryConfigurations,
                            std::shared_ptr<Logger> logger = Logger::shared());

    // Local data is present (modes 0 and 2).
    bool isLocal() const { return m_configurations != nullptr; }

    // The first pull (nothing without local data): asks for both records
    // and stores each one that comes back over the stored active record when
    // there is one, else as a new row. Failures are logged ("Error en
    // sincronización inicial de configuraciones: ") and rethrown; what was
    // stored before stays.
    QCoro::Task<void> syncInitialConfigurations();

    // The cycle's pull (nothing without local data). Each record is asked
    // for with its own time: its table's sync mark, else its stored
    // updated_at. A record with no stored row, or no time to ask with, is
    // asked for whole. What comes back replaces the stored active record (it
    // keeps its local id) or is inserted when there is none. Failures are
    // logged ("Error en sincronización incremental de configuraciones: ") and
    // rethrown.
    QCoro::Task<void> syncConfigurationsByDate();

    // The later of the stored active records' updated dates; none without
    // local data or dates. Never throws ("Error obteniendo última fecha de
    // sincronización: " is logged).
    std::optional<DateTime> getLastSyncTime();

    // The stored active configuration (modes 0 and 2), else the server's;
    // none when there is none. Failures are logged ("Error obteniendo
    // configuración activa: ") and rethrown.
    QCoro::Task<std::optional<Configuration>> getActiveConfiguration();
    // The same for the inventory configuration ("Error obteniendo
    // configuración de inventario activa: ").
    QCoro::Task<std::optional<InventoryConfiguration>> getActiveInventoryConfiguration();

    // Forwards to the provider.
    void updateBaseUrl(const QString &url, int mode);

    const std::shared_ptr<ConfigurationApiProvider> &apiProvider() const { return m_provider; }

private:
    // Both pulls (nothing without local data); a failure is logged as
    // `failurePrefix` and the error, and rethrown.
    QCoro::Task<void> pullBoth(bool byDate, QString failurePrefix);
    QCoro::Task<void> pullConfiguration(bool byDate);
    QCoro::Task<void> pullInventoryConfiguration(bool byDate);
    // Stores a received record "SYNCED" with its back-office id, over the
    // stored active record (keeping its local id) or as a new row, and moves
    // the table's sync mark; a record that cannot be stored is logged.
    template<typename Record, typename Store>
    void storeReceived(Record record, const std::optional<Record> &active, Store &store, const QString &table);

    template<typename Record>
    using ByDate = QCoro::Task<std::optional<Record>> (ConfigurationApiProvider::*)(DateTime);
    template<typename Record>
    using Initial = QCoro::Task<std::optional<Record>> (ConfigurationApiProvider::*)();
    // One setting record: the changes since its sync mark (else since its
    // stored updated_at) when `byDate` and a record is stored, else the
    // initial one; what arrives is stored (storeReceived).
    template<typename Record, typename Store>
    QCoro::Task<void> pullRecord(Store &store, std::optional<Record> active, bool byDate, QString table,
                                 ByDate<Record> askByDate, Initial<Record> askInitial);

    std::shared_ptr<ConfigurationApiProvider> m_provider;
    std::shared_ptr<ConfigurationLocalDataSource> m_configurations;
    std::shared_ptr<InventoryConfigurationLocalDataSource> m_inventory;
    std::shared_ptr<Logger> m_logger;
};
