#include "quotation_repository.h"

#include "repository_ids.h"
#include "store_or_server.h"

#include <QDate>
#include <QHash>
#include <QSet>

namespace {

const QString &kSynced = RepositoryIds::Synced;
const QString &kPendingCreate = RepositoryIds::PendingCreate;
const QString &kPendingUpdate = RepositoryIds::PendingUpdate;
const QString &kPendingDelete = RepositoryIds::PendingDelete;

using RepositoryIds::backOfficeId;
using RepositoryIds::positive;

// A line as the back office sent it, ready to be stored: no local id, its
// back-office id as remote id; the product's back-office id is the line's
// "item_id" when the reply names no other.
QuotationItem receivedLine(QuotationItem line)
{
    line.remoteId = backOfficeId(line.remoteId, line.id);
    line.id.reset();
    if (!line.remoteItemId && line.itemId > 0)
        line.remoteItemId = line.itemId;
    line.syncStatus = kSynced;
    return line;
}

QuotationPayment receivedPayment(QuotationPayment payment)
{
    payment.remoteId = backOfficeId(payment.remoteId, payment.id);
    payment.id.reset();
    payment.syncStatus = kSynced;
    return payment;
}

template<typename Child>
QList<Child> withoutPendingDelete(const QList<Child> &children)
{
    QList<Child> out;
    for (const Child &child : children)
        if (child.syncStatus != kPendingDelete)
            out.append(child);
    return out;
}

// The quotation as it is sent to the back office: children marked for
// deletion are left out.
Quotation sendable(Quotation quotation)
{
    quotation.items = withoutPendingDelete(quotation.items);
    quotation.payments = withoutPendingDelete(quotation.payments);
    return quotation;
}

} // namespace

QuotationRepository::QuotationRepository(std::shared_ptr<QuotationApiProvider> provider,
                                         std::shared_ptr<QuotationLocalDataSource> localDataSource,
                                         std::shared_ptr<Logger> logger)
    : BaseRepository<Quotation>(provider, localDataSource, {QStringLiteral("prefix"), QStringLiteral("number")},
                                std::move(logger)),
      m_provider(std::move(provider)),
      m_store(std::move(localDataSource))
{
}

DateTime QuotationRepository::pullWindowStart(const DateTime &now)
{
    const QDate today = now.toQDateTime().toLocalTime().date();
    const QDate start = QDate(today.year(), today.month(), 1).addMonths(-2).addDays(today.day() - 1);
    return DateTime::local(start.year(), start.month(), start.day()).value_or(now);
}

// ---- lists ------------------------------------------------------------------

QVariantMap QuotationRepository::clientModeFilters(const QVariantMap &contextFilters)
{
    QVariantMap query = contextFilters;
    const QString rangeKey = QStringLiteral("date_of_issue");
    const QVariant range = query.value(rangeKey);
    if (range.typeId() == QMetaType::QVariantMap) {
        query.remove(rangeKey);
        const QVariantMap ends = range.toMap();
        const QVariant start = ends.value(QStringLiteral("start"));
        const QVariant end = ends.value(QStringLiteral("end"));
        if (start.isValid() && !start.isNull())
            query.insert(QStringLiteral("start_date"), start);
        if (end.isValid() && !end.isNull())
            query.insert(QStringLiteral("end_date"), end);
    }
    return query;
}

QVariantMap QuotationRepository::remoteListFilters(const QVariantMap &contextFilters) const
{
    return clientModeFilters(contextFilters);
}

QCoro::Task<PaginatedItems<Quotation>> QuotationRepository::getPage(int page, int pageSize, QString context,
                                                                   std::optional<QString> searchQuery)
{
    co_return co_await BaseRepository<Quotation>::getPage(page, pageSize, std::move(context), std::move(searchQuery));
}

QCoro::Task<void> QuotationRepository::refreshData(QString, std::optional<int> page, std::optional<int> pageSize,
                                                   std::optional<QString> searchQuery)
{
    co_await BaseRepository<Quotation>::refreshData(QuotationsContext, page, pageSize, std::move(searchQuery));
}

