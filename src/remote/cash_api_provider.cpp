/*
 * Speaks to the cash-session routes and turns their JSON into Cash and CashReport values. Calls
 * outside the resource address go through rootUrl, while createCashWithin posts to the resource
 * itself and the list lookup uses the inherited getItemsPaginated. A reply is judged by transport
 * outcome, status and JSON shape before a model is parsed from it. The open-session, report and
 * close calls turn exceptions into an empty or unsuccessful result, whereas createCashWithin lets
 * its deadline escape as TimeoutException.
 */
#include "cash_api_provider.h"

#include <algorithm>
#include <tuple>

namespace {

const QString LogPrefix = QStringLiteral("[CashApi] ");

using ApiClientDetail::isListValue;
using ApiClientDetail::isObjectValue;
using ApiClientDetail::isStrictTrue;

// The message of an operation that failed unexpectedly ("Excepción
// inesperada: " + the error), logged as "Error inesperado en <operation>: ".
// Call inside a catch block.
QString unexpectedFailure(const std::shared_ptr<Logger> &logger, const QString &operation)
{
    const QString error = Logger::describeCurrentException();
    logger->error(QStringLiteral("Error inesperado en ") + operation + QStringLiteral(": ") + error);
    return QStringLiteral("Excepción inesperada: ") + error;
}

// A range bound the shop server will read: present, not null, not empty.
bool boundPresent(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    // Only text is tested for blankness: "  " does not count as a bound, while a non-null value of
    // another type, such as the number 0, does.
    if (value.typeId() == QMetaType::QString)
        return !value.toString().trimmed().isEmpty();
    return true;
}

// The session object of an open-session reply, when there is one.
std::optional<QVariant> sessionOf(const HttpReply &reply)
{
    if (reply.isObject()) {
        const QVariantMap body = reply.object();
        // Without a "data" key the object itself is the session, so {"id": 5} is returned whole.
        // Once the key exists, even holding null, the outer object is no longer a candidate and
        // only the value under "data" counts.
        if (!body.contains(QStringLiteral("data")))
            return QVariant(body);
        const QVariant data = body.value(QStringLiteral("data"));
        if (isObjectValue(data))
            return data;
        // The first element is returned whatever its type; checkUserOpenCash passes it through
        // requireObject before parsing.
        if (isListValue(data) && !data.toList().isEmpty())
            return data.toList().first();
        return std::nullopt;
    }
    if (isListValue(reply.json) && !reply.json.toList().isEmpty())
        return reply.json.toList().first();
    return std::nullopt;
}

} // namespace

CashApiProvider::CashApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Cash>(apiUrl, Endpoint, std::move(logger))
{
}

Cash CashApiProvider::fromJson(const QVariantMap &json) const
{
    QVariantMap copy = json;
    // The test is on the key, not its value: {"id": 7} gains "remote_id" 7, but {"id": 7,
    // "remote_id": null} keeps its null. The original "id" stays in the map as well.
    if (copy.contains(QStringLiteral("id")) && !copy.contains(QStringLiteral("remote_id")))
        copy.insert(QStringLiteral("remote_id"), copy.value(QStringLiteral("id")));
    if (copy.contains(QStringLiteral("userId")) && !copy.contains(QStringLiteral("user_id")))
        copy.insert(QStringLiteral("user_id"), copy.value(QStringLiteral("userId")));
    return Cash::fromMap(copy);
}

QString CashApiProvider::apiRoot() const
{
    QString root = baseApiUrl();
    const QString sync = QStringLiteral("synchronizations/");
    // An address ending in "api/synchronizations/" becomes one ending in "api/". When the segment
    // is absent indexOf gives -1 and the address is returned unchanged.
    const qsizetype at = root.indexOf(sync);
    if (at >= 0)
        root.remove(at, sync.size());
    return root;
}

