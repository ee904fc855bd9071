// A client device (mode 1) reads the shop's users from the shop server: the
// signed-in user by its back-office id, that user's module values by the
// id the server gave it, and the paged users list. No credential of any
// user ever leaves the server.

#include "await_task.h"
#include "client_mode_fixture.h"

#include "core/container.h"
#include "local/database_helper.h"
#include "local/sql.h"
#include "local/user_local_data_source.h"
#include "remote/user_repository.h"

#include <QTest>

#include <memory>

using TestSupport::await;
using TestSupport::outcome;

namespace {

bool isSecretKey(const QString &key)
{
    const QString k = key.toLower();
    for (const char *word : {"password", "token", "salt", "hash", "secret"})
        if (k.contains(QLatin1String(word)))
            return true;
    return false;
}

// Every key of the decoded reply, at any depth, that names a credential.
QStringList secretKeysIn(const QVariant &value)
{
    QStringList found;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (isSecretKey(it.key()))
                found << it.key();
            found << secretKeysIn(it.value());
        }
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &entry : value.toList())
            found << secretKeysIn(entry);
    }
    return found;
}

void verifyNoCredentials(const User &user)
{
    QVERIFY(!user.password || user.password->isEmpty());
    QVERIFY(!user.passwordHash || user.passwordHash->isEmpty());
    QVERIFY(!user.passwordSalt || user.passwordSalt->isEmpty());
    QVERIFY(!user.apiToken || user.apiToken->isEmpty());
    QVERIFY(!user.rememberToken || user.rememberToken->isEmpty());
}

} // namespace

