#include "document_repository.h"

#include "cash_document_repository.h"
#include "repository_ids.h"
#include "store_or_server.h"

namespace {

using RepositoryIds::PendingCreate;
using RepositoryIds::PendingDelete;
using RepositoryIds::PendingUpdate;
using RepositoryIds::Synced;
const QString printFailurePrefix = QStringLiteral("Error enviando impresión a servidor local: ");

QString localIdText(const Document &document)
{
    return document.id ? QString::number(*document.id) : QStringLiteral("?");
}

// The back-office id of a document the back office sent: its "remote_id",
// else the "id" it answered with.
std::optional<qint64> serverIdOf(const Document &document)
{
    return RepositoryIds::backOfficeId(document.remoteId, document.id);
}

// A child of a document read from the back office, ready to be stored under
// a new local document: its back-office id kept as remote id.
template<typename Child>
Child pulledChild(Child child)
{
    if (!child.remoteId)
        child.remoteId = child.id;
    child.documentId = 0;
    return child;
}

} // namespace

DocumentRepository::DocumentRepository(std::shared_ptr<DocumentApiProvider> provider,
                                       std::shared_ptr<DocumentLocalDataSource> localDataSource,
                                       std::shared_ptr<CashDocumentRepository> cashDocuments,
                                       std::shared_ptr<Logger> logger)
    : BaseRepository<Document>(provider, localDataSource,
                               {QStringLiteral("customer_name"), QStringLiteral("number"), QStringLiteral("series")},
                               std::move(logger)),
      m_documentProvider(std::move(provider)),
      m_documents(std::move(localDataSource)),
      m_cashDocuments(std::move(cashDocuments))
{
}

DocumentRepository::~DocumentRepository() = default;

void DocumentRepository::setCashDocumentRepository(std::shared_ptr<CashDocumentRepository> cashDocuments)
{
    m_cashDocuments = std::move(cashDocuments);
}

// ---- storing and reading ----------------------------------------------------

QCoro::Task<std::optional<qint64>> DocumentRepository::createDocument(Document document)
{
    try {
        std::optional<qint64> id;
        if (m_documents) {
            document.syncStatus = PendingCreate;
            id = m_documents->insertItem(document);
        } else {
            auto reply = co_await m_documentProvider->createOrUpdateItem(document.toMapForApiLocal());
            // The shop server refuses a sale of a user without an open cash
            // session as this device's own store would.
            if (!reply.success && reply.status == 409)
                throw NoOpenCashSessionException(reply.message.isEmpty() ? NoOpenCashSessionException::Message
                                                                         : reply.message);
            if (!reply.success)
                throw ApiException(reply.message);
            if (!reply.data.id)
                throw ApiException(QStringLiteral("El servidor no devolvió el id del documento."));
            id = reply.data.id;
        }
        co_await refreshData(DocumentsContext, 1, std::nullopt, std::nullopt);
        co_return id;
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al crear documento: "));
    }
}

QCoro::Task<std::optional<Document>> DocumentRepository::getDocumentWithRelationsById(qint64 id)
{
    co_return co_await readStoreOrServer<std::optional<Document>>(
        m_documents != nullptr, [this, id] { return m_documents->getDocumentWithRelationsById(id); }, [this, id] { return m_documentProvider->getItemWithRelationsById(id); }, logger(),
        QStringLiteral("Error al obtener documento con relaciones: "));
}

// ---- the list -----------------------------------------------------------------