QUrl CashApiProvider::rootUrl(const QString &path, const QVariantMap &query) const
{
    // The path is appended with no separator, so the root has to end in "/" and the path must not
    // start with one.
    QUrl url(apiRoot() + path);
    const QString text = encodeQuery(query);
    // Setting an empty, non-null query would leave a bare "?" on the URL, hence the check.
    // StrictMode makes Qt take the text as already encoded rather than repair it.
    if (!text.isEmpty())
        url.setQuery(text, QUrl::StrictMode);
    return url;
}

QCoro::Task<std::optional<Cash>> CashApiProvider::checkUserOpenCash(qint64 userId)
{
    try {
        HttpRequest request;
        request.url = rootUrl(QStringLiteral("cash/") + QString::number(userId) + QStringLiteral("/open-cash"));
        const HttpReply reply = co_await send(std::move(request));
        // A 200 with a blank body, or one in which sessionOf finds nothing, ends no search:
        // control leaves the branches and reaches the list lookup at the bottom.
        if (reply.status == 200 && !reply.body.trimmed().isEmpty()) {
            if (const auto session = sessionOf(reply))
                co_return fromJson(requireObject(*session));
        } else if (!reply.ok() && reply.status != 404) {
            // No reply at all, or a refusal other than "none open": the list
            // would fail alike, so it is not asked.
            const QString error = reply.failureDescription();
            logger()->error(QStringLiteral("❌ [CashApi] Error en checkUserOpenCash: ") + error);
            logger()->error(QStringLiteral("❌ [CashApi] Error fatal en checkUserOpenCash: ") + error);
            co_return std::nullopt;
        }
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so this one only logs and lets control fall
        // through to openCashFromList. A session that fails to parse therefore still gets a second
        // chance through the list.
        logger()->error(QStringLiteral("❌ [CashApi] Error inesperado en checkUserOpenCash: ")
                        + Logger::describeCurrentException());
    }
    co_return co_await openCashFromList(userId);
}

QCoro::Task<std::optional<Cash>> CashApiProvider::openCashFromList(qint64 userId)
{
    try {
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.value = QString(QLatin1String(""));
        filter.pageSize = 50;
        // The shop server's list reads the state as the text "true"; the
        // back office takes 1.
        const QVariant open = isLocal() ? QVariant(QStringLiteral("true")) : QVariant(1);
        const QVariantMap filtersLocal{{QStringLiteral("user_id"), userId}, {QStringLiteral("state"), open}};
        const auto reply = co_await getItemsPaginated(filter, filtersLocal);
        if (!reply.success) {
            logger()->error(QStringLiteral("❌ Error en fallback de checkUserOpenCash: ") + reply.message);
            co_return std::nullopt;
        }
        QList<Cash> sessions;
        // The rows are checked again here, so a server that ignores either filter cannot hand back
        // another user's session or a closed one. Only the single page requested above is
        // examined.
        for (const Cash &cash : reply.data.data) {
            if (cash.userId == userId && cash.state)
                sessions.append(cash);
        }
        if (sessions.isEmpty())
            co_return std::nullopt;
        // The swapped comparison sorts newest first, and the stable sort keeps the server's order
        // among equals: openings at 8:00, 9:30 and 9:30 give the first of the two 9:30 rows. The
        // list is known to be non-empty here, which first() requires.
        std::stable_sort(sessions.begin(), sessions.end(),
                         [](const Cash &a, const Cash &b) { return b.dateOpening < a.dateOpening; });
        co_return sessions.first();
    } catch (...) {
        logger()->error(QStringLiteral("❌ Error en fallback de checkUserOpenCash: ")
                        + Logger::describeCurrentException());
    }
    co_return std::nullopt;
}

