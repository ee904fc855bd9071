#include "configuration_repository.h"

#include "repository_ids.h"

#include "core/installation_settings.h"

namespace {

const QString &kSynced = RepositoryIds::Synced;

using RepositoryIds::positive;

// The time a record is asked for with: its table's sync mark, else its
// stored updated_at.
std::optional<DateTime> askSince(const QString &table, const std::optional<DateTime> &storedUpdatedAt)
{
    if (auto mark = InstallationSettings::instance()->syncMark(table))
        return mark;
    return storedUpdatedAt;
}

void recordMark(const QString &table, const std::optional<DateTime> &updatedAt)
{
    if (updatedAt)
        InstallationSettings::instance()->setSyncMark(table, updatedAt->toUtc());
}

} // namespace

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
        if (configurationTime && inventoryTime)
            return *configurationTime < *inventoryTime ? inventoryTime : configurationTime;
        return configurationTime ? configurationTime : inventoryTime;
    } catch (...) {
        m_logger->error(QStringLiteral("Error obteniendo última fecha de sincronización: ")
                        + Logger::describeCurrentException());
    }
    return std::nullopt;
}

QCoro::Task<void> ConfigurationRepository::pullConfiguration(bool byDate)
{
    const auto active = m_configurations->getActiveConfiguration();
    std::optional<DateTime> since;
    if (byDate && active)
        since = askSince(ConfigurationTable, active->updatedAt);
    std::optional<Configuration> received;
    if (since)
        received = co_await m_provider->getConfigurationByDate(*since);
    else
        received = co_await m_provider->getConfigurationInitial();
    if (!received)
        co_return;

    Configuration record = *received;
    record.remoteId = positive(record.remoteId) ? positive(record.remoteId) : positive(record.id);
    record.syncStatus = kSynced;
    try {
        if (active && active->id) {
            record.id = active->id;
            m_configurations->updateItem(record, *active->id);
        } else {
            record.id.reset();
            m_configurations->insertItem(record);
        }
        recordMark(ConfigurationTable, record.updatedAt);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al guardar registro sincronizado en ") + ConfigurationTable
                        + QStringLiteral(": ") + Logger::describeCurrentException());
    }
}

QCoro::Task<void> ConfigurationRepository::pullInventoryConfiguration(bool byDate)
{
    if (!m_inventory)
        co_return;
    const auto active = m_inventory->getActiveInventoryConfiguration();
    std::optional<DateTime> since;
    if (byDate && active)
        since = askSince(InventoryTable, active->updatedAt);
    std::optional<InventoryConfiguration> received;
    if (since)
        received = co_await m_provider->getInventoryConfigurationByDate(*since);
    else
        received = co_await m_provider->getInventoryConfigurationInitial();
    if (!received)
        co_return;

    InventoryConfiguration record = *received;
    record.remoteId = positive(record.remoteId) ? positive(record.remoteId) : positive(record.id);
    record.syncStatus = kSynced;
    try {
        if (active && active->id) {
            record.id = active->id;
            m_inventory->updateItem(record, *active->id);
        } else {
            record.id.reset();
            m_inventory->insertItem(record);
        }
        recordMark(InventoryTable, record.updatedAt);
    } catch (...) {
        m_logger->error(QStringLiteral("Error al guardar registro sincronizado en ") + InventoryTable
                        + QStringLiteral(": ") + Logger::describeCurrentException());
    }
}

QCoro::Task<void> ConfigurationRepository::syncInitialConfigurations()
{
    if (!m_configurations)
        co_return;
    try {
        co_await pullConfiguration(false);
        co_await pullInventoryConfiguration(false);
    } catch (...) {
        m_logger->error(QStringLiteral("Error en sincronización inicial de configuraciones: ")
                        + Logger::describeCurrentException());
        throw;
    }
}

QCoro::Task<void> ConfigurationRepository::syncConfigurationsByDate()
{
    if (!m_configurations)
        co_return;
    try {
        co_await pullConfiguration(true);
        co_await pullInventoryConfiguration(true);
    } catch (...) {
        m_logger->error(QStringLiteral("Error en sincronización incremental de configuraciones: ")
                        + Logger::describeCurrentException());
        throw;
    }
}

QCoro::Task<std::optional<Configuration>> ConfigurationRepository::getActiveConfiguration()
{
    try {
        if (m_configurations)
            co_return m_configurations->getActiveConfiguration();
        co_return co_await m_provider->getConfigurationInitial();
    } catch (...) {
        m_logger->error(QStringLiteral("Error obteniendo configuración activa: ") + Logger::describeCurrentException());
        throw;
    }
}

QCoro::Task<std::optional<InventoryConfiguration>> ConfigurationRepository::getActiveInventoryConfiguration()
{
    try {
        if (m_inventory)
            co_return m_inventory->getActiveInventoryConfiguration();
        co_return co_await m_provider->getInventoryConfigurationInitial();
    } catch (...) {
        m_logger->error(QStringLiteral("Error obteniendo configuración de inventario activa: ")
                        + Logger::describeCurrentException());
        throw;
    }
}
