/*
 * Reads users, their module values and their permissions from the local store when there is one
 * and from the server otherwise, and pulls the back office's users into that store. During a pull,
 * syncRemoteItems fetches the pages, storePulledUser looks for the stored user with the same
 * back-office id, processAppModuleUsers sorts the raw grant entries by kind, and withGrantsOf
 * readies the grants for the insert or update. The sync mark may move only after a pull that ended
 * on an empty page. The store and the provider are shared with the base class.
 */
#include "user_repository.h"

#include "repository_ids.h"
#include "http_reply.h"
#include "store_or_server.h"

#include <QSet>

namespace {

const QString &kSynced = RepositoryIds::Synced;

using RepositoryIds::backOfficeId;
using RepositoryIds::positive;

// A whole number of a raw grant entry; none when absent. A value of another
// kind fails (named by its key only).
std::optional<qint64> wholeNumber(const QVariantMap &entry, const QString &key)
{
    // An absent key gives an invalid QVariant and a JSON null gives a null one; both mean that
    // there is no number.
    const QVariant value = entry.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // The kind is checked before the conversion because toLongLong gives 0 for text it cannot
    // convert, and that 0 would pass for an id.
    if (!ApiClientDetail::isIntegerValue(value))
        throw FormatException(QStringLiteral("Se esperaba un número entero en \"") + key + QLatin1Char('"'));
    return value.toLongLong();
}

// The grants of a received user rewritten for the store: under `userId`,
// without their own ids, each keeping its back-office id as remote id.
User withGrantsOf(User user, qint64 userId)
{
    for (ModuleUser &grant : user.moduleUsers) {
        // The remote id is worked out before the id is reset, as grant.id is one of its two
        // sources. In the reverse order a grant received with only an id would lose its link to
        // the back office.
        grant.remoteId = backOfficeId(grant.remoteId, grant.id);
        grant.id.reset();
        grant.userId = userId;
        grant.syncStatus = kSynced;
    }
    for (ModuleLevelUser &grant : user.moduleLevelUsers) {
        grant.remoteId = backOfficeId(grant.remoteId, grant.id);
        grant.id.reset();
        grant.userId = userId;
        grant.syncStatus = kSynced;
    }
    for (UserPermission &permission : user.permissions) {
        permission.remoteId = backOfficeId(permission.remoteId, permission.id);
        permission.id.reset();
        permission.userId = userId;
        permission.syncStatus = kSynced;
    }
    return user;
}

} // namespace

// The base class gets copies of both pointers. Bases are initialised before members, so the moves
// into m_provider and m_store come last and cannot leave the base with an emptied pointer.
UserRepository::UserRepository(std::shared_ptr<UserApiProvider> provider,
                               std::shared_ptr<UserLocalDataSource> localDataSource, std::shared_ptr<Logger> logger)
    : BaseRepository<User>(provider, localDataSource, {QStringLiteral("name"), QStringLiteral("email")},
                           std::move(logger)),
      m_provider(std::move(provider)),
      m_store(std::move(localDataSource))
{
}

// ---- reads ------------------------------------------------------------------------

QCoro::Task<std::optional<User>> UserRepository::getUserWithRelationsById(qint64 userId)
{
    // The first lambda dereferences m_store, so it may run only when the flag before it is true.
    // Both lambdas hold `this`, so the repository has to outlive the await.
    co_return co_await readStoreOrServer<std::optional<User>>(
        m_store != nullptr, [this, userId] { return m_store->getUserWithRelations(userId); }, [this, userId] { return m_provider->getItemById(userId); }, logger(),
        QStringLiteral("Error al obtener usuario con relaciones: "));
}

