#include "configuration_local_data_source.h"

namespace {

const QString kConfigurations = QStringLiteral("configurations");
const QString kInventoryConfigurations = QStringLiteral("inventory_configurations");

// The first row of a settings table that is not waiting to be deleted.
std::optional<QVariantMap> activeRow(QSqlDatabase db, const QString &table)
{
    return Sql::selectOne(db,
                          QStringLiteral("SELECT * FROM ") + table
                              + QStringLiteral(" WHERE sync_status != ? ORDER BY id LIMIT 1"),
                          {QStringLiteral("PENDING_DELETE")});
}

// A settings row as written by an update: the row keeps its own id, so the
// update can never move it onto (and replace) another row.
QVariantMap withoutId(QVariantMap row)
{
    row.remove(QStringLiteral("id"));
    return row;
}

} // namespace

// ---- general settings -----------------------------------------------------------

ConfigurationLocalDataSource::ConfigurationLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Configuration>(kConfigurations, helper, std::move(logger))
{
}

std::optional<Configuration> ConfigurationLocalDataSource::getActiveConfiguration()
{
    return guarded(QStringLiteral("Error obteniendo configuración activa"), [&]() -> std::optional<Configuration> {
        const auto row = activeRow(database(), kConfigurations);
        if (!row)
            return std::nullopt;
        return Configuration::fromMap(*row);
    });
}

qint64 ConfigurationLocalDataSource::insertItem(const Configuration &configuration)
{
    return guarded(QStringLiteral("Error insertando configuración en ") + tableName(), [&] {
        return Sql::insert(database(), tableName(), withoutId(toMap(configuration)), Sql::Conflict::Replace);
    });
}

int ConfigurationLocalDataSource::updateItem(const Configuration &configuration, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando configuración ID: ") + QString::number(id), [&] {
        return Sql::update(database(), tableName(), withoutId(toMap(configuration)), QStringLiteral("id = ?"), {id},
                           Sql::Conflict::Replace);
    });
}

// ---- inventory settings ---------------------------------------------------------

InventoryConfigurationLocalDataSource::InventoryConfigurationLocalDataSource(DatabaseHelper &helper,
                                                                             std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<InventoryConfiguration>(kInventoryConfigurations, helper, std::move(logger))
{
}

std::optional<InventoryConfiguration> InventoryConfigurationLocalDataSource::getActiveInventoryConfiguration()
{
    return guarded(QStringLiteral("Error obteniendo configuración de inventario activa"),
                   [&]() -> std::optional<InventoryConfiguration> {
                       const auto row = activeRow(database(), kInventoryConfigurations);
                       if (!row)
                           return std::nullopt;
                       return InventoryConfiguration::fromMap(*row);
                   });
}

qint64 InventoryConfigurationLocalDataSource::insertItem(const InventoryConfiguration &configuration)
{
    return guarded(QStringLiteral("Error insertando configuración de inventario en ") + tableName(), [&] {
        return Sql::insert(database(), tableName(), withoutId(toMap(configuration)), Sql::Conflict::Replace);
    });
}

int InventoryConfigurationLocalDataSource::updateItem(const InventoryConfiguration &configuration, qint64 id)
{
    return guarded(QStringLiteral("Error actualizando configuración de inventario ID: ") + QString::number(id), [&] {
        return Sql::update(database(), tableName(), withoutId(toMap(configuration)), QStringLiteral("id = ?"), {id},
                           Sql::Conflict::Replace);
    });
}
