#pragma once

#include "base_repository.h"
#include "category_api_provider.h"
#include "local/category_local_data_source.h"
#include "local/pulled_rows.h"
#include "page_read_ahead.h"
#include "repository_ids.h"

#include "core/date_time.h"
#include "models/category.h"

#include <QCoroTask>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

// The repository base of the records the shop edits on the device as well as
// receiving them from the back office (categories and customers). Its pull
// and push differ from the generic ones in four ways:
// - a received record is matched to a stored row by its back-office id, else
//   to a row created here that waits for its push by its natural key
//   (adoptionKeys: it takes the back-office id and keeps its change), and
//   stored without the screens' duplicate-name check (which is for what a
//   cashier types, not for what the back office already holds); one that
//   cannot be read or stored is logged and skipped, never stopping the pull;
// - a stored row whose local change has not reached the back office yet
//   (any state but "SYNCED") is not overwritten by a pull: it counts as
//   skipped, so the table's sync mark stays before it and the record is
//   asked for again once the push has gone through;
// - a pending row without a back-office id is sent as a creation, whatever
//   its state: changed or deleted before its creation reached the back
//   office, it is created there (a deleted one as inactive) and takes the id;
//   one the back office already holds by its keys (an earlier attempt whose
//   answer was lost, see heldAtBackOffice) is sent with that id instead;
// - a row changed on the device while its push was under way keeps that
//   change and its pending state (only the back-office id is written to it),
//   so the next push sends it.
template<typename T>
class MasterDataRepository : public BaseRepository<T>
{
public:
    using Base = BaseRepository<T>;
    using typename Base::LocalSource;
    using typename Base::Provider;

    static inline const QString &PendingCreate = RepositoryIds::PendingCreate;
    static inline const QString &PendingUpdate = RepositoryIds::PendingUpdate;
    static inline const QString &PendingDelete = RepositoryIds::PendingDelete;
    static inline const QString &Synced = RepositoryIds::Synced;
    static constexpr int pullPageSize = 10;
    // Pulled records are stored this many at a time, in one transaction.
    static constexpr int pullWriteBatch = 500;
    // Pages asked for ahead of the one being stored.
    static constexpr int pullReadAhead = 4;

    MasterDataRepository(std::shared_ptr<Provider> provider, std::shared_ptr<LocalSource> localDataSource,
                         QStringList searchColumns, QString label, std::shared_ptr<Logger> logger)
        : Base(std::move(provider), std::move(localDataSource), std::move(searchColumns), std::move(logger)),
          m_label(std::move(label))
    {
    }