class TestClientModeUsers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ClientModeFixture> f;
    std::shared_ptr<UserApiProvider> provider;
    std::unique_ptr<UserRepository> repo;

    std::shared_ptr<UserLocalDataSource> store() { return Container::find<UserLocalDataSource>(); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ClientModeFixture>();
        QVERIFY(f->started());
        QVERIFY(f->signInAsClient());
        provider = f->clientProvider<UserApiProvider>();
        repo = std::make_unique<UserRepository>(provider, nullptr);
    }

    void cleanup()
    {
        repo.reset();
        provider.reset();
        f.reset();
    }

    // The signed-in user is read by its back-office id; its module values
    // by the local id of that reply. Module values come before levels.
    void readByIdAndModuleValues()
    {
        QSqlDatabase db = DatabaseHelper::instance().database();
        Sql::insert(db, QStringLiteral("module"),
                    {{QStringLiteral("id"), 3}, {QStringLiteral("remote_id"), 5}, {QStringLiteral("value"), QStringLiteral("pos")}});
        Sql::insert(db, QStringLiteral("module"),
                    {{QStringLiteral("id"), 4}, {QStringLiteral("remote_id"), 6}, {QStringLiteral("value"), QStringLiteral("cash")}});
        Sql::insert(db, QStringLiteral("module_levels"),
                    {{QStringLiteral("id"), 7}, {QStringLiteral("remote_id"), 70}, {QStringLiteral("value"), QStringLiteral("pos_discount")},
                     {QStringLiteral("parent_id"), 3}});
        const qint64 adminLocalId = store()->getUserByEmail(QStringLiteral("admin@tienda.pe"))->id.value();
        for (const auto &[table, column, grant] : {std::tuple{"module_user", "module_id", 5},
                                                   std::tuple{"module_user", "module_id", 4},
                                                   std::tuple{"module_user", "module_id", 5},
                                                   std::tuple{"module_level_user", "module_level_id", 7}}) {
            QVariantMap grantRow{{QString::fromLatin1(column), grant}, {QStringLiteral("user_id"), adminLocalId}};
            Sql::insert(db, QString::fromLatin1(table), grantRow);
        }
        Sql::insert(db, QStringLiteral("user_permissions"),
                    {{QStringLiteral("user_id"), adminLocalId}, {QStringLiteral("permission_id"), QStringLiteral("void_documents")},
                     {QStringLiteral("created_at"), DateTime::now().toIsoString()}});

        const auto user = await(repo->getUserWithRelationsById(1));
        QVERIFY(user);
        QCOMPARE(user->email, std::optional<QString>(QStringLiteral("admin@tienda.pe")));
        QCOMPARE(user->type, QStringLiteral("admin"));
        QCOMPARE(user->id, std::optional<qint64>(adminLocalId));
        QCOMPARE(user->remoteId, std::optional<qint64>(1));
        QCOMPARE(user->moduleUsers.size(), 3);
        QCOMPARE(user->moduleLevelUsers.size(), 1);
        verifyNoCredentials(*user);
        const auto permissions = await(repo->getUserPermissions(1));
        QCOMPARE(permissions.size(), 1);
        QCOMPARE(permissions.first().permissionId, QStringLiteral("void_documents"));

        const QStringList values = await(repo->getUserModuleValues(*user->id));
        QCOMPARE(values, (QStringList{QStringLiteral("pos"), QStringLiteral("cash"), QStringLiteral("pos_discount")}));

        // The raw replies carry no credential at any depth.
        const auto raw = await(provider->getRawData(QStringLiteral("/1")));
        QVERIFY(raw && raw->typeId() == QMetaType::QVariantMap);
        QCOMPARE(secretKeysIn(*raw), QStringList());

        // Unknown ids: no user, no values, no failure.
        QVERIFY(!await(repo->getUserWithRelationsById(999)));
        QCOMPARE(await(repo->getUserModuleValues(999)), QStringList());
        QCOMPARE(await(repo->getUserPermissions(999)).size(), 0);
    }

    // The list pages with the client's lower-case "page"/"pageSize"; the
    // refresh reaches the stream; the search text finds names and e-mails.
    void listPagesWithLowerCaseParameters()
    {
        // The administrator (remote id 1) plus eleven sellers.
        for (int i = 0; i < 11; ++i)
            QVERIFY(f->seedUser(QStringLiteral("vendedor%1@tienda.pe").arg(i), QStringLiteral("clave-Venta-%1").arg(i),
                                QStringLiteral("seller"), 100 + i, 1, QStringLiteral("Vendedor %1").arg(i))
                    > 0);

        GlobalQueryFilter filter;
        filter.page = 3;
        filter.pageSize = 5;
        filter.value = QString();
        auto reply = await(provider->getItemsPaginated(filter));
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.data.totalCount, 12);
        QCOMPARE(reply.data.data.size(), 2); // 12 users, pages of 5: the third holds two
        for (const User &user : reply.data.data)
            verifyNoCredentials(user);

        // Pages 1..3 together hold every user once.
        QSet<qint64> seen;
        for (int page = 1; page <= 3; ++page) {
            filter.page = page;
            reply = await(provider->getItemsPaginated(filter));
            QVERIFY(reply.success);
            for (const User &user : reply.data.data)
                seen.insert(user.id.value_or(-1));
        }
        QCOMPARE(seen.size(), 12);

        auto stream = repo->usersStream();
        QCOMPARE(outcome(repo->refreshForUsers()), QStringLiteral("ok"));
        QVERIFY(stream->latest() && !stream->latest()->isError());
        QCOMPARE(stream->latest()->page->totalCount, 12);
        QCOMPARE(stream->latest()->page->data.size(), 10);

        const auto found = await(repo->getPage(1, 10, UserRepository::UsersContext, QStringLiteral("vendedor1")));
        QCOMPARE(found.totalCount, 2); // vendedor1@ and vendedor10@
        const auto byName = await(repo->getPage(1, 10, UserRepository::UsersContext, QStringLiteral("Ana P")));
        QCOMPARE(byName.totalCount, 1);
        QCOMPARE(byName.data.first().email, std::optional<QString>(QStringLiteral("admin@tienda.pe")));

        // The raw list: no credential anywhere.
        const auto raw = await(provider->getRawData(QString()));
        QVERIFY(raw && raw->typeId() == QMetaType::QVariantMap);
        QVERIFY(!raw->toMap().value(QStringLiteral("data")).toList().isEmpty());
        QCOMPARE(secretKeysIn(*raw), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestClientModeUsers)
#include "test_client_mode_users.moc"
