/*
 * Collects every page of users into one list without duplicates and derives from it the sorted
 * names the form offers. A stream event serves only as a signal: its own page is ignored and
 * readAllUsers reads everything again. The finished list goes through updateAvailableUsers, which
 * stores it, emits usersChanged and then tells the owner's form. start opens the subscription that
 * stop cancels.
 */
#include "cash_users.h"

#include "cashes_controller.h"

#include "core/coro_helpers.h"
#include "core/logger.h"
#include "remote/user_repository.h"
#include "ui/widgets/record_maps.h"
#include "ui/widgets/screen_support.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

CashUsers::CashUsers(std::shared_ptr<UserRepository> repository, CashesController *owner)
    : QObject(owner), m_owner(owner), m_userRepository(std::move(repository))
{
}

void CashUsers::start()
{
    QPointer<CashUsers> self(this);
    m_usersSubscription.listen(m_userRepository->usersStream(), [self](const PageEvent<User> &event) {
        if (self && !event.isError())
            detached(self->readAllUsers(), QStringLiteral("Error al cargar usuarios"));
    });
    detached(m_userRepository->refreshForUsers(), QStringLiteral("Error al cargar usuarios"));
}

void CashUsers::stop()
{
    m_usersSubscription.cancel();
}

QCoro::Task<void> CashUsers::readAllUsers()
{
    QPointer<CashUsers> self(this);
    // Each reading takes the next number, and only the holder of the latest may publish. If
    // reading 2 starts while reading 1 waits for a page, reading 1 finds 1 != 2 at its end and
    // drops its list.
    const int mine = ++m_usersGeneration;
    auto repository = m_userRepository;
    QList<User> all;
    QSet<qint64> seen;
    try {
        for (int page = 1;; ++page) {
            const auto got = co_await repository->getPage(page, CashesController::pageSize, UserRepository::UsersContext);
            for (const User &user : got.data) {
                const qint64 key = user.id.value_or(user.remoteId.value_or(-page));
                if (!seen.contains(key)) {
                    seen.insert(key);
                    all.append(user);
                }
            }
            // Ends on an empty page, once the distinct users reach the reported total, or at page
            // 1000, which bounds the loop when the total is never reached.
            if (got.data.isEmpty() || all.size() >= got.totalCount || page >= 1000)
                break;
        }
        if (const auto own = CashesController::signedInUserId()) {
            const bool listed =
                std::any_of(all.cbegin(), all.cend(), [&](const User &u) { return u.remoteId == *own; });
            if (!listed) {
                if (auto user = co_await repository->getUserWithRelationsById(*own))
                    all.append(*user);
            }
        }
    } catch (...) {
        const QString error = currentErrorText();
        if (self)
            Logger::shared()->error(QStringLiteral("Error al cargar usuarios: ") + error);
    }
    // Also reached after a failure: the users gathered before it are still published.
    if (!self || mine != m_usersGeneration)
        co_return;
    updateAvailableUsers(all);
}

void CashUsers::updateAvailableUsers(const QList<User> &users)
{
    m_users = users;
    try {
        QStringList names;
        for (const User &user : users) {
            if (!user.name.isEmpty() && !names.contains(user.name))
                names.append(user.name);
        }
        std::sort(names.begin(), names.end());
        // The picker is never left without a choice: an empty result becomes "Admin".
        if (names.isEmpty())
            names = {QStringLiteral("Admin")};
        m_userNames = names;
    } catch (const std::exception &error) {
        Logger::shared()->error(QStringLiteral("Error al actualizar lista de usuarios: ") + exceptionText(error));
        m_userNames = {QStringLiteral("Admin")};
    }
    emit usersChanged();
    // A new session's user field waits for the names.
    m_owner->form()->usersLoaded();
}

QVariantList CashUsers::usersModel() const
{
    return RecordMaps::mapRows(m_users, [](const User &user) {
        QVariantMap map = RecordMaps::withIds(user);
        map.insert(QStringLiteral("name"), user.name);
        map.insert(QStringLiteral("type"), user.type);
        return map;
    });
}