    // The pull (nothing without a local table): every page of the back
    // office's records, all of them (or those matching the search text) when
    // no stored row matches, else those changed since the table's sync mark
    // (its newest updated_at without one; everything when `fullSync`). The
    // sync mark advances once every page has arrived. Refreshes the
    // "default" context afterwards; a failure outside single records is
    // logged and rethrown after the refresh.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override
    {
        const std::shared_ptr<LocalSource> local = this->localDataSource();
        if (!local)
            co_return;
        const QString search = searchQuery.value_or(QString());
        std::exception_ptr failure;
        try {
            std::optional<GlobalQueryFilter> filters;
            std::optional<DateTime> since;
            if (local->getTotalCount({}, this->searchColumns(), search) == 0) {
                filters = this->firstFillFilter(search);
            } else {
                GlobalQueryFilter filter;
                filter.page = 1;
                filter.pageSize = pullPageSize;
                filters = filter;
                if (!fullSync)
                    since = this->incrementalSince();
            }
            typename Base::PullMarks marks;
            bool complete = false;
            qint64 received = 0;
            // Pages wait here until a batch is full, then go to the store
            // together: a commit per page of 20 cost more than the page.
            QVariantList pending;
            // The next pages are asked for while a batch is being stored.
            const qint64 pageSize = std::max<qint64>(1, ResourceApiClient::pageFilter(filters, since, 1).pageSize);
            const auto provider = this->apiProvider();
            PageReadAhead<ResourceApiClient::RawPage> pages(
                [&provider, &filters, &since](qint64 page) {
                    return provider->fetchPage(ResourceApiClient::pageFilter(filters, since, page));
                },
                pullReadAhead);
            std::exception_ptr pageFailure;
            try {
                for (qint64 page = 1;; ++page) {
                    const auto raw = co_await pages.next();
                    if (!raw.success)
                        break; // logged by the provider; the mark stays
                    pages.aheadUpTo((raw.totalCount + pageSize - 1) / pageSize);
                    pending.append(raw.rows);
                    if (pending.size() >= pullWriteBatch)
                        storePulledPage(std::exchange(pending, {}), marks);
                    received += raw.rows.size();
                    if (raw.rows.isEmpty() || received >= raw.totalCount) {
                        complete = true;
                        break;
                    }
                }
            } catch (...) {
                pageFailure = std::current_exception();
            }
            co_await pages.settle();
            if (pageFailure) {
                // The pages received before the failure are kept, as they
                // would have been page by page.
                try {
                    storePulledPage(std::exchange(pending, {}), marks);
                } catch (...) {
                    this->logError(QStringLiteral("Error al guardar registros descargados: ")
                                   + Logger::describeCurrentException());
                }
                std::rethrow_exception(pageFailure);
            }
            storePulledPage(std::exchange(pending, {}), marks);
            // A search pulls only part of the table: it never moves the mark.
            if (complete && search.isEmpty())
                marks.advanceSyncMark(local->tableName());
        } catch (...) {
            failure = this->keptSyncFailure(QStringLiteral("Error de red o API al sincronizar cambios remotos: "),
                                            QStringLiteral("Error al sincronizar cambios remotos: "));
        }
        co_await this->refreshThenRethrow(failure, Base::DefaultContext, searchQuery);
    }

    // The push (nothing without a local table): the "PENDING_CREATE", then
    // "PENDING_UPDATE", then "PENDING_DELETE" rows, one request each through
    // createOrUpdateItem (a deletion sends the inactive record). An accepted
    // row becomes "SYNCED" (a deleted one stays in the table, inactive); a
    // refused one keeps its state and goes again at the next push. A row
    // that fails on its own is logged and skipped. Refreshes the "default"
    // context afterwards; a failure of the whole push is rethrown after it.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override
    {
        const std::shared_ptr<LocalSource> local = this->localDataSource();
        if (!local)
            co_return;
        std::exception_ptr failure;
        PushReport report{local->tableName(), {}, false};
        try {
            static const QStringList states{PendingCreate, PendingUpdate, PendingDelete};
            for (const QString &state : states) {
                const QList<T> rows = local->getItemsByStatus(state);
                for (const T &record : rows) {
                    const auto localId = this->idOf(local->toMap(record));
                    if (localId)
                        co_await pushPending(*localId, state, report);
                }
            }
        } catch (...) {
            failure = this->keptSyncFailure(QStringLiteral("Error de red o API al sincronizar cambios locales: "),
                                            QStringLiteral("Error al sincronizar cambios locales: "));
        }
        co_await this->refreshThenRethrow(failure, Base::DefaultContext, searchQuery);
        report.throwIfFailed();
    }

protected:
    // The name of the records in log lines ("Categoría", "Persona").
    const QString &label() const { return m_label; }

    // Stores a copy as "PENDING_CREATE" (completeCreation fills what the
    // store needs) and gives it with its local id; client mode: posts the
    // record's database form and gives the shop server's record. Reloads the
    // "default" context when it succeeds. A failure is logged and rethrown:
    // `AlreadyExists` as "<label> ya existe", any other as "Error al crear
    // <label>: " and the error.
    template<typename AlreadyExists>
    QCoro::Task<T> createRecord(T record)
    {
        const std::shared_ptr<LocalSource> local = this->localDataSource();
        T stored = record;
        try {
            if (local) {
                T copy = record;
                copy.syncStatus = PendingCreate;
                completeCreation(copy);
                copy.id = local->insertItem(copy);
                stored = copy;
            } else {
                stored = co_await this->saveRemote(record.toMapForDb());
            }
        } catch (...) {
            rethrowWriteFailure<AlreadyExists>(QStringLiteral("crear"));
        }
        co_await this->refreshData();
        co_return stored;
    }
    // What a record created on this device needs before it is stored
    // (nothing by default).
    virtual void completeCreation(T & /*record*/) const {}

