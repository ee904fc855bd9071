#pragma once

#include "base_local_data_source.h"

#include "models/configuration.h"
#include "models/inventory_configuration.h"

// A table of the tenant's settings. The device keeps the row the back office
// sends; the active row is the first (lowest id) whose sync state is not
// "PENDING_DELETE".
template<typename T>
class SettingsLocalDataSource : public BaseLocalDataSource<T>
{
public:
    // `what` names the settings in the log lines ("configuración").
    SettingsLocalDataSource(QString tableName, QString what, DatabaseHelper &helper, std::shared_ptr<Logger> logger);

    // Stores the row without its id and gives the new id.
    qint64 insertItem(const T &settings) override;
    // Rewrites row `id`, which keeps its id; gives the rows changed (0 when
    // no row has that id).
    int updateItem(const T &settings, qint64 id) override;

protected:
    std::optional<T> activeRecord();

private:
    QString m_what;
};

// The tenant's general settings ("configurations").
class ConfigurationLocalDataSource : public SettingsLocalDataSource<Configuration>
{
public:
    explicit ConfigurationLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                          std::shared_ptr<Logger> logger = Logger::shared());

    std::optional<Configuration> getActiveConfiguration() { return activeRecord(); }
};

// The tenant's inventory switches ("inventory_configurations"), kept like the
// general settings.
class InventoryConfigurationLocalDataSource : public SettingsLocalDataSource<InventoryConfiguration>
{
public:
    explicit InventoryConfigurationLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                                   std::shared_ptr<Logger> logger = Logger::shared());

    std::optional<InventoryConfiguration> getActiveInventoryConfiguration() { return activeRecord(); }
};

extern template class SettingsLocalDataSource<Configuration>;
extern template class SettingsLocalDataSource<InventoryConfiguration>;
