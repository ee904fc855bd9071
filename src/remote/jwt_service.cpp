#include "jwt_service.h"

#include "credential_store.h"
#include "jwt.h"

#include "core/logger.h"
#include "core/preferences.h"

#include <QDateTime>

bool JwtService::isTokenValid()
{
    return isTokenValid(QDateTime::currentSecsSinceEpoch());
}

bool JwtService::isTokenValid(qint64 nowSeconds)
{
    try {
        const QString token = CredentialStore::shared()->token();
        if (token.isEmpty())
            return false;
        const auto exp = expiry(token);
        // Not a token this client can use, or expired: the caller renews it
        // or ends the session; the stored token is left as it is.
        if (!exp || nowSeconds > *exp)
            return false;
        // About to expire: the caller renews it first.
        if (*exp < nowSeconds + RenewMarginSeconds)
            return false;
        return true;
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al validar el token"), Logger::describeCurrentException());
        return false;
    }
}

void JwtService::clearToken()
{
    CredentialStore::shared()->clearToken();
    try {
        const auto prefs = Preferences::instance();
        if (prefs->contains(QStringLiteral("token")))
            prefs->remove(QStringLiteral("token"));
    } catch (...) {
        // The preference store is only tidied here; the token itself is gone.
    }
}

std::optional<QVariantMap> JwtService::decode(const QString &token)
{
    return Jwt::decodePayload(token);
}

std::optional<qint64> JwtService::expiry(const QString &token)
{
    const auto claims = decode(token);
    if (!claims)
        return std::nullopt;
    return Jwt::integerClaim(*claims, QStringLiteral("exp"));
}

QString JwtService::userIdFromToken(const QString &token)
{
    const auto claims = decode(token);
    if (!claims)
        return QString();
    for (const auto *name : {"nameid", "id"}) {
        const QVariant value = claims->value(QString::fromLatin1(name));
        if (value.isValid() && !value.isNull())
            return value.toString();
    }
    return QString();
}
