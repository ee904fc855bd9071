/*
 * Holds the sign-in credentials in memory and writes every change through to a backend, by default
 * the system keychain. Getters answer from the members; setters change the member first and then
 * queue a write or a removal, which drainQueue passes to the backend one at a time. load() fills
 * the members from the backend, and flush() waits for the queue to run dry and tells whether
 * anything failed. The queue and its flags sit in a shared State, so draining can go on after the
 * store is gone. A failed write leaves the value in memory.
 */
#include "credential_store.h"

#include "core/coro_helpers.h"
#include "core/logger.h"

#include <QCoroSignal>
#include <QCoreApplication>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A keyring daemon that does not answer must not hold up start-up or a
// sign-in for long.
constexpr auto KeychainDeadline = 10s;

QString keychainErrorName(QKeychain::Error error)
{
    // Without a default label a compiler can warn about an unhandled enumerator; the return below
    // the switch answers for a number outside the list.
    switch (error) {
    case QKeychain::NoError: return QStringLiteral("NoError");
    case QKeychain::EntryNotFound: return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry: return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser: return QStringLiteral("AccessDeniedByUser");
    case QKeychain::AccessDenied: return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable: return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented: return QStringLiteral("NotImplemented");
    case QKeychain::OtherError: return QStringLiteral("OtherError");
    }
    return QStringLiteral("Unknown");
}


// Runs a configured job and waits for its `finished`. The job is owned
// here, so it outlives a deadline that gave up on it.
QCoro::Task<void> runJob(std::shared_ptr<QKeychain::Job> job)
{
    // QKeychain jobs delete themselves after finishing unless told otherwise. Here the shared
    // pointer owns the job, and its error and text are read after `finished`.
    job->setAutoDelete(false);
    // Keeps QKeychain from storing the value in plain text when it finds no keychain backend; the
    // job then ends with an error.
    job->setInsecureFallback(false);
    auto *raw = job.get();
    // The start is left to the event loop, so it happens after the co_await below has connected to
    // `finished` and a quick answer cannot be missed. It also means that an event loop has to be
    // running.
    QMetaObject::invokeMethod(raw, [raw] { raw->start(); }, Qt::QueuedConnection);
    co_await qCoro(raw, &QKeychain::Job::finished);
}

// runJob within the deadline; false, with a warning naming the entry and the
// step, when the keyring does not answer in time.
QCoro::Task<bool> runInTime(std::shared_ptr<QKeychain::Job> job, QString key, QString step)
{
    try {
        co_await withTimeout(runJob(std::move(job)), KeychainDeadline);
    } catch (const TimeoutException &) {
        Logger::shared()->warning(QStringLiteral("El almacén seguro de credenciales no respondió"),
                                  QStringLiteral("entrada %1: %2").arg(key, step));
        // False means that no answer came, not that nothing happened: a write or removal given up
        // on here may still take effect later.
        co_return false;
    }
    co_return true;
}

template<typename JobType>
std::shared_ptr<JobType> makeJob(const QString &service, const QString &key)
{
    // deleteLater: the job may still be inside its own signal emission.
    std::shared_ptr<JobType> job(new JobType(service), [](JobType *j) { j->deleteLater(); });
    job->setKey(key);
    return job;
}

} // namespace

CredentialBackend::~CredentialBackend() = default;

// ---------------------------------------------------------------------------
// KeychainCredentialBackend

KeychainCredentialBackend::KeychainCredentialBackend(QString service)
    : m_service(std::move(service))
{
}

QString KeychainCredentialBackend::defaultService()
{
    // A keychain entry is found by service and key together, so under another application name the
    // entries stored before would not be found.
    const QString app = QCoreApplication::applicationName();
    return app.isEmpty() ? QStringLiteral("Zorvane POS") : app;
}