QCoro::Task<QStringList> UserRepository::getUserModuleValues(qint64 userId)
{
    try {
        if (m_store)
            co_return m_store->getUserModuleValues(userId);
        const auto raw = co_await m_provider->getRawData(QStringLiteral("/") + QString::number(userId)
                                                         + QStringLiteral("/module-values"));
        if (!raw)
            co_return QStringList();
        // Reading the list before checking the answer's kind does no harm: toMap() on something
        // that is not a map gives an empty one, and the test below then rejects it.
        const QVariant values = raw->toMap().value(QStringLiteral("values"));
        if (raw->typeId() != QMetaType::QVariantMap || values.typeId() != QMetaType::QVariantList) {
            logError(QStringLiteral("Error en getUserModuleValues repo: respuesta inesperada de tipo ")
                     + ApiClientDetail::kindOf(*raw));
            co_return QStringList();
        }
        QStringList out;
        // Null entries are dropped and the others become text, so a list of "a", null and 3 gives
        // "a" and "3".
        for (const QVariant &value : values.toList())
            if (value.isValid() && !value.isNull())
                out << value.toString();
        co_return out;
    } catch (...) {
        logError(QStringLiteral("Error en getUserModuleValues repo: ") + Logger::describeCurrentException());
        co_return QStringList();
    }
}

QCoro::Task<QList<UserPermission>> UserRepository::getUserPermissions(qint64 userId)
{
    try {
        // The whole user is loaded with its relations and only the permissions are kept, so both
        // sources go through the same calls as getUserWithRelationsById.
        std::optional<User> user;
        if (m_store)
            user = m_store->getUserWithRelations(userId);
        else
            user = co_await m_provider->getItemById(userId);
        co_return user ? user->permissions : QList<UserPermission>();
    } catch (...) {
        // This branch has no co_return: it relies on errorAndRethrow leaving by an exception.
        logger()->errorAndRethrow(QStringLiteral("Error al obtener permisos del usuario: "));
    }
}

QCoro::Task<void> UserRepository::refreshData(QString context, std::optional<int>, std::optional<int>,
                                              std::optional<QString> searchQuery)
{
    co_await BaseRepository<User>::refreshData(context, std::nullopt, std::nullopt, searchQuery);
}

QCoro::Task<void> UserRepository::refreshForUsers()
{
    co_await refreshData(UsersContext);
}

// ---- pull -------------------------------------------------------------------------

User UserRepository::processAppModuleUsers(const User &user) const
{
    if (!m_store || user.appModuleUser.isEmpty())
        return user;
    // This is the id as received, or 0. storePulledUser later overwrites it in the grants, through
    // withGrantsOf, with the local id.
    const qint64 userId = user.id.value_or(0);
    QList<ModuleUser> modules;
    QList<ModuleLevelUser> levels;
    for (const QVariantMap &entry : user.appModuleUser) {
        const auto appModuleId = wholeNumber(entry, QStringLiteral("app_module_id"));
        if (!appModuleId)
            continue;
        // "remote_id" wins over "id". Whichever is used goes into the grant's remote id, and the
        // grant's own id stays unset.
        auto grantId = wholeNumber(entry, QStringLiteral("remote_id"));
        if (!grantId)
            grantId = wholeNumber(entry, QStringLiteral("id"));
        // An id found in neither catalogue adds no grant, so the modules and levels must be in the
        // store before the users are pulled.
        if (m_store->isModuleId(*appModuleId)) {
            ModuleUser grant;
            grant.remoteId = grantId;
            grant.moduleId = *appModuleId;
            grant.userId = userId;
            grant.syncStatus = kSynced;
            modules.append(grant);
        } else if (m_store->isModuleLevelId(*appModuleId)) {
            ModuleLevelUser grant;
            grant.remoteId = grantId;
            grant.moduleLevelId = *appModuleId;
            grant.userId = userId;
            grant.status = true;
            grant.syncStatus = kSynced;
            levels.append(grant);
        }
    }
    User out = user;
    if (!modules.isEmpty())
        out.moduleUsers = modules;
    if (!levels.isEmpty())
        out.moduleLevelUsers = levels;
    return out;
}

