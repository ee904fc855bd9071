#include "cash_repository.h"

#include "connectivity_service.h"
#include "repository_ids.h"

#include "core/coro_helpers.h"
#include "core/preferences.h"
#include "models/app_exception.h"

#include <QDate>

#include <algorithm>

namespace {

const QString &kSynced = RepositoryIds::Synced;
const QString &kPendingCreate = RepositoryIds::PendingCreate;
const QString &kPendingUpdate = RepositoryIds::PendingUpdate;
const QString kPendingClosed = QStringLiteral("PENDING_CLOSED");
const QString &kPendingDelete = RepositoryIds::PendingDelete;
const QString kDeleted = QStringLiteral("DELETED");
const QString kCashTable = QStringLiteral("cash");

// A limit of createCash has passed; its message says which.
class CashTimeout : public AppException
{
public:
    using AppException::AppException;
};

// What the open-session checks need. They may outlive the wait that gave up
// on them (withTimeout), so they hold their own references.
struct Deps {
    std::shared_ptr<CashApiProvider> api;
    std::shared_ptr<CashLocalDataSource> local;
    std::shared_ptr<Logger> logger;
};

// Links of a session read from the back office, ready to be filed under a
// local session: their back-office id kept as remote id.
QList<CashDocument> pulledLinks(const QList<CashDocument> &links)
{
    QList<CashDocument> out;
    out.reserve(links.size());
    for (CashDocument link : links) {
        if (!link.remoteId)
            link.remoteId = link.id;
        link.id.reset();
        link.cashId = 0;
        out.append(link);
    }
    return out;
}

// Keeps the server's open session in the local database and gives the
// session to answer with its local id. A session this device holds closed
// (closed here and not yet pushed, or closed and synchronised) stays closed
// whatever the server says: it is no open session, and a sale is never
// linked to it.
std::optional<Cash> keepLocally(CashLocalDataSource &local, Cash server)
{
    server.syncStatus = kSynced;
    server.cashDocuments = pulledLinks(server.cashDocuments);
    std::optional<Cash> row;
    if (server.remoteId)
        row = local.getItemByRemoteId(*server.remoteId);
    if (!row) {
        server.id.reset();
        server.id = local.insertItem(server);
        return server;
    }
    if (row->state)
        return *row;
    // Closed here: the store keeps it closed and only merges the links.
    local.updateCashFromApi(server, row->id.value_or(0));
    return std::nullopt;
}

QCoro::Task<std::optional<Cash>> openCashFlow(Deps deps, qint64 userId, bool localFirst)
{
    if (localFirst && deps.local) {
        if (auto found = deps.local->checkUserOpenCash(userId))
            co_return found;
    }
    const auto server = co_await deps.api->checkUserOpenCash(userId);
    if (!server)
        co_return std::nullopt;
    if (!deps.local)
        co_return server;
    co_return keepLocally(*deps.local, *server);
}

QCoro::Task<std::optional<Cash>> checkLocalFirst(Deps deps, qint64 userId)
{
    QString error;
    try {
        co_return co_await openCashFlow(deps, userId, true);
    } catch (...) {
        error = Logger::describeCurrentException();
    }
    deps.logger->error(QStringLiteral("Error verificando caja abierta para usuario ") + QString::number(userId)
                       + QStringLiteral(": ") + error);
    co_return std::nullopt;
}

QCoro::Task<std::optional<Cash>> checkApiOnly(Deps deps, qint64 userId)
{
    try {
        co_return co_await openCashFlow(deps, userId, false);
    } catch (...) {
        deps.logger->error(QStringLiteral("Error verificando caja abierta SOLO en API para usuario ")
                           + QString::number(userId) + QStringLiteral(": ") + Logger::describeCurrentException());
        throw;
    }
}

[[noreturn]] void refuseSecondSession(const Cash &open)
{
    throw UserHasOpenCashException(open.referenceNumber.value_or(QStringLiteral("N/A")), open.dateOpening,
                                   open.user.isEmpty() ? QStringLiteral("Usuario") : open.user,
                                   open.beginningBalance);
}

// 00:00 local time of the same day of last month, rolled over the calendar
// way (31 March gives 3 March, or 2 March in a leap year).
DateTime windowStart(const DateTime &now)
{
    const DateTime::Fields today = now.toLocal().fields();
    int year = int(today.year);
    int month = today.month - 1;
    if (month == 0) {
        month = 12;
        --year;
    }
    const QDate date = QDate(year, month, 1).addDays(today.day - 1);
    return DateTime::local(date.year(), date.month(), date.day()).value_or(now);
}

// Whether the stored session is still the one the list read (same state,
// stamp, back-office id and closing): otherwise it changed since and is
// left to a later pass.
bool sameAsListed(const QVariantMap &row, const Cash &listed)
{
    const Cash stored = Cash::fromMap(row);
    const auto same = [](const std::optional<DateTime> &a, const std::optional<DateTime> &b) {
        return a.has_value() == b.has_value() && (!a || (*a <=> *b) == 0);
    };
    return stored.syncStatus == listed.syncStatus && stored.state == listed.state
        && stored.remoteId == listed.remoteId && same(stored.updatedAt, listed.updatedAt)
        && same(stored.dateClosed, listed.dateClosed);
}

} // namespace

