/*
 * Turns the generic resource client into one for sales documents: reading records, requesting
 * electronic submission, naming list filters and pulling all pages. A submission ends in a state
 * code whatever happens, while a pull returns the readable records together with a flag telling
 * whether it reached the end. Nothing is kept in the object between calls; the pull's counters are
 * local to it.
 */
#include "document_api_provider.h"

#include "client_mode_query.h"

namespace {

// The non-empty text of a range end; an invalid value when there is none.
QVariant rangeEnd(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // Trimmed first, so an end made of blanks counts as missing.
    const QString text = ApiClientBase::queryText(value).trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

DocumentApiProvider::DocumentApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Document>(apiUrl, Endpoint, std::move(logger))
{
}

Document DocumentApiProvider::fromJson(const QVariantMap &json) const
{
    return Document::fromMap(json);
}

// The repository calls this after the creation was accepted, so an exception escaping here would
// report that sale as a failed push.
QCoro::Task<QString> DocumentApiProvider::sendXml(qint64 id, qint64 establishmentId)
{
    try {
        const QUrl url = resourceUrl(QStringLiteral("/send_xml/") + QString::number(id) + QLatin1Char('/')
                                     + QString::number(establishmentId));
        const HttpReply reply = co_await get(url);
        if (!reply.ok()) {
            logError(QStringLiteral("Error de conexión al enviar consultar comprobante: ")
                     + failureMessage(reply, QStringLiteral("Error de conexión")));
            co_return RegisteredState;
        }
        const QVariantMap body = reply.object();
        if (!body.contains(QStringLiteral("data")))
            co_return RegisteredState;
        const QVariant data = body.value(QStringLiteral("data"));
        // A state code is text ("05"); a bare number is taken as its text.
        QString state;
        // The number 5 is padded to "05" and 12 stays "12". Any other type leaves the text empty,
        // which ends as "01".
        if (data.typeId() == QMetaType::QString)
            state = data.toString().trimmed();
        else if (data.typeId() == QMetaType::LongLong || data.typeId() == QMetaType::Int)
            state = QStringLiteral("%1").arg(data.toLongLong(), 2, 10, QLatin1Char('0'));
        co_return state.isEmpty() ? RegisteredState : state;
    } catch (...) {
        logError(QStringLiteral("Error inesperado al enviar consultar comprobante: ")
                 + Logger::describeCurrentException());
    }
    co_return RegisteredState;
}

QVariantMap DocumentApiProvider::listFilters(const QVariantMap &contextFilters) const
{
    if (!isLocal())
        return contextFilters;
    struct Range {
        const char *key;
        const char *start;
        const char *end;
    };
    static constexpr Range ranges[] = {{"date_of_issue", "start_date", "end_date"},
                                       {"created_at", "start_created_at", "end_created_at"}};
    QVariantMap out;
    // The map is walked in key order, so a plain "start_date" comes after "date_of_issue" and
    // replaces the value derived from that range.
    for (auto it = contextFilters.cbegin(); it != contextFilters.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap) {
            out.insert(it.key(), it.value());
            continue;
        }
        const QVariantMap range = it.value().toMap();
        for (const Range &r : ranges) {
            if (it.key() != QLatin1String(r.key))
                continue;
            if (const QVariant start = rangeEnd(range.value(QStringLiteral("start"))); start.isValid())
                out.insert(QLatin1String(r.start), start);
            if (const QVariant end = rangeEnd(range.value(QStringLiteral("end"))); end.isValid())
                out.insert(QLatin1String(r.end), end);
        }
    }
    return out;
}

QCoro::Task<DocumentApiProvider::PulledDocuments>
DocumentApiProvider::fetchAllDocuments(GlobalQueryFilter filter, std::optional<DateTime> lastSyncTime)
{
    PulledDocuments out;
    qint64 received = 0;
    for (qint64 page = 1;; ++page) {
        const RawPage raw = co_await fetchPage(pageFilter(filter, lastSyncTime, page));
        // Pages already read are still returned, but the repository does not advance its sync mark
        // while `complete` is false.
        if (!raw.success)
            break;
        for (const QVariant &row : raw.rows) {
            try {
                out.records.append(fromJson(requireObject(row)));
            } catch (...) {
                logError(QStringLiteral("Error leyendo documento recibido del servidor: ")
                         + Logger::describeCurrentException());
                const QString updatedAt = row.toMap().value(QStringLiteral("updated_at")).toString();
                // One entry is added per unreadable row, even without a usable date, so the
                // repository can mark each as skipped.
                out.unreadable.append(DateTime::parseIso(updatedAt.trimmed()));
            }
        }
        // Rows are counted, not readable records: with a total of 45 and one unreadable row,
        // counting records would stop at 44 and request another page. The empty-page test ends the
        // loop when the reported total is higher than what is sent.
        received += raw.rows.size();
        if (raw.rows.isEmpty() || received >= raw.totalCount) {
            out.complete = true;
            break;
        }
    }
    co_return out;
}

QVariantMap DocumentApiProvider::clientModeRangeQuery(const GlobalQueryFilter &filter) const
{
    return ClientModeQuery::issueDateRange(filter);
}
