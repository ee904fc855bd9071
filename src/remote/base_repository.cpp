/*
 * Keeps filters, search text and page for each named context, and supplies steps for synchronising
 * tables: building queries, classifying and logging failures, keeping a time mark per table and
 * matching pulled rows to local ones. Contexts are keys into separate maps, so an unknown one
 * reads as no filters, no search and page 1. The mark that advanceSyncMark writes is the one
 * changesSince later reads. The helpers that describe or keep the current exception belong inside
 * a catch block.
 */
#include "base_repository.h"
#include "repository_ids.h"

#include "core/coro_helpers.h"
#include "core/installation_settings.h"

// The base class is initialised before the members, so the message is built from table and
// failedIds before they are moved. Three failed ids in "sales" give "3 registro(s) de sales no se
// enviaron al servidor".
PushIncomplete::PushIncomplete(QString table, QList<qint64> failedIds, bool holdsPull)
    : AppException(QString::number(failedIds.size()) + QStringLiteral(" registro(s) de ") + table
                   + QStringLiteral(" no se enviaron al servidor")),
      m_table(std::move(table)),
      m_failedIds(std::move(failedIds)),
      m_holdsPull(holdsPull)
{
}

// Lets a caller finish a whole push and raise all its failures as one exception; with no failed
// ids it does nothing.
void PushReport::throwIfFailed() const
{
    if (!failedIds.isEmpty())
        throw PushIncomplete(table, failedIds, holdsPull);
}

RepositoryContexts::RepositoryContexts(QStringList searchColumns, std::shared_ptr<Logger> logger)
    : m_searchColumns(std::move(searchColumns)), m_logger(logger ? std::move(logger) : Logger::shared())
{
}

RepositoryContexts::~RepositoryContexts() = default;

void RepositoryContexts::setFilterForContext(const QString &key, const QVariant &value, const QString &context)
{
    // The first use of a context creates its empty entry. A null value removes the key, so that
    // "no filter" is not kept as a condition on null.
    QVariantMap &filters = m_filters[context];
    if (!value.isValid() || value.isNull())
        filters.remove(key);
    else
        filters.insert(key, value);
}

void RepositoryContexts::clearFiltersForContext(const QString &context)
{
    m_filters.remove(context);
}

void RepositoryContexts::clearContext(const QString &context)
{
    m_searchQueries.remove(context);
    m_filters.remove(context);
    m_pages.remove(context);
}

// This filter belongs to the repository as a whole and has one fixed key; clearing a context does
// not touch it.
void RepositoryContexts::setFilter(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        m_repositoryFilter.remove(QStringLiteral("category_id"));
    else
        m_repositoryFilter.insert(QStringLiteral("category_id"), value);
}

QVariantMap RepositoryContexts::filtersForContext(const QString &context) const
{
    return m_filters.value(context);
}

std::optional<QString> RepositoryContexts::searchQueryForContext(const QString &context) const
{
    // An unknown context and one remembered without a search both give an empty optional.
    return m_searchQueries.value(context);
}

int RepositoryContexts::currentPageForContext(const QString &context) const
{
    return m_pages.value(context, 1);
}

void RepositoryContexts::rememberContext(const QString &context, const std::optional<QString> &searchQuery, int page)
{
    m_searchQueries.insert(context, searchQuery);
    m_pages.insert(context, page);
}

// The ordering entries are taken out so that they do not remain as column filters: category_id 4
// with orderBy "name" leaves only category_id in the filters and orders by "name DESC".
RepositoryContexts::LocalQuery RepositoryContexts::localQuery(const QVariantMap &contextFilters)
{
    LocalQuery out;
    out.filters = contextFilters;
    const QString orderByKey = QStringLiteral("orderBy");
    const QString orderDirKey = QStringLiteral("orderDir");
    if (out.filters.contains(orderByKey)) {
        const QString column = out.filters.take(orderByKey).toString();
        QString dir = out.filters.take(orderDirKey).toString();
        if (dir.isEmpty())
            dir = QStringLiteral("DESC");
        out.orderBy = column + QLatin1Char(' ') + dir;
    } else {
        out.orderBy = QStringLiteral("created_at DESC");
    }
    return out;
}

GlobalQueryFilter RepositoryContexts::remoteFilter(int page, int pageSize, const QString &searchQuery) const
{
    GlobalQueryFilter filter;
    // A column is named only when there is text to search for, and only the first search column is
    // used.
    if (!searchQuery.isEmpty() && !m_searchColumns.isEmpty())
        filter.column = m_searchColumns.first();
    filter.page = page;
    filter.value = searchQuery;
    filter.pageSize = pageSize;
    return filter;
}

void RepositoryContexts::logStoreFailure(const QString &table) const
{
    m_logger->error(QStringLiteral("Error al guardar registro sincronizado en ") + table + QStringLiteral(": ")
                    + Logger::describeCurrentException());
}

void RepositoryContexts::logPulledFailure(const QString &prefix, const std::optional<qint64> &remoteId) const
{
    m_logger->error(prefix + QStringLiteral(" (id remoto ")
                    + (remoteId ? QString::number(*remoteId) : QStringLiteral("ninguno")) + QStringLiteral("): ")
                    + Logger::describeCurrentException());
}