CashRepository::CashRepository(std::shared_ptr<CashApiProvider> provider,
                               std::shared_ptr<CashLocalDataSource> localDataSource,
                               std::shared_ptr<ConnectivityService> connectivity, std::shared_ptr<Logger> logger)
    : BaseRepository<Cash>(provider, localDataSource,
                           {QStringLiteral("cash_id"), QStringLiteral("document_id"),
                            QStringLiteral("expense_payment_id"), QStringLiteral("sale_note_id")},
                           std::move(logger)),
      m_api(std::move(provider)),
      m_cashes(std::move(localDataSource)),
      m_connectivity(std::move(connectivity))
{
}

bool CashRepository::isOnline() const
{
    return m_connectivity && m_connectivity->isConnected();
}

// ---- open session ---------------------------------------------------------------

QCoro::Task<std::optional<Cash>> CashRepository::checkUserOpenCash(qint64 userId)
{
    // A named copy: a braced temporary in a co_await is destroyed twice by GCC 12.
    const Deps deps{m_api, m_cashes, logger()};
    co_return co_await checkLocalFirst(deps, userId);
}

QCoro::Task<std::optional<Cash>> CashRepository::checkUserOpenCashFromApiOnly(qint64 userId)
{
    const Deps deps{m_api, m_cashes, logger()};
    co_return co_await checkApiOnly(deps, userId);
}

QCoro::Task<void> CashRepository::syncCurrentOpenCash()
{
    try {
        const auto text = Preferences::instance()->getString(QStringLiteral("remoteUserId"));
        if (!text)
            co_return;
        bool ok = false;
        const qint64 userId = text->trimmed().toLongLong(&ok);
        if (ok)
            co_await checkUserOpenCash(userId);
    } catch (...) {
        logger()->error(QStringLiteral("Error en syncCurrentOpenCash: ") + Logger::describeCurrentException());
    }
}

// ---- opening, editing, closing, deleting ----------------------------------------------

