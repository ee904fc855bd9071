#pragma once

#include "route_wrapper.h"

#include <QDateTime>
#include <QHash>
#include <QHostAddress>

#include <chrono>
#include <functional>
#include <memory>

class UserLocalDataSource;

// Slows down repeated sign-ins from one address. Each attempt counts the
// failures from that address plus the attempts still in flight there, so
// attempts sent side by side are throttled as if sent one after another:
// after `freeFailures` of them, an attempt waits before it is checked, twice
// as long per further attempt up to `maxDelay`, and never starts before the
// previous throttled attempt from that address plus its own delay. A
// success, or `forgetAfter` without failures, clears the address.
class LoginThrottle
{
public:
    struct Policy {
        int freeFailures = 3;
        std::chrono::milliseconds baseDelay{500};
        std::chrono::milliseconds maxDelay{8000};
        std::chrono::milliseconds forgetAfter{15 * 60 * 1000};
    };
    enum class Outcome { Failed, Succeeded, NotChecked };

    LoginThrottle() = default;
    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    // An attempt from this address arrives: how long it waits before it is
    // checked. Every call must be matched by one endAttempt.
    std::chrono::milliseconds beginAttempt(const QHostAddress &address);
    // The attempt has been answered: a wrong password, a sign-in, or a
    // request that never reached the password check.
    void endAttempt(const QHostAddress &address, Outcome outcome);
    // The login route's check: none (0) when an attempt from `address` may
    // be checked now (it is then in flight until endAttempt), else how long
    // until the address's pause after its last failure ends. Nothing waits.
    std::chrono::milliseconds admit(const QHostAddress &address);
    int failures(const QHostAddress &address) const;
    int attemptsInFlight(const QHostAddress &address) const;

    void setPolicy(Policy policy) { m_policy = policy; }
    const Policy &policy() const { return m_policy; }
    // The clock in milliseconds since the epoch (tests).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

private:
    struct Entry {
        int failures = 0;
        int inFlight = 0;
        qint64 lastFailureMs = 0;
        qint64 lastStartMs = 0; // when the last throttled attempt is checked
    };
    qint64 now() const;
    void expire(const QString &key);
    std::chrono::milliseconds stepDelay(int attempts) const;

    Policy m_policy;
    QHash<QString, Entry> m_entries;
    std::function<qint64()> m_clock;
};

// The login route: POST /api/auth/login with {"username", "password"}
// answers {"token", "user"} with an access token valid 86400 seconds.
// Unknown users and wrong passwords get the same 401 "Credenciales
// inválidas". Failures from one address are slowed down.
namespace AuthRoutes {

inline constexpr qint64 TokenLifetimeSeconds = 86400;
inline const QString LoginPath = QStringLiteral("/api/auth/login");

struct Settings {
    // The users table; none: looked up in the container when routes are built.
    std::shared_ptr<UserLocalDataSource> users;
    std::shared_ptr<LoginThrottle> throttle;
    // Seconds since the epoch; none: the system clock.
    std::function<qint64()> clock;
    // How a slowed-down attempt waits; none: a timer.
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait;
};

// Adds the login routes to `wrapper` (the signing key is the wrapper's).
// Without a users table only GET and PUT answer 404 "Endpoint no
// disponible en modo Cliente".
void registerRoutes(RouteWrapper &wrapper, Settings settings = {});

// A signed token for the claims in the login's order.
QString issueToken(qint64 remoteId, const QString &email, qint64 establishmentId, qint64 issuedAt,
                   const QByteArray &key);

} // namespace AuthRoutes
