#pragma once

#include "sign_in_server.h"
#include "ui/widgets/form_field.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AuthRepository;
class Logger;
class Preferences;
class Router;

// The state and the three sign-in flows of the sign-in screen ("/sign-in"):
// online (mode 0) against the tenant's back office, server (mode 2) against
// the back office with the local users table as a check, and client
// (mode 1) against a shop server on the local network.
//
// Opening the screen (initialize) loads the mode, the package information,
// the last shop server and the remembered credentials. signIn() validates
// the form, runs the mode's flow and moves on to the splash, the branch list
// or the first section of the menu.
class SignInController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la ruta /sign-in")

    // The three fields: the server (a tenant's subdomain, or a shop server's
    // address in client mode), the user and the password.
    Q_PROPERTY(FormField *customer READ customer CONSTANT)
    Q_PROPERTY(FormField *username READ username CONSTANT)
    Q_PROPERTY(FormField *password READ password CONSTANT)
    Q_PROPERTY(int selectedMode READ selectedMode NOTIFY selectedModeChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY packageInfoChanged)
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY packageInfoChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe WRITE setRememberMe NOTIFY rememberMeChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The shop server of client mode.
    Q_PROPERTY(SignInServer *server READ server CONSTANT)

public:
    struct Timings {
        int safeSnackbarDelay = 100; // ms before a client-flow or QR message
    };

    static inline const QString SignInRoute = QStringLiteral("/sign-in");

    explicit SignInController(QObject *parent = nullptr);
    ~SignInController() override;

    void setTimings(Timings timings) { m_timings = timings; }

    // Opening the screen: the mode and the package information, then the
    // last shop server and the remembered credentials, in that order.
    QCoro::Task<void> initialize();
    // Starts initialize() on the next turn of the event loop.
    void onInit();

    FormField *customer() const { return m_customer; }
    FormField *username() const { return m_username; }
    FormField *password() const { return m_password; }
    int selectedMode() const { return m_selectedMode; }
    QString appName() const { return m_appName; }
    QString appVersion() const { return m_appVersion; }
    bool rememberMe() const { return m_rememberMe; }
    void setRememberMe(bool on);
    bool passwordHidden() const { return m_passwordHidden; }
    bool loading() const { return m_loading; }
    SignInServer *server() const { return m_server; }

    // The sign-in of the screen's mode; completes when the flow has ended.
    QCoro::Task<void> signIn();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleLocalServerMode(int mode);
    Q_INVOKABLE void togglePasswordVisibility();
    static bool hasEstablishmentIdSharedPreferences();
    // A message shown after a short wait, unless the screen has gone by then.
    void safeShowSnackbar(const QString &message, int type);

signals:
    void selectedModeChanged();
    void packageInfoChanged();
    void rememberMeChanged();
    void passwordHiddenChanged();
    void loadingChanged();

private:
    enum class Outcome { Done, Failed };

    bool validate();
    void setErrors(const QString &customer, const QString &user, const QString &password);
    void setLoading(bool on);
    void loadSelectedMode();
    void loadPackageInfo();
    QCoro::Task<void> loadSavedCredentials();
    void saveCredentials();
    // Keeps the token and the remembered credentials; without a token, the
    // subdomain is forgotten and false given.
    bool keepToken(const QString &token);

    QCoro::Task<void> authenticateRemoteAndNavigate();
    QCoro::Task<void> authenticateRemoteAndStartServer();
    QCoro::Task<void> authenticateAsClient(bool mayRediscover);
    QCoro::Task<void> navigateAfterSignIn(bool databaseExisted);
    QCoro::Task<bool> updateApiBaseUrl();

    std::shared_ptr<Preferences> prefs() const;

    Timings m_timings;
    std::shared_ptr<Logger> m_logger;
    FormField *m_customer;
    FormField *m_username;
    FormField *m_password;
    int m_selectedMode = 2;
    QString m_appName;
    QString m_appVersion = QStringLiteral("Zorvane POS");
    bool m_rememberMe = true;
    bool m_passwordHidden = true;
    bool m_loading = false;
    SignInServer *m_server;
};
