#pragma once

#include "base_api_provider.h"

#include <QList>
#include <QVariantMap>

#include <optional>

// The HTTP client of the reference catalogues: the whole download
// ("configurations/tables", one object with a list per catalogue) and the id
// and description pairs of one catalogue ("catalogs") for pickers in client
// mode. A plain client on SyncRoutesClient (token rule, deadlines, 401
// re-login, the address per operating mode).
class CatalogsApiProvider : public SyncRoutesClient
{
public:
    using SyncRoutesClient::SyncRoutesClient;

    // Every catalogue: 200 gives the body (keys "person_types",
    // "document_types", ...), another 2xx status none. A failed request is
    // logged ("Error al obtener los catálogos: ") and thrown as
    // RequestFailure; a 200 body that is not an object is logged ("Error
    // inesperado en getAllCatalogs: ") and thrown.
    QCoro::Task<std::optional<QVariantMap>> getAllCatalogs();

    // GET "catalogs" with "tableName" and "columnName" = "description": the
    // envelope's "data" as maps with "id" and "description"; an empty list for
    // an unsuccessful envelope or any failure (logged). Never throws.
    QCoro::Task<QList<QVariantMap>> getCatalogItemsForSelection(QString tableName);
};
