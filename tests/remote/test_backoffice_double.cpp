// The back-office test double, spoken to over real HTTP with a plain
// QNetworkAccessManager: what every client test relies on.

#include "backoffice_double.h"
#include "child_process.h"

#include "core/date_time.h"
#include "core/json_codec.h"

#include "models/cash.h"
#include "models/cash_report.h"
#include "models/catalogs.h"
#include "models/category.h"
#include "models/company.h"
#include "models/configuration.h"
#include "models/establishment.h"
#include "models/identity_lookup.h"
#include "models/inventory_configuration.h"
#include "models/item.h"
#include "models/payment_method_type.h"
#include "models/person.h"
#include "models/person_types.h"
#include "models/serie.h"
#include "models/state_type.h"
#include "models/user.h"
#include "remote/password_hash.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One finished exchange copied out of its reply, so that the reply can be released before a test
// looks at the result. The fields keep their defaults when nothing came back: a status of 0 means
// that no HTTP status line was received.
struct Answer {
    int status = 0;
    // Kept beside the decoded form because several routes answer something other than an object: a
    // bare array, a zip, an image. Tests of those routes read this field.
    QByteArray body;
    // Holds something only when the body is a JSON object. A top-level array or a body that is not
    // JSON leaves it empty, and value() on it then gives invalid variants instead of failing.
    QVariantMap json;
    // Qt reports 4xx and 5xx answers here too, so a 401 carries an error even though the exchange
    // itself worked. Tests that expect a refusal therefore compare the status, and look here just
    // for lost connections and timeouts.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Builds a request with its headers set one after the other. setRawHeader() replaces an earlier
// value of the same name, so a name listed twice keeps the last one.
QNetworkRequest makeRequest(const QString &url, const Headers &headers)
{
    // The braces matter: with parentheses, QNetworkRequest request(QUrl(url)) would declare a
    // function instead of an object.
    QNetworkRequest request{QUrl(url)};
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    return request;
}

// Turns an asynchronous reply into a plain value by running the event loop until it finishes or
// the time is up. It takes over the reply and schedules its deletion, so a caller must not use the
// pointer afterwards.
Answer await(QNetworkReply *reply, int timeoutMs = 5000)
{
    Answer a;
    // A reply that has already finished does not emit finished() again, so waiting on it would run
    // out the whole timeout and report a failure that did not happen.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(timeoutMs)) {
            // Aborting ends the transfer, so the rest of the function reads a reply that is over.
            // The timeout is noted separately, because Qt itself would call this an operation
            // cancelled.
            reply->abort();
            a.error = QNetworkReply::TimeoutError;
        }
    }
    // The attribute is invalid when no HTTP answer arrived, and toInt() makes that 0, which no
    // test mistakes for a real status.
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // readAll() empties the reply's buffer, so the bytes are taken once and the JSON is decoded
    // from this copy.
    a.body = reply->readAll();
    // The tolerant decoder is used since not each answer is JSON. A list also ends as an empty map
    // here, as toMap() does not convert it.
    a.json = Json::tryDecode(a.body).toMap();
    // The reply's own error is taken only if the wait did not time out; otherwise it would replace
    // TimeoutError, which destroyedWithAnAnswerPending() needs to tell a silent server from a
    // closed connection.
    if (a.error == QNetworkReply::NoError)
        a.error = reply->error();
    // Deferred to the event loop, as Qt asks for replies, which may still have work queued when
    // finished() is seen.
    reply->deleteLater();
    return a;
}

// Headers for a request that sends no body. An empty token would still produce an Authorization
// header, so a test that wants none passes an empty Headers list instead.
Headers bearer(const QString &token)
{
    return {{"Authorization", "Bearer " + token.toUtf8()}};
}

// Headers for a write. The content type is part of them because the back office refuses a JSON
// body sent under another type with a 400, as the writeRefusals rows show.
Headers jsonWith(const QString &token)
{
    return {{"Authorization", "Bearer " + token.toUtf8()}, {"Content-Type", "application/json"}};
}

// Collects the ids in the order the answer lists them, so comparing the result checks the order of
// a page as well as its content. A record without an id counts as 0.
QList<qint64> idsOf(const QVariant &list)
{
    QList<qint64> ids;
    for (const QVariant &v : list.toList())
        ids.append(v.toMap().value(QStringLiteral("id")).toLongLong());
    return ids;
}

// Both ends are included: range(21, 25) is 21, 22, 23, 24, 25. When from is greater than to, the
// list is empty.
QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 i = from; i <= to; ++i)
        out.append(i);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and does
// the same around each row of a data-driven test. No test can thus see the records, switches or
// request log of another.
class TestBackofficeDouble : public QObject
{
    Q_OBJECT

private:
    // Declared before the network manager, so that if the members are destroyed by the class
    // itself, the client goes first, as in cleanup().
    std::unique_ptr<BackofficeDouble> m_double;
    std::unique_ptr<QNetworkAccessManager> m_nam;

    // The one way in for nearly all requests of these tests. A route starting with a slash is
    // taken from the server's root, anything else from the API root, which is the same convention
    // that setHandler() patterns follow further down.
    Answer call(const QByteArray &method, const QString &route, const Headers &headers = {},
                const QByteArray &body = {})
    {
        // baseUrl() already ends in a slash, so the route's own is dropped: "/descargas/v2.zip"
        // becomes the base plus "descargas/v2.zip", without a double slash that would make another
        // path.
        const QString url = route.startsWith(QLatin1Char('/')) ? m_double->baseUrl() + route.mid(1)
                                                               : m_double->apiUrl() + route;
        // sendCustomRequest() takes the verb as text, so GET, POST and DELETE share this path. The
        // wait is await()'s default of 5 seconds.
        return await(m_nam->sendCustomRequest(makeRequest(url, headers), method, body));
    }
    Answer get(const QString &route, const Headers &headers = {}) { return call("GET", route, headers); }
    // Encodes the map as JSON but does not add a content type. The headers have no default here,
    // so that each caller states whether it sends a token, a type or both.
    Answer post(const QString &route, const QVariantMap &body, const Headers &headers)
    {
        return call("POST", route, headers, Json::encode(body));
    }
    // Signs in over HTTP as a client would, so the token comes from the login route and not from a
    // shortcut in the double. It is empty when the sign-in was refused, which callers must check.
    QString freshToken()
    {
        const Answer a = post(QStringLiteral("auth/login"),
                              {{QStringLiteral("username"), m_double->userEmail()},
                               {QStringLiteral("password"), m_double->userPassword()}},
                              {{"Content-Type", "application/json"}});
        // A refusal carries no "token" key, so this yields an empty string and not an error.
        return a.json.value(QStringLiteral("token")).toString();
    }

    // 25 categories: ids 1..25, "Categoría N"; the even ones inactive; the last
    // five changed on 2024-06-01, the others on 2024-01-01.
    void seedCategories()
    {
        // The rows carry no id: they are numbered in the order given, which is why the loop starts
        // at 1 and the name's number equals the id. Tests count on that when they expect ids.
        QList<QVariantMap> rows;
        for (int i = 1; i <= 25; ++i)
            rows.append({{QStringLiteral("name"), QStringLiteral("Categoría %1").arg(i)},
                         {QStringLiteral("status"), i % 2 == 1},
                         {QStringLiteral("created_at"), QStringLiteral("2024-01-01T10:00:00.000Z")},
                         {QStringLiteral("updated_at"), i > 20 ? QStringLiteral("2024-06-01T10:00:00.000Z")
                                                               : QStringLiteral("2024-01-01T10:00:00.000Z")}});
        // Stored under the resource name used in the route, so the records are then served at
        // synchronizations/categories.
        m_double->seed(QStringLiteral("categories"), rows);
    }

private slots:
    // Starts a new server and client for the test that follows. A failed check here makes Qt Test
    // skip that test's body, so the tests need not check again that the server is up.
    void init()
    {
        m_double = std::make_unique<BackofficeDouble>();
        QVERIFY(m_double->start());
        // The port is chosen at start, so a test must ask for it and cannot assume a fixed number.
        QVERIFY(m_double->port() != 0);
        // Fixes the exact form of the address, including the closing slash that call() relies on
        // when it joins a route to it.
        QCOMPARE(m_double->baseUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(m_double->port()));
        m_nam = std::make_unique<QNetworkAccessManager>();
    }

    // Runs after failed tests too. The client is released before the server, so its open
    // connections do not outlive their manager. A test may already have destroyed the double;
    // resetting an empty pointer does nothing.
    void cleanup()
    {
        m_nam.reset();
        m_double.reset();
    }

    // Each row is a query over the 25 seeded categories, with the ids expected on the page and the
    // figures of "meta". The total counts all matching records, not those on the page.
    void listPagingAndFilters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        // qint64 columns need values of exactly that type, hence the ll suffix in the rows; a
        // plain int would make Qt Test stop with a type mismatch.
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("totalPages");
        QTest::addColumn<bool>("hasNext");

