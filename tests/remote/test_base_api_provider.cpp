// The resource HTTP client against the back-office double on 127.0.0.1:
// wire per mode, the token rule, the silent re-login with one retry,
// deadlines, paging and the reading of replies.

#include "remote/base_api_provider.h"
#include "remote/credential_store.h"

#include "backoffice_fixture.h"
#include "await_task.h"
#include "log_text.h"
#include "silent_server.h"

#include "core/coro_helpers.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "models/category.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

using TestSupport::await;
using TestSupport::logText;

namespace {

// Builds one category row with every field but id and name fixed, so tests vary just what they
// compare. The same map serves as a seeded row, as a reply body and, in the no-answer test, as the
// data of a write.
QVariantMap categoryJson(qint64 id, const QString &name)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("status"), true},
            {QStringLiteral("created_at"), QStringLiteral("2024-05-01T10:00:00.000")},
            {QStringLiteral("updated_at"), QStringLiteral("2024-05-01T10:00:00.000")}};
}

// The shop server's list reply: {"data", "meta"} and the X-Pagination header.
BackofficeDouble::Reply shopServerList(const QVariantList &rows, qint64 total)
{
    // The page figures assume 10 rows a page and are rounded up: a total of 31 gives (31 + 9) / 10
    // = 4 pages and a next page, a total of 1 gives one page and none after it, a total of 0 gives
    // zero pages. currentPage stays 1 whatever page the request asked for, so a test that walks
    // pages with this reply must count its calls itself.
    const QVariantMap meta{{QStringLiteral("totalCount"), total},
                           {QStringLiteral("pageSize"), 10},
                           {QStringLiteral("currentPage"), 1},
                           {QStringLiteral("totalPages"), (total + 9) / 10},
                           {QStringLiteral("hasNextPage"), total > 10},
                           {QStringLiteral("hasPreviousPage"), false},
                           {QStringLiteral("nextPageUrl"), QVariant()},
                           {QStringLiteral("previousPageUrl"), QVariant()},
                           {QStringLiteral("totalAmount"), 0.0}};
    auto reply = BackofficeDouble::Reply::ok(QVariantMap{{QStringLiteral("data"), rows}, {QStringLiteral("meta"), meta}});
    // The same map goes out in the body and in the header, so a test can strip one copy and see
    // whether the client reads the other.
    reply.headers.append({QByteArrayLiteral("X-Pagination"), Json::encode(meta)});
    return reply;
}

} // namespace

// Drives a BaseApiProvider<Category> against a local HTTP double and compares both what came back
// and what the double recorded. init() builds a fresh double, store and provider for each test
// function and data row, and cleanup() takes them down. Tests on session expiry call
// installSession() first, which swaps in hooks that count re-logins, navigations and messages;
// tests on client mode point the provider at the same double in its role as shop server.
class TestBaseApiProvider : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Taken from m_fixture in init() and fetched anew for each test, because cleanup() destroys
    // the fixture it came from.
    BackofficeDouble *m_double = nullptr;
    // The credential store of the fixture. The re-login hook writes the new token here, and tests
    // compare the bearer token of recorded requests with it.
    std::shared_ptr<CredentialStore> m_store;
    // Starts each test in back-office mode; tests that need the shop server switch it with
    // updateBaseUrl().
    std::unique_ptr<BaseApiProvider<Category>> m_provider;
    // Both counters are raised by the hooks from installSession(), so a test that expects zero
    // proves something only after calling it.
    int m_relogins = 0;
    int m_navigations = 0;
    // Holds the titles of the messages, in the order shown; the hook drops their text.
    QStringList m_messages;

    // Re-login that asks the double for a new token.
    void installSession(bool reloginSucceeds)
    {
        // The hooks are set on ApiClientBase as a whole and not on m_provider, so they capture
        // this and count for any client a test creates.
        ApiClientBase::SessionHooks hooks;
        hooks.relogin = [this, reloginSucceeds]() -> QCoro::Task<std::optional<QString>> {
            // Counted before the first suspension, so a re-login that fails is counted as well.
            ++m_relogins;
            // Gives control back to the event loop, so that other requests can meet their own 401
            // while this re-login is still under way. The tests on shared re-logins depend on that
            // overlap.
            co_await QCoro::sleepFor(5ms);
            // An empty optional is how a re-login reports failure; the client then leads the user
            // to sign-in and does not repeat the request.
            if (!reloginSucceeds)
                co_return std::nullopt;
            // The double issues the token itself, so it accepts the retried request that carries
            // it.
            const QString token = m_double->issueToken(m_double->userId());
            // Stored before the task returns, so the store and the returned value agree by the
            // time the waiting request goes on.
            m_store->setToken(token);
            co_return token;
        };
        hooks.navigateToSignIn = [this] { ++m_navigations; };
        hooks.showMessage = [this](const QString &title, const QString &) { m_messages << title; };
        ApiClientBase::setSessionHooks(hooks);
    }

    // Makes the preferences look like those of a device signed in to the given shop server. The
    // address is expected without "/api/". The provider's own address is not touched here, so
    // callers follow up with updateBaseUrl().
    void signInToShopServer(const QString &server)
    {
        auto prefs = Preferences::instance();
        // Mode 1 is client mode, the same number that updateBaseUrl() takes as its second
        // argument.
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), server);
        prefs->setString(QStringLiteral("subdomain"), server);
    }

    // The double also plays the shop server. The address has no trailing slash, so callers append
    // "/api/" for the provider and pass it bare to signInToShopServer(). It reads the port, so it
    // is of use after the fixture has started.
    QString shopServer() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_double->port()); }

