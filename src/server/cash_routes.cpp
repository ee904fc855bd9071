/*
 * Serves the cash sessions under /api/cash from the local store: lists, a report, single records,
 * writes and deletes. Most handlers are plain functions taking the store and the request, and
 * registerRoutes wraps them so that a session write goes on to the cash synchronisation. Two work
 * differently: deleting a cash document finds its store in the container and announces the write
 * itself, and the open-session check awaits a repository. Saving by POST or PUT passes
 * refuseSecondOpen before anything is written, which is how a user is kept to one open session.
 */
#include "cash_routes.h"

#include "route_helpers.h"

#include "remote/cash_repository.h"
#include "core/container.h"
#include "core/logger.h"
#include "local/cash_document_local_data_source.h"
#include "local/cash_local_data_source.h"
#include "models/app_exception.h"
#include "models/value_readers.h"
#include "remote/sync_service.h"

#include <exception>
#include <memory>
#include <optional>

namespace {

const QString Prefix = QStringLiteral("/api/cash");
const QString PendingClosed = QStringLiteral("PENDING_CLOSED");
const QString PendingUpdate = QStringLiteral("PENDING_UPDATE");
const QString PendingCreate = QStringLiteral("PENDING_CREATE");
const QString NotFound = QStringLiteral("Caja no encontrada");

using Cashes = std::shared_ptr<CashLocalDataSource>;

ServerReply failure(int status, const QString &message)
{
    return ServerReply::envelopeError(status, message);
}

// Each start and end pair limits one column: start_date and end_date go to date_opening, the
// closing pair to date_closed and the created pair to created_at.
QVariantMap listFilters(const ServerRequest &request)
{
    QVariantMap filters;
    RouteHelpers::addQueryFilters(filters, request, {QStringLiteral("state"), QStringLiteral("user_id")});
    RouteHelpers::addRangeFilter(filters, request, QStringLiteral("date_opening"), QStringLiteral("start_date"),
                                 QStringLiteral("end_date"));
    RouteHelpers::addRangeFilter(filters, request, QStringLiteral("date_closed"), QStringLiteral("start_closing_date"),
                                 QStringLiteral("end_closing_date"));
    RouteHelpers::addRangeFilter(filters, request, QStringLiteral("created_at"), QStringLiteral("start_created_at"),
                                 QStringLiteral("end_created_at"));
    return filters;
}

ServerReply listCashes(CashLocalDataSource &cashes, const ServerRequest &request)
{
    try {
        const RouteHelpers::ListParams params = RouteHelpers::readListParams(request, {});
        // The session is found by its id or its reference number.
        const QStringList searchColumns{QStringLiteral("id"), QStringLiteral("reference_number")};
        const RouteHelpers::PageQuery query{listFilters(request), searchColumns, params.search,
                                            QStringLiteral("id DESC"), true};
        return RouteHelpers::storePage(cashes, request, params, query);
    } catch (...) {
        return failure(500, QStringLiteral("Error obteniendo cajas paginados"));
    }
}

// A date query parameter; a text that is no date counts as absent.
std::optional<DateTime> dateParam(const ServerRequest &request, const QString &name)
{
    const QString text = request.queryValue(name);
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parseIso(text);
}

ServerReply cashReport(CashLocalDataSource &cashes, const ServerRequest &request)
{
    bool ok = false;
    // A missing parameter, a text that is no number and a plain 0 all end in the 400, since
    // toLongLong reports the first two through ok.
    const qint64 cashId = request.queryValue(QStringLiteral("cash_id")).toLongLong(&ok);
    if (!ok || cashId == 0)
        return failure(400, QStringLiteral("Se requiere el ID de la caja (cash_id)"));
    const QString failurePrefix = QStringLiteral("Error generando reporte de caja: Exception: ");
    try {
        // A session this shop does not hold is the caller's to fix.
        if (!cashes.getItemById(cashId))
            return failure(404, failurePrefix + QStringLiteral("Caja no encontrada con ID: ") + QString::number(cashId));
        std::optional<qint64> establishmentId;
        // Optional, and ok is reused for it: a missing or unreadable value leaves the report
        // without an establishment, while a 0 that parses is passed on as 0.
        const qint64 establishment = request.queryValue(QStringLiteral("establishment_id")).toLongLong(&ok);
        if (ok)
            establishmentId = establishment;
        const CashReport report = cashes.generateCashReport(cashId, dateParam(request, QStringLiteral("start_date")),
                                                            dateParam(request, QStringLiteral("end_date")),
                                                            establishmentId);
        return ServerReply::envelope(report.toMap(), QStringLiteral("Reporte generado exitosamente"));
    } catch (...) {
        return failure(500, failurePrefix + Logger::describeCurrentException());
    }
}

// The lookup is handed over as a callable, with the texts for found, missing and failed; the path
// id is read inside it, not before the call.
ServerReply cashById(CashLocalDataSource &cashes, const ServerRequest &request)
{
    return RouteHelpers::recordEnvelope([&] { return cashes.getItemById(RouteHelpers::pathId(request)); },
                                        QStringLiteral("Caja encontrada"), NotFound,
                                        QStringLiteral("Error obteniendo caja por ID"));
}

ServerReply cashWithRelations(CashLocalDataSource &cashes, const ServerRequest &request)
{
    return RouteHelpers::recordEnvelope([&] { return cashes.getCashWithRelationsById(RouteHelpers::pathId(request)); },
                                        QStringLiteral("Caja con relaciones encontrado"), NotFound,
                                        QStringLiteral("Error obteniendo caja con relaciones por ID"));
}

ServerReply cashesByStatus(CashLocalDataSource &cashes, const ServerRequest &request)
{
    try {
        // The status is part of the path, so its escapes are undone first: PENDING%5FCLOSED
        // becomes PENDING_CLOSED.
        const QString status = QUrl::fromPercentEncoding(request.pathParam(QStringLiteral("status")).toUtf8());
        return ServerReply::envelope(writeEach(cashes.getItemsByStatus(status), &Cash::toMapForApiLocal),
                                     QStringLiteral("Cajas obtenidos correctamente"));
    } catch (...) {
        return failure(500, QStringLiteral("Error obteniendo cajas por estado"));
    }
}

// The sync state a written session takes: a close keeps its own.
QString writeStatus(const Cash &cash)
{
    // The status compared is the one the request brought, not the stored one. Anything but
    // PENDING_CLOSED, an empty value included, becomes PENDING_UPDATE.
    return cash.syncStatus == PendingClosed ? PendingClosed : PendingUpdate;
}

// A user has at most one open session: the 409 reply that refuses another,
// when the user already has one other than `exceptId`. A session being
// closed opens nothing.
std::optional<ServerReply> refuseSecondOpen(CashLocalDataSource &cashes, const Cash &cash,
                                            std::optional<qint64> exceptId)
{
    // A session saved as not open cannot be a second open one, so no query is needed.
    // PENDING_CLOSED passes even while state is still true.
    if (!cash.state || cash.syncStatus == PendingClosed)
        return std::nullopt;
    const QVariantMap filters{{QStringLiteral("user_id"), QString::number(cash.userId)},
                              {QStringLiteral("state"), QStringLiteral("true")}};
    // One page of two rows is enough: at most one of them is the session being saved, so another
    // open one shows up beside it.
    const QList<Cash> open = cashes.getPaginatedItems(2, 1, filters);
    for (const Cash &other : open) {
        // Saving session 12 while 12 and 15 are open skips 12 and is refused because of 15. A new
        // session has no exceptId, so the first row found refuses it.
        if (exceptId && other.id == exceptId)
            continue;
        // Built only for its message and not thrown; a missing reference number or user name is
        // replaced so that the text has no gap.
        const UserHasOpenCashException refusal(other.referenceNumber.value_or(QStringLiteral("N/A")),
                                               other.dateOpening,
                                               other.user.isEmpty() ? QStringLiteral("Usuario") : other.user,
                                               other.beginningBalance);
        return failure(409, refusal.message());
    }
    return std::nullopt;
}

// POST "/": opens a session (no id) or updates or closes one (with id).
ServerReply saveCash(CashLocalDataSource &cashes, const ServerRequest &request)
{
    const QString unexpected = QStringLiteral("Error inesperado procesando caja");
    try {
        Cash cash = Cash::fromMap(RouteHelpers::readJsonObject(request));
        // The id in the body decides: none means a new session, and then there is no stored row to
        // leave out of the check.
        if (!cash.id) {
            if (auto refused = refuseSecondOpen(cashes, cash, std::nullopt))
                return *refused;
            // Set before the insert so that the stored row carries it. The id the insert gives is
            // put back into the session because the reply is built from it.
            cash.syncStatus = PendingCreate;
            cash.id = cashes.insertItem(cash);
        } else {
            // writeStatus leaves PENDING_CLOSED in place, and refuseSecondOpen relies on seeing it
            // to let a close through.
            cash.syncStatus = writeStatus(cash);
            if (auto refused = refuseSecondOpen(cashes, cash, cash.id))
                return *refused;
            int changed = 0;
            // Has its own try so that a failed update gets its own text instead of the general
            // one.
            try {
                changed = cashes.updateItem(cash, *cash.id);
            } catch (...) {
                return failure(500, QStringLiteral("Error inesperado al actualizar el caja"));
            }
            // No row changed is taken to mean that the store has no session with that id.
            if (changed == 0)
                return failure(404, NotFound);
        }
        return ServerReply::envelope(cash.toMapForApiLocal(), QStringLiteral("Caja procesado exitosamente."));
    } catch (const NonFiniteNumberException &e) {
        // Answered as the caller's error, with the exception's own text; other exceptions get a
        // fixed 500 text that hides their detail.
        return failure(400, e.message());
    } catch (...) {
        return failure(500, unexpected);
    }
}

// PUT "/<id>": updates or closes a session.
ServerReply updateCash(CashLocalDataSource &cashes, const ServerRequest &request)
{
    try {
        Cash cash = Cash::fromMap(RouteHelpers::readJsonObject(request));
        const qint64 id = RouteHelpers::pathId(request);
        // The id in the path wins over one in the body: a PUT to /12 whose body says 15 updates
        // session 12.
        cash.id = id;
        cash.syncStatus = writeStatus(cash);
        if (auto refused = refuseSecondOpen(cashes, cash, id))
            return *refused;
        if (cashes.updateItem(cash, id) == 0)
            return failure(404, NotFound);
        // Built from the received session with the id and status set above, not read back from the
        // store.
        return ServerReply::envelope(cash.toMapForApiLocal(), QStringLiteral("Caja actualizado correctamente"));
    } catch (const NonFiniteNumberException &e) {
        return failure(400, e.message());
    } catch (...) {
        return failure(500, QStringLiteral("Error actualizando caja"));
    }
}

ServerReply deleteCash(CashLocalDataSource &cashes, const ServerRequest &request)
{
    try {
        cashes.softDeleteItem(RouteHelpers::pathId(request));
        return ServerReply::envelope(QString(""), QStringLiteral("Caja eliminado correctamente"));
    } catch (...) {
        return failure(500, QStringLiteral("Error eliminando caja"));
    }
}

ServerReply deleteCashDocument(const ServerRequest &request)
{
    try {
        // The store is looked up for each request, and a missing one is thrown so that it ends in
        // the same 500 as a failed delete.
        if (!Container::isRegistered<CashDocumentLocalDataSource>())
            throw std::runtime_error("sin origen de datos de documentos de caja");
        Container::find<CashDocumentLocalDataSource>()->softDeleteItem(RouteHelpers::pathId(request));
        // Comes after the delete, so a delete that throws announces nothing. This handler is
        // registered without writingThenSync and has to do this step itself.
        RouteHelpers::announceWrite(int(SyncService::Model::Cash));
        return ServerReply::envelope(QString(""), QStringLiteral("Documento de caja eliminado correctamente"));
    } catch (...) {
        return failure(500, QStringLiteral("Error eliminando documento de caja"));
    }
}

// Takes the request by value: the coroutine suspends at co_await, and its frame must own what it
// still needs afterwards.
QCoro::Task<ServerReply> openCash(ServerRequest request)
{
    const qint64 userId = RouteHelpers::pathId(request, QStringLiteral("userId"));
    std::shared_ptr<CashRepository> repository;
    try {
        if (Container::isRegistered<CashRepository>())
            repository = Container::find<CashRepository>();
    } catch (...) {
        // A repository that cannot be obtained is treated like one that is not registered: both
        // give the 404 below.
        repository.reset();
    }
    if (!repository)
        co_return ServerReply::plainError(404, QStringLiteral("Endpoint no disponible en este modo"));
    std::optional<Cash> open;
    try {
        QCoro::Task<std::optional<Cash>> check = repository->checkUserOpenCash(userId);
        open = co_await check;
    } catch (...) {
        open.reset(); // an unreachable back office counts as no open session
    }
    if (!open) {
        const QVariantMap body{{QStringLiteral("message"), QStringLiteral("No se encontró caja abierta para el usuario")}};
        co_return ServerReply::json(body, 404);
    }
    // Kept apart from the check above, so that an error while writing out a found session is a 500
    // and not a 404.
    try {
        const QVariantMap data = open->toMapForApiLocal();
        co_return ServerReply::envelope(data, QStringLiteral("Caja abierta encontrada"));
    } catch (...) {
        const QString text = QStringLiteral("Error verificando caja abierta: ") + Logger::describeCurrentException();
        co_return failure(500, text);
    }
}

} // namespace