    // Writes a copy as "PENDING_UPDATE" over row `record.id`, keeping the
    // stored back-office id when the copy has none (a copy built by a form
    // may lack it, and losing it would send the record as a new one); client
    // mode: posts the record's database form. Reloads the "default" context
    // when it succeeds. A failure is logged and rethrown: `NotFound` as
    // "<label> no encontrada", `AlreadyExists` as "<label> ya existe", any
    // other as "Error al actualizar <label>: " and the error.
    template<typename NotFound, typename AlreadyExists>
    QCoro::Task<void> updateRecord(T record)
    {
        const std::shared_ptr<LocalSource> local = this->localDataSource();
        try {
            if (local) {
                const qint64 id = record.id.value_or(0);
                T copy = record;
                copy.syncStatus = PendingUpdate;
                if (!copy.remoteId) {
                    if (const auto stored = local->getItemById(id))
                        copy.remoteId = stored->remoteId;
                }
                local->updateItem(copy, id);
            } else {
                co_await this->saveRemote(record.toMapForDb());
            }
        } catch (const NotFound &) {
            this->logError(m_label + QStringLiteral(" no encontrada"));
            throw;
        } catch (...) {
            rethrowWriteFailure<AlreadyExists>(QStringLiteral("actualizar"));
        }
        co_await this->refreshData();
    }

private:
    // The catch of a write: logs a duplicate as "<label> ya existe" and any
    // other failure as "Error al <verb> <label>: " and the error, then
    // rethrows it. Call inside a catch block.
    template<typename AlreadyExists>
    [[noreturn]] void rethrowWriteFailure(const QString &verb) const
    {
        try {
            throw;
        } catch (const AlreadyExists &) {
            this->logError(m_label + QStringLiteral(" ya existe"));
            throw;
        } catch (...) {
            this->logger()->errorAndRethrow(QStringLiteral("Error al ") + verb + QLatin1Char(' ') + m_label.toLower()
                                            + QStringLiteral(": "));
        }
    }

    void storePulledPage(const QVariantList &rows, typename Base::PullMarks &marks)
    {
        if (rows.isEmpty())
            return;
        // One transaction per batch of pages; each row stands alone within it.
        const std::shared_ptr<LocalSource> &local = this->localDataSource();
        Transaction transaction(local->database());
        BulkRows statements(local->database());
        // What the rows' look-ups would find, asked once for the batch: which
        // of its back-office ids are stored, and whether any row could be a
        // pending twin. Rows written by the batch are never pending twins;
        // a record that comes twice is looked up again.
        QList<qint64> remoteIds;
        for (const QVariant &row : rows) {
            const QVariantMap json = row.toMap();
            if (const auto id = this->remoteIdOf(json) ? this->remoteIdOf(json) : this->idOf(json))
                remoteIds << *id;
        }
        BatchView view{QSet<qint64>(remoteIds.cbegin(), remoteIds.cend()), local->storedRemoteIds(remoteIds), {},
                       local->hasPendingRowsWithoutRemoteId(), statements, flatLayout(), {}, {}};
        if (view.flat)
            view.values.reserve(rows.size() * view.flat->columns.size());
        for (const QVariant &row : rows)
            storePulledRow(row, marks, view);
        writeQueued(view, marks);
        transaction.commit();
    }

    // A new row of the batch waiting for its statement: the record as it
    // was read, the time it counts at and its back-office id.
    struct QueuedRow {
        T record;
        std::optional<DateTime> at;
        qint64 remoteId;
    };