QCoro::Task<void> QuotationRepository::refreshForQuotations(int page)
{
    co_await refreshData(QuotationsContext, page, quotationsPageSize, std::nullopt);
}

void QuotationRepository::clearQuotationContext()
{
    clearContext(QuotationsContext);
}

// ---- single quotations and writes ---------------------------------------------

QCoro::Task<std::optional<Quotation>> QuotationRepository::getQuotationWithRelationsById(qint64 id)
{
    co_return co_await readStoreOrServer<std::optional<Quotation>>(
        m_store != nullptr, [this, id] { return m_store->getQuotationWithRelationsById(id); }, [this, id] { return m_provider->getItemWithRelationsById(id); }, logger(),
        QStringLiteral("Error al obtener cotización con relaciones: "));
}

QCoro::Task<std::optional<qint64>> QuotationRepository::createQuotation(Quotation quotation)
{
    std::optional<qint64> id;
    try {
        if (m_store) {
            quotation.syncStatus = kPendingCreate;
            id = m_store->insertItem(quotation);
        } else {
            id = (co_await saveRemote(quotation.toMapForApiLocal())).id;
        }
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al crear cotización: "));
    }
    co_await refreshData(QuotationsContext, 1);
    co_return id;
}

QCoro::Task<void> QuotationRepository::updateQuotation(Quotation quotation)
{
    try {
        if (!m_store) {
            co_await saveRemote(quotation.toMapForApiLocal());
        } else {
            if (!quotation.id)
                co_return; // never stored: nothing to rewrite
            quotation.remoteId = positive(quotation.remoteId);
            if (!quotation.remoteId) {
                // A copy that lost the back-office id must not turn a known
                // quotation into a second creation.
                if (const auto stored = m_store->getItemById(*quotation.id))
                    quotation.remoteId = positive(stored->remoteId);
            }
            quotation.syncStatus = quotation.remoteId ? kPendingUpdate : kPendingCreate;
            m_store->updateItem(quotation, *quotation.id);
        }
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al actualizar cotización: "));
    }
    co_await refreshData(QuotationsContext, 1);
}

QCoro::Task<void> QuotationRepository::deleteQuotation(qint64 id)
{
    co_await deleteRecord(id, QStringLiteral("Error al eliminar cotización: "));
    co_await refreshData(QuotationsContext, 1);
}

QCoro::Task<std::optional<QByteArray>> QuotationRepository::generatePdfOnLocalServer(Quotation quotation,
                                                                                     Company company,
                                                                                     Establishment establishment,
                                                                                     QString format)
{
    try {
        const QVariantMap body{{QStringLiteral("quotation"), quotation.toMapForApiLocal()},
                               {QStringLiteral("company"), company.toMapForDb()},
                               {QStringLiteral("establishment"), establishment.toMapForDb()},
                               {QStringLiteral("format"), format}};
        co_return co_await m_provider->generatePdfOnServer(body);
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error generando PDF en servidor local: "));
    }
}

// ---- pull -------------------------------------------------------------------------

QCoro::Task<void> QuotationRepository::syncRemoteItems(bool fullSync, std::optional<QString> searchQuery)
{
    const auto pull = [&]() -> QCoro::Task<void> {
        if (!m_store)
            co_return;
        const DateTime now = DateTime::now();
        GlobalQueryFilter filter;
        filter.pageSize = pullPageSize;
        filter.around = 1;
        std::optional<DateTime> since;
        if (m_store->getTotalCount() == 0) {
            filter.value = QString();
            filter.dateStart = pullWindowStart(now);
            filter.dateEnd = now;
        } else {
            since = sinceOrWindow(fullSync, filter, pullWindowStart(now), now);
        }
        // Every page from 1 until the reply's total is reached or a page
        // comes back empty. Records are read one by one, so one that
        // cannot be read is skipped like one that cannot be stored.
        PullMarks marks;
        bool complete = false;
        qint64 received = 0;
        for (qint64 page = 1;; ++page) {
            const auto raw = co_await m_provider->fetchPage(ResourceApiClient::pageFilter(filter, since, page));
            if (!raw.success)
                break; // logged by the provider; the mark stays
            for (const QVariant &row : raw.rows)
                storePulledRow(row, marks);
            received += raw.rows.size();
            if (raw.rows.isEmpty() || received >= raw.totalCount) {
                complete = true;
                break;
            }
        }
        if (complete)
            marks.advanceSyncMark(SyncTable);
    };
    co_await stepThenRefresh(pull, QuotationsContext, searchQuery,
                             QStringLiteral("Error al sincronizar cotizaciones remotas: "));
}

