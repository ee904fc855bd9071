#pragma once

#include "local/catalog_local_data_sources.h"
#include "catalogs_api_provider.h"

#include "core/logger.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The reference catalogues: the one download that fills the ten local
// catalogue tables (modes 0 and 2), and the id and description pairs that
// pickers show (local tables, or the shop server in client mode).
class CatalogsRepository
{
public:
    // The catalogue tables in the order of the download, with the reply key
    // of each and the writer of its entries.
    struct CatalogueTable {
        QString replyKey;
        QString table;
        // Reads the reply's list and stores its entries in the table.
        void (*store)(DatabaseHelper &database, const std::shared_ptr<Logger> &logger, const QString &table,
                      const QVariantList &list);
    };
    static const QList<CatalogueTable> &catalogueTables();

    // `identityDocumentTypes` marks that the device keeps local catalogues
    // (null in client mode); the download builds the other stores on the
    // same database handle.
    CatalogsRepository(std::shared_ptr<CatalogsApiProvider> provider,
                       std::shared_ptr<CatIdentityDocumentTypesLocalDataSource> identityDocumentTypes,
                       std::shared_ptr<Logger> logger = Logger::shared());

    bool hasLocalCatalogs() const { return m_identityTypes != nullptr; }

    // The catalogue download (nothing without local catalogues): every
    // catalogue of the reply, table by table in the order above, each table
    // in one transaction. A code already stored keeps its row; only new
    // codes are added; a missing key leaves its table as it is. An entry that
    // cannot be read is logged and skipped. Failures are logged ("Error al
    // sincronizar todos los datos: ") and rethrown; tables already written
    // stay written.
    QCoro::Task<void> syncAllData();

    // The rows of one of the ten catalogue tables as maps with "id" and
    // "description": from the local table (modes 0 and 2), else from the
    // shop server. Never throws: any failure is logged ("Error al obtener
    // datos de catálogo: ") and gives an empty list.
    QCoro::Task<QList<QVariantMap>> getCatalogItemsForSelection(QString tableName);

    // Forwards to the provider.
    void updateBaseUrl(const QString &url, int mode);

    const std::shared_ptr<CatalogsApiProvider> &apiProvider() const { return m_provider; }

private:
    // Reads the reply's list under one key and stores it in its table.
    void storeCatalogue(const CatalogueTable &entry, const QVariantList &list);

    std::shared_ptr<CatalogsApiProvider> m_provider;
    std::shared_ptr<CatIdentityDocumentTypesLocalDataSource> m_identityTypes;
    std::shared_ptr<Logger> m_logger;
};
