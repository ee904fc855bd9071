/*
 * Runs the sign-in screen: restores the saved mode and credentials, validates the fields, and
 * signs in along the path m_selectedMode chooses. Mode 0 asks the back office, mode 1 a server the
 * user selected, and mode 2 the device's own database if there is one, else the back office. Each
 * path stores its address and mode before requesting a token, and stores the token before opening
 * the next route. Coroutines hold a QPointer to the controller and test it after a wait before
 * using members again.
 */
#include "sign_in_controller.h"

#include "sign_in_server.h"

#include "ui/widgets/screen_support.h"

#include "ui/widgets/frame_link.h"
#include "ui/pickers/server_address.h"
#include "ui/pickers/server_selection_controller.h"

#include "shell/app_initializer_service.h"
#include "remote/auth_provider.h"
#include "remote/auth_repository.h"
#include "remote/base_api_provider.h"
#include "core/backoffice_address.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/router.h"
#include "core/ui_messages.h"
#include "remote/credential_store.h"
#include "remote/jwt_service.h"
#include "local/database_helper.h"
#include "local/user_local_data_source.h"
#include "models/app_environment.h"
#include "models/app_exception.h"
#include "server/service_discovery_service.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>

namespace {

// Saved values are found by these exact strings, so changing one loses what a device already
// holds. registerSignInBindings() spells out "selectedMode" itself and has to match.
const QString SelectedModeKey = QStringLiteral("selectedMode");
const QString SubdomainKey = QStringLiteral("subdomain");
const QString RemoteUserIdKey = QStringLiteral("remoteUserId");
const QString LastKnownServerKey = QStringLiteral("last_known_server");
const QString RememberMeKey = QStringLiteral("remember_me");
const QString SavedUsernameKey = QStringLiteral("saved_username");
const QString SavedSubdomainKey = QStringLiteral("saved_subdomain");
const QString SavedPasswordKey = QStringLiteral("saved_password");
const QString EstablishmentIdKey = QStringLiteral("establishmentId");

const QString UnconfiguredBackofficeText = QStringLiteral("La dirección del servidor central no está configurada");

} // namespace

SignInController::SignInController(QObject *parent)
    : QObject(parent), m_logger(Logger::shared())
    , m_customer(new FormField(this))
    , m_username(new FormField(this))
    , m_password(new FormField(this))
    , m_server(new SignInServer(*this))
{
}

SignInController::~SignInController() = default;

std::shared_ptr<Preferences> SignInController::prefs() const
{
    return Preferences::instance();
}

void SignInController::onInit()
{
    QPointer<SignInController> self(this);
    // The zero timer defers the work to the event loop, so onInit() returns before any loading
    // begins.
    QTimer::singleShot(0, this, [self] {
        if (self)
            detached(self->initialize(), QStringLiteral("Error al abrir el inicio de sesión"));
    });
}

QCoro::Task<void> SignInController::initialize()
{
    QPointer<SignInController> self(this);
    // The order matters: loadSavedCredentials() tests the mode and whether the customer field is
    // still empty, so the mode and the last known server are loaded before it.
    loadSelectedMode();
    loadPackageInfo();
    co_await m_server->loadLastKnownServer();
    if (!self)
        co_return;
    co_await loadSavedCredentials();
}

void SignInController::loadSelectedMode()
{
    const qint64 mode = prefs()->getIntOr(SelectedModeKey, 2);
    // Both a missing value and one outside 0 to 2 give mode 2; a stored 7, for example, is read as
    // 2. The preference itself is not rewritten.
    m_selectedMode = (mode >= 0 && mode <= 2) ? int(mode) : 2;
    emit selectedModeChanged();
}

void SignInController::loadPackageInfo()
{
    m_appName = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    // An application without a version keeps the value m_appVersion already has.
    if (!version.isEmpty())
        m_appVersion = version;
    emit packageInfoChanged();
}