QCoro::Task<std::optional<QString>> KeychainCredentialBackend::read(QString key)
{
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    // Passes a copy of the pointer and keeps its own, because the result is read from the job
    // afterwards.
    const auto finished = co_await runInTime(job, key, QStringLiteral("lectura"));
    if (!finished)
        co_return std::nullopt;
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    // A missing entry is normal, for example before the first sign-in, so it is not reported. The
    // caller gets none for a missing entry, a failure and a timeout alike.
    if (job->error() != QKeychain::EntryNotFound)
        reportFailure(QStringLiteral("No se pudo leer la credencial del almacén seguro"), key, job->error(),
                      job->errorString());
    co_return std::nullopt;
}

QCoro::Task<bool> KeychainCredentialBackend::write(QString key, QString value)
{
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    value.fill(QChar(0)); // our copy only; the job holds its own
    const auto finished = co_await runInTime(job, key, QStringLiteral("escritura"));
    if (!finished)
        co_return false;
    if (job->error() == QKeychain::NoError)
        co_return true;
    reportFailure(QStringLiteral("No se pudo guardar la credencial en el almacén seguro; "
                                 "se conserva solo en memoria"),
                  key, job->error(), job->errorString());
    co_return false;
}

QCoro::Task<bool> KeychainCredentialBackend::remove(QString key)
{
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    const auto finished = co_await runInTime(job, key, QStringLiteral("borrado"));
    if (!finished)
        co_return false;
    // An entry that was not there counts as removed, so removing twice succeeds both times.
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return true;
    reportFailure(QStringLiteral("No se pudo borrar la credencial del almacén seguro"), key, job->error(),
                  job->errorString());
    co_return false;
}

void KeychainCredentialBackend::reportFailure(const QString &message, const QString &key, int error,
                                              const QString &errorText)
{
    const auto code = static_cast<QKeychain::Error>(error);
    // Each error code is logged once per backend object, whatever the entry or step: after a read
    // has reported AccessDenied, a write refused for the same reason stays silent.
    if (m_reportedErrors.contains(error))
        return;
    m_reportedErrors.append(error);
    // The entry's name and the keyring's answer; never the value.
    Logger::shared()->warning(message, QStringLiteral("entrada %1: %2 (%3)").arg(key, keychainErrorName(code), errorText));
}

// ---------------------------------------------------------------------------
// InMemoryCredentialBackend

QCoro::Task<std::optional<QString>> InMemoryCredentialBackend::read(QString key)
{
    // While m_available is false, reads give none and changes are refused, but the entries are
    // kept and can be read again once it is true.
    if (!m_available)
        co_return std::nullopt;
    co_return value(key);
}

QCoro::Task<bool> InMemoryCredentialBackend::write(QString key, QString value)
{
    if (!m_available)
        co_return false;
    m_entries.insert(key, value);
    co_return true;
}

QCoro::Task<bool> InMemoryCredentialBackend::remove(QString key)
{
    if (!m_available)
        co_return false;
    m_entries.remove(key);
    co_return true;
}