private slots:
    void init()
    {
        // The fixture comes first because everything below depends on it: the double and the store
        // are taken from it, and the provider needs the address of a started double.
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        // Qt Test runs all test functions on one object, so without this reset the counts of one
        // test would carry over into the next.
        m_relogins = m_navigations = 0;
        m_messages.clear();
        // Given the bare API address, the constructor sets up back-office mode by appending
        // "synchronizations/". The check below pins that down, since the request paths in most
        // tests rely on it.
        m_provider = std::make_unique<BaseApiProvider<Category>>(m_double->apiUrl(), QStringLiteral("categories"));
        QCOMPARE(m_provider->baseApiUrl(), m_double->apiUrl() + QStringLiteral("synchronizations/"));
    }

    void cleanup()
    {
        // The provider goes before the fixture, so no client is left holding a request to a double
        // that is already gone.
        m_provider.reset();
        m_fixture.reset();
    }

    // ---- a provider that goes while its request is under way ----------------

    // A screen that closes (or a sign-out) drops the provider while its page
    // is on its way; the deadline's timer fires afterwards. Nothing of the
    // provider may run then: the call never comes back. A second provider,
    // whose request left later with the same deadline, shows that the first
    // deadline has passed.
    void aProviderDestroyedWhileItsRequestWaitsNeverResumesItsCaller()
    {
        // The reply is held back for 5000 ms against a deadline of 300 ms, so within this test the
        // deadline is what could wake the caller, not a reply.
        m_double->setDelay(QStringLiteral("GET"), QStringLiteral("**"), 5000);
        auto gone = std::make_unique<BaseApiProvider<Category>>(m_double->apiUrl(), QStringLiteral("categories"));
        gone->setRequestTimeout(300ms);
        bool resumed = false;
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = 5;
        // The coroutine takes its inputs as parameters because those are copied into its frame,
        // while captures would stay behind in the lambda object. The flag is passed by pointer so
        // the test can read it afterwards.
        auto call = [](BaseApiProvider<Category> *provider, GlobalQueryFilter filter,
                       bool *resumed) -> QCoro::Task<void> {
            co_await provider->getItemsPaginated(filter, {});
            *resumed = true;
        };
        // Started without being awaited: the test expects this task not to finish, so waiting for
        // it would hang.
        detached(call(gone.get(), filter, &resumed), QStringLiteral("test"));
        // Waits until the double has the request. Dropping the provider earlier could hit a
        // request that had not yet left, which is a different case.
        QTRY_COMPARE_WITH_TIMEOUT(m_double->requests(QStringLiteral("GET"), QStringLiteral("**")).size(), qsizetype(1), 10000);
        gone.reset();

        // Same 300 ms, but for a request that leaves after the first one. When this call has
        // failed at its deadline, the first deadline lies in the past too, and await() has kept
        // the event loop running so that its timer could fire.
        m_provider->setRequestTimeout(300ms);
        const auto later = await(m_provider->getItemsPaginated(filter, {}));
        QVERIFY(!later.success);
        QVERIFY(!resumed);
    }

    // ---- clients sharing one network manager ----------------------------------

    // Every client of the thread sends through one network manager, but what
    // the server sets as a cookie on one client's reply goes back with that
    // client's later requests only, as when each had its own manager.
    void aCookieGoesBackWithTheClientThatReceivedItOnly()
    {
        // The cookie's path is "/", so by the ordinary cookie rules it would fit the customers
        // address too. Keeping it from the other client is therefore the doing of the client, not
        // of the path.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [](const BackofficeDouble::Request &) {
                                 auto reply = shopServerList({}, 0);
                                 reply.headers.append({QByteArrayLiteral("Set-Cookie"), QByteArrayLiteral("turno=t1; Path=/")});
                                 return reply;
                             });
        BaseApiProvider<Category> other(m_double->apiUrl(), QStringLiteral("persons/customers"));
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = 5;
        // The order matters. The first call receives the cookie, the other client then sends while
        // it is known, and the third call shows that it does go back. Without the third, missing
        // cookies could just mean that none are kept.
        await(m_provider->getItemsPaginated(filter, {}));
        await(other.getItemsPaginated(filter, {}));
        await(m_provider->getItemsPaginated(filter, {}));

        const auto own = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(own.size(), 2);
        // The first request left before any reply could set a cookie, so it must carry none.
        QVERIFY(!own[0].hasHeader("Cookie"));
        QCOMPARE(own[1].header("Cookie"), QByteArrayLiteral("turno=t1"));
        const auto others = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/persons/customers"));
        QCOMPARE(others.size(), 1);
        QVERIFY(!others[0].hasHeader("Cookie"));
    }

    // ---- wire per mode --------------------------------------------------------

    void backOfficeListSendsFilterKeysWithLocalFiltersOnTopAndTheToken()
    {
        for (int i = 1; i <= 12; ++i)
            m_double->seed(QStringLiteral("categories"), {categoryJson(i, QStringLiteral("Cat %1").arg(i))});
        // The filter asks for page 1 while the local filters below hold "Page" = 2. Both write the
        // same key, and the local one has to win, so "2" is what arrives.
        GlobalQueryFilter filter;
        filter.page = 1;
        filter.pageSize = 5;
        filter.value = QStringLiteral("");
        const auto reply = await(m_provider->getItemsPaginated(
            filter, {{QStringLiteral("category_id"), 3}, {QStringLiteral("Page"), 2}}));

        const auto requests = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(requests.size(), 1);
        const auto q = requests[0].queryMap();
        QCOMPARE(q.value(QStringLiteral("Page")).toString(), QStringLiteral("2"));
        QCOMPARE(q.value(QStringLiteral("PageSize")).toString(), QStringLiteral("5"));
        QCOMPARE(q.value(QStringLiteral("category_id")).toString(), QStringLiteral("3"));
        // Lowercase "page" is the key of client mode. Finding it here would mean the two spellings
        // were mixed in one request.
        QVERIFY(!q.contains(QStringLiteral("page")));
        QCOMPARE(requests[0].bearerToken(), m_double->validToken());
        QVERIFY(reply.success);
        QCOMPARE(reply.message, QStringLiteral("Datos obtenidos con éxito."));
    }

    void clientModeListUsesTheShopServerKeysAndReadsItsReply()
    {
        // The remembered server has to match the provider's address, or the request would go out
        // without the token that the last check of this test asks for.
        signInToShopServer(shopServer());
        // Switching to mode 1 also changes the path: the handler below listens on "categories",
        // without the "synchronizations/" part of the back office.
        m_provider->updateBaseUrl(shopServer() + QStringLiteral("/api/"), 1);
        QVERIFY(m_provider->isLocal());
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("categories"), [](const BackofficeDouble::Request &) {
            return shopServerList({categoryJson(7, QStringLiteral("Bebidas"))}, 1);
        });

        GlobalQueryFilter filter;
        filter.column = QStringLiteral("name");
        // With no value to search for, the column has no use either. The first request must then
        // carry neither key, although column is set.
        filter.value = QString();
        filter.pageSize = 15;
        // Set so that the exact comparison of keys below would notice it: in client mode the sync
        // time is not sent.
        filter.lastSyncTime = DateTime::now();
        const QVariantMap local{{QStringLiteral("category_id"), 4}};
        auto reply = await(m_provider->getItemsPaginated(filter, local));
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.data.totalCount, 1);
        QCOMPARE(reply.data.data.value(0).name, QStringLiteral("Bebidas"));

        // A space and a plus are the awkward pair in a query string, because an unescaped plus is
        // commonly read as a space. The value comes back whole only if both were encoded properly.
        filter.value = QStringLiteral("ab c+");
        await(m_provider->getItemsPaginated(filter, local));

        const auto requests = m_double->requests(QStringLiteral("GET"), QStringLiteral("categories"));
        QCOMPARE(requests.size(), 2);
        const auto first = requests[0].queryMap();
        // Compares the whole set of keys, so an extra one fails the test as much as a missing one.
        // The page size goes out under two names, pageSize and per_page, both with the filter's
        // 15.
        QCOMPARE(QSet<QString>(first.keyBegin(), first.keyEnd()),
                 (QSet<QString>{"category_id", "page", "pageSize", "per_page"}));
        QCOMPARE(first.value(QStringLiteral("pageSize")).toString(), QStringLiteral("15"));
        QCOMPARE(first.value(QStringLiteral("per_page")).toString(), QStringLiteral("15"));
        QCOMPARE(requests[1].queryValue(QStringLiteral("value")), QStringLiteral("ab c+"));
        // Signed in to this shop server: its token goes along.
        QCOMPARE(requests[0].bearerToken(), m_double->validToken());
    }

    void metadataMayComeOnlyInTheHeader()
    {
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [](const BackofficeDouble::Request &) {
                                 auto reply = shopServerList({categoryJson(1, QStringLiteral("A"))}, 31);
                                 // Replaces the body by its "data" alone and leaves the
                                 // X-Pagination header in place. The page holds one row, so a
                                 // total of 31 can come from the header and not from counting
                                 // rows.
                                 reply.json = QVariantMap{{QStringLiteral("data"), reply.json.toMap().value("data")}};
                                 return reply;
                             });
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(reply.success);
        QCOMPARE(reply.data.totalCount, 31);
    }

    // Three bodies that are valid JSON with status 200 but not a list reply: a bare array, an
    // envelope without "meta" and one whose "data" is a number. They are built without
    // shopServerList(), so no pagination header steps in for the missing part.
    void unexpectedListBodiesFail_data()
    {
        QTest::addColumn<QVariant>("body");
        QTest::newRow("array") << QVariant(QVariantList{categoryJson(1, QStringLiteral("A"))});
        QTest::newRow("no meta") << QVariant(QVariantMap{{QStringLiteral("data"), QVariantList{}}});
        QTest::newRow("data not a list")
            << QVariant(QVariantMap{{QStringLiteral("data"), 5}, {QStringLiteral("meta"), QVariantMap{}}});
    }
    void unexpectedListBodiesFail()
    {
        QFETCH(QVariant, body);
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [body](const BackofficeDouble::Request &) { return BackofficeDouble::Reply::ok(body); });
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(!reply.success);
        QCOMPARE(reply.message, QStringLiteral("Formato de respuesta inesperado del servidor."));
        // A failed reply still has a data part that can be read; it has to be empty, with a total
        // of 0, so a caller that looks at it finds no rows.
        QVERIFY(reply.data.data.isEmpty());
        QCOMPARE(reply.data.totalCount, 0);
    }

    // The message is looked for under "message" and under "error". When the body is not JSON at
    // all, the text falls back to the status, as in "Error HTTP 503", and the server's plain words
    // are not shown.
    void failedListTakesTheServersMessage_data()
    {
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("envelope") << QVariant(QVariantMap{{QStringLiteral("message"), QStringLiteral("Caído")}})
                                  << QStringLiteral("Caído");
        QTest::newRow("plain error") << QVariant(QVariantMap{{QStringLiteral("error"), QStringLiteral("Sin tabla")}})
                                     << QStringLiteral("Sin tabla");
        QTest::newRow("not JSON") << QVariant() << QStringLiteral("Error HTTP 503");
    }
    void failedListTakesTheServersMessage()
    {
        QFETCH(QVariant, body);
        QFETCH(QString, message);
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [body](const BackofficeDouble::Request &) {
                                 BackofficeDouble::Reply r;
                                 r.status = 503;
                                 // The plain text body is set for all rows, but the expected
                                 // messages of the first two come from the JSON. In the last row
                                 // the JSON value is null and the client has just the text to look
                                 // at.
                                 r.json = body;
                                 r.body = "fuera de servicio";
                                 r.contentType = "text/plain";
                                 return r;
                             });
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(!reply.success);
        QCOMPARE(reply.message, message);
    }

    // ---- the token goes only where it belongs -----------------------------------

    void tokenRule_data()
    {
        QTest::addColumn<bool>("clientMode");
        QTest::addColumn<QString>("lastKnown");  // "%s" = this shop server
        QTest::addColumn<QString>("subdomain");
        QTest::addColumn<QString>("url");       // "%s" = this server's address
        QTest::addColumn<bool>("attached");
        // The token belongs to one address made up of scheme, host and port. The back-office rows
        // below change one of these at a time and each loses the token.
        QTest::newRow("back office") << false << "" << "" << "%s/api/synchronizations/items" << true;
        QTest::newRow("back office, other port") << false << "" << "" << "http://127.0.0.1:1/api/x" << false;
        QTest::newRow("back office, other host") << false << "" << "" << "http://127.0.0.2:%p/api/x" << false;
        QTest::newRow("back office, not http") << false << "" << "" << "ftp://127.0.0.1:%p/api/x" << false;
        // The subdomain has a trailing slash here and the remembered server has none; the token
        // must still be attached.
        QTest::newRow("signed-in shop server") << true << "%s" << "%s/" << "%s/api/items" << true;
        // The subdomain names this server, but the last known server is another one. The
        // remembered server decides, so the token stays behind, and the same goes for the next
        // row, where nothing is remembered.
        QTest::newRow("another shop server remembered") << true << "http://127.0.0.9:8080" << "%s" << "%s/api/items"
                                                        << false;
        QTest::newRow("nothing remembered") << true << "" << "%s" << "%s/api/items" << false;
        // Signed in to this shop server, yet the address asked about is on another host, so being
        // signed in is not enough to attach the token.
        QTest::newRow("download elsewhere") << true << "%s" << "%s" << "http://127.0.0.3:8080/logo.png" << false;
    }
    void tokenRule()
    {
        QFETCH(bool, clientMode);
        QFETCH(QString, lastKnown);
        QFETCH(QString, subdomain);
        QFETCH(QString, url);
        QFETCH(bool, attached);
        const auto fill = [this](QString text) {
            return text.replace(QStringLiteral("%s"), shopServer())
                .replace(QStringLiteral("%p"), QString::number(m_double->port()));
        };
        auto prefs = Preferences::instance();
        // The two preferences are written one by one and not through signInToShopServer(), which
        // gives both the same value, because several rows need them to differ.
        prefs->setString(QStringLiteral("last_known_server"), fill(lastKnown));
        prefs->setString(QStringLiteral("subdomain"), fill(subdomain));
        m_provider->updateBaseUrl(clientMode ? shopServer() + QStringLiteral("/api/") : m_double->apiUrl(),
                                  clientMode ? 1 : 0);
        // Asks for the headers of the row's address without sending anything, so hosts that do not
        // exist can be tested. An empty list means the token is withheld.
        const auto headers = m_provider->getAuthHeaders(QUrl(fill(url)));
        QCOMPARE(!headers.isEmpty(), attached);
        if (attached)
            QCOMPARE(headers[0].second, QByteArray("Bearer " + m_double->validToken().toUtf8()));

        // And on the wire: a request to our own server carries it or not.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("**"), [](const BackofficeDouble::Request &) {
            return shopServerList({}, 0);
        }, false);
        await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        const auto requests = m_double->requests();
        QCOMPARE(requests.size(), 1);
        // The request on the wire goes to the provider's own address and not to the row's, so it
        // has its own expected value. In "download elsewhere" the headers for the logo are empty,
        // while the list request to the remembered shop server does carry the token.
        const bool ownServerAllowed = !clientMode || (fill(lastKnown) == shopServer());
        QCOMPARE(requests[0].hasHeader("Authorization"), ownServerAllowed);
    }

    void jsonWritesCarryTheContentType()
    {
        // The map has no id, and the item goes out as a POST to the collection's address. The
        // content type is compared whole, so an added charset would fail the check.
        const auto reply = await(m_provider->createOrUpdateItem(
            {{QStringLiteral("name"), QStringLiteral("Snacks")}, {QStringLiteral("status"), true}}));
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.data.name, QStringLiteral("Snacks"));
        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(posts[0].jsonObject().value(QStringLiteral("name")).toString(), QStringLiteral("Snacks"));
    }

    // ---- session expiry ---------------------------------------------------------

    void a401IsFollowedByOneReloginAndOneRetry()
    {
        installSession(true);
        m_double->seed(QStringLiteral("categories"), {categoryJson(1, QStringLiteral("A"))});
        // The refusal applies to the first request alone; the retry meets the seeded row, which is
        // why one record is expected in the end.
        m_double->answer401Once(QStringLiteral("synchronizations/categories"));
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.data.data.size(), 1);
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_navigations, 0);
        const auto requests = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].bearerToken(), m_store->token());
        // The retry has to be built anew with the renewed token. Sending the first request again
        // as it was would repeat the old one.
        QVERIFY(requests[1].bearerToken() != requests[0].bearerToken());
    }

    void twoRefusalsInARowMakeOneReloginAndEndAtSignIn()
    {
        installSession(true);
        // The refusal is permanent here, so the course is: request, 401, re-login, retry, 401,
        // sign-in. That makes two requests, one re-login and one navigation; a client that retried
        // without a limit would go round for ever.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 401,
                           QStringLiteral("No autenticado."));
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(!reply.success);
        QCOMPARE(reply.message, QStringLiteral("No autenticado."));
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_navigations, 1);
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")).size(), 2);
        QVERIFY(logText().contains(QStringLiteral("Excepción al intentar refrescar token: ")));
        // The user is told why the sign-in screen came up.
        QTRY_COMPARE(m_messages, QStringList{QStringLiteral("Sesión expirada")});
    }

    void concurrentRefusalsShareOneRelogin()
    {
        installSession(true);
        m_double->seed(QStringLiteral("categories"), {categoryJson(1, QStringLiteral("A"))});
        m_double->revokeTokens(); // the stored token looks valid, the server has dropped it
        // Read now, because the re-login will overwrite the store and the old value is needed to
        // recognise the refused requests.
        const QString stale = m_store->token();
        auto all = [this]() -> QCoro::Task<int> {
            // A QCoro task starts running when it is called, so all three requests are under way
            // before the first co_await below. Awaiting each call directly would send them one
            // after the other, and there would be no concurrent refusals.
            auto a = m_provider->getItemsPaginated(GlobalQueryFilter{});
            auto b = m_provider->getItemsPaginated(GlobalQueryFilter{});
            auto c = m_provider->getItemsPaginated(GlobalQueryFilter{});
            int ok = 0;
            ok += (co_await a).success;
            ok += (co_await b).success;
            ok += (co_await c).success;
            co_return ok;
        };
        QCOMPARE(await(all()), 3);
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_navigations, 0);
        const auto requests = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"));
        // Three requests refused with the old token and three retries with the new one. The loop
        // below checks that the status and the token of each request belong together.
        QCOMPARE(requests.size(), 6);
        int refused = 0;
        for (const auto &r : requests) {
            if (r.status == 401) {
                ++refused;
                QCOMPARE(r.bearerToken(), stale);
            } else {
                QCOMPARE(r.bearerToken(), m_store->token());
            }
        }
        QCOMPARE(refused, 3);
    }

    void anotherReloginJoinsTheOneUnderWay()
    {
        // The background sync asks for a re-login while a request's one is
        // under way: it takes that outcome and runs none of its own.
        installSession(true);
        // Two flags fix the order of events: entered tells that the request's re-login has begun,
        // and release lets it finish. Without them the second caller might come too early or too
        // late to join.
        bool entered = false;
        bool release = false;
        auto hooks = ApiClientBase::sessionHooks();
        // Copied out before the hook is replaced, and captured by value below. Calling
        // hooks.relogin from inside the wrapper would call the wrapper itself.
        const auto relogin = hooks.relogin;
        hooks.relogin = [&, relogin]() -> QCoro::Task<std::optional<QString>> {
            entered = true;
            while (!release) // held until the second caller has asked
                co_await QCoro::sleepFor(1ms);
            co_return co_await relogin();
        };
        ApiClientBase::setSessionHooks(hooks);
        m_double->seed(QStringLiteral("categories"), {categoryJson(1, QStringLiteral("A"))});
        m_double->revokeTokens();
        int ownRelogins = 0;
        auto both = [&]() -> QCoro::Task<bool> {
            // Runs at once and is not awaited yet: its re-login is held until release is set
            // further down, so awaiting it here would never end.
            auto request = m_provider->getItemsPaginated(GlobalQueryFilter{});
            // Wait until the request has met its 401 and its re-login is held.
            while (!entered)
                co_await QCoro::sleepFor(1ms);
            // This caller's own re-login would return nothing and raise ownRelogins. A real token
            // in the result therefore proves that it took the outcome of the one under way.
            auto joined = ApiClientBase::sharedRelogin([&]() -> QCoro::Task<std::optional<QString>> {
                ++ownRelogins;
                co_return std::nullopt;
            });
            // Set after the second caller has asked, so the two overlap for certain and not by
            // luck of timing.
            release = true;
            const auto token = co_await joined;
            const bool ok = (co_await request).success;
            co_return ok && token && *token == m_store->token();
        };
        QVERIFY(await(both()));
        QCOMPARE(m_relogins, 1);
        QCOMPARE(ownRelogins, 0);
        QCOMPARE(m_navigations, 0);
    }

    void withoutCredentialsThreeRefusalsShowTheMessageOnce()
    {
        installSession(false);
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 401,
                           QStringLiteral("No autenticado."));
        // Starts three requests side by side as in the test before, but counts the failures, since
        // with no new token none of them can succeed.
        auto all = [this]() -> QCoro::Task<int> {
            auto a = m_provider->getItemsPaginated(GlobalQueryFilter{});
            auto b = m_provider->getItemsPaginated(GlobalQueryFilter{});
            auto c = m_provider->getItemsPaginated(GlobalQueryFilter{});
            int failed = 0;
            failed += !(co_await a).success;
            failed += !(co_await b).success;
            failed += !(co_await c).success;
            co_return failed;
        };
        QCOMPARE(await(all()), 3);
        // One re-login; the requests that met the refusal meanwhile take its
        // outcome, and the session ends once.
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_navigations, 1);
        QTRY_COMPARE(m_messages.size(), 1);
        // QTRY_COMPARE stops as soon as the count is 1. Running the event loop for another 200 ms
        // gives a second message the time to appear and be caught by the comparison below.
        QCoro::waitFor(QCoro::sleepFor(200ms));
        QCOMPARE(m_messages, QStringList{QStringLiteral("Sesión expirada")});
        QVERIFY(logText().contains(
            QStringLiteral("[BaseApiProvider] No se pudo refrescar el token. Redirigiendo a login.")));
    }

    void aStaleTokenIsRenewedBeforeTheRequest()
    {
        installSession(true);
        auto hooks = ApiClientBase::sessionHooks();
        // Stays false for the whole test, even after the re-login. The renewed token is still
        // used, and the client does not start another re-login on being told again that the token
        // is not valid.
        bool valid = false;
        hooks.isTokenValid = [&valid] { return valid; };
        ApiClientBase::setSessionHooks(hooks);
        m_store->setToken(QStringLiteral("stale"));
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(m_relogins, 1);
        const auto requests = m_double->requests();
        // One request in total: the token was renewed beforehand, so no round trip was spent on a
        // refusal.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].bearerToken(), m_store->token());
        QVERIFY(m_store->token() != QStringLiteral("stale"));
    }

    // With the session check saying no and the re-login failing, there is nothing valid to send.
    // The requests must end in the client, and the double must not see the old token at all.
    void aStaleTokenIsNeverSentWhenTheReloginFails()
    {
        installSession(false);
        auto hooks = ApiClientBase::sessionHooks();
        hooks.isTokenValid = [] { return false; };
        ApiClientBase::setSessionHooks(hooks);
        m_store->setToken(QStringLiteral("stale"));
        const auto first = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        // A second read with the same token, of another kind. A list read reports the failure with
        // a message, while a single read just returns nothing.
        const auto second = await(m_provider->getItemById(3));
        QVERIFY(!first.success);
        QCOMPARE(first.message, QStringLiteral("Su sesión ha caducado. Por favor, inicie sesión nuevamente."));
        QVERIFY(!second);
        QVERIFY(m_double->requests().isEmpty());
        // One attempt for that token; the session ends once, with its message.
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_navigations, 1);
        QTRY_COMPARE(m_messages, QStringList{QStringLiteral("Sesión expirada")});
        // The predicate itself left the stored token alone.
        QCOMPARE(m_store->token(), QStringLiteral("stale"));
    }

    // A reply with no body at all (status line and headers only) finishes at
    // once and is read by its status.
    void repliesWithoutABodyFinish()
    {
        // The failing re-login matters for the last part: the 401 then ends at sign-in without a
        // retry, which gives three requests in all, two answered with 204 and one with 401.
        installSession(false);
        m_double->seed(QStringLiteral("categories"), {categoryJson(1, QStringLiteral("A"))});
        m_double->answerWithoutBody(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 204, 1);
        // A 204 to a single read means there is no item, so the result is empty. The empty log
        // tells this apart from a failed request, which would look the same to the caller.
        QVERIFY(!await(m_provider->getSingleItem()));
        QCOMPARE(logText(), QString()); // a 204, not a failed request

        m_double->answerWithoutBody(QStringLiteral("DELETE"), QStringLiteral("synchronizations/categories/*"), 204, 1);
        const auto deleted = await(m_provider->deleteItem(1));
        QVERIFY(deleted.success);
        QCOMPARE(deleted.message, QStringLiteral("Operación exitosa."));

        m_double->answerWithoutBody(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 401);
        const auto refused = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(!refused.success);
        // There is no body to take a message from, so the text is made from the status, as for a
        // reply that is not JSON.
        QCOMPARE(refused.message, QStringLiteral("Error HTTP 401"));
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_navigations, 1);

        const auto requests = m_double->requests();
        QCOMPARE(requests.size(), 3);
        for (const auto &r : requests)
            QVERIFY(r.status == 204 || r.status == 401);
    }

    void aBodylessRefusalIsRetriedAfterTheRelogin()
    {
        installSession(true);
        m_double->seed(QStringLiteral("categories"), {categoryJson(1, QStringLiteral("A"))});
        // The bare 401 is given once; the retry gets the seeded row. A client that waited for a
        // body on the first reply would not reach the retry.
        m_double->answerWithoutBody(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 401, 1);
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY2(reply.success, qPrintable(reply.message));
        QCOMPARE(reply.data.data.size(), 1);
        QCOMPARE(m_relogins, 1);
        QCOMPARE(m_double->requests().size(), 2);
    }

    // The two rows differ in what a read would do: a 401 would start a re-login there, a 422 would
    // not. For a write both are handed back with the server's message.
    void writesNeverRelogin_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("422") << 422 << QStringLiteral("El nombre es obligatorio");
        QTest::newRow("401") << 401 << QStringLiteral("No autenticado.");
    }
    void writesNeverRelogin()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // The re-login would succeed if it were asked for, so a count of zero shows that the write
        // did not ask.
        installSession(true);
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/categories"), status, message);
        const auto reply = await(m_provider->createOrUpdateItem({{QStringLiteral("name"), QStringLiteral("X")}}));
        QVERIFY(!reply.success);
        QCOMPARE(reply.message, message);
        QCOMPARE(m_relogins, 0);
        QCOMPARE(m_navigations, 0);
    }

    void secretsStayOutOfTheLog()
    {
        installSession(false);
        // Refuses any GET, so the three reads below, a page, a single item and a plain list, all
        // pass through the code that logs failures.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("**"), 401, QStringLiteral("No autenticado."));
        await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        await(m_provider->getItemById(3));
        await(m_provider->getAllListItems(GlobalQueryFilter{}));
        // Checked first, because an empty log would pass the next check without proving anything.
        QVERIFY(!logText().isEmpty());
        QVERIFY(!logText().contains(m_double->validToken()));
    }

    // ---- deadlines --------------------------------------------------------------

    void aSlowReplyIsAbortedAtTheDeadline()
    {
        // The deadline is 150 ms, the reply is due after 1500 ms and the limit checked below is
        // 1200 ms. Finishing under the limit means the call did not wait for the reply, with ample
        // room for a slow machine.
        m_provider->setRequestTimeout(150ms);
        m_double->setDelay(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 1500);
        QElapsedTimer clock;
        clock.start();
        const auto reply = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(clock.elapsed() < 1200);
        QVERIFY(!reply.success);
        QVERIFY(!reply.message.isEmpty());
        // The client went away: the double sees the connection closed.
        QTRY_COMPARE_WITH_TIMEOUT(m_double->requests().value(0).status, -1, 3000);
    }

    // A client device's request the shop server leaves unanswered (never
    // answers, or refuses the connection) is said in one way by every
    // operation, a list page, a write and a deletion alike; the transport's
    // words stay in the log. The back office's deadline keeps its own text,
    // and a shop server that answers with an error keeps its message.
    void aShopServerThatGivesNoAnswerIsSaidInOneWay_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");
        const QString none = NoShopServerText;
        const QString log = QStringLiteral("Sin respuesta del servidor local (/api/categories): ");
        // The last column is the text the log must contain. The transport's reason follows a fixed
        // beginning that names the path; for the refused connection just that beginning is
        // compared, so any wording after it is accepted.
        QTest::newRow("shop server silent") << "silent" << 1 << none << log + "Tiempo de espera agotado (300 ms)";
        QTest::newRow("shop server refuses") << "closed" << 1 << none << log;
        // An empty last column skips the log check. This server did answer, so its own message is
        // expected and not the common text.
        QTest::newRow("shop server answers 503") << "503" << 1 << "Base de datos ocupada" << "";
        QTest::newRow("back office silent") << "silent" << 0 << "Tiempo de espera agotado (300 ms)" << "";
    }
    void aShopServerThatGivesNoAnswerIsSaidInOneWay()
    {
        QFETCH(QString, server);
        QFETCH(int, mode);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        SilentServer silent;
        QString apiUrl = m_double->apiUrl();
        if (server == QLatin1String("silent")) {
            apiUrl = silent.apiUrl();
        } else if (server == QLatin1String("closed")) {
            // Listens just to be given a free port. The object goes at the end of this block and
            // closes the port, so later connections to that address are refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
            apiUrl = QStringLiteral("http://127.0.0.1:%1/api/").arg(closed.serverPort());
        } else {
            // Fails any method on any path, because the test sends a read, a write and a deletion
            // in turn.
            m_double->failPath(QStringLiteral("*"), QStringLiteral("**"), 503, QStringLiteral("Base de datos ocupada"));
        }
        if (mode == 1) {
            signInToShopServer(apiUrl.chopped(5));
            m_provider->updateBaseUrl(apiUrl, 1);
        } else {
            // In back-office mode the base address is set directly, so the "synchronizations/"
            // part, which the constructor adds elsewhere, has to be written out.
            m_provider->setBaseApiUrl(apiUrl + QStringLiteral("synchronizations/"));
        }
        // The deadline holds for each operation by itself. In the silent rows the three calls
        // below run into it one after the other, so such a row takes about 900 ms.
        m_provider->setRequestTimeout(300ms);

        const auto page = await(m_provider->getItemsPaginated(GlobalQueryFilter{}));
        QVERIFY(!page.success);
        QCOMPARE(page.message, message);
        const auto write = await(m_provider->createOrUpdateItem(categoryJson(0, QStringLiteral("Bebidas"))));
        QVERIFY(!write.success);
        QCOMPARE(write.message, message);
        const auto deletion = await(m_provider->deleteItem(7));
        QVERIFY(!deletion.success);
        QCOMPARE(deletion.message, message);
        if (!logged.isEmpty())
            QVERIFY2(logText().contains(logged), qPrintable(logText()));
    }

    // ---- paging -----------------------------------------------------------------

    void getAllItemsWalksEveryPage()
    {
        QList<QVariantMap> rows;
        for (int i = 1; i <= 25; ++i)
            rows << categoryJson(i, QStringLiteral("C%1").arg(i));
        m_double->seed(QStringLiteral("categories"), rows);
        GlobalQueryFilter filter;
        // 25 rows at 10 a page come as 10, 10 and 5. The pages asked for must be exactly 1, 2 and
        // 3: the walk goes as far as the last, partly filled page and asks for no fourth.
        filter.pageSize = 10;
        const auto all = await(m_provider->getAllItems(filter));
        QCOMPARE(all.size(), 25);
        QStringList pages;
        for (const auto &r : m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")))
            pages << r.queryValue(QStringLiteral("Page"));
        QCOMPARE(pages, (QStringList{"1", "2", "3"}));
    }

    void getAllItemsStopsOnAnEmptyPage()
    {
        QList<QVariantMap> rows;
        for (int i = 1; i <= 25; ++i)
            rows << categoryJson(i, QStringLiteral("C%1").arg(i));
        m_double->seed(QStringLiteral("categories"), rows);
        // The rows are there, but the double hands out empty pages. The walk has to take an empty
        // page as its end; otherwise it could go on asking for pages that bring nothing.
        m_double->setEmptyPages(true);
        const auto all = await(m_provider->fetchAllItems());
        QVERIFY(all.records.isEmpty());
        // An empty result still counts as complete, unlike one cut short by an error, as the next
        // test shows.
        QVERIFY(all.complete);
        QCOMPARE(m_double->requests().size(), 1);
        // Without a filter: 20 a page, searched by description.
        QCOMPARE(m_double->requests()[0].queryValue(QStringLiteral("PageSize")), QStringLiteral("20"));
        QCOMPARE(m_double->requests()[0].queryValue(QStringLiteral("column")), QStringLiteral("description"));
    }

    void getAllItemsKeepsWhatItGatheredWhenAPageFails()
    {
        QList<QVariantMap> rows;
        for (int i = 1; i <= 25; ++i)
            rows << categoryJson(i, QStringLiteral("C%1").arg(i));
        m_double->seed(QStringLiteral("categories"), rows);
        int calls = 0;
        // The first call gives 10 rows of a total of 25, which makes the client ask for more; the
        // second call fails with a 500. A third would be answered again, so 10 records also show
        // that the walk stopped at the failure.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [&calls, rows](const BackofficeDouble::Request &) {
                                 if (++calls == 2)
                                     return BackofficeDouble::Reply::error(500, QStringLiteral("Caído"));
                                 QVariantList page;
                                 for (int i = 0; i < 10; ++i)
                                     page << rows[i];
                                 return shopServerList(page, 25);
                             });
        GlobalQueryFilter filter;
        filter.lastSyncTime = DateTime::fromMillisecondsSinceEpoch(0, true);
        const auto all = await(m_provider->fetchAllItems(filter));
        QCOMPARE(all.records.size(), 10);
        // This flag is how a caller learns that records are missing. The ten rows alone look like
        // a valid result.
        QVERIFY(!all.complete);
    }

    // ---- single reads, deletes, raw data ----------------------------------------

    void singleReadsByStatus()
    {
        m_double->seed(QStringLiteral("categories"), {categoryJson(4, QStringLiteral("Lácteos"))});
        m_double->setBareRecords(QStringLiteral("categories"), true);
        const auto found = await(m_provider->getItemById(4));
        QVERIFY(found);
        QCOMPARE(found->name, QStringLiteral("Lácteos"));

        QVERIFY(!await(m_provider->getItemById(999)));
        // Has to come before the 500 is provoked below. A 404 and a 500 both give an empty result,
        // and the log is what tells them apart.
        QCOMPARE(logText(), QString()); // a 404 is quiet

        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/categories/5"), 500,
                           QStringLiteral("Caído"));
        QVERIFY(!await(m_provider->getItemById(5)));
        QVERIFY(logText().contains(QStringLiteral("Caído")));
    }

    void itemReadSendsTheWarehouseAsTheModeWants()
    {
        // Answers any GET, because the two reads go to different paths: the first under
        // "synchronizations/", the second without it.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("**"), [](const BackofficeDouble::Request &) {
            return BackofficeDouble::Reply::ok(categoryJson(2, QStringLiteral("B")));
        });
        QVERIFY(await(m_provider->getItemById(2, 3)));
        signInToShopServer(shopServer());
        m_provider->updateBaseUrl(shopServer() + QStringLiteral("/api/"), 1);
        QVERIFY(await(m_provider->getItemById(2, 3)));
        const auto requests = m_double->requests();
        QCOMPARE(requests.size(), 2);
        // The same call carries the warehouse in two ways. The back office gets it in a JSON body,
        // even though this is a GET; the shop server gets it in the query, and its request must
        // have no body.
        QCOMPARE(requests[0].jsonObject().value(QStringLiteral("warehouse_id")).toInt(), 3);
        QCOMPARE(requests[1].path, QStringLiteral("/api/categories/2"));
        QCOMPARE(requests[1].queryValue(QStringLiteral("warehouse_id")), QStringLiteral("3"));
        QVERIFY(requests[1].body.isEmpty());
    }

    // Success depends on the status and on the body together. A 200 whose body says success =
    // false is a failure with the body's message, while a 202 or 204 without JSON is a success
    // with the standard text.
    void deleteReportsTheServersAnswer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << 200 << QVariant(QVariantMap{{QStringLiteral("success"), true}}) << true
                             << QStringLiteral("Operación exitosa.");
        QTest::newRow("202") << 202 << QVariant() << true << QStringLiteral("Operación exitosa.");
        QTest::newRow("204") << 204 << QVariant() << true << QStringLiteral("Operación exitosa.");
        QTest::newRow("200 but refused")
            << 200 << QVariant(QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("message"), "No"}})
            << false << QStringLiteral("No");
        QTest::newRow("shop server 404")
            << 404 << QVariant(QVariantMap{{QStringLiteral("error"), QStringLiteral("Serie no encontrada")}}) << false
            << QStringLiteral("Serie no encontrada");
    }
    void deleteReportsTheServersAnswer()
    {
        QFETCH(int, status);
        QFETCH(QVariant, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        m_double->setHandler(QStringLiteral("DELETE"), QStringLiteral("synchronizations/categories/*"),
                             [=](const BackofficeDouble::Request &) {
                                 BackofficeDouble::Reply r;
                                 r.status = status;
                                 r.json = body;
                                 // Plain text that is not JSON, for the rows whose JSON value is
                                 // null. The client must neither fail on it nor take "ok" as its
                                 // message.
                                 r.body = "ok";
                                 r.contentType = "text/plain";
                                 return r;
                             });
        const auto reply = await(m_provider->deleteItem(8));
        QCOMPARE(reply.success, success);
        QCOMPARE(reply.message, message);
        QCOMPARE(m_double->requests().value(0).path, QStringLiteral("/api/synchronizations/categories/8"));
    }

    void listReadAcceptsAListOrAnEnvelope()
    {
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [](const BackofficeDouble::Request &r) {
                                 const QVariantList rows{categoryJson(1, QStringLiteral("A"))};
                                 // One handler serves both shapes and chooses by the query. The
                                 // empty filter sends no "value" and gets a bare list; the filter
                                 // with value "A" gets the rows wrapped in "data". Both reads must
                                 // find the one row.
                                 if (r.hasQuery(QStringLiteral("value")))
                                     return BackofficeDouble::Reply::ok(QVariantMap{{QStringLiteral("data"), rows}});
                                 return BackofficeDouble::Reply::ok(rows);
                             });
        QCOMPARE(await(m_provider->getAllListItems(GlobalQueryFilter{})).size(), 1);
        GlobalQueryFilter withValue;
        withValue.value = QStringLiteral("A");
        QCOMPARE(await(m_provider->getAllListItems(withValue)).size(), 1);

        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                             [](const BackofficeDouble::Request &) {
                                 // A JSON string is valid but neither a list nor an envelope. The
                                 // read then gives an empty list, and the log names the type that
                                 // came, not its content, which may be private.
                                 return BackofficeDouble::Reply::ok(QStringLiteral("secreto-no-se-registra"));
                             });
        QVERIFY(await(m_provider->getAllListItems(GlobalQueryFilter{})).isEmpty());
        QVERIFY(logText().contains(QStringLiteral("Tipo recibido: String")));
        QVERIFY(!logText().contains(QStringLiteral("secreto-no-se-registra")));
    }
};

// No window is needed: a core application provides the event loop that the network, the timers and
// the coroutines run on. The .moc include below is required because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBaseApiProvider)
#include "test_base_api_provider.moc"