QCoro::Task<void> SignInController::loadSavedCredentials()
{
    const auto preferences = prefs();
    m_rememberMe = preferences->getBoolOr(RememberMeKey, true);
    emit rememberMeChanged();
    if (!m_rememberMe)
        co_return;
    m_username->setText(preferences->getStringOr(SavedUsernameKey, QString()));

    const auto store = CredentialStore::shared();
    // An older version kept the password in the plain preference file.
    if (const auto plain = preferences->getString(SavedPasswordKey)) {
        // The password is written to the credential store before the plain entry is removed, and
        // before it is read back below. An empty plain entry is removed without overwriting the
        // store. Once the entry is gone, this step is skipped.
        if (!plain->isEmpty())
            store->setSavedPassword(*plain);
        preferences->remove(SavedPasswordKey);
    }
    m_password->setText(store->savedPassword().value_or(QString()));

    const QString subdomain = preferences->getStringOr(SavedSubdomainKey, QString());
    // In modes 0 and 2 the field holds a subdomain, so the saved one replaces its content. In mode
    // 1 it holds a server address, which the saved subdomain must not overwrite; it is used only
    // if the field is empty.
    if (!subdomain.isEmpty() && (m_selectedMode == 0 || m_selectedMode == 2 || m_customer->text().isEmpty()))
        m_customer->setText(subdomain);
    co_return;
}

// Returns whether the sign-in may go on. Callers store the subdomain before their request, so an
// empty token takes it back out here.
bool SignInController::keepToken(const QString &token)
{
    if (token.isEmpty()) {
        prefs()->remove(SubdomainKey);
        return false;
    }
    CredentialStore::shared()->setToken(token);
    // Credentials are remembered only after a token has arrived, so a rejected password does not
    // replace the saved one.
    saveCredentials();
    return true;
}

void SignInController::saveCredentials()
{
    const auto preferences = prefs();
    const auto store = CredentialStore::shared();
    preferences->setBool(RememberMeKey, m_rememberMe);
    if (m_rememberMe) {
        preferences->setString(SavedUsernameKey, m_username->text());
        store->setSavedPassword(m_password->text());
        // In mode 1 the field holds an address, so a subdomain saved earlier in another mode is
        // left as it is.
        if (m_selectedMode == 0 || m_selectedMode == 2)
            preferences->setString(SavedSubdomainKey, m_customer->trimmed());
    } else {
        // Switching the option off also forgets what was saved before. The option itself stays
        // stored, so the next start finds it off.
        preferences->remove(SavedUsernameKey);
        preferences->remove(SavedSubdomainKey);
        store->clearSavedPassword();
    }
}

bool SignInController::hasEstablishmentIdSharedPreferences()
{
    return Preferences::instance()->contains(EstablishmentIdKey);
}

// ---- fields -------------------------------------------------------------------

void SignInController::setRememberMe(bool on)
{
    updateProperty(this, m_rememberMe, on, &SignInController::rememberMeChanged);
}

void SignInController::setErrors(const QString &customer, const QString &user, const QString &password)
{
    m_customer->setError(customer);
    m_username->setError(user);
    m_password->setError(password);
}

void SignInController::setLoading(bool on)
{
    updateProperty(this, m_loading, on, &SignInController::loadingChanged);
}

void SignInController::toggleLocalServerMode(int mode)
{
    // Other values are ignored: neither the member nor the preference changes.
    if (mode < 0 || mode > 2)
        return;
    m_selectedMode = mode;
    // The choice is stored at once, without waiting for a sign-in. Old errors are cleared because
    // validate() judges the customer field differently in mode 1.
    prefs()->setInt(SelectedModeKey, mode);
    setErrors({}, {}, {});
    emit selectedModeChanged();
}

void SignInController::togglePasswordVisibility()
{
    m_passwordHidden = !m_passwordHidden;
    emit passwordHiddenChanged();
}

// ---- signing in ---------------------------------------------------------------

bool SignInController::validate()
{
    const QString customer = m_customer->trimmed();
    QString customerError;
    if (customer.isEmpty())
        customerError = m_selectedMode == 1 ? QStringLiteral("Ingrese su Servidor local") : QStringLiteral("Ingrese su Servidor");
    else if (m_selectedMode != 1 && !ServerAddress::isDnsLabel(customer))
        customerError = QStringLiteral("Subdominio no válido");

    // A bare user name becomes the tenant's e-mail. A client device signs in
    // with the name as typed: the server field holds an address, not a
    // tenant.
    if (customerError.isEmpty() && m_selectedMode != 1 && !m_username->text().contains(QLatin1Char('@')))
        m_username->setText(m_username->text() + QLatin1Char('@') + customer + QStringLiteral(".pe"));

    const QString userError = m_username->isBlank() ? QStringLiteral("Usuario inválido") : QString();
    const QString passwordError = m_password->isBlank() ? QStringLiteral("Contraseña inválida") : QString();
    // All three results are set together, so the user sees them at once, and an empty string
    // clears the error of an earlier attempt.
    setErrors(customerError, userError, passwordError);
    return customerError.isEmpty() && userError.isEmpty() && passwordError.isEmpty();
}

