// Cash sessions against the back-office double on 127.0.0.1 and a real
// database file: the open-session look-up and its list fallback, opening a
// session only when none is open, editing, closing, deleting, the report,
// the pull (first fill, sync mark, skipped sessions) and the push (closings
// and sessions never seen by the back office), plus the shop server's wire
// in client mode.

#include "remote/cash_api_provider.h"
#include "remote/cash_repository.h"
#include "remote/connectivity_service.h"
#include "scripted_connectivity.h"
#include "remote/credential_store.h"

#include "backoffice_fixture.h"
#include "log_text.h"

#include "local/cash_local_data_source.h"
#include "local/database_helper.h"

#include "core/installation_settings.h"
#include "core/json_codec.h"
#include "core/preferences.h"
#include "models/app_exception.h"

#include <QCoroTimer>
#include <QSqlQuery>
#include <QTest>

using namespace std::chrono_literals;
using Double = BackofficeDouble;

using TestSupport::logText;

namespace {

// What a call ended with: "ok", or the kind of error and its message.
struct Outcome {
    // The default makes a plain Outcome{} mean success, so only the catch branches name a kind.
    QString kind = QStringLiteral("ok");
    QString message;
};

// Turns exceptions into a value the data-driven tests can compare with a column. The task comes by
// value and so lives in this coroutine's frame until it has been awaited. Handlers are tried from
// top to bottom, which is why the specific kinds stand before the general ones: a general handler
// placed first would also take the errors derived from it.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<void> task)
{
    try {
        co_await task;
        co_return Outcome{};
    } catch (const UserHasOpenCashException &e) {
        co_return Outcome{QStringLiteral("UserHasOpenCashException"), e.message()};
    } catch (const ApiException &e) {
        co_return Outcome{QStringLiteral("ApiException"), e.message()};
    } catch (const AppException &e) {
        co_return Outcome{QStringLiteral("AppException"), e.message()};
    } catch (const std::exception &e) {
        co_return Outcome{QStringLiteral("std::exception"), QString::fromUtf8(e.what())};
    }
}

// Like outcomeOf, but for a task with a result. On success the result is put into *out; on failure
// *out is left as it was, and the message is in the Outcome. The caller's optional must outlive
// the task, which holds here because the callers block in waitFor. This version reports any
// AppException under that one kind, so tests that need the finer kinds go through run.
template<typename T>
QCoro::Task<Outcome> storeInto(QCoro::Task<T> task, std::optional<T> *out)
{
    try {
        out->emplace(co_await task);
        co_return Outcome{};
    } catch (const AppException &e) {
        co_return Outcome{QStringLiteral("AppException"), e.message()};
    } catch (const std::exception &e) {
        co_return Outcome{QStringLiteral("std::exception"), QString::fromUtf8(e.what())};
    }
}

Outcome run(QCoro::Task<void> task)
{
    // waitFor runs an event loop until the task is done, so timers and network replies of this
    // thread are handled while the test stands on this line.
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

// The value of a task; a failure fails the test with its message.
template<typename T>
T value(QCoro::Task<T> task)
{
    // An optional needs no default constructor from T, and its being empty is the sign that the
    // task failed. T may itself be an optional, as with checkUserOpenCash: then an empty inner
    // value is a good answer, not a failure.
    std::optional<T> out;
    const Outcome o = QCoro::waitFor(storeInto(std::move(task), &out));
    // QVERIFY cannot be used here: on failure it runs a plain return, which does not compile in a
    // function that returns T. An exception ends the test instead.
    if (!out)
        throw std::runtime_error(("unexpected failure: " + o.message).toStdString());
    return std::move(*out);
}

// Short form for test dates in local time: day(3) is 3 January 2025 at 09:00, day(1, 17) is 1
// January at 17:00. The optional is dereferenced unchecked, so the date has to exist in the
// calendar.
DateTime day(int d, int hour = 9, int year = 2025, int month = 1)
{
    return *DateTime::local(year, month, d, hour);
}

// A session as the back office sends it.
QVariantMap cashJson(qint64 id, qint64 userId, const DateTime &opening, bool open, const QString &reference = {})
{
    // An open session carries null closing fields. A closed one ends eight hours after it was
    // opened, so day(9) at 09:00 closes on the same day at 17:00. The id here is the back office's
    // own, which the tests expect to find as remoteId on the local side. updated_at equals the
    // opening unless a test replaces it, which matters to the pull tests because the sync mark is
    // compared with it.
    QVariantMap m{{QStringLiteral("id"), id},
                  {QStringLiteral("user_id"), userId},
                  {QStringLiteral("date_opening"), opening.toIsoString()},
                  {QStringLiteral("time_opening"), QStringLiteral("09:00:00")},
                  {QStringLiteral("date_closed"), open ? QVariant() : QVariant(opening.addSeconds(8 * 3600).toIsoString())},
                  {QStringLiteral("time_closed"), open ? QVariant() : QVariant(QStringLiteral("17:00:00"))},
                  {QStringLiteral("beginning_balance"), 100.0},
                  {QStringLiteral("final_balance"), 0.0},
                  {QStringLiteral("income"), 0.0},
                  {QStringLiteral("state"), open},
                  {QStringLiteral("reference_number"), reference.isEmpty() ? QVariant() : QVariant(reference)},
                  {QStringLiteral("created_at"), opening.toIsoString()},
                  {QStringLiteral("updated_at"), opening.toIsoString()}};
    return m;
}

// A session as the cash screen makes it.
Cash session(qint64 userId, const DateTime &opening, const QString &sync, bool open = true,
             std::optional<qint64> remoteId = std::nullopt, const QString &reference = QStringLiteral("CAJA-1"))
{
    // The local id stays unset, as the database gives it on insert. A missing remoteId stands for
    // a session that has not reached the back office, and an empty sync text leaves the status for
    // the repository to choose.
    Cash c;
    c.userId = userId;
    c.remoteId = remoteId;
    c.dateOpening = opening;
    // Times of day are counted in seconds from midnight: 9 * 3600 is 09:00, the same time cashJson
    // sends as text.
    c.timeOpening = Cash::Duration(9 * 3600);
    c.beginningBalance = 100.0;
    c.state = open;
    // The same eight hours as in cashJson: a session opened on day(1) at 09:00 closes at day(1,
    // 17). aPushedClosingKeepsTheCashiersClosingTime relies on exactly that moment.
    if (!open) {
        c.dateClosed = opening.addSeconds(8 * 3600);
        c.timeClosed = Cash::Duration(17 * 3600);
    }
    c.referenceNumber = reference;
    c.createdAt = opening;
    c.updatedAt = opening;
    c.syncStatus = sync;
    return c;
}

// The shop server's list reply: {"data", "meta"} and X-Pagination.
Double::Reply cashRepositoryShopServerList(const QVariantList &rows)
{
    // Only totalCount follows the rows. The paging values are fixed to a single page, so a caller
    // that reads them has no reason to ask for another one.
    const QVariantMap meta{{QStringLiteral("totalCount"), rows.size()},
                           {QStringLiteral("pageSize"), 10},
                           {QStringLiteral("currentPage"), 1},
                           {QStringLiteral("totalPages"), 1},
                           {QStringLiteral("hasNextPage"), false},
                           {QStringLiteral("hasPreviousPage"), false},
                           {QStringLiteral("totalAmount"), 0.0}};
    // The same meta goes into the body and into the header below, so the two can't disagree,
    // whichever of them the client reads.
    auto reply = Double::Reply::ok(QVariantMap{{QStringLiteral("data"), rows}, {QStringLiteral("meta"), meta}});
    reply.headers.append({QByteArrayLiteral("X-Pagination"), Json::encode(meta)});
    return reply;
}

} // namespace

// Each test gets a fresh fixture from init, then picks its mode with useBackOffice or
// useShopServer, which build the repository. Tests of the provider alone skip that step and call
// m_api or its static functions, so m_repo and m_local are null for them. cleanup waits for open
// requests and takes everything down again.
class TestCashRepository : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackofficeFixture> m_fixture;
    // Owned by m_fixture; valid from init until cleanup resets the fixture.
    Double *m_double = nullptr;
    std::shared_ptr<CredentialStore> m_store;
    std::shared_ptr<CashApiProvider> m_api;
    // Null in client mode. Tests that read it directly or through localSessions must have called
    // useBackOffice first.
    std::shared_ptr<CashLocalDataSource> m_local;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<CashRepository> m_repo;