QCoro::Task<void> CashRepository::createCash(Cash cash)
{
    const Deps deps{m_api, m_cashes, logger()};
    try {
        if (m_cashes) {
            // The back office first learns of the sessions it has not seen
            // and of those closed here, so that its answer below is current.
            QString pushError;
            try {
                // A refused session only waits for the next push here.
                PushReport ignored{m_cashes->tableName(), {}, false};
                co_await pushCreations(ignored);
                co_await pushClosings(ignored);
            } catch (...) {
                pushError = Logger::describeCurrentException();
            }
            if (!pushError.isEmpty())
                logger()->warning(QStringLiteral("⚠️ No se pudieron sincronizar cajas pendientes: ") + pushError);
        }

        const bool online = isOnline();
        std::optional<Cash> open;
        if (online) {
            std::exception_ptr checkFailure;
            try {
                open = co_await withTimeout(checkApiOnly(deps, cash.userId), m_limits.onlineCheck);
            } catch (...) {
                checkFailure = std::current_exception();
            }
            if (checkFailure) {
                logger()->error(QStringLiteral("❌ Error verificando caja en API: ") + Logger::describe(checkFailure));
                try {
                    std::rethrow_exception(checkFailure);
                } catch (const UserHasOpenCashException &) {
                    throw;
                } catch (const TimeoutException &) {
                    throw CashTimeout(QStringLiteral("Timeout al verificar caja en servidor. Intente nuevamente."));
                } catch (...) {
                    throw AppException(QStringLiteral("No se pudo verificar el estado de la caja en el servidor. "
                                                      "Verifique su conexión y vuelva a intentarlo."));
                }
            }
        } else {
            try {
                open = co_await withTimeout(checkLocalFirst(deps, cash.userId), m_limits.offlineCheck);
            } catch (const TimeoutException &) {
                open.reset();
            }
        }
        if (open)
            refuseSecondSession(*open);

        if (!m_cashes) {
            co_await saveRemote(cash.toMapForApiLocal());
        } else if (online) {
            QVariantMap body = m_cashes->toMapForApi(cash);
            body.remove(QStringLiteral("id"));
            ApiResponse<Cash> reply;
            try {
                reply = co_await m_api->createCashWithin(body, m_limits.creation);
            } catch (const TimeoutException &) {
                throw CashTimeout(QStringLiteral("La operación tardó demasiado. Intente nuevamente."));
            }
            if (!reply.success) {
                std::optional<Cash> again;
                try {
                    again = co_await withTimeout(checkApiOnly(deps, cash.userId), m_limits.recheck);
                } catch (...) {
                    again.reset();
                }
                if (again)
                    refuseSecondSession(*again);
                throw ApiException(reply.message.isEmpty() ? QStringLiteral("El servidor no permitió aperturar la caja.")
                                                           : reply.message);
            }
            Cash stored = reply.data;
            stored.id.reset();
            stored.userId = cash.userId;
            stored.syncStatus = kSynced;
            stored.cashDocuments = pulledLinks(stored.cashDocuments);
            m_cashes->insertItem(stored);
        } else {
            Cash pending = cash;
            pending.id.reset();
            pending.syncStatus = kPendingCreate;
            m_cashes->insertItem(pending);
        }
    } catch (const UserHasOpenCashException &) {
        throw;
    } catch (const CashTimeout &timeout) {
        logger()->error(QStringLiteral("Timeout al crear caja: ") + timeout.message());
        throw AppException(QStringLiteral("La operación está tomando demasiado tiempo. Intente nuevamente."));
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error inesperado al crear caja: "));
    }
    co_await refreshForCurrentCashPage();
}

QCoro::Task<void> CashRepository::updateCash(Cash cash)
{
    try {
        if (!m_cashes) {
            // The shop server owns the session's links (it links every sale
            // itself) and stores whatever links a write carries. The ones this
            // device read came without their sync state and local ids; sent
            // back they would mark links still to be uploaded, or dropped, as
            // synchronised. The session goes without them.
            QVariantMap body = cash.toMapForApiLocal();
            body.insert(QStringLiteral("cash_documents"), QVariantList());
            co_await saveRemote(body);
        } else {
            Cash copy = cash;
            if (copy.syncStatus.isEmpty())
                copy.syncStatus = kPendingUpdate;
            const qint64 id = cash.id.value_or(0);
            if (m_cashes->updateItem(copy, id) == 0)
                throw AppException(QStringLiteral("Caja no encontrada con ID: ") + QString::number(id));
        }
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al actualizar caja: "));
    }
    co_await refreshForCurrentCashPage();
}

QCoro::Task<void> CashRepository::deleteCash(qint64 id)
{
    co_await deleteRecord(id, QStringLiteral("Error al eliminar caja: "));
    co_await refreshForCurrentCashPage();
}

// ---- report and totals ------------------------------------------------------------

