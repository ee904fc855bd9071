#pragma once

#include "base_repository.h"
#include "cash_document_api_provider.h"

#include "local/cash_document_local_data_source.h"
#include "local/cash_local_data_source.h"
#include "local/document_local_data_source.h"
#include "models/cash_document.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// The links between cash sessions and sales documents. Links are written
// locally once per document and pushed to the back office under the
// back-office ids of their own session and document. A link waits, pending,
// until both have one: it is never sent under another session.
class CashDocumentRepository : public BaseRepository<CashDocument>
{
public:
    // The sessions and documents stores give the back-office ids of a link's
    // session and document; all three stores are null in mode 1.
    CashDocumentRepository(std::shared_ptr<CashDocumentApiProvider> provider,
                           std::shared_ptr<CashDocumentLocalDataSource> localDataSource,
                           std::shared_ptr<CashLocalDataSource> cashes,
                           std::shared_ptr<DocumentLocalDataSource> documents,
                           std::shared_ptr<Logger> logger = Logger::shared());

    // Writes a link and gives its local id: the existing link's id when the
    // document is already linked, the new row's id otherwise; 0 without a
    // local database (the shop server links its documents itself).
    qint64 createItem(const CashDocument &link);

    // Pushes the pending links: creations and updates through the back
    // office's cash link route, deletions through the resource's DELETE (a
    // link that never reached the back office is simply removed). Returns at
    // once without a local database or while a push runs. A link that waits
    // for its session or document is no failure; links the back office
    // refused or that failed are reported by PushIncomplete once every link
    // was tried; nothing else is thrown.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // Links arrive with their sessions (the cash pull); there is nothing to
    // pull on their own.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false, std::optional<QString> searchQuery = std::nullopt) override;

    bool isSyncing() const { return m_isSyncing; }

private:
    QCoro::Task<void> syncItem(CashDocument link, PushReport &report);
    QCoro::Task<void> deleteItem(CashDocument link, PushReport &report);

    std::shared_ptr<CashDocumentApiProvider> m_linkProvider;
    std::shared_ptr<CashDocumentLocalDataSource> m_links;
    std::shared_ptr<CashLocalDataSource> m_cashes;
    std::shared_ptr<DocumentLocalDataSource> m_documents;
    bool m_isSyncing = false;
};
