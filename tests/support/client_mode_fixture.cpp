/*
 * Runs a shop server and the client device signed in to it inside one test process. The
 * constructor registers the routes, starts the server and then installs an in-memory credential
 * store. Signing in writes the client's preferences, goes through the client's own repository over
 * HTTP and leaves the token in that store.
 */
#include "client_mode_fixture.h"

#include "remote/base_api_provider.h"
#include "remote/auth_provider.h"
#include "remote/auth_repository.h"
#include "core/preferences.h"
#include "remote/credential_store.h"
#include "server/server_routes.h"
#include "memory_credentials.h"

#include <QCoroTask>

namespace {

// Parameters are taken by value so the coroutine keeps its own copies while suspended; any
// exception becomes an empty token.
QCoro::Task<QString> signIn(std::shared_ptr<AuthRepository> repository, QString email, QString password)
{
    try {
        const ResponseAuthModel response = co_await repository->signIn(RequestAuthModel{email, password});
        co_return response.token;
    } catch (...) {
        co_return QString();
    }
}

} // namespace

ClientModeFixture::ClientModeFixture()
{
    addRoutes([](RouteWrapper &wrapper) { registerServerRoutes(wrapper); });
    m_started = start();
    m_store = TestSupport::useMemoryCredentials();
    ApiClientBase::resetSessionHooks();
}

ClientModeFixture::~ClientModeFixture()
{
    // The base fixture is destroyed after this body, so the shared store and hooks are reset
    // first.
    CredentialStore::setShared(nullptr);
    ApiClientBase::resetSessionHooks();
}

QString ClientModeFixture::serverAddress() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString ClientModeFixture::apiUrl() const
{
    return serverAddress() + QStringLiteral("/api/");
}

bool ClientModeFixture::signInAsClient(bool administrator)
{
    // The users exist on the server's side.
    const QString email = administrator ? QStringLiteral("admin@tienda.pe") : QStringLiteral("vendedor@tienda.pe");
    const QString password = administrator ? QStringLiteral("clave-Admin-1") : QStringLiteral("clave-Venta-2");
    // An empty token here ends the attempt before any preference is written.
    if ((administrator ? adminToken() : sellerToken()).isEmpty())
        return false;

    const auto prefs = Preferences::instance();
    prefs->setInt(QStringLiteral("selectedMode"), 1);
    prefs->setString(QStringLiteral("subdomain"), serverAddress());
    prefs->setString(QStringLiteral("last_known_server"), serverAddress());

    auto provider = std::make_shared<AuthProvider>(serverAddress(), nullptr, Logger::shared(), m_store);
    provider->updateBaseUrl(apiUrl());
    auto repository = std::make_shared<AuthRepository>(provider, m_store);
    // waitFor runs an event loop until the coroutine finishes, which lets this ordinary function
    // return its result.
    const QString token = QCoro::waitFor(signIn(repository, email, password));
    if (token.isEmpty())
        return false;
    m_store->setToken(token);
    return true;
}