QCoro::Task<CashReport> CashRepository::getCashReport(qint64 cashId, std::optional<qint64> establishmentId,
                                                      std::optional<qint64> userId)
{
    co_return co_await generateCashReport(cashId, establishmentId, userId);
}

QCoro::Task<CashReport> CashRepository::generateCashReport(qint64 cashId, std::optional<qint64> establishmentId,
                                                           std::optional<qint64> userId)
{
    try {
        if (m_cashes)
            co_return m_cashes->generateCashReport(cashId, std::nullopt, std::nullopt, establishmentId);
        auto reply = co_await m_api->generateCashReport(cashId, establishmentId, userId);
        if (!reply.success)
            throw AppException(reply.message);
        // The served report's session block carries no id: the session is
        // the one asked for, so its printouts can name it.
        CashReport report = std::move(reply.data);
        if (!report.cash.id)
            report.cash.id = cashId;
        co_return report;
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error generando reporte de caja para ID ") + QString::number(cashId)
                                  + QStringLiteral(": "));
    }
}

QCoro::Task<double> CashRepository::getTotalSalesByUserId(qint64 userId)
{
    if (!m_cashes)
        co_return 0.0;
    try {
        co_return m_cashes->getTotalSalesByUserId(userId);
    } catch (...) {
        logger()->error(QStringLiteral("Error obteniendo total de ventas para usuario ") + QString::number(userId)
                        + QStringLiteral(": ") + Logger::describeCurrentException());
    }
    co_return 0.0;
}

// ---- lists ----------------------------------------------------------------------------

QCoro::Task<void> CashRepository::refreshForCashs(std::optional<int> page, std::optional<int> pageSize,
                                                  std::optional<QString> searchQuery)
{
    co_await refreshData(CashContext, page, pageSize, searchQuery);
}

QCoro::Task<void> CashRepository::refreshForCurrentCashPage()
{
    co_await refreshData(CashContext, currentPageForContext(CashContext), std::nullopt,
                         searchQueryForContext(CashContext));
}

QCoro::Task<PaginatedItems<Cash>> CashRepository::getPage(int page, int pageSize, QString context,
                                                          std::optional<QString> searchQuery)
{
    co_return co_await BaseRepository<Cash>::getPage(page, pageSize, std::move(context), std::move(searchQuery));
}

QVariantMap CashRepository::remoteListFilters(const QVariantMap &contextFilters) const
{
    return CashApiProvider::routeFilters(contextFilters);
}

// ---- pull ----------------------------------------------------------------------------

QCoro::Task<void> CashRepository::syncRemoteItems(bool fullSync, std::optional<QString> searchQuery)
{
    Q_UNUSED(searchQuery);
    if (!m_cashes)
        co_return;
    std::exception_ptr failure;
    try {
        co_await syncCurrentOpenCash();
        const qint64 localCount = m_cashes->getTotalCount();
        const DateTime now = DateTime::now();
        const DateTime start = windowStart(now);

        GlobalQueryFilter filter;
        filter.pageSize = 10;
        std::optional<DateTime> since;
        if (localCount == 0) {
            filter.column = QStringLiteral("user_id");
            filter.value = Preferences::instance()->getStringOr(QStringLiteral("remoteUserId"), QString());
            filter.dateStart = start;
        } else {
            since = sinceOrWindow(fullSync, filter, start, now);
        }

        const auto fetched = co_await m_api->fetchAllItems(filter, since);
        PullMarks marks;
        for (const Cash &server : fetched.records)
            storePulledCash(server, marks);
        if (fetched.complete) {
            const auto current = syncMarkOf(kCashTable);
            const bool skipped = marks.oldestSkipped || marks.skippedUndated;
            // A window pull may only have seen older changes: the mark never
            // goes back unless a skipped session must be asked for again.
            if (skipped || !current || (marks.newest && *current < *marks.newest))
                marks.advanceSyncMark(kCashTable);
        }
        if (localCount == 0)
            co_await syncCurrentOpenCash();
    } catch (...) {
        failure = keptFailure(QStringLiteral("Error al sincronizar cambios remotos para Cajas: "));
    }
    if (failure)
        std::rethrow_exception(failure);
}