void QuotationRepository::storePulledRow(const QVariant &row, PullMarks &marks)
{
    const QVariantMap map = row.toMap();
    std::optional<DateTime> at;
    try {
        at = updatedAtOf(map);
    } catch (...) {
    }
    Quotation received;
    try {
        if (row.typeId() != QMetaType::QVariantMap)
            throw FormatException(QStringLiteral("Se esperaba un objeto JSON de tipo cotización"));
        received = m_provider->fromJson(map);
    } catch (...) {
        const auto id = remoteIdOf(map) ? remoteIdOf(map) : idOf(map);
        logPulledFailure(QStringLiteral("Error al leer cotización sincronizada"), id);
        marks.skipped(at);
        return;
    }
    storePulledQuotation(received, marks);
}

void QuotationRepository::storePulledQuotation(const Quotation &received, PullMarks &marks)
{
    const std::optional<qint64> remoteId = backOfficeId(received.remoteId, received.id);
    try {
        std::optional<Quotation> stored;
        if (remoteId)
            stored = m_store->getItemByRemoteId(*remoteId);
        if (stored && positive(stored->id) && isPendingState(stored->syncStatus)) {
            // A change of this shop that has not gone up: kept, and the
            // quotation is asked for again after the push.
            logger()->info(QStringLiteral("[quotations] id ") + QString::number(*stored->id)
                           + QStringLiteral(" conserva su cambio local (") + stored->syncStatus + QStringLiteral(")"));
            marks.skipped(received.updatedAt);
            return;
        }
        if (!stored && remoteId
            && adoptPendingTwin(*m_store, m_store->toMap(received), *remoteId,
                                {{QStringLiteral("external_id")},
                                 {QStringLiteral("establishment_id"), QStringLiteral("prefix"), QStringLiteral("number")}},
                                logger())) {
            // A quotation of this shop whose push got no answer: it takes the
            // back office's id and its own push completes it.
            marks.skipped(received.updatedAt);
            return;
        }

        Quotation copy = received;
        copy.remoteId = remoteId;
        copy.syncStatus = kSynced;
        copy.items.clear();
        for (const QuotationItem &line : received.items)
            copy.items.append(receivedLine(line));
        copy.payments.clear();
        for (const QuotationPayment &payment : received.payments)
            copy.payments.append(receivedPayment(payment));

        if (!stored || !positive(stored->id)) {
            copy.id.reset();
            // The back office names the customer by its own id.
            if (!positive(copy.customerRemoteId) && copy.customerId > 0)
                copy.customerRemoteId = copy.customerId;
            m_store->insertItem(copy);
        } else {
            const qint64 localId = *stored->id;
            copy.id = localId;
            copy.customerId = stored->customerId;
            copy.customerRemoteId = stored->customerRemoteId;
            // A payment the store already holds is rewritten in place (found
            // by its back-office id); only new ones are added.
            QHash<qint64, qint64> storedPayments;
            if (const auto full = m_store->getQuotationWithRelationsById(localId)) {
                for (const QuotationPayment &payment : full->payments)
                    if (positive(payment.remoteId) && positive(payment.id))
                        storedPayments.insert(*payment.remoteId, *payment.id);
            }
            for (QuotationPayment &payment : copy.payments) {
                if (payment.remoteId && storedPayments.contains(*payment.remoteId))
                    payment.id = storedPayments.take(*payment.remoteId);
            }
            m_store->updateItem(copy, localId);
        }
        marks.seen(received.updatedAt);
    } catch (...) {
        logPulledFailure(QStringLiteral("Error al guardar cotización sincronizada"), remoteId);
        marks.skipped(received.updatedAt);
    }
}

