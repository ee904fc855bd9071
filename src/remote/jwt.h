#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

// JSON web tokens in the compact form (three base64url parts without "=",
// joined by "."), signed with HMAC-SHA256 ("HS256") only.
//
// `sign` issues tokens (the shop server's login), `verify` checks one with
// the algorithm pinned to HS256, the signature compared in constant time and
// the expiry (and, when asked, the issuer) checked. `decodePayload` only
// reads the claims of a token without checking its signature: it is for the
// token this device was given, never for deciding access.
class Jwt
{
public:
    // The only algorithm accepted.
    static inline const QString Algorithm = QStringLiteral("HS256");

    enum class Error {
        None,
        Malformed,        // not three parts, bad base64url, header or payload not a JSON object
        WrongAlgorithm,   // header "alg" is not "HS256" (or "typ" present and not "JWT")
        BadSignature,
        MissingExpiry,    // no integer "exp"
        Expired,
        NotYetValid,      // "nbf" in the future
        WrongIssuer,
    };

    struct Verification {
        Error error = Error::Malformed;
        QVariantMap claims; // filled when the token is well formed and the signature holds
        bool ok() const { return error == Error::None; }
    };

    struct VerifyOptions {
        // Seconds since the Unix epoch; none: the current time.
        std::optional<qint64> now;
        // When set, "iss" must equal it.
        std::optional<QString> issuer;
        // Clock skew allowed on "exp" and "nbf", in seconds.
        qint64 leewaySeconds = 0;
    };

    // base64url without "=" padding.
    static QByteArray base64UrlEncode(const QByteArray &bytes);
    // Accepts the base64url alphabet with or without padding; none for any
    // other character.
    static std::optional<QByteArray> base64UrlDecode(const QByteArray &text);

    // A token with the header {"alg":"HS256","typ":"JWT"} over the given
    // payload text (UTF-8 JSON object, used as it is so that the member order
    // the caller wrote is kept).
    static QString signPayload(const QByteArray &payloadJson, const QByteArray &key);
    // The same with the claims encoded as compact JSON.
    static QString sign(const QVariantMap &claims, const QByteArray &key);

    // Checks a token issued with `key`: structure, then the signature over
    // the raw first two parts (before any JSON is decoded), the algorithm,
    // "exp" (required), "nbf" (when present) and the issuer when asked.
    static Verification verify(const QString &token, const QByteArray &key, const VerifyOptions &options);
    static Verification verify(const QString &token, const QByteArray &key);

    // The HMAC-SHA256 signature of "header.payload" (raw bytes).
    static QByteArray signature(const QByteArray &signingInput, const QByteArray &key);

    // The claims of a token without checking its signature; none when it is
    // not three dot-separated parts or its payload is not a JSON object.
    static std::optional<QVariantMap> decodePayload(const QString &token);
    static std::optional<QVariantMap> decodeHeader(const QString &token);

    // An integer claim ("exp", "iat"): a JSON integer, or a double that holds
    // a whole number; none otherwise.
    static std::optional<qint64> integerClaim(const QVariantMap &claims, const QString &name);

    // Compares two byte strings in time that depends on their length only.
    static bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

    static QString errorText(Error error);
};