void CashRepository::storePulledCash(const Cash &server, PullMarks &marks)
{
    const std::optional<DateTime> at = server.updatedAt;
    try {
        Cash session = server;
        session.syncStatus = kSynced;
        session.cashDocuments = pulledLinks(server.cashDocuments);
        std::optional<Cash> existing;
        if (session.remoteId)
            existing = m_cashes->getItemByRemoteId(*session.remoteId);
        if (!existing) {
            session.id.reset();
            m_cashes->insertItem(session);
        } else if (existing->syncStatus.startsWith(QLatin1String("PENDING_"))) {
            // Changed here and not yet pushed: the push sends it; the
            // server's copy does not overwrite it.
        } else {
            const qint64 localId = existing->id.value_or(0);
            session.id = localId;
            m_cashes->updateCashFromApi(session, localId);
        }
        marks.seen(at);
    } catch (...) {
        logPulledFailure(QStringLiteral("Error al guardar caja sincronizada"), server.remoteId);
        marks.skipped(at);
    }
}

// ---- push -----------------------------------------------------------------------------

QCoro::Task<void> CashRepository::syncLocalChanges(std::optional<QString> searchQuery)
{
    Q_UNUSED(searchQuery);
    if (!m_cashes)
        co_return;
    std::exception_ptr failure;
    PushReport report{m_cashes->tableName(), {}, false};
    try {
        co_await pushCreations(report);

        for (Cash cash : m_cashes->getCashesWithRelations(kPendingUpdate)) {
            if (!cash.remoteId)
                continue; // created by pushCreations
            const auto pushed = co_await pushKnown(cash, report);
            if (!pushed)
                continue;
            cash.syncStatus = kSynced;
            m_cashes->updateItem(cash, cash.id.value_or(0));
        }

        co_await pushClosings(report);

        for (const Cash &cash : m_cashes->getItemsByStatus(kPendingDelete)) {
            if (!cash.remoteId)
                continue; // never reached the back office: nothing to delete there
            const auto pushed = co_await pushKnown(cash, report);
            if (!pushed)
                continue;
            // Pushed: the row stays out of every list (a pull does not
            // bring it back either).
            QVariantMap row = m_cashes->toMap(cash);
            row.insert(QStringLiteral("sync_status"), kDeleted);
            m_cashes->updateItem(Cash::fromMap(row), cash.id.value_or(0));
        }
    } catch (...) {
        failure = keptSyncFailure(QStringLiteral("Error de red o API al sincronizar cambios locales: "),
                                  QStringLiteral("Error al sincronizar cambios locales: "));
    }
    if (failure)
        std::rethrow_exception(failure);
    report.throwIfFailed();
}

std::optional<QVariantMap> CashRepository::listedRow(const Cash &cash)
{
    return RepositoryIds::listedRow(*m_cashes, cash, &sameAsListed);
}

QCoro::Task<bool> CashRepository::pushKnown(Cash cash, PushReport &report)
{
    const auto before = listedRow(cash);
    if (!before)
        co_return false;
    const auto reply = co_await m_api->createOrUpdateItem(m_cashes->toMapForApi(cash));
    if (!reply.success) {
        report.failed(cash.id, true);
        co_return false;
    }
    // Changed meanwhile: it stays pending and goes again.
    co_return m_cashes->rowById(cash.id.value_or(0)) == before;
}

