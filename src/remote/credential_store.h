#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The user name and password that a silent re-login posts again when the
// access token has run out. Stored by every successful sign-in, cleared by
// logout.
struct ReloginCredentials {
    QString username;
    QString password;

    bool isComplete() const { return !username.isEmpty() && !password.isEmpty(); }
    bool operator==(const ReloginCredentials &) const = default;
};

// Where the credential store keeps its secrets between runs. Every operation
// reports failure by its result, never by throwing, and never puts a secret
// value into a log line or an error text.
class CredentialBackend
{
public:
    virtual ~CredentialBackend();

    // The stored value; none when there is no entry or the storage cannot be
    // read (the latter is logged without the value).
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // False when the storage refused the value (logged without the value).
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    // True when the entry is gone afterwards (a missing entry counts as gone).
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // A short name for log lines ("keychain", "memory").
    virtual QString kind() const = 0;
};

// The platform's protected credential storage through QtKeychain. The
// insecure plain-file fallback is always switched off: where no keyring
// answers, the write fails, the failure is logged, and the store keeps the
// secret in memory only.
class KeychainCredentialBackend : public CredentialBackend
{
public:
    explicit KeychainCredentialBackend(QString service = defaultService());

    static QString defaultService();
    QString service() const { return m_service; }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QString kind() const override { return QStringLiteral("keychain"); }

private:
    // Logs a failed job; each kind of failure once (a machine without a
    // keyring would otherwise log every change).
    void reportFailure(const QString &message, const QString &key, int error, const QString &errorText);

    QString m_service;
    QList<int> m_reportedErrors;
};

// Secrets held in this object only, for tests. Survives a new CredentialStore
// built over the same backend (a simulated restart). `setAvailable(false)`
// makes it behave like a machine without a keyring: reads give none and
// writes fail.
class InMemoryCredentialBackend : public CredentialBackend
{
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;
    QString kind() const override { return QStringLiteral("memory"); }

    void setAvailable(bool available) { m_available = available; }
    bool available() const { return m_available; }
    // What is stored at this moment (for assertions).
    QHash<QString, QString> entries() const { return m_entries; }
    bool contains(const QString &key) const { return m_entries.contains(key); }
    std::optional<QString> value(const QString &key) const;
    void seed(const QString &key, const QString &value) { m_entries.insert(key, value); }

private:
    QHash<QString, QString> m_entries;
    bool m_available = true;
};

// The access token, the silent re-login credentials and the password the
// sign-in screen remembers. An in-memory copy is loaded once at start-up
// (`load`) and read synchronously afterwards; every change updates the copy
// at once and is written through to the backend in the order made. Where the
// backend cannot keep a value, it stays in memory for this run only.
//
// Nothing here ever logs a secret value: only the entry's name.
class CredentialStore
{
public:
    // Entry names in the backend.
    static inline const QString TokenKey = QStringLiteral("token");
    static inline const QString UsernameKey = QStringLiteral("username");
    static inline const QString PasswordKey = QStringLiteral("password");
    static inline const QString SavedPasswordKey = QStringLiteral("saved_password");
    static inline const QString ReloginTargetKey = QStringLiteral("relogin_target");

    explicit CredentialStore(std::shared_ptr<CredentialBackend> backend);
    ~CredentialStore();
    CredentialStore(const CredentialStore &) = delete;
    CredentialStore &operator=(const CredentialStore &) = delete;

    // The process-wide store. Until `setShared` is called it is a store over
    // the system keyring (not yet loaded).
    static std::shared_ptr<CredentialStore> shared();
    // Replaces the process-wide store (tests: a store over
    // InMemoryCredentialBackend). Null restores the keyring store.
    static void setShared(std::shared_ptr<CredentialStore> store);

    // Reads every entry from the backend into memory. Awaited once before
    // the first route is chosen and before the local server starts. Values
    // set in memory before it completes win over what it reads.
    QCoro::Task<void> load();
    bool loaded() const { return m_loaded; }

    // The access token; empty when signed out.
    QString token() const { return m_token; }
    void setToken(const QString &token);
    void clearToken();
    bool hasToken() const { return !m_token.isEmpty(); }

    // The silent re-login credentials; none unless both parts are stored.
    std::optional<ReloginCredentials> relogin() const;
    // Without a target the credentials are not tied to a server.
    void setRelogin(const ReloginCredentials &credentials);
    // Ties the credentials to the API address they were accepted at: the
    // silent re-login then posts them there and nowhere else.
    void setRelogin(const ReloginCredentials &credentials, const QString &target);
    // The address the re-login credentials were accepted at; empty when unknown.
    QString reloginTarget() const { return m_reloginTarget; }
    void clearRelogin();

    // Removes the token and the re-login credentials (logout, watchdog).
    // The remembered sign-in password is the sign-in screen's to keep or drop.
    void clearSession();

    // The password the sign-in screen remembers ("remember me").
    std::optional<QString> savedPassword() const;
    void setSavedPassword(const QString &password);
    void clearSavedPassword();

    // Completes when every write started so far has been answered by the
    // backend. Returns false when any of them failed since the last call.
    QCoro::Task<bool> flush();

    // False once the backend refused a write: secrets then live in memory
    // only and are gone after a restart.
    bool persistent() const;

    std::shared_ptr<CredentialBackend> backend() const { return m_backend; }

    // The write-through queue (implementation detail).
    struct State;

private:
    void put(const QString &key, const QString &value);
    void drop(const QString &key);
    void enqueue(const QString &key, std::optional<QString> value);

    std::shared_ptr<CredentialBackend> m_backend;
    std::shared_ptr<State> m_state;
    QString m_token;
    QString m_username;
    QString m_password;
    QString m_reloginTarget;
    std::optional<QString> m_savedPassword;
    QHash<QString, bool> m_touched; // changed in memory since load() began
    bool m_loaded = false;
};
