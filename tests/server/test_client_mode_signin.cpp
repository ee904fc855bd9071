// A client device signs in to the shop server through its own sign-in
// client, and renews its session silently there.

#include "remote/auth_provider.h"
#include "client_mode_fixture.h"
#include "core/preferences.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"

#include <QTest>

class TestClientModeSignIn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signInAndSilentRenewal()
    {
        ClientModeFixture f;
        QVERIFY(f.started());
        QVERIFY(f.signInAsClient());
        const QString token = f.credentials()->token();
        QCOMPARE(JwtService::userIdFromToken(token), QStringLiteral("1"));

        // The re-login credentials were tied to this server: a renewal posts
        // there and brings a new token that opens the routes.
        auto provider = std::make_shared<AuthProvider>(f.serverAddress(), nullptr, Logger::shared(), f.credentials());
        provider->updateBaseUrl(f.apiUrl());
        const auto renewed = QCoro::waitFor(provider->refreshToken());
        QVERIFY(renewed && !renewed->isEmpty());
        QCOMPARE(f.get(QStringLiteral("/api/categories"), *renewed).status, 200);
    }
};

QTEST_GUILESS_MAIN(TestClientModeSignIn)
#include "test_client_mode_signin.moc"