    struct BatchView {
        QSet<qint64> asked;      // back-office ids looked up for the batch
        QSet<qint64> stored;     // those stored when the batch began
        QSet<qint64> written;    // those the batch has written since
        bool mayHaveTwins;       // a row of the batch could be a pending twin
        BulkRows &rows;          // the batch's statements for new rows
        // The flat rows of new records (none: each goes through the maps),
        // and the new rows waiting to be written many to a statement, with
        // their values one row after another. Any other step of the batch
        // (a look-up, an update, a row on its own, a log line) writes them
        // first, so the batch's writes and lines keep the rows' order.
        const PulledRows::Layout *flat;
        std::vector<QueuedRow> queued;
        QVariantList values;
    };

    // The flat rows of T's pulled rows, when it has them.
    static const PulledRows::Layout *flatLayout()
    {
        if constexpr (requires(const T &record) { PulledRows::layout(record); })
            return PulledRows::layout(T{});
        else
            return nullptr;
    }

    static bool appendFlat(QVariantList &out, const T &record, qint64 remoteId)
    {
        if constexpr (requires { PulledRows::append(out, record, remoteId); })
            return PulledRows::append(out, record, remoteId);
        else
            return false;
    }

    void storePulledRow(const QVariant &value, typename Base::PullMarks &marks, BatchView &view)
    {
        const std::shared_ptr<LocalSource> &local = this->localDataSource();
        const QVariantMap json = value.toMap();
        std::optional<DateTime> at;
        try {
            at = this->updatedAtOf(json);
        } catch (...) {
        }
        // For the log line until the record has been read.
        std::optional<qint64> remoteId = this->remoteIdOf(json) ? this->remoteIdOf(json) : this->idOf(json);
        try {
            if (value.typeId() != QMetaType::QVariantMap)
                throw FormatException(QStringLiteral("Se esperaba un objeto JSON"));
            T record = this->apiProvider()->fromJson(json);
            // The back-office id of the record's pulled row (see pulledRow).
            remoteId = RepositoryIds::backOfficeId(record.remoteId, record.id);
            if (!remoteId)
                throw FormatException(QStringLiteral("El registro no trae id del servidor"));
            const bool surelyNew = view.asked.contains(*remoteId) && !view.stored.contains(*remoteId)
                && !view.written.contains(*remoteId);
            if (surelyNew && !view.mayHaveTwins && view.flat && appendFlat(view.values, record, *remoteId)) {
                // Neither stored nor a pending twin: written with the next
                // rows of its kind.
                view.written.insert(*remoteId);
                view.queued.push_back({std::move(record), at, *remoteId});
                return;
            }
            writeQueued(view, marks);
            QVariantMap row = this->pulledRow(record);
            const std::optional<T> stored = surelyNew ? std::nullopt : local->getItemByRemoteId(*remoteId);
            view.written.insert(*remoteId);
            if (!stored && view.mayHaveTwins
                && this->adoptPendingTwin(*local, row, *remoteId, this->adoptionKeys(), this->logger())) {
                // The record this device created: it keeps its pending change.
                marks.skipped(at);
                return;
            }
            if (!stored) {
                // The generic insert: no duplicate-name check for what the
                // back office already holds.
                local->BaseLocalDataSource<T>::insertItem(view.rows, local->fromMap(row));
            } else {
                const QVariantMap storedRow = local->toMap(*stored);
                const auto localId = this->idOf(storedRow);
                if (!localId)
                    throw FormatException(QStringLiteral("Fila local sin id"));
                const QString state = storedRow.value(QStringLiteral("sync_status")).toString();
                if (!state.isEmpty() && state != Synced) {
                    this->logger()->info(QStringLiteral("[") + m_label + QStringLiteral("] id remoto ")
                                         + QString::number(*remoteId) + QStringLiteral(" conserva su cambio local (")
                                         + state + QStringLiteral("); se recibirá de nuevo tras enviarlo"));
                    marks.skipped(at);
                    return;
                }
                row.insert(QStringLiteral("id"), *localId);
                local->updateItem(local->fromMap(row), *localId);
            }
            marks.seen(at);
        } catch (...) {
            writeQueued(view, marks);
            skipFailedRow(remoteId, at, marks);
        }
    }

