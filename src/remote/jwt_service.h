#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Whether the access token this device holds (CredentialStore::token) can
// still be used, and what it says about the signed-in user. The token is
// read, not verified: its signature is the issuing server's business.
class JwtService
{
public:
    // A token that expires within this many seconds is no longer "valid":
    // the caller renews it before using it.
    static constexpr qint64 RenewMarginSeconds = 120;

    // False when no token is stored, when it is expired or cannot be read,
    // and when it expires within RenewMarginSeconds; otherwise true. A pure
    // question: the stored token is never changed here (the re-login or a
    // sign-in replaces it, clearToken removes it). Never throws.
    static bool isTokenValid();
    // The same at a given time (seconds since the Unix epoch).
    static bool isTokenValid(qint64 nowSeconds);

    // Removes the stored token (and any copy an older version left in the
    // preference store).
    static void clearToken();

    // The payload claims of a token (no signature check); none when it is
    // not three dot-separated parts or the payload is not a JSON object.
    static std::optional<QVariantMap> decode(const QString &token);
    // The claim "exp" (seconds since the epoch) when it is a number.
    static std::optional<qint64> expiry(const QString &token);
    // The signed-in user's server id as text: the claim "nameid" (back-office
    // tokens) or else "id" (shop-server tokens); empty when neither is there
    // or the token cannot be read.
    static QString userIdFromToken(const QString &token);
};