        // 25 records in pages of 10 make 3 pages (10, 10 and 5), so page 1 has a next one.
        QTest::newRow("first page") << "Page=1&PageSize=10" << range(1, 10) << 25ll << 3ll << true;
        // Two full pages cover ids 1 to 20, which leaves 21 to 25 here and nothing after them.
        QTest::newRow("last page is short") << "Page=3&PageSize=10" << range(21, 25) << 25ll << 3ll << false;
        // A page that does not exist is an empty list under a 200, not an error, and the total
        // still says 25.
        QTest::newRow("past the end") << "Page=4&PageSize=10" << QList<qint64>{} << 25ll << 3ll << false;
        // With no query at all the answer equals that of the first row, which shows the defaults.
        QTest::newRow("defaults: page 1 of 10") << "" << range(1, 10) << 25ll << 3ll << true;
        // The search looks for the text anywhere in the column and ignores case, since the stored
        // names begin with a capital. It finds number 2 and 20 to 25, seven in all; "Categoría 12"
        // does not contain "categoría 2".
        QTest::newRow("search in a column") << "column=name&value=categoría 2&Page=1&PageSize=20"
                                            << QList<qint64>{2, 20, 21, 22, 23, 24, 25} << 7ll << 1ll << false;
        // The even ids are the inactive ones: 12 records, 2 to 24. In pages of 5 that makes 3
        // pages, and the third holds the 11th and 12th, which are 22 and 24. The stored false
        // matches the 0 of the query.
        QTest::newRow("equality filter on a flag") << "status=0&PageSize=5&Page=3"
                                                   << QList<qint64>{22, 24} << 12ll << 3ll << false;
        // Ids 21 to 25 changed in June, after the given March date; the others date from January
        // and are left out.
        QTest::newRow("changed since the last sync") << "last_sync_time=2024-03-01T00:00:00Z&PageSize=50"
                                                     << range(21, 25) << 5ll << 1ll << false;
        // 05:00 at offset -05:00 is 10:00 UTC, the very moment the last five changed. They are not
        // returned, so the comparison is "later than", not "at or after". Were the offset ignored,
        // 05:00 would lie before 10:00 and five would come back. An empty result still counts as 1
        // page.
        QTest::newRow("last sync in local time with offset")
            << "last_sync_time=2024-06-01T05:00:00-05:00&PageSize=50" << QList<qint64>{} << 0ll << 1ll << false;
        // The lower-case spelling of the paging keys works as well: 20 per page gives 2 pages, and
        // the second holds the remaining 5.
        QTest::newRow("shop-server paging keys") << "page=2&pageSize=20&per_page=20" << range(21, 25) << 25ll << 2ll
                                                 << false;
    }

    // Seeds the categories, asks for one page over HTTP and checks the envelope, the ids in order
    // and the paging figures against the row.
    void listPagingAndFilters()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, ids);
        QFETCH(qint64, total);
        QFETCH(qint64, totalPages);
        QFETCH(bool, hasNext);
        seedCategories();

        // The rows are written in readable form, so the query is parsed and then fully encoded:
        // the space and the accented letter of "categoría 2" must be percent-encoded to travel in
        // a URL.
        QUrlQuery q(query);
        const Answer a = get(QStringLiteral("synchronizations/categories?") + q.toString(QUrl::FullyEncoded),
                             bearer(m_double->validToken()));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value(QStringLiteral("success")), QVariant(true));
        QCOMPARE(idsOf(a.json.value(QStringLiteral("data"))), ids);
        const QVariantMap meta = a.json.value(QStringLiteral("meta")).toMap();
        // The type is checked as well as the value: the count has to decode as a 64-bit integer,
        // since a floating-point number would pass the next comparison unnoticed.
        QCOMPARE(meta.value(QStringLiteral("totalCount")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(meta.value(QStringLiteral("totalCount")).toLongLong(), total);
        QCOMPARE(meta.value(QStringLiteral("totalPages")).toLongLong(), totalPages);
        QCOMPARE(meta.value(QStringLiteral("hasNextPage")).toBool(), hasNext);
        // The records come back as they were stored, readable by the product.
        for (const QVariant &row : a.json.value(QStringLiteral("data")).toList())
            QVERIFY(Category::fromMap(row.toMap()).id.has_value());
    }

    // Covers the switch that makes a list answer no records while its total stays at 25, so that
    // client tests can meet a server whose pages contradict its count.
    void emptyPagesKeepTheTrueTotal()
    {
        seedCategories();
        m_double->setEmptyPages(true);
        const Answer a = get(QStringLiteral("synchronizations/categories?Page=1&PageSize=10"),
                             bearer(m_double->validToken()));
        QCOMPARE(a.status, 200);
        QVERIFY(a.json.value(QStringLiteral("data")).toList().isEmpty());
        QCOMPARE(a.json.value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toLongLong(), 25);

        // Resetting the switches leaves the seeded records in place: the same request now returns
        // its 10 rows.
        m_double->resetSwitches();
        const Answer b = get(QStringLiteral("synchronizations/categories?Page=1&PageSize=10"),
                             bearer(m_double->validToken()));
        QCOMPARE(b.json.value(QStringLiteral("data")).toList().size(), 10);
    }

    // Pairs a route with a kind of token and the status expected. The words in the token column
    // are turned into real tokens by the test itself, because the double that issues them does not
    // exist yet when the rows are built.
    void tokenCheck_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("token"); // "valid", "expired", "forged", "none", "revoked"
        QTest::addColumn<int>("status");

        QTest::newRow("resource with the valid token") << "synchronizations/categories" << "valid" << 200;
        QTest::newRow("resource without a token") << "synchronizations/categories" << "none" << 401;
        QTest::newRow("resource with an expired token") << "synchronizations/categories" << "expired" << 401;
        QTest::newRow("resource with a forged token") << "synchronizations/categories" << "forged" << 401;
        // The token was good when it was issued, so this differs from the expired and forged rows:
        // the server has to remember the revocation.
        QTest::newRow("resource after revocation") << "synchronizations/items" << "revoked" << 401;
        // The cash routes lie outside "synchronizations/" and have to be guarded just the same.
        QTest::newRow("cash route on the API root") << "cash/1/open-cash" << "none" << 401;
        QTest::newRow("branch list") << "synchronizations/establishments/records" << "none" << 401;
        // Catalogues are answered without a token, unlike the other resources of the same prefix
        // in these rows.
        QTest::newRow("catalogue picker needs none") << "synchronizations/catalogs?tableName=state_types"
                                                     << "none" << 200;
        // The leading slash sends this to the server's root and not under the API. The file comes
        // with the sample tenant, which the test seeds.
        QTest::newRow("files outside the API need none") << "/storage/uploads/logos/logo_demo.png" << "none"
                                                         << 200;
        // With a valid token the route itself is judged: an unknown resource gives 404 rather than
        // an empty list, so that a mistyped route in a client shows up.
        QTest::newRow("unknown resource, valid token") << "synchronizations/nothing" << "valid" << 404;
    }

    // Builds the token the row names, sends the request and, for refusals, also checks the body
    // that a client would show to the user.
    void tokenCheck()
    {
        QFETCH(QString, route);
        QFETCH(QString, token);
        QFETCH(int, status);
        m_double->seedSampleTenant();

        // "none" matches no branch below, so the string stays empty and no header is sent. An
        // expired token is issued with a negative lifetime; a forged one is the valid token with
        // its last four characters replaced, which leaves the payload readable but spoils the
        // signature.
        QString sent;
        if (token == QLatin1String("valid"))
            sent = m_double->validToken();
        else if (token == QLatin1String("expired"))
            sent = m_double->issueToken(m_double->userId(), -5);
        else if (token == QLatin1String("forged"))
            sent = m_double->validToken().chopped(4) + QStringLiteral("AAAA");
        else if (token == QLatin1String("revoked")) {
            // Taken before the revocation, so that the request carries a token issued earlier.
            sent = m_double->validToken();
            m_double->revokeTokens();
        }
        // An empty string must lead to no Authorization header at all; bearer() would send one
        // with nothing after "Bearer".
        const Answer a = get(route, sent.isEmpty() ? Headers{} : bearer(sent));
        QCOMPARE(a.status, status);
        // A 401 carries the usual envelope, with success false and a message that is not empty.
        if (status == 401) {
            QCOMPARE(a.json.value(QStringLiteral("success")), QVariant(false));
            QVERIFY(!a.json.value(QStringLiteral("message")).toString().isEmpty());
        }
    }

    // Clients read the user and the expiry out of the token themselves, so its inside must follow
    // the JWT layout: the second of three dot-separated parts is the payload.
    void validTokenIsAReadableJwtOfTheUser()
    {
        const QStringList parts = m_double->validToken().split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 3);
        // JWT uses the URL form of base64 without padding, so an equals sign anywhere would mean
        // the wrong encoding.
        QVERIFY(!m_double->validToken().contains(QLatin1Char('=')));
        // The URL alphabet must be named here, as the default one would skip "-" and "_" and
        // garble the payload. Missing padding is accepted by Qt's decoder.
        const QVariantMap payload = Json::decode(QByteArray::fromBase64(
            parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding)).toMap();
        QCOMPARE(payload.value(QStringLiteral("nameid")).toString(), QString::number(m_double->userId()));
        // "exp" counts seconds while the clock gives milliseconds, hence the division by 1000.
        const qint64 now = DateTime::now().millisecondsSinceEpoch() / 1000;
        // More than an hour must be left, so that a token does not run out in the middle of a
        // test.
        QVERIFY(payload.value(QStringLiteral("exp")).toLongLong() > now + 3600);
    }

    // A missing field is a malformed request (400), a wrong pair of credentials a refusal (401).
    // The last two rows expect the same text, so the answer does not tell whether the user exists.
    void signInRefusals_data()
    {
        QTest::addColumn<QVariantMap>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("missing password") << QVariantMap{{"username", "cajero@tienda-demo.test"}} << 400
                                          << QStringLiteral("El campo \"password\" es requerido.");
        QTest::newRow("wrong password") << QVariantMap{{"username", "cajero@tienda-demo.test"}, {"password", "x"}}
                                        << 401 << QStringLiteral("Usuario o contraseña incorrectos");
        QTest::newRow("unknown user") << QVariantMap{{"username", "nadie@tienda-demo.test"}, {"password", "x"}}
                                      << 401 << QStringLiteral("Usuario o contraseña incorrectos");
    }

    // Sends the body as the row gives it and compares status and message word for word. No token
    // header is sent, as sign-in is what provides one.
    void signInRefusals()
    {
        QFETCH(QVariantMap, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Answer a = post(QStringLiteral("auth/login"), body, {{"Content-Type", "application/json"}});
        QCOMPARE(a.status, status);
        QCOMPARE(a.json.value(QStringLiteral("message")).toString(), message);
        // Checked by key and not by value, so even an empty token in a refusal would fail.
        QVERIFY(!a.json.contains(QStringLiteral("token")));
    }

    // Signs in with a user whose record holds a password hash and salt, then checks that the
    // answer leaves both out and that the token opens a guarded route.
    void signInGivesAWorkingTokenAndNoSecrets()
    {
        m_double->seedSampleTenant();
        // The hash and salt are stored on purpose: without them in the record, their absence from
        // the answer would prove nothing.
        m_double->seed(QStringLiteral("users"), {{{QStringLiteral("id"), m_double->userId()},
                                                 {QStringLiteral("name"), QStringLiteral("Cajero Demo")},
                                                 {QStringLiteral("email"), m_double->userEmail()},
                                                 {QStringLiteral("type"), QStringLiteral("admin")},
                                                 {QStringLiteral("password_hash"), QStringLiteral("aGFzaA==")},
                                                 {QStringLiteral("password_salt"), QStringLiteral("c2FsdA==")}}});
        // The username goes in upper case and is accepted, so the comparison ignores case; the
        // answer returns the address as it is stored.
        const Answer a = post(QStringLiteral("auth/login"),
                              {{QStringLiteral("username"), m_double->userEmail().toUpper()},
                               {QStringLiteral("password"), m_double->userPassword()}},
                              {{"Content-Type", "application/json"}});
        QCOMPARE(a.status, 200);
        const QString token = a.json.value(QStringLiteral("token")).toString();
        QVERIFY(!token.isEmpty());
        // Signing in issues a new token instead of handing out the one validToken() gives, so a
        // test can tell whether a client has really signed in again.
        QVERIFY(token != m_double->validToken());
        const QVariantMap user = a.json.value(QStringLiteral("user")).toMap();
        QCOMPARE(user.value(QStringLiteral("email")).toString(), m_double->userEmail());
        QVERIFY(!user.contains(QStringLiteral("password_hash")));
        QVERIFY(!user.contains(QStringLiteral("password_salt")));
        QCOMPARE(get(QStringLiteral("synchronizations/categories"), bearer(token)).status, 200);
    }

    // Walks through the sequence a client has to handle: a request refused once, a new sign-in,
    // and the same request accepted.
    void unauthorizedOnceThenReloginIsAccepted()
    {
        seedCategories();
        // The switch waits for the next request that matches its route. The request to items below
        // therefore passes without using it up.
        m_double->answer401Once(QStringLiteral("synchronizations/categories"));

        // Routes the pattern does not name are not affected.
        QCOMPARE(get(QStringLiteral("synchronizations/items"), bearer(m_double->validToken())).status, 200);
        // This is the one refusal, although the token is valid; from here on the switch has no
        // effect.
        QCOMPARE(get(QStringLiteral("synchronizations/categories"), bearer(m_double->validToken())).status, 401);
        // Sign-in is never refused by the switch.
        const QString fresh = freshToken();
        // Guards the next line: with an empty token the following 401 would look like a fault of
        // the switch.
        QVERIFY(!fresh.isEmpty());
        QCOMPARE(get(QStringLiteral("synchronizations/categories"), bearer(fresh)).status, 200);
        // The old token works again as well, so the refusal was a single answer and not a
        // revocation like revokeTokens().
        QCOMPARE(get(QStringLiteral("synchronizations/categories"), bearer(m_double->validToken())).status, 200);
    }

    // Covers two ways of taking over a route: a failure given as status and message, for a set
    // number of times or without one, and a handler function that builds the whole answer.
    void failPathAndHandler()
    {
        seedCategories();
        // The final 2 limits the failure to two answers. The single star stands for one part of
        // the path, here the id 3.
        m_double->failPath(QStringLiteral("GET"), QStringLiteral("synchronizations/categories/*"), 500,
                          QStringLiteral("Error interno"), 2);
        for (int i = 0; i < 2; ++i) {
            const Answer a = get(QStringLiteral("synchronizations/categories/3"), bearer(m_double->validToken()));
            QCOMPARE(a.status, 500);
            QCOMPARE(a.json.value(QStringLiteral("message")).toString(), QStringLiteral("Error interno"));
        }
        // The third request is past the limit and reaches the seeded record. This needs no reset
        // in between.
        QCOMPARE(get(QStringLiteral("synchronizations/categories/3"), bearer(m_double->validToken())).status, 200);
        // A failure answers whatever the token, as a broken server would.
        m_double->failPath(QStringLiteral("*"), QStringLiteral("synchronizations/**"), 503, QStringLiteral("Caído"));
        // Sent without a token, yet the answer is 503 and not 401: the failure comes before the
        // token check. The double star covers several path parts, "persons/customers/remote/1",
        // where the method star covers any verb.
        QCOMPARE(get(QStringLiteral("synchronizations/persons/customers/remote/1")).status, 503);
        m_double->resetSwitches();

        // A handler answers its route its own way, after the token check.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"),
                            [](const BackofficeDouble::Request &r) {
                                // The handler echoes the page number from the query, which shows
                                // that it received the parsed request. It answers a bare list,
                                // without the usual envelope.
                                return BackofficeDouble::Reply::ok(QVariantList{r.queryValue(QStringLiteral("Page"))});
                            });
        // Without a token the request is stopped with a 401 before the handler can answer.
        QCOMPARE(get(QStringLiteral("synchronizations/categories?Page=7")).status, 401);
        const Answer a = get(QStringLiteral("synchronizations/categories?Page=7"), bearer(m_double->validToken()));
        QCOMPARE(a.status, 200);
        // Decoded from the body, as the json field is empty for a top-level list. The 7 is text
        // because query values arrive as text.
        QCOMPARE(Json::decode(a.body), QVariant(QVariantList{QStringLiteral("7")}));
        // A handler may also serve a route that needs no token.
        m_double->setHandler(QStringLiteral("GET"), QStringLiteral("/descargas/*.zip"),
                            [](const BackofficeDouble::Request &) {
                                // The false after this function switches off the token check for
                                // the route. The pattern begins with a slash, so it is matched
                                // from the server's root, and its star covers the "v2" of the file
                                // name.
                                return BackofficeDouble::Reply::bytes("PK", "application/zip");
                            },
                            false);
        const Answer zip = get(QStringLiteral("/descargas/v2.zip"));
        QCOMPARE(zip.status, 200);
        // Raw bytes come back unchanged, with no JSON wrapped around them.
        QCOMPARE(zip.body, QByteArray("PK"));
    }

    // A delay must hold back its own route and nothing else. The test starts a slow request,
    // completes another one meanwhile and then collects the first.
    void slowAnswerKeepsTheLoopRunning()
    {
        seedCategories();
        // Set for one method and route; the items request further down is not held back by its 400
        // ms.
        m_double->setDelay(QStringLiteral("GET"), QStringLiteral("synchronizations/categories"), 400);
        // Started before the request is sent, so the time measured can only be longer than the
        // server's own delay, never shorter because of a late start.
        QElapsedTimer clock;
        clock.start();
        // Sent directly and not through get(), which would wait for the answer and leave no moment
        // in which both requests are under way.
        QNetworkReply *slow = m_nam->get(
            makeRequest(m_double->apiUrl() + QStringLiteral("synchronizations/categories"), bearer(m_double->validToken())));
        // Another route answers at once while the slow one waits.
        const Answer fast = get(QStringLiteral("synchronizations/items"), bearer(m_double->validToken()));
        QCOMPARE(fast.status, 200);
        // If this fails, either the delay did not apply or the second request had to wait behind
        // the first.
        QVERIFY(!slow->isFinished());
        const Answer late = await(slow);
        QCOMPARE(late.status, 200);
        // The limit is 350 and not 400 because Qt's timers may fire slightly early: a coarse timer
        // is allowed to be 5% off, which is 20 ms here.
        QVERIFY(clock.elapsed() >= 350);
        QCOMPARE(late.json.value(QStringLiteral("data")).toList().size(), 10);
        // The log entry made on arrival carries the status once the late answer has been sent.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/categories")).first().status,
                 200);
    }

    // A client that gives up during the delay must not upset the server: the answer is dropped,
    // the log entry ends with -1, and the next request is served as usual.
    void slowAnswerToAClientThatLeft()
    {
        // Without a route the delay applies to all requests, so it has to be taken back before the
        // last one.
        m_double->setDelay(200);
        QNetworkReply *reply =
            m_nam->get(makeRequest(m_double->apiUrl() + QStringLiteral("synchronizations/categories"),
                                  bearer(m_double->validToken())));
        // Waits until the server has logged the request. Aborting sooner could end it before it
        // was sent, and there would be no pending answer to test.
        QTRY_COMPARE(m_double->requests().size(), 1);
        reply->abort();
        // This reply does not go through await(), which would otherwise schedule its deletion.
        reply->deleteLater();
        // The late answer finds the socket gone and is dropped.
        QTRY_COMPARE_WITH_TIMEOUT(m_double->requests().first().status, -1, 3000);
        // Removes the delay so that the last request tests plain service after the dropped answer.
        m_double->setDelay(0);
        QCOMPARE(get(QStringLiteral("synchronizations/categories"), bearer(m_double->validToken())).status, 200);
    }

    // Destroys the server while an answer is still waiting on its delay. The client must get a
    // connection error promptly, and the waiting answer must not touch the destroyed object.
    void destroyedWithAnAnswerPending()
    {
        // Longer than the 3 seconds given to await() below, so the delayed answer cannot arrive in
        // time and pass for the result.
        m_double->setDelay(5000);
        QNetworkReply *reply =
            m_nam->get(makeRequest(m_double->apiUrl() + QStringLiteral("synchronizations/categories"),
                                  bearer(m_double->validToken())));
        // The request must have reached the server first, or there would be no pending answer at
        // the moment of destruction.
        QTRY_COMPARE(m_double->requests().size(), 1);
        // cleanup() resets the pointer a second time, which has no effect on an empty one.
        m_double.reset();
        // The client learns that the server went away instead of waiting.
        const Answer a = await(reply, 3000);
        QVERIFY(a.error != QNetworkReply::NoError);
        // await() sets TimeoutError itself when nothing happens, so this check separates a
        // connection that was closed from one that was left hanging.
        QVERIFY(a.error != QNetworkReply::TimeoutError);
    }

    // Takes one category through its whole life (create, update, read, delete) and compares each
    // answer with what the double holds, so that an answer that looks right without a stored
    // change would fail.
    void writesRoundTrip()
    {
        m_double->seedSampleTenant();
        // The tenant brings its own categories, so the counts below are compared with this figure
        // and not with fixed numbers.
        const qint64 before = m_double->records(QStringLiteral("categories")).size();

        // Create: the back office assigns the id and the dates.
        Answer a = post(QStringLiteral("synchronizations/categories"),
                        {{QStringLiteral("name"), QStringLiteral("Panadería")}, {QStringLiteral("status"), true}},
                        jsonWith(m_double->validToken()));
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value(QStringLiteral("success")), QVariant(true));
        const QVariantMap created = a.json.value(QStringLiteral("data")).toMap();
        const qint64 id = created.value(QStringLiteral("id")).toLongLong();
        // The new id follows on from the seeded ones, which are numbered from 1: with N records
        // stored, the next is N + 1.
        QCOMPARE(id, before + 1);
        // The request sent no date, so a readable one must come from the server. Clients depend on
        // it for fetching changes by time.
        QVERIFY(DateTime::parseIso(created.value(QStringLiteral("updated_at")).toString()).has_value());
        QCOMPARE(m_double->records(QStringLiteral("categories")).size(), before + 1);

        // Update (and the soft delete, which is an update with status 0).
        a = post(QStringLiteral("synchronizations/categories"),
                 {{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Panes")},
                  {QStringLiteral("status"), false}},
                 jsonWith(m_double->validToken()));
        // Create and update share method and route; the id in the body is what makes this an
        // update.
        QCOMPARE(a.status, 200);
        QCOMPARE(m_double->record(QStringLiteral("categories"), id)->value(QStringLiteral("name")).toString(),
                 QStringLiteral("Panes"));
        // The count has not moved, so the record was changed in place and not added again under
        // the same id.
        QCOMPARE(m_double->records(QStringLiteral("categories")).size(), before + 1);

        // Read one: the envelope, or the bare record when asked.
        a = get(QStringLiteral("synchronizations/categories/%1").arg(id), bearer(m_double->validToken()));
        // The inactive record is still readable by its id: a soft delete changes the status and
        // does not remove anything.
        QCOMPARE(a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("status")), QVariant(false));
        // Some answers come without the envelope. With this switch the record's fields lie at the
        // top level, so the name is read from the answer itself and not from "data".
        m_double->setBareRecords(QStringLiteral("categories"), true);
        a = get(QStringLiteral("synchronizations/categories/%1").arg(id), bearer(m_double->validToken()));
        QCOMPARE(a.json.value(QStringLiteral("name")).toString(), QStringLiteral("Panes"));

        // Delete, then it is gone.
        QCOMPARE(call("DELETE", QStringLiteral("synchronizations/categories/%1").arg(id),
                      bearer(m_double->validToken())).status, 200);
        QCOMPARE(get(QStringLiteral("synchronizations/categories/%1").arg(id), bearer(m_double->validToken())).status,
                 404);
        // Looks at the store as well, so that a 404 from the route alone is not taken as proof
        // that the record was removed.
        QVERIFY(!m_double->record(QStringLiteral("categories"), id));

        // An update of an unknown id is not a create.
        a = post(QStringLiteral("synchronizations/categories"),
                 {{QStringLiteral("id"), 999}, {QStringLiteral("name"), QStringLiteral("X")}},
                 jsonWith(m_double->validToken()));
        // The unknown id 999 is refused. If it created a record instead, a client with a stale id
        // would produce duplicates without noticing.
        QCOMPARE(a.status, 404);
    }

    // Bodies are given as raw bytes so that a row can send something post() could not, such as a
    // list, or JSON under another content type.
    void writeRefusals_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");

        // A well-formed object that lacks a required field; the message names the field.
        QTest::newRow("category without name") << "synchronizations/categories" << QByteArray("application/json")
                                               << QByteArray(R"({"status":true})") << 400
                                               << QStringLiteral("El campo \"name\" es requerido.");
        // The head of the document is present but its lines are not, so the sale is refused as a
        // whole.
        QTest::newRow("document without lines")
            << "synchronizations/documents" << QByteArray("application/json")
            << QByteArray(R"({"document_type_id":"03","series":"B001","establishment_id":1})") << 400
            << QStringLiteral("El campo \"document_items\" es requerido.");
        // The body is valid JSON with the required name, so the content type alone is the cause of
        // the refusal.
        QTest::newRow("JSON sent as text/plain") << "synchronizations/categories" << QByteArray("text/plain")
                                                 << QByteArray(R"({"name":"A"})") << 400
                                                 << QStringLiteral("Content-Type debe ser application/json");
        // Valid JSON again, but a list has no fields to check, so it gets a message of its own.
        QTest::newRow("body not an object") << "synchronizations/categories" << QByteArray("application/json")
                                            << QByteArray("[1,2]") << 400
                                            << QStringLiteral("El cuerpo debe ser un objeto JSON");
        // The value has 10 digits where 11 are asked for. The request is well formed and just its
        // value is wrong, which is answered with 422 and not 400.
        QTest::newRow("RUC of 10 digits") << "service/ruc" << QByteArray("application/json")
                                          << QByteArray(R"({"value":"2045678912","maxLength":11})") << 422
                                          << QStringLiteral("El RUC debe tener 11 dígitos");
    }

    // Posts the raw body under the row's content type and checks status, envelope and message. The
    // token is valid throughout, so no refusal can come from the token check.
    void writeRefusals()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_double->seedSampleTenant();
        // Counted before the request, so that the last line can show that a refused document was
        // not stored in part.
        const qint64 documents = m_double->records(QStringLiteral("documents")).size();
        const Answer a = call("POST", route,
                              {{"Authorization", "Bearer " + m_double->validToken().toUtf8()}, {"Content-Type", contentType}},
                              body);
        QCOMPARE(a.status, status);
        QCOMPARE(a.json.value(QStringLiteral("success")), QVariant(false));
        QCOMPARE(a.json.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(m_double->records(QStringLiteral("documents")).size(), documents);
    }

    // Follows a sale as the shop sends it: the document, its electronic submission, then a cash
    // session with the document linked to it, the report and the closing. Each step uses the ids
    // returned by the one before.
    void documentPushGetsBackOfficeIds()
    {
        m_double->seedSampleTenant();
        // The document and its lines are sent without ids. The number, the customer and the
        // payment are the values looked for in the cash report at the end.
        const QVariantMap document{
            {QStringLiteral("document_type_id"), QStringLiteral("03")},
            {QStringLiteral("series"), QStringLiteral("B001")},
            {QStringLiteral("number"), 7},
            {QStringLiteral("establishment_id"), 1},
            {QStringLiteral("date_of_issue"), QStringLiteral("2024-03-15T10:00:00.000")},
            {QStringLiteral("customer_id"), 2},
            {QStringLiteral("total"), 23.6},
            {QStringLiteral("document_items"),
             QVariantList{QVariantMap{{QStringLiteral("item_id"), 1}}, QVariantMap{{QStringLiteral("item_id"), 2}}}},
            {QStringLiteral("document_payments"),
             QVariantList{QVariantMap{{QStringLiteral("payment_method_type_id"), QStringLiteral("01")},
                                      {QStringLiteral("payment"), 23.6}}}},
        };
        Answer a = post(QStringLiteral("synchronizations/documents"), document, jsonWith(m_double->validToken()));
        QCOMPARE(a.status, 200);
        const QVariantMap stored = a.json.value(QStringLiteral("data")).toMap();
        const qint64 id = stored.value(QStringLiteral("id")).toLongLong();
        // The stored document gives its id under "remote_id" too.
        QCOMPARE(stored.value(QStringLiteral("remote_id")).toLongLong(), id);
        const QVariantList lines = stored.value(QStringLiteral("document_items")).toList();
        QCOMPARE(lines.size(), 2);
        // The lines receive ids of their own, 1 and 2 on a fresh server, and each one points back
        // to the document through "document_id".
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("id")).toLongLong(), 1);
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("id")).toLongLong(), 2);
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("document_id")).toLongLong(), id);

        // The electronic submission reports the new state and keeps it.
        a = get(QStringLiteral("synchronizations/documents/send_xml/%1/1").arg(id), bearer(m_double->validToken()));
        // Here "data" is the state code itself and not a record. The stored document is read next,
        // to show that the new state was kept and not just reported.
        QCOMPARE(a.json.value(QStringLiteral("data")).toString(), QStringLiteral("05"));
        QCOMPARE(m_double->record(QStringLiteral("documents"), id)->value(QStringLiteral("state_type_id")).toString(),
                 QStringLiteral("05"));

        // A cash session, its link to the document, the report and the closing.
        a = post(QStringLiteral("synchronizations/cash"),
                 {{QStringLiteral("user_id"), m_double->userId()},
                  {QStringLiteral("date_opening"), QStringLiteral("2024-03-15T08:00:00.000")},
                  {QStringLiteral("time_opening"), QStringLiteral("08:00:00")},
                  {QStringLiteral("beginning_balance"), 100.0},
                  {QStringLiteral("state"), true}},
                 jsonWith(m_double->validToken()));
        // A failed creation would give 0 here; the open-cash check below would then not find the
        // session.
        const qint64 cashId = a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        // The link belongs to a document, so the sale note is sent as null. Without this step the
        // report would have no documents to list.
        a = post(QStringLiteral("cash/cash_document"),
                 {{QStringLiteral("cash_id"), cashId}, {QStringLiteral("document_id"), id},
                  {QStringLiteral("sale_note_id"), QVariant()}},
                 jsonWith(m_double->validToken()));
        QCOMPARE(a.status, 200);
        QVERIFY(a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong() > 0);

        // This route takes the id of the user, while the report and the closing take the id of the
        // cash session. The two are easy to mix up.
        a = get(QStringLiteral("cash/%1/open-cash").arg(m_double->userId()), bearer(m_double->validToken()));
        QCOMPARE(a.status, 200);
        QCOMPARE(Cash::fromMap(a.json.value(QStringLiteral("data")).toMap()).id, std::optional<qint64>(cashId));

        a = get(QStringLiteral("cash/report?cash_id=%1&establishment_id=1").arg(cashId), bearer(m_double->validToken()));
        QCOMPARE(a.status, 200);
        // The report is put together from several records: the number from the linked document,
        // the customer's name from customer_id 2, the payment method's description from its code
        // "01", and the seller from the session's user.
        const CashReport report = CashReport::fromMap(a.json.value(QStringLiteral("data")).toMap());
        QCOMPARE(report.documents.size(), 1);
        QCOMPARE(report.documents.first().number, 7);
        QCOMPARE(report.documents.first().customer, QStringLiteral("María Quispe Huamán"));
        QCOMPARE(report.paymentMethods.size(), 1);
        QCOMPARE(report.paymentMethods.first().description, QStringLiteral("Efectivo"));
        QCOMPARE(report.seller, QStringLiteral("Cajero Demo"));

        // Closing is a GET although it changes the session. The proof lies in the next request,
        // where the user no longer has an open session and gets 404.
        QCOMPARE(get(QStringLiteral("cash/close/%1").arg(cashId), bearer(m_double->validToken())).status, 200);
        QCOMPARE(get(QStringLiteral("cash/%1/open-cash").arg(m_double->userId()), bearer(m_double->validToken())).status,
                 404);
    }

    // A sale received lowers the stock of each line's product in the sale's
    // establishment by its quantity in base units (times the unit's
    // "quantity_unit", however the snapshot carries it), in the product's
    // stock rows and its own figure, each changed row dated now; its
    // annulment gives the stock back once; a sale received annulled moves
    // nothing.
    void aReceivedSaleMovesTheStock_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QVariant>("unit"); // the presentation's quantity_unit, or none
        QTest::addColumn<bool>("snapshotAsText");
        QTest::addColumn<int>("establishment");
        QTest::addColumn<double>("first");  // stock left in warehouse 1
        QTest::addColumn<double>("second"); // and in warehouse 2
        const QString yogur = QStringLiteral("Yogur de fresa 1 L");     // 20 and 10
        const QString aceite = QStringLiteral("Aceite vegetal 1 L"); // 36 and 18
        // 20 - 15 = 5 in warehouse 1; warehouse 2 keeps its 10. A line without a presentation
        // counts in base units.
        QTest::newRow("units") << yogur << 15.0 << QVariant() << false << 1 << 5.0 << 10.0;
        // Quantities need not be whole: 20 - 0.5 = 19.5.
        QTest::newRow("a fraction") << yogur << 0.5 << QVariant() << false << 1 << 19.5 << 10.0;
        // 2 boxes of 12 are 24 base units: 36 - 24 = 12. The factor arrives as text and has to be
        // converted.
        QTest::newRow("boxes of twelve") << aceite << 2.0 << QVariant(QStringLiteral("12")) << false << 1 << 12.0 << 18.0;
        // The same factor as a number: 36 - 1 x 12 = 24.
        QTest::newRow("factor as a number") << aceite << 1.0 << QVariant(12.0) << false << 1 << 24.0 << 18.0;
        // The product snapshot itself is a JSON string here and has to be decoded before its
        // factor can be read. The result must equal that of the row above.
        QTest::newRow("snapshot as text") << aceite << 1.0 << QVariant(QStringLiteral("12")) << true << 1 << 24.0 << 18.0;
        // A factor that is not a number counts as 1: 36 - 1 = 35. The sale is still accepted and
        // the stock still moves.
        QTest::newRow("unreadable factor") << aceite << 1.0 << QVariant(QStringLiteral("caja")) << false << 1 << 35.0
                                          << 18.0;
        // A sale in establishment 2 takes from warehouse 2: 10 - 3 = 7, and warehouse 1 stays at
        // 20.
        QTest::newRow("other establishment") << yogur << 3.0 << QVariant() << false << 2 << 20.0 << 7.0;
    }

    // Measures the stock in each place it is kept, posts the sale, annuls it twice and finally
    // posts one that is already annulled, measuring again after each step.
    void aReceivedSaleMovesTheStock()
    {
        QFETCH(QString, product);
        QFETCH(double, quantity);
        QFETCH(QVariant, unit);
        QFETCH(bool, snapshotAsText);
        QFETCH(int, establishment);
        QFETCH(double, first);
        QFETCH(double, second);
        m_double->seedSampleTenant();
        m_double->seedSampleCatalogue();
        // Looked up by description, so the rows do not depend on the order in which the catalogue
        // is numbered. 0 means not found and is refused before it is used.
        qint64 itemId = 0;
        for (const QVariantMap &item : m_double->records(QStringLiteral("items")))
            if (item.value(QStringLiteral("description")).toString() == product)
                itemId = item.value(QStringLiteral("id")).toLongLong();
        QVERIFY(itemId > 0);
        // Collects the figures for one warehouse from each place that holds them: the rows of
        // "itemWarehouse", the rows embedded in the product, and the product's own stock.
        // Comparing the list as a whole catches a place that was forgotten.
        const auto shelf = [&](qint64 warehouse) {
            QList<double> seen;
            for (const QVariantMap &row : m_double->records(QStringLiteral("itemWarehouse")))
                if (row.value(QStringLiteral("item_id")).toLongLong() == itemId
                    && row.value(QStringLiteral("warehouse_id")).toLongLong() == warehouse)
                    seen.append(row.value(QStringLiteral("stock")).toDouble());
            // The record is dereferenced without a check, which relies on itemId having been found
            // above.
            const QVariantMap item = *m_double->record(QStringLiteral("items"), itemId);
            for (const QVariant &row : item.value(QStringLiteral("item_warehouses")).toList())
                if (row.toMap().value(QStringLiteral("warehouse_id")).toLongLong() == warehouse)
                    seen.append(row.toMap().value(QStringLiteral("stock")).toDouble());
            // The product's own figure follows warehouse 1, so it is left out of the list for
            // warehouse 2.
            if (warehouse == 1)
                seen.append(item.value(QStringLiteral("stock")).toDouble());
            return seen;
        };
        const QList<double> before1 = shelf(1), before2 = shelf(2);
        // One separate row, one embedded row and the product's own figure make 3; warehouse 2 has
        // no third. Fixing the sizes now means that a missing row cannot go unnoticed later.
        QCOMPARE(before1.size(), 3);
        QCOMPARE(before2.size(), 2);
        // Read before the sale, as the sale dates the product anew. It serves below as the time of
        // the last pull, and because that filter wants strictly later changes, the clock has to
        // move on in between.
        const QString seededAt = m_double->record(QStringLiteral("items"), itemId)->value(QStringLiteral("updated_at")).toString();
        m_double->setClockOffset(60); // the sale's changes carry a later time than the seed's

        QVariantMap snapshot{{QStringLiteral("id"), itemId}, {QStringLiteral("description"), product}};
        // An invalid variant stands for "no presentation". The key is then left out altogether
        // instead of being sent as null.
        if (unit.isValid())
            snapshot.insert(QStringLiteral("presentation"), QVariantMap{{QStringLiteral("quantity_unit"), unit}});
        // The line carries the product twice, as an id and as a snapshot. The snapshot goes either
        // as an object or as its JSON text, depending on the row.
        const QVariantMap sale{
            {QStringLiteral("document_type_id"), QStringLiteral("03")},
            {QStringLiteral("series"), QStringLiteral("B001")},
            {QStringLiteral("establishment_id"), establishment},
            {QStringLiteral("state_type_id"), QStringLiteral("01")},
            {QStringLiteral("document_items"),
             QVariantList{QVariantMap{{QStringLiteral("item_id"), itemId},
                                      {QStringLiteral("quantity"), quantity},
                                      {QStringLiteral("item"), snapshotAsText ? QVariant(QString::fromUtf8(Json::encode(snapshot)))
                                                                              : QVariant(snapshot)}}}},
        };
        const Headers auth = jsonWith(m_double->validToken());
        Answer a = post(QStringLiteral("synchronizations/documents"), sale, auth);
        QCOMPARE(a.status, 200);
        const qint64 saleId = a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        // Makes the list shelf() should return when its places agree: all(5.0, 3) is 5, 5, 5.
        const auto all = [](double v, int n) { return QList<double>(n, v); };
        QCOMPARE(shelf(1), all(first, 3));
        QCOMPARE(shelf(2), all(second, 2));
        // A pull of the changes since the seed brings the product again.
        a = get(QStringLiteral("synchronizations/items?last_sync_time=") + QString::fromLatin1(QUrl::toPercentEncoding(seededAt)),
                bearer(m_double->validToken()));
        // Exactly one product comes back: the sold one is dated anew and the rest of the catalogue
        // keeps its date from the seed.
        QCOMPARE(idsOf(a.json.value(QStringLiteral("data"))), QList<qint64>{itemId});

        // Annulled (sent whole, as the shop sends it): given back, once.
        QVariantMap annulled = sale;
        // "11" is the state listed as "Anulado" in the sample tenant. The rest of the sale is sent
        // unchanged.
        annulled.insert(QStringLiteral("state_type_id"), QStringLiteral("11"));
        // The second pass repeats the annulment as a client might after a lost answer. In the
        // first row the stock goes 20, 5, 20 and must stay at 20; giving it back twice would make
        // 35.
        for (int time = 0; time < 2; ++time) {
            a = post(QStringLiteral("synchronizations/documents/%1").arg(saleId), annulled, auth);
            QCOMPARE(a.status, 200);
            QCOMPARE(shelf(1), before1);
            QCOMPARE(shelf(2), before2);
        }
        // Received already annulled: nothing moves.
        QCOMPARE(post(QStringLiteral("synchronizations/documents"), annulled, auth).status, 200);
        // This sale had no id in its route, so it is a new document. It neither takes stock on
        // arrival nor gives any back, as it never took any.
        QCOMPARE(shelf(1), before1);
        QCOMPARE(shelf(2), before2);
    }

    // A stock row the shop sends (named as the shop names it: its own
    // "item_id", the back office's product as "remote_item_id") is kept
    // with that product: the product read alone lists it, a pull of the
    // changes since before it brings the product, and the product's one row
    // per warehouse is replaced by the next row for that warehouse (sent as
    // a creation again or as an update), beside another warehouse's row; a
    // sale then moves the row kept.
    void aStockRowSentIsKeptWithItsProduct()
    {
        m_double->seedSampleTenant();
        const Headers auth = jsonWith(m_double->validToken());
        // A product made by a plain POST, in a tenant without the sample catalogue, so that the
        // stock rows counted below are those this test sends.
        Answer a = post(QStringLiteral("synchronizations/items"),
                        {{QStringLiteral("description"), QStringLiteral("Miel de abeja 250 g")},
                         {QStringLiteral("warehouse_id"), 1}},
                        auth);
        QCOMPARE(a.status, 200);
        const qint64 productId = a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong();
        // Remembered as the time of the last pull: the request further down must bring the product
        // although nothing but its stock row was sent since.
        const QString madeAt = a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("updated_at")).toString();
        m_double->setClockOffset(60); // the rows come later than the product

        // Sends one stock row and returns its id, or the negative status on failure: a 404 gives
        // -404. That can never equal a real id, and it shows the cause when a comparison fails.
        const auto send = [&](qint64 warehouse, double stock, std::optional<qint64> rowId) {
            ItemWarehouse row;
            row.itemId = 77; // the shop's own id of the product
            row.remoteItemId = productId;
            row.warehouseId = warehouse;
            row.stock = stock;
            // Starts from the shop's own mapping, so the keys are the ones a client sends.
            // "remote_id" is dropped, and "id" is present only for an update.
            QVariantMap body = row.toMapForApi();
            body.remove(QStringLiteral("remote_id"));
            if (rowId)
                body.insert(QStringLiteral("id"), *rowId);
            else
                body.remove(QStringLiteral("id"));
            const Answer sent = post(QStringLiteral("synchronizations/itemWarehouse"), body, auth);
            return sent.status == 200 ? sent.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("id")).toLongLong()
                                      : -sent.status;
        };
        // "row id: warehouse x stock" of each row the product lists, read
        // with the shop's own reader.
        const auto shelf = [&] {
            // Reads the product over HTTP, not from the double's store, so it sees what a client
            // sees. Stock is printed in short form: 8.0 becomes "8".
            QStringList rows;
            const Answer read = get(QStringLiteral("synchronizations/items/%1").arg(productId), auth);
            // A reader that throws becomes a line of text, so the comparison fails showing the
            // reason instead of the exception leaving the lambda.
            try {
                for (const ItemWarehouse &row : Item::fromMap(read.json.value(QStringLiteral("data")).toMap()).itemWarehouses)
                    rows << QStringLiteral("%1: %2 x %3").arg(row.id.value_or(0)).arg(row.warehouseId).arg(row.stock);
            } catch (const std::exception &e) {
                rows << QString::fromUtf8(e.what());
            }
            return rows;
        };

        const qint64 first = send(1, 8.0, std::nullopt);
        QVERIFY(first > 0);
        QCOMPARE(shelf(), QStringList{QStringLiteral("%1: 1 x 8").arg(first)});
        // The stored row names the back office's product and not the 77 that the shop sent as its
        // own "item_id".
        QCOMPARE(m_double->record(QStringLiteral("itemWarehouse"), first)->value(QStringLiteral("item_id")).toLongLong(),
                 productId);
        a = get(QStringLiteral("synchronizations/items?last_sync_time=") + QString::fromLatin1(QUrl::toPercentEncoding(madeAt)),
                auth);
        // Receiving a stock row dates the product itself anew, otherwise a device that pulls
        // products by time would miss the change.
        QCOMPARE(idsOf(a.json.value(QStringLiteral("data"))), QList<qint64>{productId});

        // A second creation for the same warehouse returns the first row's id: it replaces the
        // stock, 8 becoming 5, and adds no row.
        QCOMPARE(send(1, 5.0, std::nullopt), first);
        QCOMPARE(shelf(), QStringList{QStringLiteral("%1: 1 x 5").arg(first)});
        // The same replacement through an explicit id, now to 3.
        QCOMPARE(send(1, 3.0, first), first);
        // Another warehouse gets a row of its own, with a later id, and leaves the first row
        // alone.
        const qint64 second = send(2, 4.0, std::nullopt);
        QVERIFY(second > first);
        QCOMPARE(shelf(), QStringList({QStringLiteral("%1: 1 x 3").arg(first), QStringLiteral("%1: 2 x 4").arg(second)}));
        // Four rows were sent, three of them for warehouse 1, and two are left.
        QCOMPARE(m_double->records(QStringLiteral("itemWarehouse")).size(), 2);
        // The product's own stock follows warehouse 1 and is not a sum: 3, where both warehouses
        // together would give 7.
        QCOMPARE(m_double->record(QStringLiteral("items"), productId)->value(QStringLiteral("stock")).toDouble(), 3.0);

        // The line has no product snapshot, so the quantity counts in base units: 3 - 1 = 2 in
        // warehouse 1, while warehouse 2 keeps its 4.
        a = post(QStringLiteral("synchronizations/documents"),
                 {{QStringLiteral("document_type_id"), QStringLiteral("03")},
                  {QStringLiteral("series"), QStringLiteral("B001")},
                  {QStringLiteral("establishment_id"), 1},
                  {QStringLiteral("state_type_id"), QStringLiteral("01")},
                  {QStringLiteral("document_items"),
                   QVariantList{QVariantMap{{QStringLiteral("item_id"), productId}, {QStringLiteral("quantity"), 1.0}}}}},
                 auth);
        QCOMPARE(a.status, 200);
        QCOMPARE(shelf(), QStringList({QStringLiteral("%1: 1 x 2").arg(first), QStringLiteral("%1: 2 x 4").arg(second)}));
        // The separate row moved together with the one embedded in the product, which shelf() has
        // just shown.
        QCOMPARE(m_double->record(QStringLiteral("itemWarehouse"), first)->value(QStringLiteral("stock")).toDouble(), 2.0);
    }

    // Every record of the sample tenant goes through the product's readers.
    void sampleTenantIsReadable()
    {
        m_double->seedSampleTenant();
        // Three products, each with two unit types and two warehouse rows; the counts further down
        // follow from this.
        m_double->seedItems(3);
        const Headers auth = bearer(m_double->validToken());
        // The model readers throw on data they cannot take. Many calls below drop their result for
        // that reason: not throwing is the check.
        try {
            Answer a = get(QStringLiteral("synchronizations/companies"), auth);
            const Company company = Company::fromMap(a.json.value(QStringLiteral("data")).toMap());
            QVERIFY(!company.name.isEmpty());
            // The logo is stored as a path without a leading slash. Adding one sends the request
            // to the server's root, where files are served without a token.
            QCOMPARE(get(QLatin1Char('/') + *company.logo).status, 200);
            // Unchanged since the given time: no content.
            QCOMPARE(get(QStringLiteral("synchronizations/companies?last_sync_time=2999-01-01T00:00:00Z"), auth).status,
                     204);

            a = get(QStringLiteral("synchronizations/establishments/records"), auth);
            // This route answers a bare array, so the body is decoded again; the json field would
            // be empty. The same holds in reverse for the single record below, which is read from
            // the top level.
            QCOMPARE(Json::decode(a.body).toList().size(), 2);
            for (const QVariant &e : Json::decode(a.body).toList())
                Establishment::fromMap(e.toMap());
            a = get(QStringLiteral("synchronizations/establishments/record/2"), auth);
            QCOMPARE(Establishment::fromMap(a.json).code, QStringLiteral("0001"));

            a = get(QStringLiteral("synchronizations/series?column=number&value=&Page=1&PageSize=10&around=1"), auth);
            // An empty search value filters nothing, so all four series of the tenant are on the
            // page.
            QCOMPARE(a.json.value(QStringLiteral("data")).toList().size(), 4);
            for (const QVariant &s : a.json.value(QStringLiteral("data")).toList())
                Serie::fromMap(s.toMap());

            // Both configurations come without an envelope, so the whole answer goes to the
            // reader.
            Configuration::fromMap(get(QStringLiteral("synchronizations/configurations"), auth).json);
            InventoryConfiguration::fromMap(
                get(QStringLiteral("synchronizations/configurations/inventory-configurations"), auth).json);

            a = get(QStringLiteral("synchronizations/configurations/tables"), auth);
            // The answer holds ten lists in one object. Adding or removing a list in the double
            // means changing this number.
            QCOMPARE(a.json.size(), 10);
            for (const QVariant &v : a.json.value(QStringLiteral("person_types")).toList())
                PersonTypes::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("document_types")).toList())
                CatDocumentTypes::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("affectation_igv_types")).toList())
                CatAffectationIgvTypes::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("identity_document_types")).toList())
                CatIdentityDocumentTypes::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("currency_types")).toList())
                CatCurrencyTypes::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("cat_payment_method_types")).toList())
                CatPaymentMethodTypes::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("unitTypes")).toList())
                CatUnitType::fromApi(v.toMap());
            for (const QVariant &v : a.json.value(QStringLiteral("payment_method_types")).toList())
                PaymentMethodType::fromMap(v.toMap());
            // Every state a sale can reach, named as the documents screen names it.
            QStringList states;
            for (const QVariant &v : a.json.value(QStringLiteral("state_types")).toList()) {
                const StateType state = StateType::fromMap(v.toMap());
                // Code and description are joined so that one comparison covers both, and the
                // order of the states as well.
                states << state.id.value_or(QString()) + QLatin1Char(' ') + state.description;
            }
            QCOMPARE(states, (QStringList{"01 Registrado", "03 Enviado", "05 Aceptado", "07 Observado", "09 Rechazado",
                                          "11 Anulado", "13 Por anular"}));
            for (const QVariant &v : a.json.value(QStringLiteral("cat_permissions")).toList())
                CatPermission::fromMap(v.toMap());
            // Sent without a token on purpose, as catalogues do not ask for one.
            a = get(QStringLiteral("synchronizations/catalogs?tableName=cat_unit_types&columnName=description"));
            QCOMPARE(a.json.value(QStringLiteral("data")).toList().first().toMap().value(QStringLiteral("id")),
                     QVariant(QStringLiteral("NIU")));

            a = get(QStringLiteral("synchronizations/users?Page=1&PageSize=10"), auth);
            const User user = User::fromMap(a.json.value(QStringLiteral("data")).toList().first().toMap());
            QCOMPARE(user.email, std::optional<QString>(m_double->userEmail()));
            a = get(QStringLiteral("synchronizations/users/%1/module-values").arg(m_double->userId()), auth);
            // The modules are given as plain names; without "pos" among them this check would
            // fail.
            QVERIFY(a.json.value(QStringLiteral("values")).toList().contains(QStringLiteral("pos")));

            a = get(QStringLiteral("synchronizations/persons/customers/remote/1"), auth);
            QCOMPARE(Person::fromMap(a.json.value(QStringLiteral("data")).toMap()).number, QStringLiteral("99999999"));
            a = get(QStringLiteral("synchronizations/categories?Page=1&PageSize=10"), auth);
            for (const QVariant &c : a.json.value(QStringLiteral("data")).toList())
                Category::fromMap(c.toMap());

            a = get(QStringLiteral("synchronizations/items?column=description&value=&Page=1&PageSize=100"), auth);
            // An empty search value again matches everything, so the total is the three products
            // seeded above.
            QCOMPARE(a.json.value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toLongLong(), 3);
            for (const QVariant &v : a.json.value(QStringLiteral("data")).toList()) {
                const Item item = Item::fromMap(v.toMap());
                QCOMPARE(item.itemUnitTypes.size(), 2);
                QCOMPARE(item.itemWarehouses.size(), 2);
                // The second presentation holds 12 base units, the kind of factor by which a
                // sale's quantity is multiplied.
                QCOMPARE(item.itemUnitTypes.at(1).quantityUnit, std::optional<double>(12.0));
            }
            a = get(QStringLiteral("synchronizations/itemWarehouse?Page=1&PageSize=20"), auth);
            // Three products in two warehouses make 6 rows.
            QCOMPARE(a.json.value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toLongLong(), 6);

            a = post(QStringLiteral("service/ruc"), {{QStringLiteral("value"), QStringLiteral("20456789123")},
                                                     {QStringLiteral("maxLength"), 11}},
                     jsonWith(m_double->validToken()));
            const SunatApiResponse ruc = SunatApiResponse::fromJson(a.json);
            // Checked before the data is dereferenced on the next line, as a refused lookup has
            // none.
            QVERIFY(ruc.success);
            QCOMPARE(ruc.data->razonSocial, QStringLiteral("DISTRIBUIDORA LOS ANDES S.A.C."));
            a = post(QStringLiteral("service/dni"), {{QStringLiteral("value"), QStringLiteral("45678912")},
                                                     {QStringLiteral("maxLength"), 8}},
                     jsonWith(m_double->validToken()));
            QCOMPARE(ServiceResponse::fromJson(a.json).data->nombre, QStringLiteral("QUISPE HUAMÁN MARÍA"));
            // A number the double does not know. The answer is still readable and says success
            // false, with no data in it, so a client has to look at the flag before using the
            // data.
            a = post(QStringLiteral("service/dni"), {{QStringLiteral("value"), QStringLiteral("11111111")},
                                                     {QStringLiteral("maxLength"), 8}},
                     jsonWith(m_double->validToken()));
            const ServiceResponse none = ServiceResponse::fromJson(a.json);
            QVERIFY(!none.success);
            QVERIFY(!none.data);
        } catch (const std::exception &e) {
            // Turns the exception into an ordinary failure with its text. Left uncaught, it would
            // end the whole run and not just this test.
            QFAIL(e.what());
        }
    }

    // Sends a form with two text fields and a file, then fetches the file back. A second form,
    // sent with a content type that lacks the boundary, has to be refused.
    void imageUpload()
    {
        const QByteArray png = QByteArray::fromBase64(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNoAAAAggCBd81ytgAAAABJRU5ErkJggg==");
        // Builds a new form for each call, since a form belongs to one request. The flag chooses
        // whether Qt's content type is replaced.
        const auto upload = [&](bool overrideType) {
            // On the heap because the body is read while the request is being sent, after post()
            // has returned.
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            // Adds one part. The file name appears in the part's header only when one is given,
            // which is what marks a part as a file and not a plain field.
            const auto field = [form](const QByteArray &name, const QByteArray &value, const QByteArray &file = {}) {
                QHttpPart part;
                QByteArray disposition = "form-data; name=\"" + name + "\"";
                if (!file.isEmpty())
                    disposition += "; filename=\"" + file + "\"";
                part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
                part.setBody(value);
                form->append(part);
            };
            field("Name", "foto.png");
            field("UniqueName", "1700000000_foto.png");
            field("file", png, "1700000000_foto.png");
            QNetworkRequest request = makeRequest(m_double->apiUrl() + QStringLiteral("synchronizations/items/upload"),
                                                  bearer(m_double->validToken()));
            // Qt adds its own header, with the boundary in it, only when the request has none.
            // Setting it by hand thus loses the boundary, and the parts can no longer be told
            // apart.
            if (overrideType)
                request.setRawHeader("Content-Type", "multipart/form-data");
            QNetworkReply *reply = m_nam->post(request, form);
            // Ties the form's life to the reply: it stays until the transfer is over and goes when
            // await() has the reply deleted.
            form->setParent(reply);
            return await(reply);
        };

        Answer a = upload(false);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.json.value(QStringLiteral("data")).toMap().value(QStringLiteral("filename")).toString(),
                 QStringLiteral("1700000000_foto.png"));
        // Compared byte for byte in the store and then as served, so damage on the way in or out
        // would show.
        QCOMPARE(m_double->uploadedFile(QStringLiteral("1700000000_foto.png")), png);
        QCOMPARE(get(QStringLiteral("/storage/uploads/items/1700000000_foto.png")).body, png);

        // A form whose media type lost its boundary cannot be read.
        a = upload(true);
        QCOMPARE(a.status, 400);
    }

    // Makes three requests (a list, a write, and one without a token) and then reads back what the
    // log kept of each.
    void requestLog()
    {
        seedCategories();
        get(QStringLiteral("synchronizations/categories?column=name&value=a%20b&Page=2"), bearer(m_double->validToken()));
        post(QStringLiteral("synchronizations/categories"), {{QStringLiteral("name"), QStringLiteral("Ñ")}},
             jsonWith(m_double->validToken()));
        get(QStringLiteral("synchronizations/items"));

        // Held in a local list, which the references below point into.
        const QList<BackofficeDouble::Request> all = m_double->requests();
        QCOMPARE(all.size(), 3);
        const BackofficeDouble::Request &list = all.at(0);
        QCOMPARE(list.method, QStringLiteral("GET"));
        // The path keeps the API prefix and leaves out the query; route() gives the form used in
        // patterns, without the prefix.
        QCOMPARE(list.path, QStringLiteral("/api/synchronizations/categories"));
        QCOMPARE(list.route(), QStringLiteral("synchronizations/categories"));
        // Sent as a%20b, so the log gives decoded values.
        QCOMPARE(list.queryValue(QStringLiteral("value")), QStringLiteral("a b"));
        // The keys come out in the map's order and not in the order sent: capitals sort before
        // small letters, so "Page" is first.
        QCOMPARE(list.queryMap().keys(), (QStringList{"Page", "column", "value"}));
        QCOMPARE(list.bearerToken(), m_double->validToken());
        QCOMPARE(list.status, 200);

        const BackofficeDouble::Request &write = all.at(1);
        QCOMPARE(write.method, QStringLiteral("POST"));
        // Asked for in lower case although it was sent as "Content-Type": header names are
        // compared without regard to case.
        QCOMPARE(write.header("content-type"), QByteArray("application/json"));
        // A letter outside ASCII checks that the body was kept and decoded as UTF-8.
        QCOMPARE(write.jsonObject().value(QStringLiteral("name")).toString(), QStringLiteral("Ñ"));

        // Refused requests are logged too, with their status, so a test can count the attempts of
        // a client that was turned away.
        QCOMPARE(all.at(2).status, 401);
        QVERIFY(!all.at(2).hasHeader("Authorization"));
        QVERIFY(all.at(0).sequence < all.at(1).sequence && all.at(1).sequence < all.at(2).sequence);

        // Both GETs match, the answered and the refused one: the filter looks at method and route
        // and not at the outcome.
        QCOMPARE(m_double->requests(QStringLiteral("GET"), QStringLiteral("synchronizations/*")).size(), 2);
        QCOMPARE(m_double->requests(QStringLiteral("POST"), QStringLiteral("**")).size(), 1);
        // An empty method stands for any, so the GET and the POST on categories are both counted.
        QCOMPARE(m_double->requests(QString(), QStringLiteral("synchronizations/categories")).size(), 2);
        m_double->clearRequests();
        QVERIFY(m_double->requests().isEmpty());
    }

    // Starts the stand-alone program built on the same back office, reads from its output where it
    // listens and who may sign in, and uses it from outside like any client.
    void sandboxProgram()
    {
        // Found relative to the test's own executable and not to the working directory, which
        // depends on how the test is started. If it has not been built, the test is skipped and
        // not failed.
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../support/backoffice-sandbox");
        if (!QFileInfo::exists(program))
            QSKIP("backoffice-sandbox is not built beside this test");
        QProcess sandbox;
        // Called before start(), so it is in place by the time the child process runs.
        TestSupport::endWithThisProcess(sandbox);
        // Port 0 lets the system pick a free one, so several runs do not collide; the real number
        // is read from the program's first line.
        sandbox.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                                QStringLiteral("--items"), QStringLiteral("4")});
        QVERIFY(sandbox.waitForStarted(5000));
        // Waits for a complete line, as output may arrive in pieces and half a line would not
        // match the pattern.
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.canReadLine(), 10000);
        const QString first = QString::fromUtf8(sandbox.readLine()).trimmed();
        static const QRegularExpression listening(QStringLiteral("^listening on (\\d+)$"));
        const QRegularExpressionMatch m = listening.match(first);
        // On failure the line itself is printed, which shows what the program said instead.
        QVERIFY2(m.hasMatch(), qPrintable(first));
        // The tenant's user, then a cashier for each of two tills.
        QList<QStringList> logins;
        // Each line has four words separated by spaces. The first is "user", the second the name
        // to sign in with and the fourth its password.
        for (int n = 0; n < 3; ++n) {
            QTRY_VERIFY_WITH_TIMEOUT(sandbox.canReadLine(), 5000);
            logins.append(QString::fromUtf8(sandbox.readLine()).trimmed().split(QLatin1Char(' ')));
            QCOMPARE(logins.last().size(), 4);
            QCOMPARE(logins.last().at(0), QStringLiteral("user"));
        }
        // A reference into the list, which must therefore not grow from here on.
        const QStringList &login = logins.first();

        // This is the address of the child process. The double that init() started is another
        // server and takes no part in the requests below.
        const QString api = QStringLiteral("http://127.0.0.1:%1/api/").arg(m.captured(1));
        // Takes one of the lines read above and signs in with its second and fourth words.
        const auto signIn = [&](const QStringList &user) {
            return await(m_nam->post(makeRequest(api + QStringLiteral("auth/login"), {{"Content-Type", "application/json"}}),
                                     Json::encode(QVariantMap{{QStringLiteral("username"), user.at(1)},
                                                              {QStringLiteral("password"), user.at(3)}})));
        };
        Answer a = signIn(login);
        QCOMPARE(a.status, 200);
        const Headers auth = bearer(a.json.value(QStringLiteral("token")).toString());
        a = await(m_nam->get(makeRequest(api + QStringLiteral("synchronizations/items?PageSize=2&Page=2"), auth)));
        QCOMPARE(a.json.value(QStringLiteral("meta")).toMap().value(QStringLiteral("totalCount")).toLongLong(), 4);
        // Four items in pages of two: the second page holds 3 and 4.
        QCOMPARE(idsOf(a.json.value(QStringLiteral("data"))), (QList<qint64>{3, 4}));

        // Each cashier signs in at the back office, and the users the devices
        // pull carry a password hash that a shop server checks each one's
        // own password against (and not another's): neither is an
        // administrator.
        a = await(m_nam->get(makeRequest(api + QStringLiteral("synchronizations/users?Page=1&PageSize=10"), auth)));
        QCOMPARE(a.status, 200);
        // Keyed by address, which is what links a record to its printed line. Two records with the
        // same address would collapse into one, and the count of 3 would fail.
        QMap<QString, QVariantMap> users;
        for (const QVariant &user : a.json.value(QStringLiteral("data")).toList())
            users.insert(user.toMap().value(QStringLiteral("email")).toString(), user.toMap());
        QCOMPARE(users.size(), 3);
        // Starts with the tenant user's id and gains one per cashier. A set drops repeats, so its
        // size at the end shows whether the three ids differ.
        QSet<qint64> ids{users.value(login.at(1)).value(QStringLiteral("id")).toLongLong()};
        for (int n = 1; n < 3; ++n) {
            const QStringList &cashier = logins.at(n);
            QCOMPARE(signIn(cashier).status, 200);
            QVERIFY2(users.contains(cashier.at(1)), qPrintable(cashier.at(1)));
            // The record as a device receives it. Unlike the sign-in answer, this list does carry
            // the hash and the salt, which a shop server needs to check passwords by itself.
            const QVariantMap user = users.value(cashier.at(1));
            const QVariant hash = user.value(QStringLiteral("password_hash"));
            const QVariant salt = user.value(QStringLiteral("password_salt"));
            QVERIFY(verifyPasswordHash(cashier.at(3), hash, salt));
            // 3 - n is the other cashier: 2 for 1, and 1 for 2. A hash that accepted any password
            // would pass the line above and fail here.
            QVERIFY(!verifyPasswordHash(logins.at(3 - n).at(3), hash, salt));
            QVERIFY(!verifyPasswordHash(login.at(3), hash, salt));
            QVERIFY(user.value(QStringLiteral("type")).toString().toLower() != QStringLiteral("admin"));
            // The cashiers are not administrators but are given as many modules as the tenant's
            // user.
            QCOMPARE(user.value(QStringLiteral("module_user")).toList().size(),
                     users.value(login.at(1)).value(QStringLiteral("module_user")).toList().size());
            ids.insert(user.value(QStringLiteral("id")).toLongLong());
        }
        QCOMPARE(ids.size(), 3);

        // terminate() is a request which a program may not heed; on Windows, a console program
        // without an event loop does not react to it. After 5 seconds the process is killed, and
        // the last wait lets it be collected before the QProcess object goes.
        sandbox.terminate();
        if (!sandbox.waitForFinished(5000)) {
            sandbox.kill();
            sandbox.waitForFinished(5000);
        }
    }
};

// Gives the tests an application object with an event loop, which the network classes need, but no
// GUI, so they run without a display. The include after it is needed because a Q_OBJECT class is
// defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestBackofficeDouble)
#include "test_backoffice_double.moc"
