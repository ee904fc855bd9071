/*
 * Answers the login route and paces repeated sign-ins from one address. A POST first asks the
 * throttle: a pause still running gives a 429 at once, otherwise a guard holds the attempt in
 * flight while the body is read, the password checked and a token signed. The outcome written into
 * the guard reaches the throttle when the guard is destroyed, and that raises or clears the
 * address's failures. Entries are keyed by the address text and shared by the route's requests.
 * Without a users table only the 404 replies for GET and PUT are registered.
 */
#include "auth_routes.h"

#include "core/container.h"
#include "core/json_codec.h"
#include "core/logger.h"
#include "remote/jwt.h"
#include "local/user_local_data_source.h"
#include "remote/password_hash.h"

#include <QCoroTimer>
#include <QDateTime>

#include <algorithm>

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// LoginThrottle

qint64 LoginThrottle::now() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void LoginThrottle::expire(const QString &key)
{
    // An entry with an attempt in flight is kept however old its last failure is, since endAttempt
    // still has to find it and lower its count. With the default policy an idle entry goes 900000
    // ms after its last failure.
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && it->inFlight == 0 && now() - it->lastFailureMs >= m_policy.forgetAfter.count())
        m_entries.erase(it);
}

std::chrono::milliseconds LoginThrottle::stepDelay(int attempts) const
{
    // With the default policy 0 to 2 attempts cost nothing, 3 give 500 ms, 4 give 1000, 5 give
    // 2000, 6 give 4000, and from 7 on the cap of 8000 holds.
    if (attempts < m_policy.freeFailures)
        return 0ms;
    // The exponent stops at 20 so that a long run of failures cannot shift past the width of
    // qint64; maxDelay then bounds the result.
    const int steps = std::min(attempts - m_policy.freeFailures, 20);
    const qint64 delay = m_policy.baseDelay.count() * (qint64(1) << steps);
    return std::chrono::milliseconds(std::min<qint64>(delay, m_policy.maxDelay.count()));
}

std::chrono::milliseconds LoginThrottle::beginAttempt(const QHostAddress &address)
{
    const QString key = address.toString();
    expire(key);
    Entry &entry = m_entries[key];
    const std::chrono::milliseconds delay = stepDelay(entry.failures + entry.inFlight);
    ++entry.inFlight;
    if (delay <= 0ms)
        return 0ms;
    // Never before the previous slowed-down attempt from there, plus this
    // attempt's own delay: attempts sent together are checked one by one.
    const qint64 current = now();
    // Two attempts arriving at time t after 3 failures: the first has a delay of 500 ms and starts
    // at t+500; the second counts 4, has a delay of 1000 and starts at t+500+1000, so it is told
    // to wait 1500 ms.
    const qint64 start = std::max(current, entry.lastStartMs) + delay.count();
    entry.lastStartMs = start;
    return std::chrono::milliseconds(start - current);
}

// A refused call leaves the counts as they are, so only a result of 0 must be followed by
// endAttempt.
std::chrono::milliseconds LoginThrottle::admit(const QHostAddress &address)
{
    const QString key = address.toString();
    expire(key);
    const auto found = m_entries.constFind(key);
    if (found != m_entries.cend()) {
        const std::chrono::milliseconds delay = stepDelay(found->failures);
        // After 3 failures, the last one 200 ms ago, the pause is 500 ms and the answer is 300 ms.
        const qint64 readyAt = found->lastFailureMs + delay.count();
        const qint64 current = now();
        if (delay > 0ms && current < readyAt)
            return std::chrono::milliseconds(readyAt - current);
    }
    ++m_entries[key].inFlight;
    return 0ms;
}

void LoginThrottle::endAttempt(const QHostAddress &address, Outcome outcome)
{
    const QString key = address.toString();
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    // Held at 0 so that an unmatched call cannot make the count negative, which would shorten the
    // delay beginAttempt computes.
    it->inFlight = std::max(0, it->inFlight - 1);
    switch (outcome) {
    case Outcome::Failed:
        ++it->failures;
        it->lastFailureMs = now();
        break;
    case Outcome::Succeeded:
        // Other attempts from the address may still be in flight, so the entry is reset in place
        // and erased only when none is left.
        it->failures = 0;
        it->lastStartMs = 0;
        if (it->inFlight == 0)
            m_entries.erase(it);
        break;
    case Outcome::NotChecked:
        // Failures already recorded stay. Only an entry with nothing to remember is dropped, so
        // requests with unusable bodies do not fill the table.
        if (it->inFlight == 0 && it->failures == 0)
            m_entries.erase(it);
        break;
    }
    // Bound the table: a flood from many addresses forgets the oldest
    // address that has nothing in flight.
    if (m_entries.size() > 10000) {
        // One call removes at most one entry, and none while all are in flight. The iterator `it`
        // must not be used from here on, since a case above may have erased it.
        auto oldest = m_entries.end();
        for (auto e = m_entries.begin(); e != m_entries.end(); ++e) {
            if (e->inFlight == 0 && (oldest == m_entries.end() || e->lastFailureMs < oldest->lastFailureMs))
                oldest = e;
        }
        if (oldest != m_entries.end())
            m_entries.erase(oldest);
    }
}