    // The double's address without the "/api/" part, which useShopServer adds for the provider
    // while the preferences get the bare form.
    QString shopServer() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_double->port()); }

    // Modes 0 and 2: the back office and the local database.
    void useBackOffice(bool online)
    {
        // Has to exist before build, which hands the pointer to the repository's constructor.
        m_local = std::make_shared<CashLocalDataSource>();
        build(online);
    }

    // Mode 1: the shop server (played by the double), no local database.
    void useShopServer(bool online = true)
    {
        // The preferences and the provider are switched before build, so the repository is created
        // with client mode already in force.
        auto prefs = Preferences::instance();
        prefs->setInt(QStringLiteral("selectedMode"), 1);
        prefs->setString(QStringLiteral("last_known_server"), shopServer());
        prefs->setString(QStringLiteral("subdomain"), shopServer());
        // The provider made in init spoke to the double as a back office. It now speaks to the
        // same double under the shop server's base path and with mode 1, which changes the routes
        // and the parameter names, as the client mode tests show.
        m_api->updateBaseUrl(shopServer() + QStringLiteral("/api/"), 1);
        // With a null data source in the repository, results in these tests can only come from the
        // server's replies.
        m_local.reset();
        build(online);
    }

    void build(bool online)
    {
        // The connection state is scripted, so a test is online or offline whatever network the
        // machine has. The double goes on listening in the offline case too, which lets tests
        // prove that nothing was sent to it.
        m_connectivity = std::make_shared<ConnectivityService>(
            std::make_unique<ScriptedConnectivitySource>(online));
        m_connectivity->onInit();
        // The online state may arrive through the event loop after onInit, so the repository is
        // not built until it is seen. Without the wait, a test meant to be online could take the
        // offline path.
        if (online)
            QTRY_VERIFY(m_connectivity->isConnected());
        m_repo = std::make_shared<CashRepository>(m_api, m_local, m_connectivity);
    }

    QList<Cash> localSessions() { return m_local->getAllItems(); }

    // Waits until every request the double received has been answered (or
    // given up by the client), so no late reply lands after the test.
    void settle()
    {
        // The macro evaluates its expression again on each poll. The lambda is called on the spot
        // with "()", so each poll looks at the current requests, for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                // A status of 0 marks a request that has no answer yet; one is enough to keep
                // waiting. With no requests at all the loop falls through and the wait ends at
                // once.
                for (const auto &r : m_double->requests())
                    if (r.status == 0)
                        return false;
                return true;
            }(),
            10000);
        // An answered request may still have its reply on the way through the client's event loop;
        // this short wait lets it be handled.
        QTest::qWait(100);
    }