void CashRoutes::registerRoutes(RouteWrapper &wrapper)
{
    const Cashes cashes = RouteHelpers::storeOrUnavailable<CashLocalDataSource>(wrapper, Prefix);
    // Without the store none of the routes below is added, not even the open-session and cash
    // document ones, whose handlers do not use it.
    if (!cashes)
        return;
    RouteOptions options = RouteHelpers::envelopeErrors();
    options.maxBodyBytes = RouteWrapper::MaxCashBodyBytes;
    RouteGroup group(wrapper, Prefix, options);
    using Method = QHttpServerRequest::Method;

    // Lets the handlers stay plain functions with one signature: the store is bound here, once,
    // and not looked up in each of them.
    const auto sync = [cashes](ServerReply (*handler)(CashLocalDataSource &, const ServerRequest &)) {
        return RouteHelpers::onStore(cashes, handler);
    };
    // A write, then (when it succeeded) the cash synchronisation before the reply.
    const auto writing = [cashes](ServerReply (*handler)(CashLocalDataSource &, const ServerRequest &)) {
        return RouteHelpers::writingThenSync(cashes, handler, int(SyncService::Model::Cash));
    };

    group.add(Method::Get, QStringLiteral("/"), sync(&listCashes), group.queued());
    group.add(Method::Get, QStringLiteral("/report"), sync(&cashReport));
    group.add(Method::Get, QStringLiteral("/<id>"), sync(&cashById));
    group.add(Method::Get, QStringLiteral("/<id>/with-relations"), sync(&cashWithRelations));
    group.add(Method::Post, QStringLiteral("/"), writing(&saveCash));
    group.add(Method::Put, QStringLiteral("/<id>"), writing(&updateCash));
    group.add(Method::Delete, QStringLiteral("/<id>"), writing(&deleteCash));
    group.add(Method::Delete, QStringLiteral("/cash-documents/<id>"), SyncRouteHandler(&deleteCashDocument));
    // The name in angle brackets must match the one the handler asks for: cashesByStatus reads
    // "status", and openCash reads "userId".
    group.add(Method::Get, QStringLiteral("/status/<status>"), sync(&cashesByStatus));
    group.add(Method::Get, QStringLiteral("/<userId>/open-cash"), AsyncRouteHandler(&openCash));
}