    // Writes the new rows waiting in the batch, many to a statement; the
    // rows of a statement that fails are written one by one as a row on its
    // own is, so that only the failing one is logged and skipped.
    void writeQueued(BatchView &view, typename Base::PullMarks &marks)
    {
        if (view.queued.empty())
            return;
        const std::vector<QueuedRow> queued = std::exchange(view.queued, {});
        const QVariantList values = std::exchange(view.values, {});
        PulledRows::insert(view.rows, *view.flat, values,
                           [&](qsizetype first, qsizetype count, bool written) {
                               for (qsizetype i = first; i < first + count; ++i) {
                                   const QueuedRow &row = queued[std::size_t(i)];
                                   if (written)
                                       marks.seen(row.at);
                                   else
                                       storeNewRow(row, marks, view);
                               }
                           });
    }

    // A new row written on its own: its pulled row read back as a record,
    // by the generic insert.
    void storeNewRow(const QueuedRow &queued, typename Base::PullMarks &marks, BatchView &view)
    {
        const std::shared_ptr<LocalSource> &local = this->localDataSource();
        try {
            local->BaseLocalDataSource<T>::insertItem(view.rows, local->fromMap(this->pulledRow(queued.record)));
            marks.seen(queued.at);
        } catch (...) {
            skipFailedRow(queued.remoteId, queued.at, marks);
        }
    }

    // The catch of a pulled row that could not be stored: logged and
    // skipped. Call inside a catch block.
    void skipFailedRow(const std::optional<qint64> &remoteId, const std::optional<DateTime> &at,
                       typename Base::PullMarks &marks)
    {
        this->logPulledFailure(QStringLiteral("Error al guardar registro sincronizado en ")
                                   + this->localDataSource()->tableName(),
                               remoteId);
        marks.skipped(at);
    }

    // The stored row of a local id in its database form; none when gone.
    std::optional<QVariantMap> currentRow(qint64 localId)
    {
        const std::shared_ptr<LocalSource> &local = this->localDataSource();
        if (const std::optional<T> record = local->getItemById(localId))
            return local->toMap(*record);
        return std::nullopt;
    }

    QCoro::Task<void> pushPending(qint64 localId, QString state, PushReport &report)
    {
        std::optional<qint64> remoteId;
        const std::shared_ptr<LocalSource> local = this->localDataSource();
        const QString idText = QString::number(localId);
        try {
            // Read afresh: an earlier request of this push may have waited
            // while the row changed.
            const std::optional<QVariantMap> before = currentRow(localId);
            if (!before || before->value(QStringLiteral("sync_status")).toString() != state)
                co_return;
            remoteId = this->remoteIdOf(*before);
            // An earlier attempt may have been stored there with its answer
            // lost: the row then goes with the id it has there.
            QVariantMap sent = *before;
            if (!remoteId) {
                QCoro::Task<std::optional<qint64>> looking = this->takeHeldId(sent, localId);
                remoteId = co_await std::move(looking);
            }
            const bool asCreation = !remoteId;
            QVariantMap body = local->toMapForApi(local->fromMap(sent));
            if (asCreation) {
                body.remove(QStringLiteral("id"));
                if (state != PendingCreate)
                    this->logger()->info(QStringLiteral("[") + m_label + QStringLiteral("] local_id=") + idText
                                         + QStringLiteral(" aún no llegó al servidor: se envía como creación (")
                                         + state + QStringLiteral(")"));
            }

            const auto reply = co_await this->apiProvider()->createOrUpdateItem(body);
            if (!reply.success) {
                this->logError(QStringLiteral("❌ ") + m_label + QStringLiteral(" local_id=") + idText
                               + QStringLiteral(" no sincronizado (") + state + QStringLiteral("): ")
                               + reply.message);
                report.failed(localId, !asCreation);
                co_return;
            }
            if (asCreation) {
                const QVariantMap stored = local->toMap(reply.data);
                remoteId = this->remoteIdOf(stored) ? this->remoteIdOf(stored) : this->idOf(stored);
                if (!remoteId) {
                    this->logError(QStringLiteral("❌ ") + m_label + QStringLiteral(" local_id=") + idText
                                   + QStringLiteral(": la respuesta del servidor no trae id"));
                    report.failed(localId, false);
                    co_return;
                }
            }

            const std::optional<QVariantMap> after = currentRow(localId);
            if (!after)
                co_return;
            QVariantMap row = *after;
            row.insert(QStringLiteral("remote_id"), *remoteId);
            if (*after == *before) {
                row.insert(QStringLiteral("sync_status"), Synced);
                if (state == PendingDelete)
                    row.insert(QStringLiteral("status"), 0);
            }
            // Otherwise it changed while the request was under way: it keeps
            // that change and its pending state for the next push.
            local->updateItem(local->fromMap(row), localId);
        } catch (...) {
            this->logError(QStringLiteral("Error al sincronizar ") + m_label + QStringLiteral(" local_id=") + idText
                           + QStringLiteral(": ") + Logger::describeCurrentException());
            report.failed(localId, remoteId.has_value());
        }
    }