// Looks into the entries directly, so unlike read() it answers even while the backend is
// unavailable.
std::optional<QString> InMemoryCredentialBackend::value(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

// ---------------------------------------------------------------------------
// CredentialStore

// The write-through queue. Shared with the coroutine that drains it, so a
// store destroyed while a write is under way does not leave it dangling.
struct CredentialStore::State {
    struct Op {
        QString key;
        std::optional<QString> value; // none: remove
    };
    QList<Op> queue;
    // True from just before drainQueue is started until the queue is empty. It allows one drain at
    // a time, so backend calls from this queue never overlap.
    bool draining = false;
    // Set by any failed write or removal and reset by flush().
    bool failedSinceFlush = false;
    // Cleared by a failed write and not by a failed removal; once false it stays false for the
    // life of this state.
    bool persistent = true;
    // Wakes flush() when the queue has run dry.
    std::vector<std::function<void()>> idleWaiters;

    void notifyIdle()
    {
        // The list is moved out before the calls because a waiter may resume at once and register
        // a new one, which would invalidate the loop over the member.
        auto waiters = std::move(idleWaiters);
        idleWaiters.clear();
        for (auto &w : waiters)
            w();
    }
};

namespace {

std::mutex &sharedMutex()
{
    // A local static is built at first use, and that is thread-safe, so the mutex is ready even
    // for a caller that runs during static initialisation.
    static std::mutex m;
    return m;
}

// Gives a reference to the slot itself, so it may be used only while sharedMutex is held.
std::shared_ptr<CredentialStore> &sharedSlot()
{
    static std::shared_ptr<CredentialStore> store;
    return store;
}

} // namespace

CredentialStore::CredentialStore(std::shared_ptr<CredentialBackend> backend)
    : m_backend(std::move(backend))
    , m_state(std::make_shared<State>())
{
}

CredentialStore::~CredentialStore() = default;

std::shared_ptr<CredentialStore> CredentialStore::shared()
{
    // The lock spans the test and the creation, so two threads asking at once get the same store.
    // It guards the slot only, not the members of the store.
    std::lock_guard lock(sharedMutex());
    auto &slot = sharedSlot();
    if (!slot)
        slot = std::make_shared<CredentialStore>(std::make_shared<KeychainCredentialBackend>());
    return slot;
}

// Whoever already holds the former store keeps using it. After a null is set, the next shared()
// creates a new keychain store.
void CredentialStore::setShared(std::shared_ptr<CredentialStore> store)
{
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(store);
}

// The members are written after the reads have been awaited, so the store has to outlive this
// coroutine.
QCoro::Task<void> CredentialStore::load()
{
    // Only changes made from here on are protected. A value set earlier is replaced by the
    // backend's answer, even when that is empty, so loading belongs before the first change.
    m_touched.clear();
    auto backend = m_backend;
    const auto token = co_await backend->read(TokenKey);
    const auto username = co_await backend->read(UsernameKey);
    const auto password = co_await backend->read(PasswordKey);
    const auto saved = co_await backend->read(SavedPasswordKey);
    const auto target = co_await backend->read(ReloginTargetKey);

    // A value set while the reads were under way is newer than what was read.
    if (!m_touched.contains(TokenKey))
        m_token = token.value_or(QString());
    if (!m_touched.contains(UsernameKey))
        m_username = username.value_or(QString());
    if (!m_touched.contains(PasswordKey))
        m_password = password.value_or(QString());
    // Stays optional where the others fall back to an empty string, so no saved password and an
    // empty one remain distinct.
    if (!m_touched.contains(SavedPasswordKey))
        m_savedPassword = saved;
    if (!m_touched.contains(ReloginTargetKey))
        m_reloginTarget = target.value_or(QString());
    m_loaded = true;
}

void CredentialStore::setToken(const QString &token)
{
    m_token = token;
    // An empty token means signed out: the entry is removed instead of being stored empty.
    if (token.isEmpty())
        drop(TokenKey);
    else
        put(TokenKey, token);
}

void CredentialStore::clearToken()
{
    setToken(QString());
}

std::optional<ReloginCredentials> CredentialStore::relogin() const
{
    // One half alone is of no use for signing in again, so it is treated as nothing.
    if (m_username.isEmpty() || m_password.isEmpty())
        return std::nullopt;
    return ReloginCredentials{m_username, m_password};
}

void CredentialStore::setRelogin(const ReloginCredentials &credentials)
{
    setRelogin(credentials, QString());
}

void CredentialStore::setRelogin(const ReloginCredentials &credentials, const QString &target)
{
    // An incomplete pair wipes the stored one and its target, so a new name can never end up
    // beside an old password.
    if (!credentials.isComplete()) {
        clearRelogin();
        return;
    }
    m_username = credentials.username;
    m_password = credentials.password;
    m_reloginTarget = target;
    put(UsernameKey, m_username);
    put(PasswordKey, m_password);
    // An empty target has to remove the stored one; otherwise the next load() would pair these
    // credentials with the target of earlier ones.
    if (target.isEmpty())
        drop(ReloginTargetKey);
    else
        put(ReloginTargetKey, target);
}

void CredentialStore::clearRelogin()
{
    m_username.clear();
    m_password.clear();
    m_reloginTarget.clear();
    drop(UsernameKey);
    drop(PasswordKey);
    drop(ReloginTargetKey);
}

// The saved password is not part of the session and survives this call.
void CredentialStore::clearSession()
{
    clearToken();
    clearRelogin();
}

std::optional<QString> CredentialStore::savedPassword() const
{
    return m_savedPassword;
}

void CredentialStore::setSavedPassword(const QString &password)
{
    // Unlike the token, an empty password is stored as a value; only clearSavedPassword removes
    // the entry.
    m_savedPassword = password;
    put(SavedPasswordKey, password);
}

void CredentialStore::clearSavedPassword()
{
    m_savedPassword.reset();
    drop(SavedPasswordKey);
}

bool CredentialStore::persistent() const
{
    return m_state->persistent;
}

void CredentialStore::put(const QString &key, const QString &value)
{
    enqueue(key, value);
}

void CredentialStore::drop(const QString &key)
{
    enqueue(key, std::nullopt);
}

namespace {

QCoro::Task<void> drainQueue(std::shared_ptr<CredentialStore::State> state,
                             std::shared_ptr<CredentialBackend> backend);

} // namespace

void CredentialStore::enqueue(const QString &key, std::optional<QString> value)
{
    // Tells a load() in progress that its value for this entry is out of date.
    m_touched.insert(key, true);
    // A change not yet handed to the backend is replaced by the newer one;
    // entries are independent, so only the order per entry matters.
    bool replaced = false;
    // If a token write is still waiting when the token is cleared, the same place in the queue
    // becomes a removal and the backend sees just that. An operation already handed over is no
    // longer in the queue, so a newer change is appended and runs after it.
    for (auto &op : m_state->queue) {
        if (op.key == key) {
            op.value = value;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_state->queue.append(State::Op{key, std::move(value)});
    if (!m_state->draining) {
        // Set before the call because a QCoro task runs at once up to its first suspension. If it
        // finished right there, setting the flag afterwards would leave it true with nothing
        // draining, and later changes would never be written.
        m_state->draining = true;
        detached(drainQueue(m_state, m_backend), QStringLiteral("Error al guardar credenciales"));
    }
}

namespace {

QCoro::Task<void> drainQueue(std::shared_ptr<CredentialStore::State> state,
                             std::shared_ptr<CredentialBackend> backend)
{
    // The queue is tested again after each backend call, so changes added in the meantime are
    // handled by the same run.
    while (!state->queue.isEmpty()) {
        const auto op = state->queue.takeFirst();
        bool ok = false;
        try {
            ok = op.value ? co_await backend->write(op.key, *op.value) : co_await backend->remove(op.key);
        } catch (...) {
            // The exception's text comes from the backend; it is not logged
            // in case it carries the value.
            Logger::shared()->warning(QStringLiteral("No se pudo guardar la credencial en el almacén seguro; "
                                                     "se conserva solo en memoria"),
                                      QStringLiteral("entrada %1").arg(op.key));
            ok = false;
        }
        // A refusal and an exception end up here alike. The operation is not put back in the
        // queue; the next change to that entry is the next attempt.
        if (!ok) {
            state->failedSinceFlush = true;
            if (op.value)
                state->persistent = false;
        }
    }
    // Cleared before the waiters are woken, so one that flushes again at once finds the queue idle
    // instead of waiting for a drain that is over.
    state->draining = false;
    state->notifyIdle();
}

// Holds a plain pointer: the waiting coroutine keeps the state alive (an
// awaiter with an owning member is destroyed twice by some compilers).
struct IdleAwaiter {
    CredentialStore::State *state;
    // With nothing being drained, flush() goes on without suspending.
    bool await_ready() const noexcept { return !state->draining; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The waiter is resumed from the application's event loop, so it does not run inside
        // drainQueue while that is still finishing. Without an application object it is resumed
        // directly.
        state->idleWaiters.push_back([h] {
            if (auto *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [h] { h.resume(); }, Qt::QueuedConnection);
            else
                h.resume();
        });
    }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<bool> CredentialStore::flush()
{
    const auto state = m_state;
    co_await IdleAwaiter{state.get()};
    // Covers the time since the previous flush(): after one failed write the first call gives
    // false and a second one without new changes gives true, while persistent() stays false.
    const bool ok = !state->failedSinceFlush;
    state->failedSinceFlush = false;
    co_return ok;
}