QCoro::Task<ApiResponse<CashReport>> CashApiProvider::generateCashReport(qint64 cashId,
                                                                         std::optional<qint64> establishmentId,
                                                                         std::optional<qint64> userId)
{
    ApiResponse<CashReport> out;
    // Set before anything can fail, so that each early return below already carries the empty
    // report.
    out.data = emptyReport();
    try {
        QVariantMap query{{QStringLiteral("cash_id"), cashId}};
        // Only an unset optional leaves its key out; one holding 0 is still sent.
        if (establishmentId)
            query.insert(QStringLiteral("establishment_id"), *establishmentId);
        if (userId)
            query.insert(QStringLiteral("user_id"), *userId);
        const HttpReply reply = co_await get(rootUrl(QStringLiteral("cash/report"), query));
        if (!reply.ok()) {
            const QString error = reply.failureDescription();
            logger()->error(QStringLiteral("Error generando reporte de caja: ") + error);
            // The caller gets the server's own words when there are any, then the transport
            // description, then the fixed text; the log always gets the description.
            out.message = reply.serverMessage();
            if (out.message.isEmpty())
                out.message = error.isEmpty() ? QStringLiteral("Error de conexión") : error;
            co_return out;
        }
        const QVariant data = reply.object().value(QStringLiteral("data"));
        // A success status other than 200 is refused even if it carries data, and so is a 200
        // whose "data" is missing or not an object.
        if (reply.status != 200 || !isObjectValue(data)) {
            out.message = QStringLiteral("Error al generar reporte");
            co_return out;
        }
        // Parsing comes before the success flag, so a throw from fromMap can never leave a result
        // marked successful.
        out.data = CashReport::fromMap(data.toMap());
        out.success = true;
        out.message = QStringLiteral("Reporte generado exitosamente");
    } catch (...) {
        const QString error = Logger::describeCurrentException();
        logger()->error(QStringLiteral("Error inesperado generando reporte: ") + error);
        // The reset also wipes the empty report stored at the start, so it has to be put back.
        out = {};
        out.data = emptyReport();
        out.message = QStringLiteral("Error inesperado: ") + error;
    }
    co_return out;
}

QCoro::Task<ApiResponse<bool>> CashApiProvider::closeCash(qint64 id)
{
    ApiResponse<bool> out;
    try {
        const HttpReply reply = co_await get(rootUrl(QStringLiteral("cash/close/") + QString::number(id)));
        // The body is not read: the status alone decides. Any other status that ok() accepts is
        // reported as a failure to close, without a log entry.
        if (reply.status == 200 || reply.status == 204) {
            out.success = true;
            out.data = true;
            out.message = QStringLiteral("Operación exitosa.");
        } else if (reply.ok()) {
            out.message = QStringLiteral("Fallo al cerrar caja");
        } else {
            out.message = failureMessage(reply, QStringLiteral("Error de conexión"));
            logger()->error(LogPrefix + QStringLiteral("Error en closeCash: ") + out.message);
        }
    } catch (...) {
        out = {};
        out.message = unexpectedFailure(logger(), QStringLiteral("closeCash"));
    }
    co_return out;
}

QCoro::Task<ApiResponse<Cash>> CashApiProvider::createCashWithin(QVariantMap json, std::chrono::milliseconds limit)
{
    HttpRequest request;
    request.method = "POST";
    request.url = resourceUrl();
    request.json = json;
    request.retryOnUnauthorized = false;
    request.timeout = limit;
    // This await sits outside the try block further down, so whatever send throws reaches the
    // caller too.
    const HttpReply reply = co_await send(std::move(request));
    // Tested before hasReply() so that an expired deadline surfaces as an exception and is not
    // reported as a connection error.
    if (reply.timedOut)
        throw TimeoutException(limit);

    ApiResponse<Cash> out;
    if (!reply.hasReply()) {
        out.message = reply.errorText.isEmpty() ? QStringLiteral("Error inesperado en la conexión") : reply.errorText;
        logger()->error(LogPrefix + QStringLiteral("Error de conexión al crear caja: ") + out.message);
        co_return out;
    }
    if (!reply.isObject()) {
        out.message = QStringLiteral("Respuesta inesperada del servidor");
        // Only the status and the size of the body are logged, not its content.
        logger()->error(LogPrefix + out.message + QStringLiteral(" (estado ") + QString::number(reply.status)
                        + QStringLiteral(", ") + QString::number(reply.body.size()) + QStringLiteral(" bytes)"));
        co_return out;
    }
    const QVariantMap body = reply.object();
    // The flag in the body decides, not the HTTP status: a 200 with "success" false is a refusal,
    // and an error status with a JSON object gets this far too.
    if (!isStrictTrue(body.value(QStringLiteral("success")))) {
        // The server's own message, even an empty one (the caller then says
        // the opening was not allowed); the generic text only when it has none.
        const QVariant message = body.value(QStringLiteral("message"));
        // Text is kept exactly as sent. For any other type the else-if first stores
        // serverMessage() in out.message, then replaces it only if that is empty.
        if (message.typeId() == QMetaType::QString)
            out.message = message.toString();
        else if (out.message = reply.serverMessage(); out.message.isEmpty())
            out.message = QStringLiteral("Error en la operación");
        logger()->error(LogPrefix + QStringLiteral("Error del servidor: ") + out.message);
        co_return out;
    }
    try {
        out = ApiResponse<Cash>::fromJson(body, [this](const QVariant &data) { return fromJson(requireObject(data)); });
        if (out.message.isEmpty())
            out.message = QStringLiteral("Operación exitosa.");
    } catch (...) {
        // The server has already reported success by now, but a session that cannot be read is
        // still returned as a failure.
        out = {};
        out.message = unexpectedFailure(logger(), QStringLiteral("createOrUpdateItem"));
    }
    co_return out;
}