    QString m_label;
};

// Product categories: the categories screen ("categories" context), the
// sale screen's category bar ("pos" context) and the pick-lists; the local
// database in modes 0 and 2, the shop server in client mode.
class CategoryRepository : public MasterDataRepository<Category>
{
public:
    static inline const QString CategoriesContext = QStringLiteral("categories");
    static inline const QString PosContext = QStringLiteral("pos");

    // `localDataSource` is null in client mode.
    CategoryRepository(std::shared_ptr<CategoryApiProvider> provider,
                       std::shared_ptr<CategoryLocalDataSource> localDataSource,
                       std::shared_ptr<Logger> logger = Logger::shared());

    // Page `page` of the "categories" context, 10 a page.
    QCoro::Task<void> refreshForCategories(int page, std::optional<QString> searchQuery = std::nullopt);
    // A page of the "pos" context (page 1 and 10 a page by default).
    QCoro::Task<void> refreshForPos(std::optional<int> pageSize = std::nullopt, std::optional<int> page = std::nullopt,
                                    std::optional<QString> searchQuery = std::nullopt);
    std::shared_ptr<PageStream<Category>> categoriesStreamForCategories() { return getItemsStream(CategoriesContext); }
    std::shared_ptr<PageStream<Category>> categoriesStreamForPos() { return getItemsStream(PosContext); }
    // Forgets the search text, filters and page of the "pos" context.
    void clearPosContext() { clearContext(PosContext); }

    // Writes; each reloads the "default" context when it succeeds and logs
    // and rethrows when it fails (no reload then).
    // Stores a copy as "PENDING_CREATE" (CategoryAlreadyExistsException for
    // the name of an active category); client mode: posts the category's
    // database form, ApiException with the server's message when refused.
    QCoro::Task<void> createCategory(Category category);
    // Writes a copy as "PENDING_UPDATE" over row `category.id`, keeping the
    // stored back-office id when the copy has none
    // (CategoryNotFoundException without such a row); client mode: as create.
    QCoro::Task<void> updateCategory(Category category);
    // Soft-deletes row `id` (CategoryNotFoundException without one); client
    // mode: DELETE of the resource, ApiException with the server's message
    // when refused.
    QCoro::Task<void> deleteCategory(qint64 id);

protected:
    // A category created here is the back office's one of the same name.
    QList<QStringList> adoptionKeys() const override { return {{QStringLiteral("name")}}; }
    QString heldKeyColumn() const override { return QStringLiteral("name"); }

private:
    std::shared_ptr<CategoryLocalDataSource> m_categories;
};
