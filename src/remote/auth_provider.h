#pragma once

#include "credential_store.h"

#include "core/logger.h"
#include "models/auth_models.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class UserLocalDataSource;

// The sign-in client: posts {"username", "password"} to "auth/login" of the
// back office (modes 0 and 2) or of the shop server (mode 1), and renews an
// expired session silently from the stored re-login credentials.
//
// It has its own HTTP client without the 401 handling of the resource
// clients, never sends a bearer token, never follows a redirect (the password
// goes only where it was sent), and gives every request a deadline.
// Nothing secret (password, token, reply body) is ever logged.
class AuthProvider
{
public:
    static constexpr std::chrono::milliseconds defaultRequestTimeout{30000};

    // `baseUrl` = the back-office API address of the subdomain.
    explicit AuthProvider(const QString &subdomain, std::shared_ptr<UserLocalDataSource> users = nullptr,
                          std::shared_ptr<Logger> logger = Logger::shared(),
                          std::shared_ptr<CredentialStore> store = nullptr);
    ~AuthProvider();
    AuthProvider(const AuthProvider &) = delete;
    AuthProvider &operator=(const AuthProvider &) = delete;

    // The API address "auth/login" is appended to; ends with "/".
    QString baseUrl() const { return m_baseUrl; }
    void updateBaseUrl(const QString &address) { m_baseUrl = address; }

    // The local users table that signInLocal checks (modes 0 and 2).
    void setUserLocalDataSource(std::shared_ptr<UserLocalDataSource> users) { m_users = std::move(users); }

    std::chrono::milliseconds requestTimeout() const { return m_timeout; }
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // The remote sign-in at baseUrl. Throws RequestFailure for no reply, a
    // deadline or a status outside 200-299 (logged "Error de red en inicio de
    // sesión remoto"), AppException "Error HTTP <status>" for 201-299 and
    // FormatException for a 200 reply without a text "token" (logged "Error
    // inesperado en inicio de sesión remoto").
    QCoro::Task<ResponseAuthModel> signIn(RequestAuthModel request);

    // The sign-in of a user who must already be in the local users table:
    // an empty token (and no request) when the user name or password is
    // empty or no active user has that e-mail; otherwise stores the user's
    // server id under "remoteUserId" and signs in remotely. Errors are
    // logged "Error en el inicio de sesión local" and rethrown.
    QCoro::Task<ResponseAuthModel> signInLocal(RequestAuthModel request);

    // The silent re-login: posts the stored credentials to the address of the
    // current mode, stores the new token and returns it; none when there are
    // no credentials or no token could be had. Never throws.
    QCoro::Task<std::optional<QString>> refreshToken();

    // Where the silent re-login of the current preferences posts, that is the
    // API address "auth/login" is appended to; none when it must not post:
    // mode 1 without a remembered server, or with a remembered server
    // (`last_known_server`) other than the one signed in to (`subdomain`);
    // modes 0 and 2 while the back-office address is not configured.
    // `why` receives the reason when none is returned.
    static std::optional<QString> reloginTarget(QString *why = nullptr);

    // Whether two server addresses name the same server (scheme, host and
    // port; letter case and a trailing "/" do not count).
    static bool sameServer(const QString &a, const QString &b);

    // A re-login function for the resource clients' 401 handling: each call
    // builds a short-lived sign-in client for the preference "subdomain" and
    // runs its refreshToken.
    static std::function<QCoro::Task<std::optional<QString>>()> reloginFunction(
        std::shared_ptr<Logger> logger = Logger::shared());

private:
    QCoro::Task<ResponseAuthModel> signInAt(QString baseUrl, RequestAuthModel request);
    std::shared_ptr<CredentialStore> store() const;

    QString m_baseUrl;
    std::shared_ptr<UserLocalDataSource> m_users;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<CredentialStore> m_store; // null: CredentialStore::shared() at each use
    std::chrono::milliseconds m_timeout = defaultRequestTimeout;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
