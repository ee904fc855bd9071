// Deeply nested JSON sent to the shop server, with and without a token:
// in a body, in the sign-in body and inside the token itself. Each is
// refused with the route's own answer and the server keeps serving.

#include "server/document_routes.h"
#include "server/item_routes.h"
#include "remote/jwt.h"
#include "server_fixture.h"

#include "core/json_codec.h"
#include "local/database_helper.h"
#include "local/sql.h"

#include <QTest>

#include <memory>

namespace {

// `depth` arrays one inside the other.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

qint64 count(const QString &table)
{
    return Sql::scalar(DatabaseHelper::instance().database(), QStringLiteral("SELECT COUNT(*) FROM ") + table)
        .toLongLong();
}

} // namespace

class TestDeepJson : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> f;
    QString token;

    // The server still answers a plain signed-in read.
    void stillServing()
    {
        const HttpResult r = f->get(QStringLiteral("/api/documents"), token);
        QCOMPARE(r.status, 200);
    }

private slots:
    void init()
    {
        f = std::make_unique<ServerFixture>();
        f->addRoutes(&DocumentRoutes::registerRoutes);
        f->addRoutes(&ItemRoutes::registerRoutes);
        QVERIFY(f->start());
        token = f->adminToken();
        QVERIFY(!token.isEmpty());
    }
    void cleanup() { f.reset(); }

    // No token needed: the sign-in body (64 KB is the route's own cap).
    void signInBody_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("a list 32000 deep") << nested(32000);
        QTest::newRow("a member 30000 deep")
            << QByteArray("{\"username\":") + nested(30000) + ",\"password\":\"x\"}";
        QTest::newRow("one level past the limit") << nested(Json::MaxDepth + 1);
    }
    void signInBody()
    {
        QFETCH(QByteArray, body);
        QVERIFY(body.size() < 64 * 1024);
        const HttpResult r = f->request("POST", QStringLiteral("/api/auth/login"), body);
        QCOMPARE(r.status, 400);
        QVERIFY2(r.error().startsWith(QStringLiteral("JSON inválido: ")), qPrintable(r.error()));
        stillServing();
    }

    // No token needed either: the token itself carries the nesting. Its
    // signature is checked before any part of it is decoded. (A token of
    // more than the head's bound, 32 KB, is refused with the head.)
    void nestedToken_data()
    {
        QTest::addColumn<QString>("bearer");
        const QByteArray deep = Jwt::base64UrlEncode(nested(11000));
        const QByteArray header = Jwt::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
        const QByteArray payload = Jwt::base64UrlEncode(R"({"exp":9999999999,"iss":"zorvane.pos.local.server"})");
        const QByteArray signature = Jwt::base64UrlEncode(QByteArray(32, 'x'));
        QTest::newRow("deep header") << QString::fromLatin1(deep + '.' + payload + '.' + signature);
        QTest::newRow("deep payload") << QString::fromLatin1(header + '.' + deep + '.' + signature);
    }
    void nestedToken()
    {
        QFETCH(QString, bearer);
        QVERIFY(bearer.size() > 24 * 1024);
        const HttpResult r = f->get(QStringLiteral("/api/documents"), bearer);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.message(), QStringLiteral("Token inválido o expirado"));
        stillServing();
    }

    // A signed-in device: any write route.
    void signedInWrites()
    {
        const QByteArray deep = nested(100000); // 200 KB
        HttpResult r = f->request("POST", QStringLiteral("/api/documents"), deep, token);
        QCOMPARE(r.status, 400); // the caller's bad input
        // Within the product routes' cap (48 KB).
        const QByteArray record = nested(20000);
        r = f->request("POST", QStringLiteral("/api/items"), "{\"description\":" + record + "}", token);
        QCOMPARE(r.status, 400);
        QVERIFY2(!r.error().isEmpty(), qPrintable(r.error()));
        r = f->request("PUT", QStringLiteral("/api/items/1"), record, token);
        QCOMPARE(r.status, 400);
        QCOMPARE(count(QStringLiteral("documents")), 0);
        QCOMPARE(count(QStringLiteral("items")), 0);
        stillServing();
    }
};

QTEST_GUILESS_MAIN(TestDeepJson)
#include "test_deep_json.moc"