void SignInController::submit()
{
    detached(signIn(), QStringLiteral("Error inesperado"));
}

QCoro::Task<void> SignInController::signIn()
{
    // Ignores a second submit while one is running. There is no wait between this test and
    // setLoading(true), so two calls cannot both pass.
    if (m_loading)
        co_return;
    // Runs before the loading flag is set, so a return here has nothing to reset.
    if (!validate())
        co_return;
    QPointer<SignInController> self(this);
    setLoading(true);
    try {
        // Mode 1 catches std::exception itself inside authenticateAsClient(), so the handlers
        // below mainly serve the other two paths.
        switch (m_selectedMode) {
        case 0:
            co_await authenticateRemoteAndNavigate();
            break;
        case 1:
            co_await authenticateAsClient(true);
            break;
        default:
            co_await authenticateRemoteAndStartServer();
            break;
        }
    } catch (const RequestFailure &error) {
        Logger::shared()->error(QStringLiteral("Error de conexión o credenciales incorrectas: ")
                                + exceptionText(error));
        // Too many failed attempts: the server's own text says how long to wait.
        const QString text = error.message();
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        // The part before the first ": " is cut off: "X: Espere 30 segundos" has its colon at 1
        // and shows "Espere 30 segundos". When there is no such separator, indexOf gives -1 and
        // the general message is shown.
        if (error.status() == 429 && colon > 0)
            showSnackbarNow(text.mid(colon + 2), SnackbarType::error);
        else
            showSnackbarNow(QStringLiteral("Error de conexión o credenciales incorrectas."), SnackbarType::error);
    } catch (const std::exception &error) {
        Logger::shared()->error(QStringLiteral("Error inesperado: ") + exceptionText(error));
        showSnackbarNow(QStringLiteral("Ocurrió un error inesperado. Intente de nuevo."), SnackbarType::error);
    }
    // The messages above do not use the controller and may appear after it has gone; resetting the
    // flag needs it alive.
    if (self)
        setLoading(false);
}

QCoro::Task<bool> SignInController::updateApiBaseUrl()
{
    // The callers in this file ignore the result: each sign-in path sets the provider's address
    // itself before its request.
    if (!Container::isRegistered<AppInitializerService>())
        co_return false;
    const auto initializer = Container::find<AppInitializerService>();
    co_return co_await initializer->updateApiBaseUrl();
}

QCoro::Task<void> SignInController::authenticateRemoteAndNavigate()
{
    QPointer<SignInController> self(this);
    // Tested before anything is stored, so the saved mode and subdomain survive this refusal.
    if (!BackofficeAddress::isConfigured()) {
        showSnackbarNow(UnconfiguredBackofficeText, SnackbarType::error);
        co_return;
    }
    const QString subdomain = m_customer->trimmed();
    const auto preferences = prefs();
    preferences->setString(SubdomainKey, subdomain);
    preferences->setInt(SelectedModeKey, 0);
    co_await updateApiBaseUrl();
    if (!self)
        co_return;

    const auto auth = Container::find<AuthRepository>();
    // The password goes to the back office of the subdomain just checked.
    auth->provider()->updateBaseUrl(AppEnvironment(subdomain).baseApiUrl());
    // Named: a temporary in an awaited call that throws is destroyed twice
    // by this compiler.
    const RequestAuthModel request{m_username->text(), m_password->text()};
    const ResponseAuthModel response = co_await auth->signIn(request);
    if (!self)
        co_return;
    if (!keepToken(response.token))
        co_return;
    // A token that cannot be read ends this path with an exception, which signIn() reports; mode 2
    // only logs the same case and goes on.
    if (!JwtService::decode(response.token))
        throw FormatException(QStringLiteral("El token recibido no se puede leer"));
    preferences->setString(RemoteUserIdKey, JwtService::userIdFromToken(response.token));
    // The database is looked for after the sign-in here, whereas mode 2 uses the answer it took at
    // its start.
    co_await navigateAfterSignIn(DatabaseHelper::databaseExists());
}

