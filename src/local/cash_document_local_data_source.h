#pragma once

#include "base_local_data_source.h"

#include "models/cash_document.h"

#include <optional>

// The links between cash sessions and what they collected (table
// "cash_documents"): a sales document, an expense payment or a sale note.
class CashDocumentLocalDataSource : public BaseLocalDataSource<CashDocument>
{
public:
    explicit CashDocumentLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                         std::shared_ptr<Logger> logger = Logger::shared());

    // The back-office body: "id" is the back-office id (left out when the
    // link has none), no "remote_id".
    QVariantMap toMapForApi(const CashDocument &link) const override;

    // Marks the link "PENDING_DELETE" (the table has no status column);
    // gives the rows changed.
    int softDeleteItem(qint64 id) override;
    // Removes the link row for good, once the back office has dropped it.
    int deleteItem(qint64 id);
    // The first link of that document, whatever its session or sync state.
    std::optional<CashDocument> getCashDocumentByDocumentId(qint64 documentId);
};