// ---- push -------------------------------------------------------------------------

QCoro::Task<void> QuotationRepository::syncLocalChanges(std::optional<QString> searchQuery)
{
    std::optional<PushReport> report;
    if (m_store)
        report = PushReport{m_store->tableName(), {}, false};
    const auto push = [&]() -> QCoro::Task<void> {
        if (!m_store)
            co_return;
        // A creation the back office already holds (adopted by a pull, or
        // answered after the quotation changed) goes with its id.
        const QList<Quotation> creations = m_store->getDocumentsWithRelations(kPendingCreate);
        for (const Quotation &quotation : creations) {
            if (positive(quotation.remoteId))
                co_await pushUpdate(quotation, *report);
            else
                co_await pushCreation(quotation, *report);
        }
        const QList<Quotation> updates = m_store->getDocumentsWithRelations(kPendingUpdate);
        for (const Quotation &quotation : updates)
            co_await pushUpdate(quotation, *report);
        const QList<Quotation> annulments = m_store->getDocumentsWithRelations(kPendingDelete);
        for (const Quotation &quotation : annulments)
            co_await pushAnnulment(quotation, *report);
    };
    co_await stepThenRefresh(push, QuotationsContext, searchQuery,
                             QStringLiteral("Error sincronizando cambios locales cotizaciones: "));
    if (report)
        report->throwIfFailed();
}

std::optional<QVariantMap> QuotationRepository::listedRow(const Quotation &quotation)
{
    return RepositoryIds::listedRow(*m_store, quotation);
}

bool QuotationRepository::takeCustomersBackOfficeId(Quotation &quotation)
{
    // A quotation taken from the back office names its customer by the back
    // office's id in both fields: there is nothing to look up.
    if (quotation.customerId > 0 && positive(quotation.customerRemoteId) == quotation.customerId)
        return true;
    const auto customer = RepositoryIds::storedCustomer(m_store->database(), quotation.customerId);
    if (customer.backOfficeId)
        quotation.customerRemoteId = customer.backOfficeId;
    return !customer.waits;
}

bool QuotationRepository::holdsBackForItsCustomer(Quotation &quotation, PushReport &report)
{
    if (takeCustomersBackOfficeId(quotation))
        return false;
    logger()->warning(QStringLiteral("Cotización ID ") + QString::number(quotation.id.value_or(0))
                      + QStringLiteral(" no se envía: su cliente (ID ") + QString::number(quotation.customerId)
                      + QStringLiteral(") aún no está en el servidor; se enviará con él."));
    // It holds only itself: the pull keeps its change (a pending row is never
    // written over), and the other quotations still come down.
    report.failed(quotation.id, false);
    return true;
}

QCoro::Task<void> QuotationRepository::pushCreation(Quotation quotation, PushReport &report)
{
    const qint64 localId = quotation.id.value_or(0);
    try {
        const std::optional<QVariantMap> before = listedRow(quotation);
        if (!before)
            co_return; // changed since the list was read: a later pass sends it
        co_await createRemote(quotation, kSynced, *before, report);
    } catch (...) {
        logError(QStringLiteral("Error al sincronizar cotización ID ") + QString::number(localId) + QStringLiteral(": ")
                 + Logger::describeCurrentException());
        report.failed(quotation.id, false);
    }
}

