/*
 * Pushes the locally stored links between cash sessions and sales documents to the back office,
 * one link at a time. syncLocalChanges reads the pending rows by status and hands each to syncItem
 * or deleteItem, which translate local ids into back-office ids, call the provider and then settle
 * the local row. A row's status changes only after the back office is known to hold the link, so a
 * link that waits or fails is picked up again by the next push. Failures are gathered in one
 * PushReport shared by the whole pass and raised at its end.
 */
#include "cash_document_repository.h"

#include "repository_ids.h"

namespace {

using RepositoryIds::PendingCreate;
using RepositoryIds::PendingDelete;
using RepositoryIds::PendingUpdate;
using RepositoryIds::Synced;

QString idText(const std::optional<qint64> &id)
{
    return id ? QString::number(*id) : QStringLiteral("?");
}

// An empty id becomes a null QVariant: syncItem tests for that before its lookup, and the request
// body keeps the key with a null value.
QVariant nullable(const std::optional<qint64> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// Clears the flag however the push ends.
struct SyncingFlag {
    bool &flag;
    explicit SyncingFlag(bool &f) : flag(f) { flag = true; }
    ~SyncingFlag() { flag = false; }
    // A copy would clear the flag when it was destroyed, while the push was still running.
    SyncingFlag(const SyncingFlag &) = delete;
    SyncingFlag &operator=(const SyncingFlag &) = delete;
};

} // namespace

// The base is initialised before the members, so it gets provider and localDataSource before the
// moves below empty them.
CashDocumentRepository::CashDocumentRepository(std::shared_ptr<CashDocumentApiProvider> provider,
                                               std::shared_ptr<CashDocumentLocalDataSource> localDataSource,
                                               std::shared_ptr<CashLocalDataSource> cashes,
                                               std::shared_ptr<DocumentLocalDataSource> documents,
                                               std::shared_ptr<Logger> logger)
    : BaseRepository<CashDocument>(provider, localDataSource, {}, std::move(logger)),
      m_linkProvider(std::move(provider)),
      m_links(std::move(localDataSource)),
      m_cashes(std::move(cashes)),
      m_documents(std::move(documents))
{
}

qint64 CashDocumentRepository::createItem(const CashDocument &link)
{
    if (!m_links)
        return 0;
    if (link.documentId) {
        // The existing row is left as it is: nothing from the new link is written to it.
        if (const auto existing = m_links->getCashDocumentByDocumentId(*link.documentId))
            return existing->id.value_or(0);
    }
    return m_links->insertItem(link);
}

QCoro::Task<void> CashDocumentRepository::syncRemoteItems(bool, std::optional<QString>)
{
    co_return;
}

QCoro::Task<void> CashDocumentRepository::syncLocalChanges(std::optional<QString>)
{
    // No co_await stands between this test and setting the flag, so a second call on the same
    // thread cannot slip in between.
    if (!m_links || m_isSyncing)
        co_return;
    SyncingFlag running(m_isSyncing);
    PushReport report{m_links->tableName(), {}, false};
    try {
        for (const QString &state : {PendingCreate, PendingUpdate}) {
            for (const CashDocument &link : m_links->getItemsByStatus(state))
                co_await syncItem(link, report);
        }
        // Read only after the creations and updates have been awaited, so it reflects what they
        // left in the store.
        for (const CashDocument &link : m_links->getItemsByStatus(PendingDelete))
            co_await deleteItem(link, report);
    } catch (...) {
        // Reached by errors outside a single link's own handling, such as a failed list read: the
        // rest of the pass is dropped.
        logError(QStringLiteral("Error general en syncLocalChanges de CashDocumentRepository: ")
                 + Logger::describeCurrentException());
    }
    // Outside the try, or the catch above would swallow the exception meant for the caller.
    report.throwIfFailed();
}

// Takes the link by value because the coroutine suspends; report is a reference into the caller's
// frame, which lives on while it awaits this.
QCoro::Task<void> CashDocumentRepository::syncItem(CashDocument link, PushReport &report)
{
    try {
        // The link's own session: a link is never sent under another one, so
        // it waits until its session has reached the back office.
        std::optional<qint64> cashRemoteId;
        if (m_cashes) {
            if (const auto cash = m_cashes->getItemById(link.cashId))
                cashRemoteId = cash->remoteId;
        }
        if (!cashRemoteId) {
            logger()->info(QStringLiteral("CashDocument local_id=") + idText(link.id)
                           + QStringLiteral(" en espera: la caja ") + QString::number(link.cashId)
                           + QStringLiteral(" aún no tiene id del servidor"));
            // Nothing is reported and the row keeps its pending status.
            co_return;
        }

        std::optional<qint64> documentRemoteId;
        if (link.documentId) {
            if (m_documents) {
                if (const auto document = m_documents->getItemById(*link.documentId))
                    documentRemoteId = document->remoteId;
            }
            if (!documentRemoteId) {
                logger()->info(QStringLiteral("CashDocument local_id=") + idText(link.id)
                               + QStringLiteral(" en espera: el documento ") + QString::number(*link.documentId)
                               + QStringLiteral(" aún no tiene id del servidor"));
                co_return;
            }
        }

        // An earlier attempt may have been stored there with its answer
        // lost: the link is known there by its session and its document.
        if (!link.remoteId) {
            // The document decides when there is one, the sale note otherwise. With session 7 and
            // document 31 at the back office, it asks for document_id "31" and accepts only a row
            // whose cash_id is 7.
            const QString column = documentRemoteId ? QStringLiteral("document_id") : QStringLiteral("sale_note_id");
            const QVariant key = documentRemoteId ? QVariant(*documentRemoteId) : nullable(link.saleNoteId);
            if (!key.isNull()) {
                const qint64 cash = *cashRemoteId;
                QCoro::Task<QList<QVariantMap>> finding = m_linkProvider->findRecords(
                    column, key.toString(), [column, key, cash](const QVariantMap &row) {
                        return RepositoryIds::sameKeyValue(row.value(column), key)
                            && RepositoryIds::sameKeyValue(row.value(QStringLiteral("cash_id")), cash);
                    });
                const QList<QVariantMap> held = co_await std::move(finding);
                // The empty test must come first, as first() needs an element. Without a usable id
                // the link goes on to be created.
                if (const auto heldId = held.isEmpty() ? std::nullopt : RepositoryIds::positiveId(held.first().value(QStringLiteral("id")))) {
                    CashDocument::Changes changes;
                    changes.syncStatus = Synced;
                    changes.remoteId = heldId;
                    m_links->updateItem(link.copyWith(changes), link.id.value_or(0));
                    co_return;
                }
            }
        }

        QVariantMap body{{QStringLiteral("cash_id"), *cashRemoteId},
                         {QStringLiteral("document_id"), nullable(documentRemoteId)},
                         {QStringLiteral("sale_note_id"), nullable(link.saleNoteId)}};
        if (link.remoteId)
            body.insert(QStringLiteral("id"), *link.remoteId);

        const auto reply = co_await m_linkProvider->createCashDocument(body);
        if (!reply.success) {
            logError(QStringLiteral("Error API al crear CashDocument: ") + reply.message);
            // The second argument tells whether the link already had a back-office id.
            report.failed(link.id, link.remoteId.has_value());
            co_return;
        }
        CashDocument::Changes changes;
        changes.syncStatus = Synced;
        if (reply.data && reply.data->id)
            changes.remoteId = reply.data->id;
        m_links->updateItem(link.copyWith(changes), link.id.value_or(0));
    } catch (...) {
        // Caught per link, so one failure does not keep the following links from being tried.
        logError(QStringLiteral("Excepción al sincronizar CashDocument local_id=") + idText(link.id)
                 + QStringLiteral(": ") + Logger::describeCurrentException());
        report.failed(link.id, link.remoteId.has_value());
    }
}

QCoro::Task<void> CashDocumentRepository::deleteItem(CashDocument link, PushReport &report)
{
    if (!link.remoteId) {
        // It never reached the back office: nothing to drop there.
        m_links->deleteItem(link.id.value_or(0));
        co_return;
    }
    try {
        const auto reply = co_await m_linkProvider->deleteItem(*link.remoteId);
        // Thrown so that a refusal takes the same path as a network error: one log entry, one
        // reported failure.
        if (!reply.success)
            throw ApiException(reply.message);
        // Only after the back office accepted: removing the row earlier would lose the pending
        // deletion if the call failed.
        m_links->deleteItem(link.id.value_or(0));
    } catch (...) {
        logError(QStringLiteral("Error al eliminar CashDocument remoto id=") + QString::number(*link.remoteId)
                 + QStringLiteral(": ") + Logger::describeCurrentException());
        report.failed(link.id, true);
    }
}