int LoginThrottle::failures(const QHostAddress &address) const
{
    // An unknown address gives a default Entry, so asking neither fails nor adds one.
    return m_entries.value(address.toString()).failures;
}

int LoginThrottle::attemptsInFlight(const QHostAddress &address) const
{
    return m_entries.value(address.toString()).inFlight;
}

// ---------------------------------------------------------------------------
// Login

namespace {

const QString InvalidCredentials = QStringLiteral("Credenciales inválidas");
const QString ClientModeText = QStringLiteral("Endpoint no disponible en modo Cliente");

// A member as text: absent or null is empty; other JSON values their text form.
QString memberText(const QVariantMap &body, const QString &name)
{
    const QVariant value = body.value(name);
    if (!value.isValid() || value.isNull())
        return QString();
    // A number is accepted where text is expected: a username sent as 123 is looked up as "123".
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString();
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::ULongLong: return value.toString();
    case QMetaType::Double: return QString::fromUtf8(Json::encode(value));
    default: return QString::fromUtf8(Json::encode(value));
    }
}

// A fixed hash and salt, checked for unknown users so that the reply takes
// the same time as a wrong password.
const QString &dummySalt()
{
    static const QString salt = QString::fromLatin1(QByteArray(16, 'z').toBase64());
    return salt;
}
const QString &dummyHash()
{
    static const QString hash = computePasswordHash(QStringLiteral("-"), QByteArray(16, 'z'));
    return hash;
}

// The route's handler holds this by shared_ptr. The wrapper is a plain pointer and must outlive
// the handler.
struct LoginContext {
    std::shared_ptr<UserLocalDataSource> users;
    std::shared_ptr<LoginThrottle> throttle;
    std::function<qint64()> clock;
    std::function<QCoro::Task<void>(std::chrono::milliseconds)> wait;
    RouteWrapper *wrapper = nullptr;
};

// Ends the throttle's attempt however the handler leaves (a coroutine
// destroyed while it waits included).
class AttemptGuard
{
public:
    AttemptGuard(std::shared_ptr<LoginThrottle> throttle, QHostAddress address)
        : m_throttle(std::move(throttle)), m_address(std::move(address))
    {
    }
    ~AttemptGuard() { m_throttle->endAttempt(m_address, outcome); }
    AttemptGuard(const AttemptGuard &) = delete;
    AttemptGuard &operator=(const AttemptGuard &) = delete;
    // Stays as it is until login reports a checked password, so a bad body or an exception before
    // that does not count as a failure.
    LoginThrottle::Outcome outcome = LoginThrottle::Outcome::NotChecked;

private:
    std::shared_ptr<LoginThrottle> m_throttle;
    QHostAddress m_address;
};

// 429 with the seconds to wait (rounded up), also as Retry-After.
ServerReply tooManyAttempts(std::chrono::milliseconds pause)
{
    // 300 ms gives 1 second and 1500 ms gives 2; the floor of 1 keeps a client from being told to
    // retry after 0 seconds.
    const qint64 seconds = std::max<qint64>(1, (pause.count() + 999) / 1000);
    ServerReply reply = ServerReply::plainError(
        429, QStringLiteral("Demasiados intentos fallidos de inicio de sesión. Intente de nuevo en %1 segundo(s).")
                 .arg(seconds));
    reply.headers.append({QByteArrayLiteral("Retry-After"), QByteArray::number(seconds)});
    return reply;
}