QCoro::Task<void> QuotationRepository::pushUpdate(Quotation quotation, PushReport &report)
{
    const qint64 localId = quotation.id.value_or(0);
    const auto remoteId = positive(quotation.remoteId);
    try {
        const std::optional<QVariantMap> before = listedRow(quotation);
        if (!before)
            co_return;
        if (!remoteId) {
            // Changed before its creation reached the back office: it goes
            // as a creation, never as an update without an id.
            co_await createRemote(quotation, kSynced, *before, report);
            co_return;
        }
        // Its customer may have changed to one made here since it went up.
        if (holdsBackForItsCustomer(quotation, report))
            co_return;
        const Quotation sent = sendable(quotation);
        const auto reply = co_await m_provider->createOrUpdateItem(m_store->toMapForApi(sent));
        if (!acceptedUnchanged(reply.success, quotation.id, before, report))
            co_return;
        writeBack(quotation, reply.data, backOfficeId(reply.data.remoteId, reply.data.id).value_or(*remoteId),
                  kSynced);
    } catch (...) {
        logError(QStringLiteral("Error al actualizar cotización ID ") + QString::number(localId) + QStringLiteral(": ")
                 + Logger::describeCurrentException());
        report.failed(quotation.id, remoteId.has_value());
    }
}

QCoro::Task<void> QuotationRepository::pushAnnulment(Quotation quotation, PushReport &report)
{
    const qint64 localId = quotation.id.value_or(0);
    std::optional<qint64> remoteId = positive(quotation.remoteId);
    try {
        std::optional<QVariantMap> before = listedRow(quotation);
        if (!before)
            co_return;
        if (!remoteId) {
            // Annulled before its creation reached the back office: create
            // it first (it stays pending deletion), then annul it there.
            remoteId = co_await createRemote(quotation, kPendingDelete, *before, report);
            if (!remoteId)
                co_return;
            before = m_store->rowById(localId);
            if (!before)
                co_return;
        }
        const auto reply = co_await m_provider->deleteItem(*remoteId);
        if (!acceptedUnchanged(reply.success, quotation.id, before, report))
            co_return;
        // Header only: the lines and payments stay as stored.
        auto stored = m_store->getItemById(localId);
        if (!stored)
            co_return;
        stored->items.clear();
        stored->payments.clear();
        stored->remoteId = remoteId;
        stored->syncStatus = kSynced;
        m_store->updateItem(*stored, localId);
    } catch (...) {
        logError(QStringLiteral("Error al eliminar cotización ID ") + QString::number(localId) + QStringLiteral(": ")
                 + Logger::describeCurrentException());
        report.failed(quotation.id, remoteId.has_value());
    }
}

QCoro::Task<std::optional<qint64>> QuotationRepository::createRemote(Quotation quotation,
                                                                     const QString &syncStatus,
                                                                     const QVariantMap &before, PushReport &report)
{
    const qint64 localId = quotation.id.value_or(0);
    // A customer made here gets its back-office id when the customers go
    // up, before the quotations: the quotation goes with that id (and keeps
    // it), never with the one (or none) it had when it was made. A customer
    // that did not go up keeps its quotation here with it, for a later push.
    if (holdsBackForItsCustomer(quotation, report))
        co_return std::nullopt;
    Quotation sent = sendable(quotation);
    sent.remoteId.reset();
    // An earlier attempt may have been stored there with its answer lost:
    // the quotation then goes with the id it has there (its key is its
    // external_id), never as a second one.
    if (const QString key = quotation.externalId.value_or(QString()).trimmed(); !key.isEmpty()) {
        QCoro::Task<QList<QVariantMap>> finding = m_provider->findRecords(
            QStringLiteral("external_id"), key, [key](const QVariantMap &row) {
                return RepositoryIds::sameKeyValue(row.value(QStringLiteral("external_id")), key);
            });
        const QList<QVariantMap> held = co_await std::move(finding);
        if (!held.isEmpty())
            sent.remoteId = RepositoryIds::heldRecordId(held.first());
    }
    const auto reply = co_await m_provider->createOrUpdateItem(m_store->toMapForApi(sent));
    if (!reply.success) {
        logError(QStringLiteral("Fallo al crear cotización remota: ") + reply.message);
        report.failed(quotation.id, false);
        co_return std::nullopt;
    }
    const auto remoteId = backOfficeId(reply.data.remoteId, reply.data.id);
    if (!remoteId) {
        // Without its back-office id the quotation could never be updated
        // or annulled there: it stays pending.
        logError(QStringLiteral("Fallo al crear cotización remota: la respuesta no indica el id de la cotización"));
        report.failed(quotation.id, false);
        co_return std::nullopt;
    }
    if (m_store->rowById(localId) != before) {
        // Changed (annulled, edited) while the creation was out: it keeps
        // that change and its pending state, now with the back office's id,
        // so that the change goes up as well.
        m_store->adoptRemoteId(localId, *remoteId);
        co_return std::nullopt;
    }
    writeBack(quotation, reply.data, *remoteId, syncStatus);
    co_return remoteId;
}

