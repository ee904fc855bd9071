/*
 * Keeps the two settings records in step with the server and answers reads from the local tables
 * or the server. Both synchronisations run through pullBoth and then pullRecord, which chooses the
 * by-date or the initial request and hands the answer to storeReceived. The two record types share
 * that path through templates and pointers to provider methods. The sync mark links one cycle to
 * the next: it is written after a successful store and read before the next by-date request.
 */
#include "configuration_repository.h"

#include "repository_ids.h"
#include "store_or_server.h"

#include "core/installation_settings.h"

namespace {

const QString &kSynced = RepositoryIds::Synced;

// The time a record is asked for with: its table's sync mark, else its
// stored updated_at.
std::optional<DateTime> askSince(const QString &table, const std::optional<DateTime> &storedUpdatedAt)
{
    // The mark wins whenever there is one, even if the stored date is later.
    if (auto mark = InstallationSettings::instance()->syncMark(table))
        return mark;
    return storedUpdatedAt;
}

void recordMark(const QString &table, const std::optional<DateTime> &updatedAt)
{
    // A record without a date leaves the previous mark in place, so the next pull asks from the
    // same point again.
    if (updatedAt)
        InstallationSettings::instance()->setSyncMark(table, updatedAt->toUtc());
}

} // namespace

// A null logger is replaced by the shared one, because the methods use m_logger without testing
// it.
ConfigurationRepository::ConfigurationRepository(
    std::shared_ptr<ConfigurationApiProvider> provider, std::shared_ptr<ConfigurationLocalDataSource> configurations,
    std::shared_ptr<InventoryConfigurationLocalDataSource> inventoryConfigurations, std::shared_ptr<Logger> logger)
    : m_provider(std::move(provider)),
      m_configurations(std::move(configurations)),
      m_inventory(std::move(inventoryConfigurations)),
      m_logger(logger ? std::move(logger) : Logger::shared())
{
}

void ConfigurationRepository::updateBaseUrl(const QString &url, int mode)
{
    m_provider->updateBaseUrl(url, mode);
}

std::optional<DateTime> ConfigurationRepository::getLastSyncTime()
{
    if (!m_configurations)
        return std::nullopt;
    try {
        std::optional<DateTime> configurationTime;
        if (const auto active = m_configurations->getActiveConfiguration())
            configurationTime = active->updatedAt;
        std::optional<DateTime> inventoryTime;
        if (m_inventory) {
            if (const auto active = m_inventory->getActiveInventoryConfiguration())
                inventoryTime = active->updatedAt;
        }
        // With 10:00 for the configuration and 12:00 for the inventory the answer is 12:00; with
        // one date missing, the other is returned.
        if (configurationTime && inventoryTime)
            return *configurationTime < *inventoryTime ? inventoryTime : configurationTime;
        return configurationTime ? configurationTime : inventoryTime;
    } catch (...) {
        m_logger->error(QStringLiteral("Error obteniendo última fecha de sincronización: ")
                        + Logger::describeCurrentException());
    }
    return std::nullopt;
}

template<typename Record, typename Store>
void ConfigurationRepository::storeReceived(Record record, const std::optional<Record> &active, Store &store,
                                            const QString &table)
{
    // Has to run while record.id still holds what the server sent; the branches below overwrite it
    // with the local id or clear it.
    record.remoteId = RepositoryIds::backOfficeId(record.remoteId, record.id);
    record.syncStatus = kSynced;
    try {
        // An active record without a local id cannot be updated, so it takes the insert branch.
        if (active && active->id) {
            record.id = active->id;
            store.updateItem(record, *active->id);
        } else {
            record.id.reset();
            store.insertItem(record);
        }
        // Comes after the store call on purpose: if storing throws, the mark does not move and the
        // next by-date pull covers the same span again.
        recordMark(table, record.updatedAt);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al guardar registro sincronizado en ") + table + QStringLiteral(": ")
                        + Logger::describeCurrentException());
    }
}

// `store` and the members are used again after the request has been awaited, so the repository has
// to stay alive until the pull ends.
template<typename Record, typename Store>
QCoro::Task<void> ConfigurationRepository::pullRecord(Store &store, std::optional<Record> active, bool byDate,
                                                      QString table, ByDate<Record> askByDate,
                                                      Initial<Record> askInitial)
{
    // Without a stored record the mark is not even looked at. A table that was emptied while its
    // mark remained is therefore filled with the whole record instead of being asked only for
    // later changes.
    std::optional<DateTime> since;
    if (byDate && active)
        since = askSince(table, active->updatedAt);
    std::optional<Record> received;
    if (since)
        received = co_await (m_provider.get()->*askByDate)(*since);
    else
        received = co_await (m_provider.get()->*askInitial)();
    if (received)
        storeReceived(*received, active, store, table);
}

QCoro::Task<void> ConfigurationRepository::pullConfiguration(bool byDate)
{
    co_await pullRecord(*m_configurations, m_configurations->getActiveConfiguration(), byDate, ConfigurationTable,
                        &ConfigurationApiProvider::getConfigurationByDate,
                        &ConfigurationApiProvider::getConfigurationInitial);
}

QCoro::Task<void> ConfigurationRepository::pullInventoryConfiguration(bool byDate)
{
    if (!m_inventory)
        co_return;
    co_await pullRecord(*m_inventory, m_inventory->getActiveInventoryConfiguration(), byDate, InventoryTable,
                        &ConfigurationApiProvider::getInventoryConfigurationByDate,
                        &ConfigurationApiProvider::getInventoryConfigurationInitial);
}

QCoro::Task<void> ConfigurationRepository::syncInitialConfigurations()
{
    co_await pullBoth(false, QStringLiteral("Error en sincronización inicial de configuraciones: "));
}

QCoro::Task<void> ConfigurationRepository::syncConfigurationsByDate()
{
    co_await pullBoth(true, QStringLiteral("Error en sincronización incremental de configuraciones: "));
}

QCoro::Task<void> ConfigurationRepository::pullBoth(bool byDate, QString failurePrefix)
{
    if (!m_configurations)
        co_return;
    try {
        // The pulls run one after the other. A failed configuration request throws and skips the
        // inventory pull, whereas a record that could not be stored was already caught in
        // storeReceived and does not.
        co_await pullConfiguration(byDate);
        co_await pullInventoryConfiguration(byDate);
    } catch (...) {
        m_logger->errorAndRethrow(failurePrefix);
    }
}

QCoro::Task<std::optional<Configuration>> ConfigurationRepository::getActiveConfiguration()
{
    // The first lambda dereferences the store, so it may run only when the flag before it is true;
    // the second asks the server.
    co_return co_await readStoreOrServer<std::optional<Configuration>>(
        m_configurations != nullptr, [this] { return m_configurations->getActiveConfiguration(); }, [this] { return m_provider->getConfigurationInitial(); }, m_logger,
        QStringLiteral("Error obteniendo configuración activa: "));
}

QCoro::Task<std::optional<InventoryConfiguration>> ConfigurationRepository::getActiveInventoryConfiguration()
{
    // The flag tests the inventory store itself, so this read does not depend on whether the
    // configuration store is present.
    co_return co_await readStoreOrServer<std::optional<InventoryConfiguration>>(
        m_inventory != nullptr, [this] { return m_inventory->getActiveInventoryConfiguration(); }, [this] { return m_provider->getInventoryConfigurationInitial(); }, m_logger,
        QStringLiteral("Error obteniendo configuración de inventario activa: "));
}