CashReport CashApiProvider::emptyReport()
{
    CashReport report;
    // The clock is read once, so the opening, creation, update and report times are all identical.
    const DateTime now = DateTime::now();
    report.cash.id = 0;
    report.cash.userId = 0;
    report.cash.dateOpening = now;
    report.cash.timeOpening = Cash::Duration(0);
    report.cash.beginningBalance = 0.0;
    report.cash.finalBalance = 0.0;
    report.cash.income = 0.0;
    report.cash.state = false;
    report.cash.createdAt = now;
    report.cash.updatedAt = now;
    report.cash.syncStatus = QStringLiteral("SYNCED");
    report.company = Company{};
    report.company.createdAt = now;
    report.company.updatedAt = now;
    report.establishment = Establishment{};
    report.establishment.createdAt = now;
    report.establishment.updatedAt = now;
    report.seller = QString(QLatin1String(""));
    report.reportDate = now;
    return report;
}

QVariantMap CashApiProvider::routeFilters(const QVariantMap &filters)
{
    // Each row holds a filter key, then the query names for its start and its end. A further range
    // needs only another row.
    static const QList<std::tuple<QString, QString, QString>> ranges{
        {QStringLiteral("date_opening"), QStringLiteral("start_date"), QStringLiteral("end_date")},
        {QStringLiteral("date_closed"), QStringLiteral("start_closing_date"), QStringLiteral("end_closing_date")},
        {QStringLiteral("created_at"), QStringLiteral("start_created_at"), QStringLiteral("end_created_at")},
    };
    QVariantMap out;
    // QVariantMap iterates in key order and the three range keys sort before "end_..." and
    // "start_...", so a filter already named "start_date" overwrites the one derived from
    // "date_opening".
    for (auto it = filters.cbegin(); it != filters.cend(); ++it) {
        const auto range = std::find_if(ranges.cbegin(), ranges.cend(),
                                        [&it](const auto &r) { return std::get<0>(r) == it.key(); });
        if (range == ranges.cend()) {
            out.insert(it.key(), it.value());
            continue;
        }
        if (!isObjectValue(it.value()))
            continue; // not a range: nothing the route could read
        const QVariantMap bounds = it.value().toMap();
        const QVariant start = bounds.value(QStringLiteral("start"));
        const QVariant end = bounds.value(QStringLiteral("end"));
        // The ends are independent: "date_opening" with a start and a blank end yields just
        // "start_date". The value goes out as given, since trimming is used only for the test.
        if (boundPresent(start))
            out.insert(std::get<1>(*range), start);
        if (boundPresent(end))
            out.insert(std::get<2>(*range), end);
    }
    return out;
}