QCoro::Task<void> SignInController::authenticateRemoteAndStartServer()
{
    QPointer<SignInController> self(this);
    // Read once, before any other step. The same answer selects local or remote sign-in and later
    // the next route, so both decisions agree even if a database appears in between.
    const bool databaseExisted = DatabaseHelper::databaseExists();
    if (!BackofficeAddress::isConfigured()) {
        showSnackbarNow(UnconfiguredBackofficeText, SnackbarType::error);
        co_return;
    }
    const QString subdomain = m_customer->trimmed();
    const auto preferences = prefs();
    preferences->setInt(SelectedModeKey, 2);
    preferences->setString(SubdomainKey, subdomain);
    co_await updateApiBaseUrl();
    if (!self)
        co_return;

    const auto auth = Container::find<AuthRepository>();
    auth->provider()->updateBaseUrl(AppEnvironment(subdomain).baseApiUrl());
    // The provider is given the local users before signInLocal() is called; on a device without a
    // database that call is not made.
    if (databaseExisted && Container::isRegistered<UserLocalDataSource>())
        auth->provider()->setUserLocalDataSource(Container::find<UserLocalDataSource>());
    const RequestAuthModel request{m_username->text(), m_password->text()};
    ResponseAuthModel response;
    // A first sign-in has no local users to check against and must go to the back office.
    if (databaseExisted)
        response = co_await auth->signInLocal(request);
    else
        response = co_await auth->signIn(request);
    if (!self)
        co_return;
    // A user this desktop's database does not hold (one added at the back
    // office since its last download, or a name mistyped) is told so; the
    // back office is not asked.
    if (databaseExisted && response.token.isEmpty())
        showSnackbarNow(QStringLiteral("El usuario no está registrado en este equipo."), SnackbarType::error);
    if (!keepToken(response.token))
        co_return;
    // Repeated now that the token is stored; the first call came before there was one.
    co_await updateApiBaseUrl();
    if (!self)
        co_return;
    if (!JwtService::decode(response.token)) {
        m_logger->error(QStringLiteral("Error al decodificar el token: ") + QStringLiteral("formato no válido"));
    } else {
        const QString userId = JwtService::userIdFromToken(response.token);
        // An empty id does not replace the one stored by an earlier sign-in.
        if (!userId.isEmpty())
            preferences->setString(RemoteUserIdKey, userId);
    }
    co_await navigateAfterSignIn(databaseExisted);
}