private slots:
    // Runs before each test, and before each row of a data-driven test. The double must be started
    // before its address is read for the provider, and the preferences are set anew because a
    // client mode test changes selectedMode.
    void init()
    {
        m_fixture = std::make_unique<BackofficeFixture>();
        m_double = m_fixture->backoffice();
        QVERIFY(m_fixture->start());
        m_store = m_fixture->credentials();
        Preferences::instance()->setInt(QStringLiteral("selectedMode"), 2);
        // User 7 is the signed-in user. The first pull takes its filter from here, which is why
        // its test expects the value "7" and most seeded sessions belong to that user.
        Preferences::instance()->setString(QStringLiteral("remoteUserId"), QStringLiteral("7"));
        m_api = std::make_shared<CashApiProvider>(m_double->apiUrl());
    }

    // The order counts: settle needs the double, so it comes first. Then the repository is
    // released before the objects it was built from, and the fixture that owns the double goes
    // last.
    void cleanup()
    {
        if (m_double)
            settle();
        m_repo.reset();
        m_connectivity.reset();
        m_api.reset();
        m_local.reset();
        m_fixture.reset();
        // firstPullAsksForTheUsersSessionsOfLastMonth installs a fixed clock. It is global, so
        // without this reset the tests after it would run on that date.
        DateTime::resetClock();
    }

    // ---- the open-session look-up --------------------------------------------------

    void openSessionReplyShapes_data()
    {
        // expectedRemoteId 0 stands for "no session found". The fallback column says whether a
        // second request, to the list, must follow the first.
        QTest::addColumn<int>("status");
        QTest::addColumn<QVariant>("body");
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<qint64>("expectedRemoteId");

        // Checks the other spelling of the owner: user_id is taken out and userId 3 put in. The 0
        // passed to cashJson is gone with it, so finding user 3 in the result proves that userId
        // was read.
        QVariantMap bare = cashJson(7, 0, day(3), true);
        bare.remove(QStringLiteral("user_id"));
        bare.insert(QStringLiteral("userId"), 3);
        const QVariantMap inEnvelope{{QStringLiteral("data"), cashJson(8, 3, day(3), true)}};
        const QVariantMap inList{{QStringLiteral("data"), QVariantList{cashJson(9, 3, day(3), true)}}};
        const QVariantMap emptyList{{QStringLiteral("data"), QVariantList{}}};
        // The 404 and the 500 row send this same body, so the status alone decides between falling
        // back to the list and giving up.
        const QVariantMap notFound{{QStringLiteral("success"), false}, {QStringLiteral("message"), QStringLiteral("No hay")}};

        QTest::newRow("bare session, id and userId") << 200 << QVariant(bare) << false << qint64(7);
        QTest::newRow("data object") << 200 << QVariant(inEnvelope) << false << qint64(8);
        QTest::newRow("data list: first") << 200 << QVariant(inList) << false << qint64(9);
        // 21 is one of the sessions seeded in the test itself. User 3 has 20, opened on day(1),
        // and 21, opened on day(5), both open; the later one is expected.
        QTest::newRow("empty data list: list fallback") << 200 << QVariant(emptyList) << true << qint64(21);
        QTest::newRow("404: list fallback") << 404 << QVariant(notFound) << true << qint64(21);
        QTest::newRow("500: none, no fallback") << 500 << QVariant(notFound) << false << qint64(0);
    }

    void openSessionReplyShapes()
    {
        QFETCH(int, status);
        QFETCH(QVariant, body);
        QFETCH(bool, fallback);
        QFETCH(qint64, expectedRemoteId);

        // Two open sessions of user 3 (the later opened wins), one closed,
        // one open of another user.
        m_double->seed(QStringLiteral("cash"), {cashJson(20, 3, day(1), true), cashJson(21, 3, day(5), true),
                                                cashJson(22, 3, day(9), false), cashJson(23, 4, day(10), true)});
        // The handler replaces the double's own answer for this route only. The list route still
        // answers from the seeded sessions, which is what the fallback rows depend on.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash/3/open-cash"),
                             [status, body](const Double::Request &) { return Double::Reply::ok(body, status); });

        const auto found = value(m_api->checkUserOpenCash(3));

        // Even the 500 row must return normally with an empty optional: had the provider thrown,
        // value would have thrown in turn.
        QCOMPARE(found.has_value(), expectedRemoteId != 0);
        if (found) {
            QCOMPARE(found->remoteId, std::optional<qint64>(expectedRemoteId));
            QCOMPARE(found->userId, qint64(3));
            QVERIFY(found->state);
        }
        const auto open = m_double->requests(QStringLiteral("GET"), QStringLiteral("cash/3/open-cash"));
        QCOMPARE(open.size(), 1);
        QCOMPARE(open[0].bearerToken(), m_double->validToken());
        // A direct hit must cost one request, and so must the 500. Only an empty list or a 404 may
        // lead to the second one.
        const auto lists = m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/cash"));
        QCOMPARE(lists.size(), fallback ? 1 : 0);
        // The back office's spelling: capitals in Page and PageSize, and the state as "1". Client
        // mode sends other names and the word "true" for the same query, as the shop server test
        // below checks. The last comparison passes for an absent value as well as for an empty
        // one, since both give an empty string.
        if (fallback) {
            const QVariantMap q = lists[0].queryMap();
            QCOMPARE(q.value(QStringLiteral("Page")).toString(), QStringLiteral("1"));
            QCOMPARE(q.value(QStringLiteral("PageSize")).toString(), QStringLiteral("50"));
            QCOMPARE(q.value(QStringLiteral("user_id")).toString(), QStringLiteral("3"));
            QCOMPARE(q.value(QStringLiteral("state")).toString(), QStringLiteral("1"));
            QCOMPARE(q.value(QStringLiteral("value")).toString(), QString());
        }
        // The failure is not thrown to the caller, so the log is the one place where it shows.
        if (status == 500) {
            QVERIFY(logText().contains(QStringLiteral("❌ [CashApi] Error en checkUserOpenCash: ")));
            QVERIFY(logText().contains(QStringLiteral("❌ [CashApi] Error fatal en checkUserOpenCash: ")));
        }
    }

    void serverSessionIsKeptLocallyAndLocalOneAnswersFirst()
    {
        useBackOffice(true);
        // A closed session the back office still reports open stays closed here.
        m_double->seed(QStringLiteral("cash"), {cashJson(21, 7, day(5), true, QStringLiteral("CAJA-21"))});

        // The local database is empty at this point, so the answer has to come from the back
        // office. The local id on the result shows that the session was stored on the way.
        const auto found = value(m_repo->checkUserOpenCash(7));
        QVERIFY(found);
        QVERIFY(found->id);
        QCOMPARE(found->remoteId, std::optional<qint64>(21));
        const auto stored = m_local->getItemById(*found->id);
        QVERIFY(stored);
        QCOMPARE(stored->remoteId, std::optional<qint64>(21));
        QCOMPARE(stored->syncStatus, QStringLiteral("SYNCED"));
        QVERIFY(stored->state);

        // Now found locally: the back office is not asked again.
        m_double->clearRequests();
        // The request list was emptied just before, so a single new request would be noticed. The
        // same local id shows that the stored row answered and no second one was made.
        const auto again = value(m_repo->checkUserOpenCash(7));
        QCOMPARE(again->id, found->id);
        QVERIFY(m_double->requests().isEmpty());

    }

    // A session closed here while the back office still holds it open (its
    // closing not pushed yet, or the back office's copy behind): it is no
    // open session, and the server's copy does not reopen it.
    void aSessionClosedHereIsNoOpenSessionWhateverTheBackOfficeSays_data()
    {
        // The rule must not depend on the sync status: a row with its closing still to push and a
        // row already in step with the server are both tried.
        QTest::addColumn<QString>("sync");
        QTest::newRow("closing not pushed yet") << QStringLiteral("PENDING_CLOSED");
        QTest::newRow("closing pushed") << QStringLiteral("SYNCED");
    }

    void aSessionClosedHereIsNoOpenSessionWhateverTheBackOfficeSays()
    {
        QFETCH(QString, sync);
        useBackOffice(true);
        m_double->seed(QStringLiteral("cash"), {cashJson(21, 7, day(5), true, QStringLiteral("CAJA-21"))});
        // The local row has remoteId 21 and so is the same session as the seeded one; they differ
        // in that this one is closed. Without that link the server's session would be a separate,
        // open one.
        const qint64 id = m_local->insertItem(session(7, day(5), sync, false, 21));
        const Cash before = *m_local->getItemById(id);

        // Both ways in are tried: the one that asks only the server, and the one that looks in the
        // database first.
        QVERIFY(!value(m_repo->checkUserOpenCashFromApiOnly(7)));
        QVERIFY(!value(m_repo->checkUserOpenCash(7)));

        // One request per call. The second call also goes to the server, because a closed row does
        // not count as a local find.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("cash/7/open-cash")).size(), 2);
        // A second row would mean that the server's copy had been stored beside the closed one
        // instead of being matched to it.
        QCOMPARE(localSessions().size(), 1);
        const Cash after = *m_local->getItemById(id);
        QVERIFY(!after.state);
        QCOMPARE(after.syncStatus, sync);
        QVERIFY(after.dateClosed && after.dateClosed->isAtSameMomentAs(*before.dateClosed));
    }

    // ---- opening a session ------------------------------------------------------------

    void createCashOnlineStoresTheBackOfficeSession()
    {
        useBackOffice(true);
        Cash cash = session(7, day(10), QString(), true, std::nullopt, QStringLiteral("CAJA-NUEVA"));

        // With an empty sync status and no remote id, the repository itself has to settle both.
        // Nothing is open for user 7 on either side, so the check before the creation lets it
        // through.
        const Outcome o = run(m_repo->createCash(cash));
        QCOMPARE(o.kind, QStringLiteral("ok"));

        const auto posts = m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/cash"));
        QCOMPARE(posts.size(), 1);
        const QVariantMap body = posts[0].jsonObject();
        // On this route a body without an id is a creation. A pushed deletion uses the same route
        // and does carry one, so a stray local id here could hit another session.
        QVERIFY(!body.contains(QStringLiteral("id")));
        QVERIFY(!body.contains(QStringLiteral("remote_id")));
        QCOMPARE(body.value(QStringLiteral("user_id")).toLongLong(), 7);
        QCOMPARE(body.value(QStringLiteral("state")), QVariant(true));
        QVERIFY(posts[0].header("Content-Type").startsWith("application/json"));
        QCOMPARE(posts[0].bearerToken(), m_double->validToken());

        const auto rows = localSessions();
        QCOMPARE(rows.size(), 1);
        // Nothing was seeded, so the first record in the double is the one just posted, with the
        // id the double gave it.
        const qint64 serverId = m_double->records(QStringLiteral("cash")).first().value(QStringLiteral("id")).toLongLong();
        QCOMPARE(rows[0].remoteId, std::optional<qint64>(serverId));
        QCOMPARE(rows[0].syncStatus, QStringLiteral("SYNCED"));
        QCOMPARE(rows[0].userId, qint64(7));
        QCOMPARE(rows[0].referenceNumber, std::optional<QString>(QStringLiteral("CAJA-NUEVA")));
    }

    void createCashRefusals_data()
    {
        // The message column is a part of the expected text, not all of it. An empty logged column
        // means that the log is not checked.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");

        QTest::newRow("open on the back office") << QStringLiteral("open") << QStringLiteral("UserHasOpenCashException") << QStringLiteral("CAJA-ABIERTA") << QStringLiteral("");
        // The server's reply has an empty message, so the repository must supply this text itself.
        QTest::newRow("refused without message")
            << QStringLiteral("refused") << QStringLiteral("ApiException") << QStringLiteral("El servidor no permitió aperturar la caja.") << QStringLiteral("");
        QTest::newRow("refused, then found open") << QStringLiteral("refusedThenOpen") << QStringLiteral("UserHasOpenCashException") << QStringLiteral("CAJA-OTRA")
                                                  << QStringLiteral("");
        // The two timeouts show the cashier the same text. Only the log tells which step was too
        // slow, which is why these rows fill the last column.
        QTest::newRow("creation too slow")
            << QStringLiteral("slowCreation") << QStringLiteral("AppException") << QStringLiteral("La operación está tomando demasiado tiempo. Intente nuevamente.")
            << QStringLiteral("Timeout al crear caja: La operación tardó demasiado. Intente nuevamente.");
        QTest::newRow("online check too slow")
            << QStringLiteral("slowCheck") << QStringLiteral("AppException") << QStringLiteral("La operación está tomando demasiado tiempo. Intente nuevamente.")
            << QStringLiteral("Timeout al crear caja: Timeout al verificar caja en servidor. Intente nuevamente.");
    }

    void createCashRefusals()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, logged);

        useBackOffice(true);
        // The limits are shortened so that the timeouts are reached quickly. The slow creation
        // below takes 1500 ms, over the 300 ms limits and under the 2000 ms ones, so the expected
        // timeout shows that a short limit covers it.
        m_repo->setTimeLimits({2000ms, 300ms, 300ms, 2000ms});
        if (scenario == QLatin1String("open"))
            m_double->seed(QStringLiteral("cash"), {cashJson(30, 7, day(2), true, QStringLiteral("CAJA-ABIERTA"))});
        // Matches both "refused" and "refusedThenOpen"; the flag below separates them.
        if (scenario.startsWith(QLatin1String("refused"))) {
            const bool thenOpen = scenario == QLatin1String("refusedThenOpen");
            m_double->setHandler(QStringLiteral("POST"), QStringLiteral("synchronizations/cash"),
                                 [this, thenOpen](const Double::Request &) {
                                     // The session is seeded only once the POST has arrived. The
                                     // check before the creation therefore finds nothing, and only
                                     // a new look after the refusal can find CAJA-OTRA and turn
                                     // the general error into the one for an open session.
                                     if (thenOpen)
                                         m_double->seed(QStringLiteral("cash"),
                                                        {cashJson(31, 7, day(2), true, QStringLiteral("CAJA-OTRA"))});
                                     return Double::Reply::ok(QVariantMap{{QStringLiteral("success"), false},
                                                                          {QStringLiteral("message"), QString()},
                                                                          {QStringLiteral("data"), QVariant()}},
                                                              422);
                                 });
        }
        if (scenario == QLatin1String("slowCreation"))
            m_double->setDelay(QStringLiteral("POST"), QStringLiteral("synchronizations/cash"), 1500);
        if (scenario == QLatin1String("slowCheck")) {
            // All four limits drop to 300 ms here, against an answer that takes 1000 ms, so the
            // check runs out of time before any creation.
            m_repo->setTimeLimits({300ms, 300ms, 300ms, 300ms});
            m_double->setDelay(QStringLiteral("GET"), QStringLiteral("cash/7/open-cash"), 1000);
        }

        const Outcome o = run(m_repo->createCash(session(7, day(10), QString())));
        QCOMPARE(o.kind, kind);
        QVERIFY2(o.message.contains(message), qPrintable(o.message));
        if (!logged.isEmpty())
            QVERIFY2(logText().contains(logged), qPrintable(logText()));
        // In the slow rows the call has ended but the delayed reply is still to come. The database
        // is read only after it, so that a late reply which stored something would be seen.
        settle();
        // The new session is not stored (the back office's open one may be).
        for (const Cash &c : localSessions())
            QVERIFY(c.remoteId.has_value());
        // The check alone must refuse this one: the creation may not go out first and be turned
        // down by the server.
        if (scenario == QLatin1String("open"))
            QVERIFY(m_double->requests(QStringLiteral("POST"), QStringLiteral("**")).isEmpty());
    }

    void createCashOfflineStoresPendingEvenWhenTheCheckIsSlow()
    {
        useBackOffice(false);
        m_repo->setTimeLimits({2000ms, 300ms, 300ms, 300ms});
        // If the check is sent while offline, its answer needs 1000 ms, longer than the 300 ms
        // limits. That must not stop the session from being stored.
        m_double->setDelay(QStringLiteral("GET"), QStringLiteral("cash/7/open-cash"), 1000);

        const Outcome o = run(m_repo->createCash(session(7, day(10), QString())));
        QCOMPARE(o.kind, QStringLiteral("ok"));
        const auto rows = localSessions();
        QCOMPARE(rows.size(), 1);
        // The status and the missing remote id together leave the row for the next push, which
        // sends it as a creation.
        QCOMPARE(rows[0].syncStatus, QStringLiteral("PENDING_CREATE"));
        QVERIFY(!rows[0].remoteId);
        QVERIFY(m_double->requests(QStringLiteral("POST"), QStringLiteral("**")).isEmpty());
    }

    void createCashRefusesAnOpenLocalSessionOffline()
    {
        useBackOffice(false);
        // This session exists only in the local database, so the refusal has to come from there.
        // Its reference in the error message shows that it was the one found.
        m_local->insertItem(session(7, day(3), QStringLiteral("PENDING_CREATE"), true, std::nullopt, QStringLiteral("LOCAL-1")));
        const Outcome o = run(m_repo->createCash(session(7, day(10), QString())));
        QCOMPARE(o.kind, QStringLiteral("UserHasOpenCashException"));
        QVERIFY(o.message.contains(QStringLiteral("LOCAL-1")));
        // The refusal comes before anything is written, so the row inserted above is still alone.
        QCOMPARE(localSessions().size(), 1);
    }

    // ---- editing, closing, deleting, report (local) ------------------------------------------

    void updateCashLocally()
    {
        // Offline from start to end. The last check of this test, that the double received no
        // request, depends on it.
        useBackOffice(false);
        const qint64 id = m_local->insertItem(session(7, day(3), QStringLiteral("SYNCED"), true, 40));

        Cash edited = *m_local->getItemById(id);
        edited.beginningBalance = 150.0;
        // With no status given, the repository marks the edit PENDING_UPDATE itself. The closing
        // below sets its own status, and that one must be kept: if it became PENDING_UPDATE as
        // well, the push would not know that the session has to be closed.
        edited.syncStatus.clear();
        QCOMPARE(run(m_repo->updateCash(edited)).kind, QStringLiteral("ok"));
        QCOMPARE(m_local->getItemById(id)->syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(m_local->getItemById(id)->beginningBalance, 150.0);

        Cash closing = *m_local->getItemById(id);
        closing.state = false;
        closing.dateClosed = day(3, 18);
        closing.timeClosed = Cash::Duration(18 * 3600);
        closing.syncStatus = QStringLiteral("PENDING_CLOSED");
        QCOMPARE(run(m_repo->updateCash(closing)).kind, QStringLiteral("ok"));
        const Cash closed = *m_local->getItemById(id);
        QVERIFY(!closed.state);
        QCOMPARE(closed.syncStatus, QStringLiteral("PENDING_CLOSED"));
        // The test never sets this balance. Closing fills it in: the session has no sales linked
        // to it, so it equals the edited opening balance of 150.0.
        QCOMPARE(closed.finalBalance, 150.0);

        // A full, valid session under an id that has no row: the update must fail rather than
        // insert it or change nothing without a word.
        Cash missing = closed;
        missing.id = 999;
        const Outcome o = run(m_repo->updateCash(missing));
        QCOMPARE(o.kind, QStringLiteral("AppException"));
        QCOMPARE(o.message, QStringLiteral("Caja no encontrada con ID: 999"));
        QVERIFY(logText().contains(QStringLiteral("Error al actualizar caja: ")));

        // Deleting only marks the row, so it can still be read by its id. The back office has to
        // be told about remote session 40 first, and a removed row could not be pushed.
        QCOMPARE(run(m_repo->deleteCash(id)).kind, QStringLiteral("ok"));
        QCOMPARE(m_local->getItemById(id)->syncStatus, QStringLiteral("PENDING_DELETE"));

        // outcomeOf takes a task without a result, so this small coroutine awaits the report and
        // drops it. The repository is passed as a parameter because parameters are copied into the
        // coroutine's frame, whereas a capture would stay in the temporary lambda.
        const Outcome report = QCoro::waitFor(outcomeOf([](std::shared_ptr<CashRepository> r) -> QCoro::Task<void> {
            co_await r->getCashReport(999);
        }(m_repo)));
        QCOMPARE(report.message, QStringLiteral("Caja no encontrada con ID: 999"));
        QVERIFY(logText().contains(QStringLiteral("Error generando reporte de caja para ID 999: ")));
        QVERIFY(m_double->requests().isEmpty());
    }

    // ---- pull ----------------------------------------------------------------------------

    void firstPullAsksForTheUsersSessionsOfLastMonth_data()
    {
        // The window starts at midnight one month back, and a day the earlier month lacks runs
        // over into the next. 31 March 2023 goes back to "31 February"; with 28 days in that month
        // this is 3 March. In 2024 February has 29 days, which gives 2 March. 15 January simply
        // becomes 15 December of the year before.
        QTest::addColumn<DateTime>("now");
        QTest::addColumn<DateTime>("start");
        QTest::newRow("15 January") << *DateTime::local(2025, 1, 15, 10) << *DateTime::local(2024, 12, 15);
        QTest::newRow("31 March") << *DateTime::local(2023, 3, 31, 10) << *DateTime::local(2023, 3, 3);
        QTest::newRow("31 March, leap year") << *DateTime::local(2024, 3, 31, 10) << *DateTime::local(2024, 3, 2);
    }

    void firstPullAsksForTheUsersSessionsOfLastMonth()
    {
        QFETCH(DateTime, now);
        QFETCH(DateTime, start);
        // The pull works out its window from this clock, so the expected start is fixed. The
        // lambda holds its own copy of the date; cleanup puts the real clock back.
        DateTime::setClock([now] { return now; });
        useBackOffice(true);
        // Opened three days before "now" and so inside the window in all rows, but changed two
        // days before it. The two dates differ so that the check of the sync mark can tell which
        // one was used.
        QVariantMap withLink = cashJson(5, 7, now.addDays(-3), false, QStringLiteral("C-5"));
        withLink.insert(QStringLiteral("updated_at"), now.addDays(-2).toIsoString());
        withLink.insert(QStringLiteral("cash_documents"),
                        QVariantList{QVariantMap{{QStringLiteral("id"), 31}, {QStringLiteral("cash_id"), 5},
                                                 {QStringLiteral("document_id"), 900}}});
        // Session 6 was opened 60 days back, before the window's start in all three rows, so the
        // server's date filter should leave it out.
        m_double->seed(QStringLiteral("cash"), {withLink, cashJson(6, 7, now.addDays(-60), false)});

        QCOMPARE(run(m_repo->syncRemoteItems()).kind, QStringLiteral("ok"));

        // The open-session fallback can use this same route. Only requests with a column parameter
        // are counted as pulls.
        QList<Double::Request> pulls;
        for (const auto &r : m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/cash")))
            if (r.hasQuery(QStringLiteral("column")))
                pulls << r;
        QCOMPARE(pulls.size(), 1);
        const QVariantMap q = pulls[0].queryMap();
        QCOMPARE(q.value(QStringLiteral("column")).toString(), QStringLiteral("user_id"));
        QCOMPARE(q.value(QStringLiteral("value")).toString(), QStringLiteral("7"));
        QCOMPARE(q.value(QStringLiteral("PageSize")).toString(), QStringLiteral("10"));
        // Parsed and compared as moments, so the test doesn't depend on how the date was written
        // in the query.
        const auto asked = DateTime::parseIso(q.value(QStringLiteral("date_start")).toString());
        QVERIFY(asked && asked->isAtSameMomentAs(start));
        // Without a sync mark the pull is a first fill: it is bounded by its start only and must
        // not ask for changes since some time.
        QVERIFY(!q.contains(QStringLiteral("date_end")));
        QVERIFY(!q.contains(QStringLiteral("last_sync_time")));

        const auto rows = localSessions();
        QCOMPARE(rows.size(), 1); // the session of two months ago is outside the window
        QCOMPARE(rows[0].remoteId, std::optional<qint64>(5));
        QCOMPARE(rows[0].syncStatus, QStringLiteral("SYNCED"));
        // The link keeps the server's id 31 as its remoteId, while its cashId must be the local
        // row's id and not the server's 5, or the link could point to no session or to the wrong
        // one.
        const auto withLinks = m_local->getCashWithRelationsById(*rows[0].id);
        QCOMPARE(withLinks->cashDocuments.size(), 1);
        QCOMPARE(withLinks->cashDocuments[0].remoteId, std::optional<qint64>(31));
        QCOMPARE(withLinks->cashDocuments[0].cashId, *rows[0].id);
        // The mark is the stored session's updated_at, two days before "now", and not the time of
        // the pull. A change the server recorded between the two is thus still asked for next
        // time.
        const auto mark = InstallationSettings::instance()->syncMark(QStringLiteral("cash"));
        QVERIFY(mark && mark->isAtSameMomentAs(now.addDays(-2)));
    }

    void incrementalPullSkipsWhatItCannotStoreAndKeepsPendingSessions()
    {
        useBackOffice(true);
        const DateTime mark = day(1);
        // A mark that is already set turns the next pull into an incremental one, sent with
        // last_sync_time in place of a start date.
        InstallationSettings::instance()->setSyncMark(QStringLiteral("cash"), mark);
        const qint64 synced = m_local->insertItem(session(7, day(1), QStringLiteral("SYNCED"), true, 5));
        // Remote session 6 has a local edit that has not been pushed. Its 250.0 differs from the
        // server's 999.0 below, so an overwrite would show.
        Cash edited = session(7, day(1), QStringLiteral("PENDING_UPDATE"), true, 6);
        edited.beginningBalance = 250.0;
        const qint64 pending = m_local->insertItem(edited);
        // The database refuses one session, as it would a row it cannot take.
        QSqlQuery trigger(DatabaseHelper::instance().database());
        // RAISE(ABORT) makes the single INSERT fail with the text 'rechazada', which the test
        // later looks for in the log. The trigger tests the reference, so other sessions are
        // stored as usual.
        QVERIFY(trigger.exec(QStringLiteral("CREATE TRIGGER refuse_bad BEFORE INSERT ON cash WHEN "
                                            "NEW.reference_number = 'MALA' BEGIN SELECT RAISE(ABORT, 'rechazada'); END")));

        // Sets only the change time, which places a session relative to the mark; the opening date
        // stays as it was. The map comes by value, so the caller's copy is left alone.
        auto changed = [](QVariantMap m, const DateTime &at) {
            m.insert(QStringLiteral("updated_at"), at.toIsoString());
            return m;
        };
        // The change times decide the mark: session 8, the one refused, was changed on day 3,
        // sessions 5 and 6 on day 4 and session 9 on day 5. The refused one is the oldest, with
        // good ones after it.
        QVariantMap five = changed(cashJson(5, 7, day(1), false, QStringLiteral("C-5")), day(4));
        QVariantMap six = changed(cashJson(6, 7, day(1), true), day(4));
        six.insert(QStringLiteral("beginning_balance"), 999.0);
        m_double->seed(QStringLiteral("cash"), {five, six, changed(cashJson(8, 9, day(2), true, QStringLiteral("MALA")), day(3)),
                                                changed(cashJson(9, 9, day(2), true, QStringLiteral("C-9")), day(5))});

        // One session that can't be stored does not make the pull fail as a whole.
        const Outcome o = run(m_repo->syncRemoteItems());
        QCOMPARE(o.kind, QStringLiteral("ok"));

        QList<Double::Request> pulls;
        for (const auto &r : m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/cash")))
            if (r.hasQuery(QStringLiteral("last_sync_time")))
                pulls << r;
        QCOMPARE(pulls.size(), 1);
        const auto asked = DateTime::parseIso(pulls[0].queryValue(QStringLiteral("last_sync_time")));
        QVERIFY(asked && asked->isAtSameMomentAs(mark));

        // Matched in place, keeping the local id.
        QCOMPARE(m_local->getItemByRemoteId(5)->id, std::optional<qint64>(synced));
        // The row was open here and closed on the server. Having no local change of its own, it
        // takes over the server's state.
        QVERIFY(!m_local->getItemById(synced)->state);
        // Not yet pushed: the local change survives.
        QCOMPARE(m_local->getItemById(pending)->beginningBalance, 250.0);
        QCOMPARE(m_local->getItemById(pending)->syncStatus, QStringLiteral("PENDING_UPDATE"));
        // The refused session is skipped; the one after it is stored.
        QVERIFY(!m_local->getItemByRemoteId(8));
        QVERIFY(m_local->getItemByRemoteId(9));
        QVERIFY(logText().contains(QStringLiteral("rechazada")));
        // The mark stops just before the skipped session, so it is asked again.
        const auto newMark = InstallationSettings::instance()->syncMark(QStringLiteral("cash"));
        // The new mark must lie between day 1 and day 3. Going by the newest stored change it
        // would be day 5, and session 8, changed on day 3, would not be asked for again.
        QVERIFY(newMark);
        QVERIFY(*newMark < day(3));
        QVERIFY(mark < *newMark);
    }

    // ---- push ----------------------------------------------------------------------------

    void pushCreatesClosesAndDeletes()
    {
        useBackOffice(true);
        // 40 and 41 are already known to the back office: 40 is open there and waits for its
        // closing, 41 is the target of the deletion.
        m_double->seed(QStringLiteral("cash"), {cashJson(40, 7, day(1), true), cashJson(41, 7, day(1), false)});
        // Closed before its creation reached the back office.
        const qint64 closedEarly = m_local->insertItem(session(7, day(2), QStringLiteral("PENDING_CLOSED"), false,
                                                               std::nullopt, QStringLiteral("A")));
        // Has the same user as session A above. When this one is looked up on the server, A is
        // already there, and the two must not be taken for one another.
        const qint64 created = m_local->insertItem(session(7, day(3), QStringLiteral("PENDING_CREATE"), true,
                                                           std::nullopt, QStringLiteral("B")));
        const qint64 closing = m_local->insertItem(session(7, day(1), QStringLiteral("PENDING_CLOSED"), false, 40));
        const qint64 deleted = m_local->insertItem(session(7, day(1), QStringLiteral("PENDING_DELETE"), false, 41));

        QCOMPARE(run(m_repo->syncLocalChanges()).kind, QStringLiteral("ok"));

        const auto requests = m_double->requests();
        QStringList sequence;
        for (const auto &r : requests)
            sequence << r.method + QLatin1Char(' ') + r.route();
        // The server's ids are not known beforehand. They are read from the local rows, where the
        // push must have written them, and the expected sequence is built with them.
        const qint64 idA = *m_local->getItemById(closedEarly)->remoteId;
        const qint64 idB = *m_local->getItemById(created)->remoteId;
        // Each creation first looks for a session an earlier attempt may
        // have stored there (by its user), then posts it.
        QCOMPARE(sequence, (QStringList{QStringLiteral("GET synchronizations/cash"),
                                        QStringLiteral("POST synchronizations/cash"),
                                        QStringLiteral("GET cash/close/%1").arg(idA),
                                        QStringLiteral("GET synchronizations/cash"),
                                        QStringLiteral("POST synchronizations/cash"),
                                        QStringLiteral("GET cash/close/40"),
                                        QStringLiteral("POST synchronizations/cash")}));
        // Positions 0 and 3 are the two look-ups in the sequence above, one before each creation.
        for (int lookUp : {0, 3}) {
            QCOMPARE(requests[lookUp].queryValue(QStringLiteral("column")), QStringLiteral("user_id"));
            QCOMPARE(requests[lookUp].queryValue(QStringLiteral("value")), QStringLiteral("7"));
        }

        // The early-closed session went out as it was opened, then was closed.
        const QVariantMap first = requests[1].jsonObject();
        QCOMPARE(first.value(QStringLiteral("reference_number")).toString(), QStringLiteral("A"));
        // The row is closed locally, yet its creation goes out as open and without a closing date.
        // The closing follows as its own request, the GET on cash/close with the new id, so the
        // server registers both steps.
        QCOMPARE(first.value(QStringLiteral("state")), QVariant(true));
        QVERIFY(!first.contains(QStringLiteral("id")));
        QVERIFY(!first.contains(QStringLiteral("remote_id")));
        QVERIFY(first.value(QStringLiteral("date_closed")).isNull());
        QCOMPARE(m_double->record(QStringLiteral("cash"), idA)->value(QStringLiteral("state")), QVariant(false));
        QCOMPARE(requests[4].jsonObject().value(QStringLiteral("reference_number")).toString(), QStringLiteral("B"));
        // A deletion does not use the DELETE method here: it is a POST to the same route, told
        // apart from a creation by the id in the body.
        QCOMPARE(requests[6].jsonObject().value(QStringLiteral("id")).toLongLong(), 41);
        QCOMPARE(requests[6].jsonObject().value(QStringLiteral("state")), QVariant(false));

        for (qint64 id : {closedEarly, created, closing})
            QCOMPARE(m_local->getItemById(id)->syncStatus, QStringLiteral("SYNCED"));
        // A pushed deletion keeps the row out of the lists.
        QCOMPARE(m_local->getItemById(deleted)->syncStatus, QStringLiteral("DELETED"));
        QVERIFY(!m_local->getItemById(closedEarly)->state);
        QVERIFY(m_local->getItemById(created)->state);
        QVERIFY(!m_local->getItemById(deleted)->state);
        // Equal ids would mean that the look-up for B had adopted A's session from the server
        // instead of creating a new one.
        QVERIFY(idA != idB);
    }

    // The back office records a closing when the push reaches it; the
    // session keeps the cashier's closing date and time when the back
    // office's copy comes back.
    void aPushedClosingKeepsTheCashiersClosingTime()
    {
        useBackOffice(true);
        // With a mark set, the pull later in this test is incremental.
        InstallationSettings::instance()->setSyncMark(QStringLiteral("cash"), day(1));
        m_double->seed(QStringLiteral("cash"), {cashJson(40, 7, day(1), true, QStringLiteral("CAJA-40"))});
        const qint64 id = m_local->insertItem(session(7, day(1), QStringLiteral("PENDING_CLOSED"), false, 40));
        const Cash closed = *m_local->getItemById(id);
        // Makes sure that the moment compared at the end really was stored before the push.
        QVERIFY(closed.dateClosed && closed.dateClosed->isAtSameMomentAs(day(1, 17)));

        // The order is the point of the test. After the push the row is SYNCED, so the rule that
        // protects pending rows from the pull no longer covers it, and the closing time has to be
        // kept by some other rule.
        QCOMPARE(run(m_repo->syncLocalChanges()).kind, QStringLiteral("ok"));
        QCOMPARE(run(m_repo->syncRemoteItems()).kind, QStringLiteral("ok"));

        // The back office's copy came back with its own closing time...
        const QVariantMap there = *m_double->record(QStringLiteral("cash"), 40);
        QCOMPARE(there.value(QStringLiteral("state")), QVariant(false));
        // If the server's time happened to equal the cashier's, the last checks would pass even
        // after an overwrite. This rules that out.
        QVERIFY(!DateTime::parseIso(there.value(QStringLiteral("date_closed")).toString())->isAtSameMomentAs(day(1, 17)));
        QVERIFY(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/cash")).size() >= 1);
        // ...and the session keeps the cashier's.
        const Cash stored = *m_local->getItemById(id);
        QCOMPARE(stored.syncStatus, QStringLiteral("SYNCED"));
        QVERIFY(!stored.state);
        QVERIFY2(stored.dateClosed && stored.dateClosed->isAtSameMomentAs(day(1, 17)),
                 qPrintable(stored.dateClosed ? stored.dateClosed->toIsoString() : QStringLiteral("none")));
        QCOMPARE(stored.timeClosed, closed.timeClosed);
    }

    void aSessionClosedWhileItsCreationIsOutReachesTheBackOfficeClosed()
    {
        useBackOffice(true);
        const qint64 id = m_local->insertItem(session(7, day(3), QStringLiteral("PENDING_CREATE")));
        // Only the first creation request may trigger the closing; later requests pass by.
        bool closed = false;
        connect(m_double, &Double::requestReceived, this, [&, id](const QString &method, const QString &path) {
            // The look-up that goes before a creation is a GET and is let through, so the row
            // changes only when the POST itself has reached the double.
            if (closed || method != QLatin1String("POST") || !path.endsWith(QLatin1String("/cash")))
                return;
            closed = true;
            // The row is read afresh and written back as closed while the push is still waiting
            // for its reply. When the reply comes, the push must add the remote id without putting
            // back the open state it started from.
            Cash closing = *m_local->getItemById(id);
            closing.state = false;
            closing.dateClosed = day(3, 17);
            closing.timeClosed = Cash::Duration(17 * 3600);
            closing.updatedAt = day(3, 17);
            closing.syncStatus = QStringLiteral("PENDING_CLOSED");
            m_local->updateItem(closing, id);
        });

        QCOMPARE(run(m_repo->syncLocalChanges()).kind, QStringLiteral("ok"));

        // Created once, then closed there under the id it got.
        QCOMPARE(m_double->records(QStringLiteral("cash")).size(), 1);
        const qint64 remoteId = m_double->records(QStringLiteral("cash")).first().value("id").toLongLong();
        // Exactly one closing request under the new id, within the same push: the change made in
        // between must not wait for the next sync or be sent twice.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("cash/close/%1").arg(remoteId)).size(), 1);
        QCOMPARE(m_double->record(QStringLiteral("cash"), remoteId)->value(QStringLiteral("state")), QVariant(false));
        const Cash stored = *m_local->getItemById(id);
        QCOMPARE(stored.remoteId, std::optional<qint64>(remoteId));
        QVERIFY(!stored.state);
        // SYNCED is right only because the closing has gone out too. Set straight after the
        // creation, it would have hidden the closing from later pushes.
        QCOMPARE(stored.syncStatus, QStringLiteral("SYNCED"));
    }

    void refusedPushKeepsPendingStates()
    {
        useBackOffice(true);
        m_double->seed(QStringLiteral("cash"), {cashJson(40, 7, day(1), true)});
        const qint64 created = m_local->insertItem(session(7, day(3), QStringLiteral("PENDING_CREATE")));
        // Marked as an update but without a remote id: there is nothing on the server it could
        // update.
        const qint64 edited = m_local->insertItem(session(7, day(2), QStringLiteral("PENDING_UPDATE"), true, std::nullopt));
        const qint64 closing = m_local->insertItem(session(7, day(1), QStringLiteral("PENDING_CLOSED"), false, 40));
        m_double->failPath(QStringLiteral("POST"), QStringLiteral("synchronizations/cash"), 422,
                           QStringLiteral("Datos inválidos"));
        // The wildcard stands for the session's id in the path. Closings go out as GET and so need
        // their own failure beside the one for POST.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("cash/close/*"), 500, QStringLiteral("Error"));

        // Every session is tried; the three refused ones are reported.
        const auto outcome = run(m_repo->syncLocalChanges());
        // The push goes through all rows before it reports. The 3 in the message are the two
        // refused POSTs and the one refused closing, so a failure at the first row did not stop
        // the others.
        QCOMPARE(outcome.kind, QStringLiteral("AppException"));
        QCOMPARE(outcome.message, QStringLiteral("3 registro(s) de cash no se enviaron al servidor"));

        // The statuses must stay as they were, since they are what makes the next push try these
        // rows again and in the right way.
        QCOMPARE(m_local->getItemById(created)->syncStatus, QStringLiteral("PENDING_CREATE"));
        // Edited before its creation went out: sent as a creation, never as an update.
        QCOMPARE(m_local->getItemById(edited)->syncStatus, QStringLiteral("PENDING_UPDATE"));
        QCOMPARE(m_local->getItemById(closing)->syncStatus, QStringLiteral("PENDING_CLOSED"));
        for (const auto &r : m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/cash")))
            QVERIFY(!r.jsonObject().contains(QStringLiteral("id")));
        // The created and the edited session make one POST each. The closing has remote id 40, so
        // it only sends its GET.
        QCOMPARE(m_double->requests(QStringLiteral("POST"), QStringLiteral("synchronizations/cash")).size(), 2);
    }

    // ---- client mode: the shop server's wire ------------------------------------------------

    void clientModeOpenSessionFallbackAsksWithTheRoutesStateText()
    {
        useShopServer();
        // The first look-up finds nothing, which leads the provider on to the list.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash/7/open-cash"), [](const Double::Request &) {
            return Double::Reply::ok(QVariantMap{{QStringLiteral("message"), QStringLiteral("No se encontró caja abierta para el usuario")}}, 404);
        });
        // The list route is plain "cash" here, not "synchronizations/cash". The newer session
        // comes second, so taking the first row would give the wrong answer.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash"), [](const Double::Request &) {
            QVariantMap older = cashJson(3, 7, day(1), true);
            older.insert(QStringLiteral("remote_id"), QVariant());
            QVariantMap newer = cashJson(4, 7, day(6), true);
            newer.insert(QStringLiteral("remote_id"), 55);
            return cashRepositoryShopServerList({older, newer});
        });

        const auto found = value(m_repo->checkUserOpenCash(7));
        QVERIFY(found);
        QCOMPARE(found->id, std::optional<qint64>(4)); // the shop server's own id
        // On this wire the two ids are separate fields: id belongs to the shop server's database
        // and remote_id to the back office. In the back office's own replies, id becomes the
        // remoteId instead.
        QCOMPARE(found->remoteId, std::optional<qint64>(55));

        const auto lists = m_double->requests(QStringLiteral("GET"), QStringLiteral("cash"));
        QCOMPARE(lists.size(), 1);
        const QVariantMap q = lists[0].queryMap();
        // The word "true" where the back office gets "1", with page and pageSize in lower case.
        // The page size is also sent a second time as per_page.
        QCOMPARE(q.value(QStringLiteral("state")).toString(), QStringLiteral("true"));
        QCOMPARE(q.value(QStringLiteral("user_id")).toString(), QStringLiteral("7"));
        QCOMPARE(q.value(QStringLiteral("page")).toString(), QStringLiteral("1"));
        QCOMPARE(q.value(QStringLiteral("pageSize")).toString(), QStringLiteral("50"));
        QCOMPARE(q.value(QStringLiteral("per_page")).toString(), QStringLiteral("50"));
        QVERIFY(!q.contains(QStringLiteral("Page")));
    }

    void clientModeListSendsRangesUnderTheRoutesNames()
    {
        useShopServer();
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash"), [](const Double::Request &) {
            return cashRepositoryShopServerList({cashJson(3, 7, day(1), true)});
        });
        // Filters are kept under a context, and the refresh below picks up those set for
        // CashContext.
        m_repo->setFilterForContext(QStringLiteral("state"), QStringLiteral("true"), CashRepository::CashContext);
        m_repo->setFilterForContext(QStringLiteral("user_id"), QStringLiteral("7"), CashRepository::CashContext);
        m_repo->setFilterForContext(QStringLiteral("date_opening"),
                                    QVariantMap{{QStringLiteral("start"), QStringLiteral("2025-01-01T00:00:00.000")},
                                                {QStringLiteral("end"), QStringLiteral("2025-01-31T23:59:59.000")}},
                                    CashRepository::CashContext);
        // A range that is open at the end: the empty text must leave the end parameter out, not
        // send it empty.
        m_repo->setFilterForContext(QStringLiteral("date_closed"),
                                    QVariantMap{{QStringLiteral("start"), QStringLiteral("2025-01-05T00:00:00.000")},
                                                {QStringLiteral("end"), QString()}},
                                    CashRepository::CashContext);
        std::optional<PaginatedItems<Cash>> delivered;
        // The listener is attached before the refresh, so the page that the refresh delivers can't
        // be missed.
        m_repo->cashsStreamForCash()->listen([&delivered](const PageEvent<Cash> &e) { delivered = e.page; });

        // The third argument is the search text and travels as "value" in the query.
        QCOMPARE(run(m_repo->refreshForCashs(1, 20, QStringLiteral("CAJA"))).kind, QStringLiteral("ok"));

        QVERIFY(delivered);
        QCOMPARE(delivered->data.size(), 1);
        const auto lists = m_double->requests(QStringLiteral("GET"), QStringLiteral("cash"));
        QCOMPARE(lists.size(), 1);
        const QVariantMap q = lists[0].queryMap();
        // The two date filters get names of their own on the route: date_opening becomes
        // start_date and end_date, date_closed becomes start_closing_date and end_closing_date.
        // The original names must be gone.
        QCOMPARE(q.value(QStringLiteral("start_date")).toString(), QStringLiteral("2025-01-01T00:00:00.000"));
        QCOMPARE(q.value(QStringLiteral("end_date")).toString(), QStringLiteral("2025-01-31T23:59:59.000"));
        QCOMPARE(q.value(QStringLiteral("start_closing_date")).toString(), QStringLiteral("2025-01-05T00:00:00.000"));
        QVERIFY(!q.contains(QStringLiteral("end_closing_date")));
        QVERIFY(!q.contains(QStringLiteral("date_opening")));
        QVERIFY(!q.contains(QStringLiteral("date_closed")));
        QCOMPARE(q.value(QStringLiteral("state")).toString(), QStringLiteral("true"));
        QCOMPARE(q.value(QStringLiteral("user_id")).toString(), QStringLiteral("7"));
        QCOMPARE(q.value(QStringLiteral("value")).toString(), QStringLiteral("CAJA"));
        QCOMPARE(q.value(QStringLiteral("pageSize")).toString(), QStringLiteral("20"));
        // In client mode there is no local database to add up, and the total comes back as 0.0
        // rather than as an error.
        QCOMPARE(value(m_repo->getTotalSalesByUserId(7)), 0.0);
    }

    void clientModeWritesAndTheirRefusals()
    {
        useShopServer();
        // Both locals are captured by reference, so the test can read what was posted and switch
        // the handler to refusing half way through.
        QList<QVariantMap> posted;
        bool refuse = false;
        m_double->setHandler(QStringLiteral("POST"), QStringLiteral("cash"), [&](const Double::Request &r) {
            posted << r.jsonObject();
            if (refuse)
                return Double::Reply::error(500, QStringLiteral("Error inesperado procesando caja"));
            // The handler echoes the session and gives it id 12 if it had none. isNull is true for
            // a missing key as well as for an explicit null, so either form counts as a creation.
            QVariantMap stored = r.jsonObject();
            if (stored.value(QStringLiteral("id")).isNull())
                stored.insert(QStringLiteral("id"), 12);
            return Double::Reply::ok(QVariantMap{{QStringLiteral("data"), stored},
                                                 {QStringLiteral("success"), true},
                                                 {QStringLiteral("message"), QStringLiteral("Caja procesado exitosamente.")}});
        });
        m_double->setHandler(QStringLiteral("DELETE"), QStringLiteral("cash/12"), [](const Double::Request &) {
            return Double::Reply::error(500, QStringLiteral("Error eliminando caja"));
        });
        // The creation checks for an open session first. This 404 and the empty list below answer
        // both steps of that check with "none", so the POST is reached.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash/7/open-cash"), [](const Double::Request &) {
            return Double::Reply::ok(QVariantMap{{QStringLiteral("message"), QStringLiteral("No se encontró caja abierta para el usuario")}}, 404);
        });
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash"),
                             [](const Double::Request &) { return cashRepositoryShopServerList({}); });

        QCOMPARE(run(m_repo->createCash(session(7, day(10), QString()))).kind, QStringLiteral("ok"));
        QCOMPARE(posted.size(), 1);
        // Unlike the body for the back office, which leaves the id out, this one has the key with
        // a null value and also carries sync_status.
        QVERIFY(posted[0].contains(QStringLiteral("id")));
        QVERIFY(posted[0].value(QStringLiteral("id")).isNull());
        QVERIFY(posted[0].contains(QStringLiteral("sync_status")));

        // An update uses the same POST route; its id 12 is what keeps the server from creating a
        // second session.
        Cash closing = session(7, day(10), QStringLiteral("PENDING_CLOSED"), false);
        closing.id = 12;
        QCOMPARE(run(m_repo->updateCash(closing)).kind, QStringLiteral("ok"));
        QCOMPARE(posted[1].value(QStringLiteral("id")).toLongLong(), 12);
        QCOMPARE(posted[1].value(QStringLiteral("sync_status")).toString(), QStringLiteral("PENDING_CLOSED"));

        refuse = true;
        const Outcome refused = run(m_repo->createCash(session(7, day(11), QString())));
        // The server's own text must reach the caller unchanged, as an ApiException rather than a
        // timeout or a general error.
        QCOMPARE(refused.kind, QStringLiteral("ApiException"));
        QCOMPARE(refused.message, QStringLiteral("Error inesperado procesando caja"));

        const Outcome deleted = run(m_repo->deleteCash(12));
        QCOMPARE(deleted.kind, QStringLiteral("ApiException"));
        QCOMPARE(deleted.message, QStringLiteral("Error eliminando caja"));
        QVERIFY(logText().contains(QStringLiteral("Error al eliminar caja: ")));
        QCOMPARE(m_double->requests(QStringLiteral("DELETE"), QStringLiteral("cash/12")).size(), 1);
    }

    void clientModeReport_data()
    {
        // An empty error column means that a report is expected. In the second row the status is
        // 200 but data is a plain text, so a good status alone must not pass for a report.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("dataIsReport");
        QTest::addColumn<QString>("error");
        QTest::newRow("report") << 200 << true << QString();
        QTest::newRow("data not an object") << 200 << false << QStringLiteral("Error al generar reporte");
        QTest::newRow("route failure") << 500 << false << QStringLiteral("Error generando reporte de caja: Exception: x");
    }

    void clientModeReport()
    {
        QFETCH(int, status);
        QFETCH(bool, dataIsReport);
        QFETCH(QString, error);
        useShopServer();
        CashReport served;
        // session leaves the local id unset, so the served block has none. The check on cash.id at
        // the end builds on that.
        served.cash = session(7, day(3), QStringLiteral("SYNCED"));
        served.seller = QStringLiteral("Ana");
        served.company.name = QStringLiteral("Bodega Sol");
        // The lambda copies the served report and the row's values, so it needs nothing from the
        // test's stack when the request comes in.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("cash/report"), [=](const Double::Request &) {
            if (status != 200)
                return Double::Reply::error(status, error);
            return Double::Reply::ok(QVariantMap{
                {QStringLiteral("data"), dataIsReport ? QVariant(served.toMap()) : QVariant(QStringLiteral("x"))},
                {QStringLiteral("success"), true},
                {QStringLiteral("message"), QStringLiteral("Reporte generado exitosamente")}});
        });

        std::optional<CashReport> report;
        // storeInto is used instead of value, because two of the three rows expect a failure and
        // need its message. The arguments are the cash, the establishment and the user id, and the
        // three numbers differ so that a mix-up would show in the query.
        const Outcome o = QCoro::waitFor(storeInto(m_repo->getCashReport(5, 2, 7), &report));

        const auto asked = m_double->requests(QStringLiteral("GET"), QStringLiteral("cash/report"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].queryValue(QStringLiteral("cash_id")), QStringLiteral("5"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("establishment_id")), QStringLiteral("2"));
        QCOMPARE(asked[0].queryValue(QStringLiteral("user_id")), QStringLiteral("7"));
        if (error.isEmpty()) {
            QVERIFY2(report, qPrintable(o.message));
            QCOMPARE(report->seller, QStringLiteral("Ana"));
            QCOMPARE(report->company.name, QStringLiteral("Bodega Sol"));
            // The served session block has no id: the report names the
            // session asked for, so its printouts never read "null".
            QCOMPARE(report->cash.id, std::optional<qint64>(5));
        } else {
            // The message is compared in full: the text of a failed route is passed on as it is,
            // while for unusable data the provider brings its own.
            QVERIFY(!report);
            QCOMPARE(o.message, error);
        }
    }

    // Works on a plain map, with no request involved. The range on created_at has a null start, so
    // only end_created_at comes out. orderBy is not a range filter and passes unchanged.
    // date_opening is one, but holds a text instead of a start and an end, so it is dropped rather
    // than sent under a name the route doesn't know.
    void routeFiltersTranslateOnlyRanges()
    {
        const QVariantMap out = CashApiProvider::routeFilters(
            {{QStringLiteral("created_at"), QVariantMap{{QStringLiteral("start"), QVariant()},
                                                        {QStringLiteral("end"), QStringLiteral("2025-01-02")}}},
             {QStringLiteral("orderBy"), QStringLiteral("id")},
             {QStringLiteral("date_opening"), QStringLiteral("no es un rango")}});
        QCOMPARE(out, (QVariantMap{{QStringLiteral("end_created_at"), QStringLiteral("2025-01-02")},
                                   {QStringLiteral("orderBy"), QStringLiteral("id")}}));
    }
};

// Runs on a QCoreApplication, so no display is needed, but there is still an event loop for the
// network, the timers and the coroutines.
QTEST_GUILESS_MAIN(TestCashRepository)
#include "test_cash_repository.moc"
