/*
 * Reads, inserts and rewrites settings rows for two tables through one template, whose subclasses
 * supply only the table name and the wording for error messages.
 */
#include "configuration_local_data_source.h"

template<typename T>
SettingsLocalDataSource<T>::SettingsLocalDataSource(QString tableName, QString what, DatabaseHelper &helper,
                                                    std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<T>(std::move(tableName), helper, std::move(logger))
    , m_what(std::move(what))
{
}

// Calls to the base class need `this->`: the base depends on T, so the compiler would not find its
// members by bare name.
template<typename T>
std::optional<T> SettingsLocalDataSource<T>::activeRecord()
{
    return this->guarded(QStringLiteral("Error obteniendo ") + m_what + QStringLiteral(" activa"), [&] {
        // With ids 1 (PENDING_DELETE), 2 and 3, row 2 is returned. A row whose sync_status is NULL
        // is skipped too, since NULL != ? is not true in SQL.
        return this->firstRecord(QStringLiteral(" WHERE sync_status != ? ORDER BY id LIMIT 1"),
                                 {QStringLiteral("PENDING_DELETE")});
    });
}

template<typename T>
qint64 SettingsLocalDataSource<T>::insertItem(const T &settings)
{
    return this->guarded(QStringLiteral("Error insertando ") + m_what + QStringLiteral(" en ") + this->tableName(),
                         [&] {
                             // The id is left out, so an id carried by the record cannot make
                             // Replace overwrite the row holding it.
                             return Sql::insert(this->database(), this->tableName(), this->rowWithoutId(settings),
                                                Sql::Conflict::Replace);
                         });
}

template<typename T>
int SettingsLocalDataSource<T>::updateItem(const T &settings, qint64 id)
{
    // The row is chosen by the `id` argument, not by the id inside `settings`.
    return this->guarded(QStringLiteral("Error actualizando ") + m_what + QStringLiteral(" ID: ") + QString::number(id),
                         [&] { return this->rewriteRow(this->database(), settings, id); });
}

// The template's bodies live in this .cpp, so each settings type needs an instantiation here to
// match the header's extern declaration, or linking fails.
template class SettingsLocalDataSource<Configuration>;
template class SettingsLocalDataSource<InventoryConfiguration>;

ConfigurationLocalDataSource::ConfigurationLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : SettingsLocalDataSource<Configuration>(QStringLiteral("configurations"), QStringLiteral("configuración"), helper,
                                             std::move(logger))
{
}

// A failed insert here is reported as "Error insertando configuración de inventario en
// inventory_configurations".
InventoryConfigurationLocalDataSource::InventoryConfigurationLocalDataSource(DatabaseHelper &helper,
                                                                             std::shared_ptr<Logger> logger)
    : SettingsLocalDataSource<InventoryConfiguration>(QStringLiteral("inventory_configurations"),
                                                      QStringLiteral("configuración de inventario"), helper,
                                                      std::move(logger))
{
}