// signIn() passes true. After a search the method calls itself with false, so the recursion goes
// one level deep and a second silent server ends the attempt.
QCoro::Task<void> SignInController::authenticateAsClient(bool mayRediscover)
{
    QPointer<SignInController> self(this);
    if (m_server->serverUrl().isEmpty()) {
        safeShowSnackbar(QStringLiteral("Por favor selecciona un servidor"), int(SnackbarType::error));
        co_return;
    }
    try {
        const QString server = m_server->serverUrl();
        const auto service = m_server->discovery();
        // Without a discovery service the server counts as not answering, and the test below then
        // ends the attempt because no search is possible either.
        const bool answers = service ? co_await service->verifyServer(server) : false;
        if (!self)
            co_return;
        if (!answers) {
            if (!mayRediscover || !service) {
                safeShowSnackbar(QStringLiteral("No se encontraron servidores disponibles"), int(SnackbarType::error));
                co_return;
            }
            safeShowSnackbar(QStringLiteral("El servidor no está disponible. Buscando alternativas..."),
                             int(SnackbarType::warning));
            // One search per sign-in; another server is used only when the
            // user agrees to it.
            const QString previousStored = prefs()->getStringOr(LastKnownServerKey, QString());
            // The flag has to be cleared however the search ends: after a caught search error this
            // is done below, and the outer handler clears it too.
            m_server->setDiscovering(true);
            QStringList found;
            try {
                // An error here is only logged. The list stays empty, and the user gets the same
                // message as after a search that found nothing.
                found = co_await service->discoverServers(true);
            } catch (const std::exception &error) {
                if (self)
                    m_logger->error(QStringLiteral("Error al descubrir servidores: ") + exceptionText(error));
            }
            if (!self)
                co_return;
            m_server->setDiscovering(false);
            if (found.isEmpty()) {
                safeShowSnackbar(QStringLiteral("No se encontraron servidores disponibles"), int(SnackbarType::error));
                co_return;
            }
            // Only the first server found is offered. The user is asked before any credentials are
            // sent to it, and a refusal ends the sign-in.
            const bool accepted = co_await m_server->acceptDiscovered(found.first(), server, previousStored);
            if (!self || !accepted)
                co_return;
            // The new address must be in place before the retry, which reads it again through
            // serverUrl().
            m_server->setServer(found.first(), ServerAddress::display(found.first()));
            m_server->saveServer(found.first());
            co_await authenticateAsClient(false);
            co_return;
        }

        const auto preferences = prefs();
        // In this mode the "subdomain" entry holds the whole server address rather than a tenant's
        // name.
        preferences->setString(SubdomainKey, server);
        preferences->setInt(SelectedModeKey, 1);
        m_server->saveServer(server);
        co_await updateApiBaseUrl();
        if (!self)
            co_return;

        const auto auth = Container::find<AuthRepository>();
        // The credentials go to the server the user chose, whatever else the
        // start-up wiring resolved.
        auth->provider()->updateBaseUrl(server + QStringLiteral("/api/"));
        // Named: a temporary in an awaited call that throws is destroyed twice
    // by this compiler.
    const RequestAuthModel request{m_username->text(), m_password->text()};
    const ResponseAuthModel response = co_await auth->signIn(request);
        if (!self)
            co_return;
        // Handled by the catch below, which shows this text. keepToken() is not used on this path,
        // so the stored address remains.
        if (response.token.isEmpty())
            throw AppException(QStringLiteral("No se recibió un token del servidor local."));
        CredentialStore::shared()->setToken(response.token);
        saveCredentials();
        preferences->setInt(SelectedModeKey, 1);
        preferences->setString(RemoteUserIdKey, JwtService::userIdFromToken(response.token));
        safeShowSnackbar(QStringLiteral("Conectado al servidor local exitosamente."), int(SnackbarType::success));
        // Unlike navigateAfterSignIn(), this path does not check for a database: it opens the
        // splash with shouldInitialize false.
        Router::current().offNamed(QStringLiteral("/splash"), {{QStringLiteral("shouldInitialize"), false}});
    } catch (const std::exception &error) {
        const QString text = exceptionText(error);
        Logger::shared()->error(QStringLiteral("Error al conectar con el servidor: ") + text);
        // The error is logged in either case, but the server state and the delayed message need
        // the controller. Nothing is thrown on, so signIn() resumes normally and clears the
        // loading flag.
        if (self) {
            m_server->setDiscovering(false);
            safeShowSnackbar(QStringLiteral("Error al conectar con el servidor: ") + text, int(SnackbarType::error));
        }
    }
}

// A device that had no database goes to the splash and initialises. One that had a database opens
// the frame's first route if an establishment id is stored, and the establishment list otherwise.
QCoro::Task<void> SignInController::navigateAfterSignIn(bool databaseExisted)
{
    if (!databaseExisted) {
        Router::current().offNamed(QStringLiteral("/splash"), {{QStringLiteral("shouldInitialize"), true}});
        co_return;
    }
    showSnackbarNow(QStringLiteral("Inicio de sesión exitoso. Base de datos encontrada."), SnackbarType::success);
    if (hasEstablishmentIdSharedPreferences())
        co_await FrameLink::openFirstRoute();
    else
        Router::current().offNamed(QStringLiteral("/establishment-list"));
}

void SignInController::safeShowSnackbar(const QString &message, int type)
{
    // `type` carries a SnackbarType as an int and is cast back here. The message waits for the
    // configured delay in milliseconds, unlike those sent with showSnackbarNow().
    showSnackbarLater(this, message, SnackbarType(type), std::chrono::milliseconds(m_timings.safeSnackbarDelay));
}