// Rethrows the exception being handled to sort it by type, so it must be called from a catch
// block: without a current exception the bare throw ends the program. The caller chooses through
// apiRefusals whether an ApiException counts.
bool RepositoryContexts::handlingRequestFailure(bool apiRefusals)
{
    try {
        throw;
    } catch (const RequestFailure &) {
        return true;
    } catch (const ApiException &) {
        return apiRefusals;
    } catch (const TimeoutException &) {
        return true;
    } catch (...) {
    }
    return false;
}

void RepositoryContexts::logSyncFailure(const QString &requestPrefix, const QString &otherPrefix) const
{
    const QString error = Logger::describeCurrentException();
    m_logger->error((handlingRequestFailure() ? requestPrefix : otherPrefix) + error);
}

void RepositoryContexts::logError(const QString &message, const QString &error) const
{
    m_logger->error(message, error);
}

// Returns the exception so that the caller can deal with it after the catch block, inside which a
// coroutine may not co_await.
std::exception_ptr RepositoryContexts::keptFailure(const QString &prefix) const
{
    m_logger->error(prefix + Logger::describeCurrentException());
    return std::current_exception();
}

std::exception_ptr RepositoryContexts::keptSyncFailure(const QString &requestPrefix, const QString &otherPrefix) const
{
    logSyncFailure(requestPrefix, otherPrefix);
    return std::current_exception();
}

std::optional<DateTime> RepositoryContexts::syncMarkOf(const QString &table)
{
    return InstallationSettings::instance()->syncMark(table);
}

std::optional<DateTime> RepositoryContexts::changesSince(LocalTableAccess &table)
{
    // Never the local rows' own times: a local write (a sale, an annulment)
    // stamps them, and records changed there before it would never be asked
    // for. Without a mark the caller asks for what its first fill asks for.
    return syncMarkOf(table.tableName());
}

void RepositoryContexts::advanceSyncMark(const QString &table, const std::optional<DateTime> &newest,
                                         const std::optional<DateTime> &oldestSkipped, bool skippedUndated)
{
    // A skipped record without a date gives no time to step back to, so the old mark stays and the
    // same span is asked for again.
    if (skippedUndated || !newest)
        return;
    DateTime mark = *newest;
    // With the newest record at 10:05:00 and one skipped at 10:02:00, the mark becomes
    // 10:01:59.999. A record skipped at 10:07:00 lies beyond the mark and leaves it at 10:05:00.
    if (oldestSkipped && !(mark < *oldestSkipped))
        mark = oldestSkipped->addMicroseconds(-1000); // the skipped record is asked for again
    InstallationSettings::instance()->setSyncMark(table, mark.toUtc());
}

// Accepts the time as a DateTime, a QDateTime or ISO text. A missing, null or blank value gives
// none.
std::optional<DateTime> RepositoryContexts::updatedAtOf(const QVariantMap &row)
{
    const QVariant value = row.value(QStringLiteral("updated_at"));
    if (value.typeId() == qMetaTypeId<DateTime>())
        return value.value<DateTime>();
    if (value.typeId() == QMetaType::QDateTime)
        return DateTime::fromQDateTime(value.toDateTime());
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return DateTime::parseIso(text);
}

using RepositoryIds::positiveId;

std::optional<qint64> RepositoryContexts::remoteIdOf(const QVariantMap &row)
{
    return positiveId(row.value(QStringLiteral("remote_id")));
}

std::optional<qint64> RepositoryContexts::idOf(const QVariantMap &row)
{
    return positiveId(row.value(QStringLiteral("id")));
}

// The comparison is exact, including letter case; an empty or different state is not pending.
bool RepositoryContexts::isPendingState(const QString &syncStatus)
{
    return syncStatus == QLatin1String("PENDING_CREATE") || syncStatus == QLatin1String("PENDING_UPDATE")
        || syncStatus == QLatin1String("PENDING_DELETE");
}

// Tries the key sets in the given order and stops at the first that finds a pending local row, so
// the order of keys sets their priority. The result is that row's local id, or none when no key
// set matches.
std::optional<qint64> RepositoryContexts::adoptPendingTwin(LocalTableAccess &local, const QVariantMap &pulledRow,
                                                          qint64 remoteId, const QList<QStringList> &keys,
                                                          const std::shared_ptr<Logger> &logger)
{
    const QString externalIdKey = QStringLiteral("external_id");
    // An external id made only of blanks counts as absent.
    const bool pulledHasExternalId = !pulledRow.value(externalIdKey).toString().trimmed().isEmpty();
    for (const QStringList &columns : keys) {
        QVariantMap key;
        for (const QString &column : columns)
            key.insert(column, pulledRow.value(column));
        // A key set is natural unless it is exactly external_id. For a pulled row with external id
        // "A1", the set {name} passes true and {external_id} passes false.
        const bool natural = columns != QStringList{externalIdKey};
        const auto twin = local.pendingTwinId(key, natural && pulledHasExternalId);
        if (!twin)
            continue;
        // Only the server's id is handed over here; the other pulled values are not, which keeps
        // the local change.
        local.adoptRemoteId(*twin, remoteId);
        logger->info(QStringLiteral("[") + local.tableName() + QStringLiteral("] id remoto ")
                     + QString::number(remoteId) + QStringLiteral(" es el registro local ") + QString::number(*twin)
                     + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                     + QStringLiteral("); conserva su cambio pendiente"));
        return twin;
    }
    return std::nullopt;
}