QCoro::Task<void> CashRepository::pushCreations(PushReport &report)
{
    // Every session the back office has never seen: waiting for creation,
    // or edited or closed before its creation went out.
    QList<Cash> sessions = m_cashes->getCashesWithRelations(kPendingCreate);
    for (const QString &status : {kPendingUpdate, kPendingClosed}) {
        for (const Cash &cash : m_cashes->getCashesWithRelations(status)) {
            if (!cash.remoteId)
                sessions.append(cash);
        }
    }
    // In the order they were opened, so that a session closed here reaches
    // the back office closed before the next one of its user is created.
    std::stable_sort(sessions.begin(), sessions.end(), [](const Cash &a, const Cash &b) {
        if (a.dateOpening != b.dateOpening)
            return a.dateOpening < b.dateOpening;
        return a.id.value_or(0) < b.id.value_or(0);
    });

    for (const Cash &cash : sessions) {
        const qint64 localId = cash.id.value_or(0);
        const auto before = listedRow(cash);
        if (!before)
            continue; // changed since the list was read: a later pass sends it
        const bool closedHere = cash.syncStatus == kPendingClosed;
        Cash sent = cash;
        if (closedHere) {
            // Created as it was opened; the closing follows at once.
            sent.state = true;
            sent.dateClosed.reset();
            sent.timeClosed.reset();
            sent.finalBalance = 0.0;
            sent.income = 0.0;
        }
        QVariantMap body = m_cashes->toMapForApi(sent);
        body.remove(QStringLiteral("remote_id"));
        if (!cash.remoteId) {
            // An earlier attempt may have been stored there with its answer
            // lost: the session is known there by its user and the moment
            // it was opened, and then goes with the id it has there.
            const QVariant user = body.value(QStringLiteral("user_id"));
            const QVariant date = body.value(QStringLiteral("date_opening"));
            const QVariant time = body.value(QStringLiteral("time_opening"));
            QCoro::Task<QList<QVariantMap>> finding = m_api->findRecords(
                QStringLiteral("user_id"), user.toString(), [user, date, time](const QVariantMap &row) {
                    return RepositoryIds::sameKeyValue(row.value(QStringLiteral("user_id")), user)
                        && RepositoryIds::sameKeyValue(row.value(QStringLiteral("date_opening")), date)
                        && RepositoryIds::sameKeyValue(row.value(QStringLiteral("time_opening")), time);
                });
            const QList<QVariantMap> held = co_await std::move(finding);
            if (const auto heldId =
                    held.isEmpty() ? std::nullopt : RepositoryIds::positiveId(held.first().value(QStringLiteral("id"))))
                body.insert(QStringLiteral("id"), *heldId);
        }
        const auto reply = co_await m_api->createOrUpdateItem(body);
        if (!reply.success) {
            report.failed(cash.id, cash.remoteId.has_value());
            continue; // stays pending for the next push
        }
        if (m_cashes->rowById(localId) != before) {
            // Edited, closed or deleted while the creation was out: it keeps
            // that change and its pending state, now with the back office's
            // id, so that the change goes up as well.
            if (reply.data.remoteId)
                m_cashes->adoptRemoteId(localId, *reply.data.remoteId);
            continue;
        }

        if (closedHere) {
            Cash kept = cash;
            kept.remoteId = reply.data.remoteId;
            m_cashes->updateItem(kept, localId); // still "PENDING_CLOSED", now with its back-office id
            if (kept.remoteId)
                co_await pushClosing(kept, m_cashes->rowById(localId), report);
            continue;
        }

        Cash stored = reply.data;
        stored.id = localId;
        if (!stored.remoteId)
            stored.remoteId = cash.remoteId;
        stored.syncStatus = kSynced;
        stored.cashDocuments = pulledLinks(reply.data.cashDocuments);
        m_cashes->updateItem(stored, localId);
    }
}

QCoro::Task<void> CashRepository::pushClosings(PushReport &report)
{
    for (Cash cash : m_cashes->getCashesWithRelations(kPendingClosed)) {
        if (!cash.remoteId)
            continue; // created, then closed, by pushCreations
        if (const auto before = listedRow(cash))
            co_await pushClosing(cash, before, report);
    }
}

QCoro::Task<void> CashRepository::pushClosing(Cash cash, std::optional<QVariantMap> before, PushReport &report)
{
    const qint64 localId = cash.id.value_or(0);
    const auto reply = co_await m_api->closeCash(*cash.remoteId);
    if (!acceptedUnchanged(reply.success, cash.id, before, report))
        co_return;
    cash.syncStatus = kSynced;
    m_cashes->updateItem(cash, localId);
}