ServerReply login(const LoginContext &context, const ServerRequest &request, const QByteArray &key,
                  LoginThrottle::Outcome &outcome)
{
    outcome = LoginThrottle::Outcome::NotChecked;
    // 1. The content type is checked by the wrapper (exact "application/json").
    // 2. The body.
    QString parseError;
    const QVariant decoded = Json::tryDecode(request.body, &parseError);
    if (decoded.typeId() != QMetaType::QVariantMap) {
        // Malformed text is answered with the parser's message; valid JSON that is no object, such
        // as a list, gets the fixed one.
        const QString why = !decoded.isValid() && !parseError.isEmpty() ? parseError
                                                                        : QStringLiteral("se esperaba un objeto JSON");
        return ServerReply::plainError(400, QStringLiteral("JSON inválido: ") + why);
    }
    const QVariantMap body = decoded.toMap();
    const QString username = memberText(body, QStringLiteral("username"));
    const QString password = memberText(body, QStringLiteral("password"));
    if (username.isEmpty() || password.isEmpty())
        return ServerReply::plainError(400, QStringLiteral("Username y password son requeridos"));

    try {
        // A lookup that throws is answered with a 500 and does not count against the address. For
        // an unknown user the comma expression below runs the check on the dummy values, drops its
        // result and yields false.
        const auto user = context.users->getUserByEmail(username);
        // Unknown user and wrong password look the same, in reply and time.
        const bool verified = user ? verifyPasswordHash(password, user->passwordHash, user->passwordSalt)
                                   : (verifyPasswordHash(password, QVariant(dummyHash()), QVariant(dummySalt())), false);
        if (!verified) {
            outcome = LoginThrottle::Outcome::Failed;
            return ServerReply::plainError(401, InvalidCredentials);
        }
        // Set before the token is made: the password was right, so the address is cleared even if
        // signing throws and the reply is a 500.
        outcome = LoginThrottle::Outcome::Succeeded;

        const qint64 now = context.clock ? context.clock() : QDateTime::currentSecsSinceEpoch();
        // The token carries remoteId, or 0 when there is none, while "id" in the reply's user is
        // the separate id field.
        const QString token = AuthRoutes::issueToken(user->remoteId.value_or(0), user->email.value_or(QString()),
                                                     user->establishmentId, now, key);
        QVariantMap userJson{
            {QStringLiteral("id"), user->id ? QVariant(*user->id) : QVariant()},
            {QStringLiteral("name"), user->name.isNull() ? QVariant() : QVariant(user->name)},
            {QStringLiteral("email"), user->email ? QVariant(*user->email) : QVariant()},
            {QStringLiteral("establishment_id"), user->establishmentId},
        };
        return ServerReply::json(QVariantMap{{QStringLiteral("token"), token}, {QStringLiteral("user"), userJson}});
    } catch (const std::exception &e) {
        return ServerReply::plainError(500, QStringLiteral("Error interno del servidor: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        return ServerReply::plainError(500, QStringLiteral("Error interno del servidor: error desconocido"));
    }
}

} // namespace

// The ids go in as JSON strings and the times as bare numbers: an issuedAt of 1000 gives iat 1000
// and exp 87400. A QVariantMap would sort its keys, so encoding one would lose the order of the
// claims.
QString AuthRoutes::issueToken(qint64 remoteId, const QString &email, qint64 establishmentId, qint64 issuedAt,
                               const QByteArray &key)
{
    if (key.isEmpty())
        throw std::runtime_error("clave de firma no disponible");
    // Members in the documented order: the payload text is written by hand.
    const QByteArray payload = QByteArrayLiteral("{\"id\":") + Json::encode(QString::number(remoteId))
        + QByteArrayLiteral(",\"username\":") + Json::encode(email)
        + QByteArrayLiteral(",\"establishment_id\":") + Json::encode(QString::number(establishmentId))
        + QByteArrayLiteral(",\"iat\":") + QByteArray::number(issuedAt)
        + QByteArrayLiteral(",\"exp\":") + QByteArray::number(issuedAt + TokenLifetimeSeconds)
        + QByteArrayLiteral(",\"iss\":") + Json::encode(LocalServerTokenIssuer) + QByteArrayLiteral("}");
    return Jwt::signPayload(payload, key);
}

void AuthRoutes::registerRoutes(RouteWrapper &wrapper, Settings settings)
{
    RouteOptions open;
    open.requiresToken = false;

    auto users = settings.users;
    if (!users && Container::isRegistered<UserLocalDataSource>())
        users = Container::find<UserLocalDataSource>();
    if (!users) {
        const auto notAvailable = [](const ServerRequest &) { return ServerReply::plainError(404, ClientModeText); };
        RouteOptions none = open;
        none.body = RouteOptions::Body::None;
        wrapper.registerRoute(QHttpServerRequest::Method::Get, LoginPath, SyncRouteHandler(notAvailable), none);
        wrapper.registerRoute(QHttpServerRequest::Method::Put, LoginPath, SyncRouteHandler(notAvailable), none);
        return;
    }

    auto context = std::make_shared<LoginContext>();
    context->users = users;
    // One throttle serves the route for as long as it is registered; a new one per request would
    // forget the failures.
    context->throttle = settings.throttle ? settings.throttle : std::make_shared<LoginThrottle>();
    context->clock = settings.clock;
    context->wait = settings.wait;
    context->wrapper = &wrapper;

    RouteOptions options = open;
    options.body = RouteOptions::Body::JsonExact;
    options.maxBodyBytes = 64 * 1024;
    wrapper.registerRoute(
        QHttpServerRequest::Method::Post, LoginPath,
        AsyncRouteHandler([context](ServerRequest request) -> QCoro::Task<ServerReply> {
            const QByteArray key = context->wrapper->signingKey();
            // An address whose failures call for a pause is answered at once:
            // holding its connections open would let one device use up the
            // server's connections for everybody.
            const auto pause = context->throttle->admit(request.remoteAddress);
            // Returns before the guard exists: admit did not count this attempt, so there is
            // nothing to end.
            if (pause > 0ms)
                co_return tooManyAttempts(pause);
            // Must directly follow a successful admit, which has raised inFlight. Without the
            // guard the count would never come down and expire would keep the entry for good.
            AttemptGuard attempt(context->throttle, request.remoteAddress);
            co_return login(*context, request, key, attempt.outcome);
        }),
        options);
}
