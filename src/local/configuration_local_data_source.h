#pragma once

#include "base_local_data_source.h"

#include "models/configuration.h"
#include "models/inventory_configuration.h"

// The tenant's general settings ("configurations"). The device keeps the row
// the back office sends; the active configuration is the first row that is
// not waiting to be deleted.
class ConfigurationLocalDataSource : public BaseLocalDataSource<Configuration>
{
public:
    explicit ConfigurationLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                          std::shared_ptr<Logger> logger = Logger::shared());

    // The first row (lowest id) whose sync state is not "PENDING_DELETE".
    std::optional<Configuration> getActiveConfiguration();

    // Stores the row without its id and gives the new id.
    qint64 insertItem(const Configuration &configuration) override;
    // Rewrites row `id`, which keeps its id; gives the rows changed (0 when
    // no row has that id).
    int updateItem(const Configuration &configuration, qint64 id) override;
};

// The tenant's inventory switches ("inventory_configurations"), kept like the
// general settings.
class InventoryConfigurationLocalDataSource : public BaseLocalDataSource<InventoryConfiguration>
{
public:
    explicit InventoryConfigurationLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                                   std::shared_ptr<Logger> logger = Logger::shared());

    // The first row (lowest id) whose sync state is not "PENDING_DELETE".
    std::optional<InventoryConfiguration> getActiveInventoryConfiguration();

    qint64 insertItem(const InventoryConfiguration &configuration) override;
    int updateItem(const InventoryConfiguration &configuration, qint64 id) override;
};