QCoro::Task<void> DocumentRepository::refreshData(QString, std::optional<int> page, std::optional<int> pageSize,
                                                  std::optional<QString> searchQuery)
{
    co_await BaseRepository<Document>::refreshData(DocumentsContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<void> DocumentRepository::refreshForDocuments(std::optional<int> page, std::optional<int> pageSize,
                                                          std::optional<QString> searchQuery)
{
    co_await refreshData(DocumentsContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<PaginatedItems<Document>> DocumentRepository::getPage(int page, int pageSize, QString context,
                                                                  std::optional<QString> searchQuery)
{
    co_return co_await BaseRepository<Document>::getPage(page, pageSize, std::move(context), std::move(searchQuery));
}

// Over HTTP the filters go under the shop server's names.
QVariantMap DocumentRepository::remoteListFilters(const QVariantMap &contextFilters) const
{
    return m_documentProvider->listFilters(contextFilters);
}

// ---- the pull -------------------------------------------------------------------

DateTime DocumentRepository::pullWindowStart(const DateTime &now)
{
    const DateTime::Fields today = now.toLocal().fields();
    // Month and day carry over: January - 2 is November of the year before,
    // 30 April - 2 months is 30 February, that is 1 or 2 March.
    if (const auto start = DateTime::local(today.year, today.month - 2, today.day))
        return *start;
    return now;
}

void DocumentRepository::storePulledDocument(const Document &document, PullMarks &marks)
{
    const std::optional<DateTime> at = document.updatedAt;
    const auto serverId = serverIdOf(document);
    try {
        if (!serverId) {
            // Stored without a back-office id it would count as a new sale of
            // this shop (numbered, out of stock, linked to a session).
            logError(QStringLiteral("Documento recibido sin id del servidor; se omite: ") + document.series
                     + QLatin1Char('-') + QString::number(document.number));
            marks.skipped(at);
            return;
        }
        const std::optional<Document> existing = m_documents->getItemByRemoteId(*serverId);
        if (!existing
            && adoptPendingTwin(*m_documents, m_documents->toMap(document), *serverId,
                                {{QStringLiteral("external_id")},
                                 {QStringLiteral("establishment_id"), QStringLiteral("document_type_id"),
                                  QStringLiteral("series"), QStringLiteral("number")}},
                                logger())) {
            // A sale of this shop whose push got no answer: it takes the back
            // office's id and its own push completes it.
            marks.skipped(at);
            return;
        }
        if (!existing) {
            Document stored = document;
            stored.id.reset();
            stored.remoteId = serverId;
            stored.syncStatus = Synced;
            for (DocumentItem &line : stored.documentItems)
                line = pulledChild(line);
            for (DocumentPayment &payment : stored.documentPayments)
                payment = pulledChild(payment);
            m_documents->insertItem(stored);
        } else if (existing->syncStatus != Synced) {
            // A local change still waits to be pushed: the back office's copy
            // must not overwrite it. The record is asked for again next time.
            logger()->info(QStringLiteral("Documento ID ") + localIdText(*existing)
                           + QStringLiteral(" con cambios pendientes (") + existing->syncStatus
                           + QStringLiteral("); no se sobrescribe con la copia del servidor"));
            marks.skipped(at);
            return;
        } else {
            Document stored = document;
            stored.id = existing->id;
            // A stored document keeps its creation time (its own sale's time
            // when it was made here).
            stored.createdAt = existing->createdAt;
            stored.remoteId = serverId;
            stored.customerId = existing->customerId;
            stored.customerRemoteId = existing->customerRemoteId;
            stored.syncStatus = Synced;
            m_documents->updateDocumentFromApi(stored, existing->id.value_or(0));
        }
        marks.seen(at);
    } catch (...) {
        logError(QStringLiteral("Error al guardar documento sincronizado remote_id=")
                 + (serverId ? QString::number(*serverId) : QStringLiteral("?")) + QStringLiteral(": ")
                 + Logger::describeCurrentException());
        marks.skipped(at);
    }
}

QCoro::Task<void> DocumentRepository::syncRemoteItems(bool fullSync, std::optional<QString> searchQuery)
{
    if (!m_documents)
        co_return;
    const auto pull = [&]() -> QCoro::Task<void> {
        const qint64 localCount = m_documents->getTotalCount();
        const DateTime now = DateTime::now();
        const DateTime start = pullWindowStart(now);

        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = defaultPageSize;
        filter.around = 1;
        std::optional<DateTime> since;
        if (localCount == 0) {
            filter.column = QStringLiteral("number");
            filter.value = QStringLiteral("");
            filter.dateStart = start;
            filter.dateEnd = now;
        } else {
            since = sinceOrWindow(fullSync, filter, start, now);
        }

        const auto fetched = co_await m_documentProvider->fetchAllDocuments(filter, since);
        PullMarks marks;
        for (const auto &at : fetched.unreadable)
            marks.skipped(at);
        for (const Document &document : fetched.records)
            storePulledDocument(document, marks);
        if (fetched.complete)
            marks.advanceSyncMark(m_documents->tableName());
    };
    co_await stepThenRefresh(pull, DocumentsContext, searchQuery,
                             QStringLiteral("Error al sincronizar cambios remotos para Documentos: "));
}

// ---- the push -------------------------------------------------------------------

template<typename Child>
Child DocumentRepository::copyWithLocalId(const Child &server, const Child &local)
{
    Child out = server;
    // The server's id is its own: kept as the remote id, never as a local one.
    if (!out.remoteId)
        out.remoteId = server.id;
    out.id = local.id;
    out.documentId = local.documentId;
    return out;
}

template<typename Child>
QList<Child> DocumentRepository::preserveLocalIds(const QList<Child> &local, const QList<Child> &server) const
{
    if (local.size() != server.size()) {
        logError(QStringLiteral("Error: Cantidad diferente entre servidor (") + QString::number(server.size())
                 + QStringLiteral(") y local (") + QString::number(local.size()) + QStringLiteral(")"));
        return {}; // none written back: the stored children stay as they are
    }
    QList<Child> out;
    out.reserve(server.size());
    for (qsizetype i = 0; i < server.size(); ++i)
        out.append(copyWithLocalId(server.at(i), local.at(i)));
    return out;
}

QCoro::Task<bool> DocumentRepository::adoptHeldRecord(Document &document)
{
    const QString key = document.externalId.value_or(QString()).trimmed();
    if (key.isEmpty() || !document.id)
        co_return false;
    QCoro::Task<QList<QVariantMap>> finding = m_documentProvider->findRecords(
        QStringLiteral("external_id"), key,
        [key](const QVariantMap &row) { return RepositoryIds::sameKeyValue(row.value(QStringLiteral("external_id")), key); });
    const QList<QVariantMap> held = co_await std::move(finding);
    const auto serverId = held.isEmpty() ? std::nullopt : RepositoryIds::heldRecordId(held.first());
    if (!serverId)
        co_return false;
    logger()->info(QStringLiteral("Documento ID ") + localIdText(document)
                   + QStringLiteral(" ya está en el servidor (id ") + QString::number(*serverId)
                   + QStringLiteral("); se envía con ese id"));
    m_documents->adoptRemoteId(*document.id, *serverId);
    document.remoteId = serverId;
    co_return true;
}

bool DocumentRepository::takeCustomersBackOfficeId(Document &document) const
{
    const auto customer = RepositoryIds::storedCustomer(m_documents->database(), document.customerId);
    if (customer.backOfficeId)
        document.customerRemoteId = customer.backOfficeId;
    return !customer.waits;
}

QCoro::Task<void> DocumentRepository::pushCreation(Document document, PushReport &report)
{
    const qint64 localId = document.id.value_or(0);
    try {
        std::optional<QVariantMap> before = RepositoryIds::listedRow(*m_documents, document);
        if (!before)
            co_return; // changed since the list was read: a later pass sends it
        // A customer made here gets its back-office id when the customers
        // go up, before the documents: the sale goes with that id, never with
        // the one (or none) it had when it was sold. A customer that did not
        // go up keeps its sale here with it, for a later push.
        if (!takeCustomersBackOfficeId(document)) {
            logger()->warning(QStringLiteral("Documento ID ") + localIdText(document)
                              + QStringLiteral(" no se envía: su cliente (ID ") + QString::number(document.customerId)
                              + QStringLiteral(") aún no está en el servidor; se enviará con él."));
            report.failed(document.id, false);
            co_return;
        }
        // An earlier attempt may have been stored there with its answer lost:
        // the sale then goes with the id it has there, never as a second one.
        bool adopted = false;
        if (!document.remoteId) {
            QCoro::Task<bool> looking = adoptHeldRecord(document);
            adopted = co_await std::move(looking);
        }
        if (adopted) {
            before = m_documents->rowById(localId);
            if (!before)
                co_return;
        }
        const auto reply = co_await m_documentProvider->createOrUpdateItem(m_documents->toMapForApi(document));
        if (!reply.success) {
            report.failed(document.id, document.remoteId.has_value());
            co_return; // refused: stays pending for the next push
        }
        const Document &answer = reply.data;
        const auto serverId = serverIdOf(answer);
        if (!serverId)
            throw AppException(QStringLiteral("la respuesta del servidor no trae el id del documento"));
        if (m_documents->rowById(localId) != before) {
            // Changed (annulled, edited) while the creation was out: it keeps
            // that change and its pending state, now with the back office's
            // id, so that the change goes up as well.
            m_documents->adoptRemoteId(localId, *serverId);
            co_return;
        }

        // A sale annulled (or set to be annulled) before its creation went
        // up is created there in that state and never submitted to the tax
        // authority: it keeps its state here, whatever a submission would
        // have answered.
        const bool annulled = document.stateTypeId == QLatin1String("11") || document.stateTypeId == QLatin1String("13");
        QString state = annulled ? document.stateTypeId : DocumentApiProvider::RegisteredState;
        if (!annulled
            && (answer.documentTypeId == QLatin1String("01") || answer.documentTypeId == QLatin1String("03")))
            state = co_await m_documentProvider->sendXml(answer.id.value_or(*serverId), answer.establishmentId);

        Document stored = answer;
        stored.id = document.id;
        // The sale keeps the moment it was made here: the back office's
        // creation time is when the push reached it (and may be another
        // clock's or zone's), and the lists are ordered by it.
        stored.createdAt = document.createdAt;
        stored.remoteId = serverId;
        stored.customerId = document.customerId;
        stored.customerRemoteId = document.customerRemoteId;
        stored.stateTypeId = state;
        stored.syncStatus = Synced;
        stored.documentItems = preserveLocalIds(document.documentItems, answer.documentItems);
        stored.documentPayments = preserveLocalIds(document.documentPayments, answer.documentPayments);
        if (m_documents->rowById(localId) != before) {
            m_documents->adoptRemoteId(localId, *serverId); // changed during the submission
            co_return;
        }
        m_documents->updateItem(stored, localId);
    } catch (...) {
        logError(QStringLiteral("Error al sincronizar documento ID ") + localIdText(document) + QStringLiteral(": ")
                 + Logger::describeCurrentException());
        report.failed(document.id, document.remoteId.has_value());
    }
}

QCoro::Task<void> DocumentRepository::pushKnown(Document document, PushKind kind, PushReport &report)
{
    const qint64 localId = document.id.value_or(0);
    try {
        const std::optional<QVariantMap> before = RepositoryIds::listedRow(*m_documents, document);
        if (!before)
            co_return;
        // An annulled row already carries the annulled state "11".
        const auto reply = co_await m_documentProvider->createOrUpdateItem(m_documents->toMapForApi(document));
        if (!acceptedUnchanged(reply.success, document.id, before, report))
            co_return;
        if (kind == PushKind::Delete) {
            QVariantMap row = m_documents->toMap(document);
            row.insert(QStringLiteral("sync_status"), Synced);
            Document stored = m_documents->fromMap(row);
            stored.documentItems = document.documentItems;
            stored.documentPayments = document.documentPayments;
            m_documents->updateItem(stored, localId);
        } else {
            document.syncStatus = Synced;
            m_documents->updateItem(document, localId);
        }
    } catch (...) {
        logError((kind == PushKind::Delete ? QStringLiteral("Error al eliminar documento ID ")
                                           : QStringLiteral("Error al actualizar documento ID "))
                 + localIdText(document) + QStringLiteral(": ") + Logger::describeCurrentException());
        report.failed(document.id, true);
    }
}

QCoro::Task<void> DocumentRepository::syncLocalChanges(std::optional<QString> searchQuery)
{
    if (!m_documents) {
        co_await refreshData(DocumentsContext, std::nullopt, std::nullopt, searchQuery);
        co_return;
    }
    std::exception_ptr failure;
    PushReport report{m_documents->tableName(), {}, false};
    try {
        // A creation the back office already holds (adopted by a pull, or
        // answered after the document changed) goes with its id.
        for (const Document &document : m_documents->getDocumentsWithRelations(PendingCreate))
            co_await pushCreation(document, report);
        for (const Document &document : m_documents->getDocumentsWithRelations(PendingUpdate)) {
            // Changed before its creation reached the back office: created
            // first, with its current values.
            if (!document.remoteId)
                co_await pushCreation(document, report);
            else
                co_await pushKnown(document, PushKind::Update, report);
        }
        // Sent whole (lines and payments), so that the annulment never
        // reaches the back office as a document without lines. A document
        // annulled before its creation reached the back office is not sent.
        for (Document document : m_documents->getDocumentsWithRelations(PendingDelete)) {
            if (!document.remoteId) {
                // Its creation may have reached the back office with the
                // answer lost: the annulment then goes to that record.
                try {
                    QCoro::Task<bool> looking = adoptHeldRecord(document);
                    co_await std::move(looking);
                } catch (...) {
                    logError(QStringLiteral("Error al buscar en el servidor el documento ID ") + localIdText(document)
                             + QStringLiteral(": ") + Logger::describeCurrentException());
                    report.failed(document.id, false);
                    continue;
                }
            }
            if (document.remoteId)
                co_await pushKnown(document, PushKind::Delete, report);
        }
    } catch (...) {
        failure = std::current_exception();
        const QString error = Logger::describeCurrentException();
        if (handlingRequestFailure(false))
            logError(QStringLiteral("Error de red al sincronizar: ") + error);
        else
            logger()->error(QStringLiteral("Error inesperado al sincronizar"), error);
    }

    co_await refreshData(DocumentsContext, std::nullopt, std::nullopt, searchQuery);

    if (m_cashDocuments) {
        try {
            co_await m_cashDocuments->syncLocalChanges();
        } catch (...) {
            logError(QStringLiteral("Error al encadenar sync de CashDocument: ") + Logger::describeCurrentException());
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    report.throwIfFailed();
}

// ---- PDF and printing on the shop server -------------------------------------

QVariantMap DocumentRepository::localServerBody(const Company &company, const Document &document,
                                                const Establishment &establishment,
                                                const QString &failurePrefix) const
{
    try {
        // The company goes without its e-invoicing credentials and certificate.
        return {{QStringLiteral("document"), document.toMapForApiLocal()},
                {QStringLiteral("company"), company.toShopMap()},
                {QStringLiteral("establishment"), establishment.toMapForDb()}};
    } catch (...) {
        logger()->errorAndRethrow(failurePrefix);
    }
}

QCoro::Task<std::optional<QByteArray>> DocumentRepository::generatePdfOnLocalServer(const Company &company,
                                                                                  const Document &document,
                                                                                  const Establishment &establishment,
                                                                                  const QString &format)
{
    QVariantMap body =
        localServerBody(company, document, establishment, QStringLiteral("Error generando PDF en servidor local: "));
    body.insert(QStringLiteral("format"), format);
    co_return co_await m_documentProvider->generatePdfOnServer(std::move(body));
}

QCoro::Task<bool> DocumentRepository::printOnLocalServer(const Company &company, const Document &document,
                                                         const Establishment &establishment)
{
    co_return co_await m_documentProvider->printOnLocalServer(
        localServerBody(company, document, establishment, printFailurePrefix));
}

QCoro::Task<void> DocumentRepository::printOnLocalServerOrThrow(const Company &company, const Document &document,
                                                                const Establishment &establishment)
{
    const QVariantMap body = localServerBody(company, document, establishment, printFailurePrefix);
    const HttpReply reply =
        co_await m_documentProvider->postJson(m_documentProvider->resourceUrl(QStringLiteral("/print")), body);
    if (reply.status == 200
        && (!reply.isObject() || reply.object().value(QStringLiteral("success")).toBool()))
        co_return;
    const QString message = ResourceApiClient::failureMessage(
        reply, reply.status == 200 ? QStringLiteral("El servidor local no confirmó la impresión")
                                   : QStringLiteral("Error de conexión. Intente de nuevo."));
    logError(printFailurePrefix + message);
    throw AppException(message);
}