void QuotationRepository::writeBack(const Quotation &stored, const Quotation &reply, qint64 remoteId,
                                    const QString &syncStatus)
{
    if (!positive(stored.id))
        return;
    const qint64 localId = *stored.id;
    Quotation copy = reply;
    copy.id = localId;
    copy.remoteId = remoteId;
    copy.customerId = stored.customerId;
    copy.customerRemoteId = stored.customerRemoteId;
    copy.syncStatus = syncStatus;

    const auto mismatch = [this](qsizetype server, qsizetype local) {
        logError(QStringLiteral("Error: Cantidad diferente entre servidor (") + QString::number(server)
                 + QStringLiteral(") y local (") + QString::number(local) + QStringLiteral(")"));
    };

    // Lines: the store replaces them all; the back office's copies keep the
    // product references of the lines that were sent, pair by pair. When
    // the counts differ the stored lines stay (an empty list leaves them).
    const QList<QuotationItem> sentLines = withoutPendingDelete(stored.items);
    copy.items.clear();
    if (reply.items.size() == sentLines.size()) {
        for (qsizetype i = 0; i < reply.items.size(); ++i) {
            QuotationItem line = receivedLine(reply.items.at(i));
            line.itemId = sentLines.at(i).itemId;
            if (sentLines.at(i).remoteItemId)
                line.remoteItemId = sentLines.at(i).remoteItemId;
            copy.items.append(line);
        }
    } else {
        mismatch(reply.items.size(), sentLines.size());
    }

    // Payments: each of the back office's takes the local id of the stored
    // payment with its back-office id, else of the one at its position, so
    // the store rewrites it in place. When the counts differ the stored
    // payments stay. Payments that were marked for deletion are deleted.
    const QList<QuotationPayment> sentPayments = withoutPendingDelete(stored.payments);
    copy.payments.clear();
    if (reply.payments.size() == sentPayments.size()) {
        QSet<qsizetype> used;
        QList<QuotationPayment> merged;
        for (const QuotationPayment &received : reply.payments)
            merged.append(receivedPayment(received));
        for (QuotationPayment &payment : merged) {
            for (qsizetype j = 0; j < sentPayments.size(); ++j) {
                if (!used.contains(j) && payment.remoteId && sentPayments.at(j).remoteId == payment.remoteId) {
                    payment.id = sentPayments.at(j).id;
                    used.insert(j);
                    break;
                }
            }
        }
        for (qsizetype i = 0; i < merged.size(); ++i) {
            QuotationPayment &payment = merged[i];
            if (payment.id || used.contains(i))
                continue;
            const QuotationPayment &local = sentPayments.at(i);
            if (!local.remoteId || local.remoteId == payment.remoteId) {
                payment.id = local.id;
                used.insert(i);
            }
        }
        for (QuotationPayment &payment : merged) {
            payment.quotationId = localId;
            payment.syncStatus = kSynced;
        }
        copy.payments = merged;
    } else {
        mismatch(reply.payments.size(), sentPayments.size());
    }
    for (const QuotationPayment &payment : stored.payments)
        if (payment.syncStatus == kPendingDelete && positive(payment.id))
            copy.payments.append(payment);

    m_store->updateItem(copy, localId);
}
