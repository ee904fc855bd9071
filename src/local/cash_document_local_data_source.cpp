/*
 * Reads and deletes rows of the cash_documents table through the shared base source, each database
 * call running inside guarded with a Spanish message that names the id concerned. Deletion comes
 * in two forms: a mark in sync_status, or removal of the row.
 */
#include "cash_document_local_data_source.h"

CashDocumentLocalDataSource::CashDocumentLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CashDocument>(QStringLiteral("cash_documents"), helper, std::move(logger))
{
}

QVariantMap CashDocumentLocalDataSource::toMapForApi(const CashDocument &link) const
{
    return backOfficeBody(link);
}

int CashDocumentLocalDataSource::softDeleteItem(qint64 id)
{
    return guarded(QStringLiteral("Error eliminando suavemente CashDocument ID: ") + QString::number(id), [&] {
        // Writes sync_status alone, so the row and its other columns stay in the table; deleteItem
        // is what removes them.
        return Sql::update(database(), tableName(), {{QStringLiteral("sync_status"), QStringLiteral("PENDING_DELETE")}},
                           QStringLiteral("id = ?"), {id});
    });
}

int CashDocumentLocalDataSource::deleteItem(qint64 id)
{
    return guarded(QStringLiteral("Error eliminando físicamente CashDocument ID: ") + QString::number(id),
                   [&] { return Sql::remove(database(), tableName(), QStringLiteral("id = ?"), {id}); });
}

std::optional<CashDocument> CashDocumentLocalDataSource::getCashDocumentByDocumentId(qint64 documentId)
{
    return guarded(QStringLiteral("Error buscando CashDocument por documentId: ") + QString::number(documentId),
                   [&] {
                       // Several rows may share a document_id: with ids 4 and 9 matching, ORDER BY
                       // id makes the result row 4 every time.
                       return firstRecord(QStringLiteral(" WHERE document_id = ? ORDER BY id LIMIT 1"), {documentId});
                   });
}
