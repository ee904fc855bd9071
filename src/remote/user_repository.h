#pragma once

#include "base_repository.h"
#include "user_api_provider.h"
#include "local/user_local_data_source.h"

#include "models/user.h"
#include "models/user_permission.h"

#include <QStringList>

// The tenant's users and what each may do: the local users store in modes 0
// and 2 (kept in step with the back office by the pull), the shop server in
// client mode.
class UserRepository : public BaseRepository<User>
{
public:
    static inline const QString UsersContext = QStringLiteral("users");
    static inline const QString SyncTable = QStringLiteral("users");
    static constexpr int pullPageSize = 10;

    // `localDataSource` is null in client mode.
    UserRepository(std::shared_ptr<UserApiProvider> provider, std::shared_ptr<UserLocalDataSource> localDataSource,
                   std::shared_ptr<Logger> logger = Logger::shared());

    // The pull: every page of the back office's users from page 1 until an
    // empty page (only the changes since the table's sync mark once users
    // are stored; all of them when `fullSync`). A user is matched to a
    // stored one by back-office id and replaces it with all its grants; a
    // user that cannot be stored is logged and skipped. Refreshes the
    // "default" context afterwards; other failures are rethrown after it.
    // Needs the local store: without one it fails.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override;

    // The user with this back-office id and its grants, or none.
    QCoro::Task<std::optional<User>> getUserWithRelationsById(qint64 userId);
    // The module and module-level values granted to the user (its local id
    // in the store, the id the shop server gave it in client mode). Never
    // throws: a failure gives an empty list.
    QCoro::Task<QStringList> getUserModuleValues(qint64 userId);
    // The user's named permissions; empty when there is no such user.
    QCoro::Task<QList<UserPermission>> getUserPermissions(qint64 userId);

    // Reloads page 1 of the context (page and page size are not used).
    QCoro::Task<void> refreshData(QString context = DefaultContext, std::optional<int> page = std::nullopt,
                                  std::optional<int> pageSize = std::nullopt,
                                  std::optional<QString> searchQuery = std::nullopt) override;
    QCoro::Task<void> refreshForUsers();
    std::shared_ptr<PageStream<User>> usersStream() { return getItemsStream(UsersContext); }

    // Splits the back office's mixed "app_module_user" list into module and
    // module-level grants by the local catalogues (a module wins over a
    // level). Without entries, or when a kind gets none, the user's own
    // lists stay. Throws FormatException for an entry whose "app_module_id",
    // "remote_id" or "id" is present but not a whole number.
    User processAppModuleUsers(const User &user) const;

private:
    // Stores one received user (insert, or replace of the stored one).
    void storePulledUser(const User &received);

    std::shared_ptr<UserApiProvider> m_provider;
    std::shared_ptr<UserLocalDataSource> m_store;
};