void UserRepository::storePulledUser(const User &received)
{
    // A user without a back-office id cannot be looked up, so it takes the insert path below.
    const std::optional<qint64> remoteId = backOfficeId(received.remoteId, received.id);
    std::optional<User> stored;
    if (remoteId)
        stored = m_store->getItemByRemoteId(*remoteId);
    // The split comes before withGrantsOf so that grants built from the raw entries also get their
    // final user id and sync status.
    const User split = processAppModuleUsers(received);

    // A stored user without a positive local id counts as not found, since the update below needs
    // that id. The new user's grants carry 0, as no local id exists yet.
    if (!stored || !positive(stored->id)) {
        User user = withGrantsOf(split, 0);
        user.id.reset();
        user.remoteId = remoteId;
        user.syncStatus = kSynced;
        m_store->insertItem(user);
        return;
    }
    const qint64 localId = *stored->id;
    User user = withGrantsOf(split, localId);
    // The received id belongs to the back office. The local one replaces it here, and the
    // back-office id is kept as the remote id.
    user.id = localId;
    user.remoteId = remoteId;
    user.syncStatus = kSynced;
    m_store->updateUserWithRelationsFromSync(user, localId);
}

QCoro::Task<void> UserRepository::syncRemoteItems(bool fullSync, std::optional<QString> searchQuery)
{
    // The lambda is a coroutine that captures by reference. The captured parameters live in this
    // function's frame, which lasts because the lambda's work is awaited here.
    const auto pull = [&]() -> QCoro::Task<void> {
        if (!m_store)
            throw AppException(QStringLiteral("No hay base de datos local para sincronizar usuarios"));
        std::optional<DateTime> since;
        // With an empty store `since` stays unset even without `fullSync`, so the first pull asks
        // for every user.
        if (m_store->getTotalCount() > 0 && !fullSync)
            since = incrementalSince();

        PullMarks marks;
        bool complete = false;
        // Kept across pages, so a user that moves to a later page during the pull is stored once.
        QSet<qint64> seen;
        for (qint64 page = 1;; ++page) {
            GlobalQueryFilter filter;
            filter.page = page;
            filter.pageSize = pullPageSize;
            filter.lastSyncTime = since;
            const auto rows = co_await m_provider->fetchList(filter);
            if (!rows)
                break; // the request failed (logged by the provider); nothing more changes
            // Only an empty page proves the end. With 25 users and pages of 10, pages 1 to 3 bring
            // 10, 10 and 5, and page 4 completes the pull.
            if (rows->isEmpty()) {
                complete = true;
                break;
            }
            bool anyNew = false;
            for (const QVariant &row : *rows) {
                const QVariantMap map = row.toMap();
                std::optional<DateTime> at;
                try {
                    // An update time that cannot be read leaves `at` empty, and the user is still
                    // stored.
                    at = updatedAtOf(map);
                } catch (...) {
                }
                const auto id = remoteIdOf(map) ? remoteIdOf(map) : idOf(map);
                // A row without an id cannot be recognised as a repeat: it is still tried, but it
                // does not count as new, so a page made only of such rows ends the pull.
                if (id) {
                    if (seen.contains(*id))
                        continue;
                    seen.insert(*id);
                    anyNew = true;
                }
                try {
                    // Thrown inside the try so that a row of the wrong kind is logged and marked
                    // as skipped, like one that the store refuses.
                    if (row.typeId() != QMetaType::QVariantMap)
                        throw FormatException(QStringLiteral("Se esperaba un objeto JSON de tipo usuario"));
                    storePulledUser(m_provider->fromJson(map));
                    marks.seen(at);
                } catch (...) {
                    // Names the record by its back-office id only: a user
                    // carries its password hash and salt.
                    logPulledFailure(QStringLiteral("Error al guardar usuario sincronizado"), id);
                    marks.skipped(at);
                }
            }
            if (!anyNew) {
                // The server answers the same users again whatever the page:
                // stop, and keep the sync mark where it was.
                logger()->warning(QStringLiteral("Sincronización de usuarios: la página ") + QString::number(page)
                                  + QStringLiteral(" no trae usuarios nuevos; se detiene la paginación."));
                break;
            }
        }
        // After a failed request or a repeated page the mark stays put, so the next incremental
        // pull asks again from the same point.
        if (complete)
            marks.advanceSyncMark(SyncTable);
    };
    co_await stepThenRefresh(pull, DefaultContext, searchQuery,
                             QStringLiteral("Error al sincronizar cambios remotos para Usuarios: "));
}
