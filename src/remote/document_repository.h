#pragma once

#include "base_repository.h"
#include "document_api_provider.h"

#include "local/document_local_data_source.h"
#include "models/company.h"
#include "models/document.h"
#include "models/establishment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class CashDocumentRepository;

// The repository of sales documents. With a local data source (modes 0 and
// 2) a sale is stored in the local database and pushed to the back office
// later; without one (mode 1) it is posted to the shop server, which stores
// it on the desktop. Its one list context is "documents".
class DocumentRepository : public BaseRepository<Document>
{
public:
    static inline const QString DocumentsContext = QStringLiteral("documents");

    // `cashDocuments`: the link repository whose push follows every document
    // push (links point at documents); none when it is not registered.
    DocumentRepository(std::shared_ptr<DocumentApiProvider> provider,
                       std::shared_ptr<DocumentLocalDataSource> localDataSource,
                       std::shared_ptr<CashDocumentRepository> cashDocuments = nullptr,
                       std::shared_ptr<Logger> logger = Logger::shared());
    ~DocumentRepository() override;

    const std::shared_ptr<DocumentApiProvider> &documentApiProvider() const { return m_documentProvider; }
    const std::shared_ptr<DocumentLocalDataSource> &documentLocalDataSource() const { return m_documents; }
    void setCashDocumentRepository(std::shared_ptr<CashDocumentRepository> cashDocuments);

    // Stores a new sale and gives its id: the new local id ("PENDING_CREATE")
    // with a local database, else the desktop's id from the shop server's
    // reply. A sale of a user without an open cash session is refused with
    // NoOpenCashSessionException, whichever of the two refused it (the shop
    // server answers it 409); any other refusal of the shop server throws
    // ApiException with its message; a store failure passes through. The
    // "documents" list is reloaded after a success only.
    QCoro::Task<std::optional<qint64>> createDocument(Document document);

    // One document with its lines and payments, from the local database or
    // the server; none when there is no such document.
    QCoro::Task<std::optional<Document>> getDocumentWithRelationsById(qint64 id);

    // Reloads the "documents" context, whatever context is named.
    QCoro::Task<void> refreshData(QString context = DocumentsContext, std::optional<int> page = std::nullopt,
                                  std::optional<int> pageSize = std::nullopt,
                                  std::optional<QString> searchQuery = std::nullopt) override;
    QCoro::Task<void> refreshForDocuments(std::optional<int> page = std::nullopt,
                                          std::optional<int> pageSize = std::nullopt,
                                          std::optional<QString> searchQuery = std::nullopt);
    // One page of a context without emitting it; over HTTP the filters go
    // under the shop server's names (DocumentApiProvider::listFilters).
    QCoro::Task<PaginatedItems<Document>> getPage(int page, int pageSize, QString context = DocumentsContext,
                                                  std::optional<QString> searchQuery = std::nullopt);
    std::shared_ptr<PageStream<Document>> documentsStreamForDocument() { return getItemsStream(DocumentsContext); }
    void clearDocumentContext() { clearContext(DocumentsContext); }

    // The pull (local database only): the last two months on an empty table;
    // afterwards what changed since the table's sync mark (or its newest
    // updated_at), or the two months again with `fullSync`. Documents are
    // matched by back-office id, else a sale of this shop still waiting for
    // its push is adopted (by external_id, else establishment, document
    // type, series and number): it takes the back-office id and keeps its
    // state, so no second row is stored; a matched row keeps its local id, customer
    // and lines and only its header is refreshed. A document that cannot be
    // stored, has no back-office id, or whose local row still waits to be
    // pushed is logged and skipped. The mark advances once every page has
    // arrived. Reloads "documents"; a failure outside the records is
    // rethrown after the reload.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false, std::optional<QString> searchQuery = std::nullopt) override;

    // The push (local database only; mode 1 just reloads the list):
    // creations (and documents changed before their creation reached the
    // back office, sent as creations), then updates, then annulments, one
    // request each; an accepted document becomes "SYNCED" unless it changed
    // while its request was out (it then keeps its change and state, with
    // the back-office id), a refused or failed one keeps its state. A sale
    // goes with its customer's back-office id: one whose customer was made
    // here and has not reached the back office yet (refused, or the link
    // lost) is not sent and stays pending, as a refused creation does, until
    // a push after the customer's. Then the
    // list is reloaded and the cash links are pushed. A failure reading the
    // pending lists is rethrown after that; else refused or failed
    // documents are reported by PushIncomplete.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // The shop server renders the document as PDF in `format` ("A4",
    // "TICKET"): the bytes, or none when it did not answer 200.
    QCoro::Task<std::optional<QByteArray>> generatePdfOnLocalServer(const Company &company, const Document &document,
                                                                   const Establishment &establishment,
                                                                   const QString &format);
    // The shop server prints the document on the desktop's printer.
    QCoro::Task<bool> printOnLocalServer(const Company &company, const Document &document,
                                         const Establishment &establishment);
    // The same; a print the server did not confirm throws AppException with
    // the server's message (or the connection failure's).
    QCoro::Task<void> printOnLocalServerOrThrow(const Company &company, const Document &document,
                                                const Establishment &establishment);

    // The start of the pull window: 00:00 local time of the day two calendar
    // months before `now` (a day the month lacks runs on into the next one).
    static DateTime pullWindowStart(const DateTime &now);

protected:
    QVariantMap remoteListFilters(const QVariantMap &contextFilters) const override;

private:
    // Each sends one document read by the list; a document changed since is
    // left to a later pass. The answer is written back only over a row that
    // did not change while the request was out; a refused or failing
    // document is noted in the report.
    QCoro::Task<void> pushCreation(Document document, PushReport &report);
    // A document without a back-office id whose key (`external_id`) the back
    // office already holds, from an attempt whose answer was lost: takes
    // that id (stored and in `document`) and gives true. Throws when the
    // back office cannot be asked.
    QCoro::Task<bool> adoptHeldRecord(Document &document);
    // Sends an edit (Update) or the annulment (Delete) of a document the
    // back office knows, whole with its lines and payments.
    QCoro::Task<void> pushKnown(Document document, PushKind kind, PushReport &report);
    // Puts the back-office id of the document's customer into `document`
    // when the stored customer has one; false when the customer was made
    // here and still waits for its own push (no back-office id yet).
    bool takeCustomersBackOfficeId(Document &document) const;
    void storePulledDocument(const Document &document, PullMarks &marks);

    // Children of a pushed document written back: the server's values with
    // the local ids, paired by position; when the counts differ none (the
    // store then leaves the stored children as they are).
    template<typename Child>
    QList<Child> preserveLocalIds(const QList<Child> &local, const QList<Child> &server) const;
    template<typename Child>
    static Child copyWithLocalId(const Child &server, const Child &local);

    // The body of a PDF or print request to the shop server; a failure is
    // logged as `failurePrefix` followed by the error, and rethrown.
    QVariantMap localServerBody(const Company &company, const Document &document,
                                const Establishment &establishment, const QString &failurePrefix) const;

    std::shared_ptr<DocumentApiProvider> m_documentProvider;
    std::shared_ptr<DocumentLocalDataSource> m_documents;
    std::shared_ptr<CashDocumentRepository> m_cashDocuments;
};
