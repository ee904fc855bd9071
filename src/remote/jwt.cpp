/*
 * Builds and checks tokens made of three base64url parts: header, payload and an HMAC-SHA256 over
 * the first two. Signing joins the encoded header and payload, then appends the HMAC of that text.
 * Verification splits the token, recomputes the HMAC with the same key and only after a match
 * decodes the JSON and tests algorithm, type, times and issuer, stopping at the first failure. The
 * readers that take no key share the same splitting and decoding helpers, so what they return is
 * unverified.
 */
#include "jwt.h"

#include "http_reply.h"

#include "core/json_codec.h"

#include <QDateTime>
#include <QList>
#include <QMessageAuthenticationCode>

#include <cmath>

namespace {

// The "alg" written here has to stay equal to Jwt::Algorithm, or verify would refuse the tokens
// that sign issues.
const QByteArray HeaderJson = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})");

bool isBase64UrlChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Valid JSON that is not an object, such as an array or a number, gives none just like undecodable
// text.
std::optional<QVariantMap> decodeJsonObject(const QByteArray &part)
{
    const auto bytes = Jwt::base64UrlDecode(part);
    if (!bytes)
        return std::nullopt;
    const QVariant value = Json::tryDecode(*bytes);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

QList<QByteArray> splitToken(const QString &token)
{
    // split keeps empty parts, so "a..c" still counts as three; verify therefore tests for empty
    // parts as well as for the count.
    const QList<QByteArray> parts = token.toLatin1().split('.');
    // Non-Latin-1 characters turn into '?', which the decoders then refuse.
    return parts;
}

} // namespace

QByteArray Jwt::base64UrlEncode(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

std::optional<QByteArray> Jwt::base64UrlDecode(const QByteArray &text)
{
    // Padding is restored before decoding; anything but the alphabet (and
    // trailing "=" to a multiple of four) is refused.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == '=')
        --end;
    const qsizetype padding = text.size() - end;
    // Padding is optional but must be complete when present: "QQ" and "QQ==" both pass, while
    // "QQ=" has length 3 and is refused.
    if (padding > 2 || (padding > 0 && text.size() % 4 != 0))
        return std::nullopt;
    for (qsizetype i = 0; i < end; ++i) {
        if (!isBase64UrlChar(text.at(i)))
            return std::nullopt;
    }
    // Four characters carry three bytes, so 2 or 3 left over give 1 or 2 bytes, but a single one
    // holds just 6 bits.
    if (end % 4 == 1)
        return std::nullopt; // no whole byte
    QByteArray padded = text.left(end);
    // For example "QUI" becomes "QUI=", which decodes to the two bytes "AB".
    while (padded.size() % 4 != 0)
        padded.append('=');
    const auto result = QByteArray::fromBase64Encoding(
        padded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QByteArray Jwt::signature(const QByteArray &signingInput, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(signingInput, key, QCryptographicHash::Sha256);
}

QString Jwt::signPayload(const QByteArray &payloadJson, const QByteArray &key)
{
    // The HMAC covers the encoded text with its dot, not the JSON, so verify can recompute it from
    // the token's own first two parts.
    const QByteArray input = base64UrlEncode(HeaderJson) + '.' + base64UrlEncode(payloadJson);
    return QString::fromLatin1(input + '.' + base64UrlEncode(signature(input, key)));
}

QString Jwt::sign(const QVariantMap &claims, const QByteArray &key)
{
    return signPayload(Json::encode(claims), key);
}

std::optional<QVariantMap> Jwt::decodePayload(const QString &token)
{
    const auto parts = splitToken(token);
    if (parts.size() != 3)
        return std::nullopt;
    return decodeJsonObject(parts.at(1));
}

std::optional<QVariantMap> Jwt::decodeHeader(const QString &token)
{
    const auto parts = splitToken(token);
    if (parts.size() != 3)
        return std::nullopt;
    return decodeJsonObject(parts.at(0));
}

std::optional<qint64> Jwt::integerClaim(const QVariantMap &claims, const QString &name)
{
    const QVariant value = claims.value(name);
    if (ApiClientDetail::isIntegerValue(value))
        return value.toLongLong();
    if (value.typeId() != QMetaType::Double)
        return std::nullopt;
    const double d = value.toDouble();
    // Up to 9.0e15, just under 2^53, a double holds each whole number exactly and the cast cannot
    // overflow. So 1.7e9 gives 1700000000, while 1.5, infinity and 1e16 give none.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(d);
}

bool Jwt::constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR, so a bit once set stays set: 0x41 against 0x43 leaves 0x02
    // whatever follows. There is no early exit, and volatile keeps the compiler from adding one.
    volatile unsigned char diff = 0;
    const auto *pa = reinterpret_cast<const unsigned char *>(a.constData());
    const auto *pb = reinterpret_cast<const unsigned char *>(b.constData());
    for (qsizetype i = 0; i < a.size(); ++i)
        diff = diff | static_cast<unsigned char>(pa[i] ^ pb[i]);
    return diff == 0;
}

Jwt::Verification Jwt::verify(const QString &token, const QByteArray &key, const VerifyOptions &options)
{
    // The error starts as Malformed, so the plain returns below report that without setting it.
    Verification out;
    const auto parts = splitToken(token);
    if (parts.size() != 3 || parts.at(0).isEmpty() || parts.at(1).isEmpty() || parts.at(2).isEmpty())
        return out;
    // Tokens carry no padding.
    for (const auto &part : parts) {
        // base64UrlDecode accepts padding, so it has to be refused here.
        if (part.contains('='))
            return out;
    }
    // The signature over the raw "header.payload" bytes is checked before
    // either part is decoded: nothing an unsigned token carries is parsed.
    const auto given = base64UrlDecode(parts.at(2));
    if (!given)
        return out;
    // The received bytes are signed as they stand; encoding decoded JSON again could change
    // spacing or member order and break a good signature.
    const QByteArray expected = signature(parts.at(0) + '.' + parts.at(1), key);
    if (!constantTimeEquals(expected, *given)) {
        out.error = Error::BadSignature;
        return out;
    }
    const auto header = decodeJsonObject(parts.at(0));
    const auto claims = decodeJsonObject(parts.at(1));
    if (!header || !claims)
        return out;

    // The algorithm is ours to choose, never the token's: a token signed
    // with our key under any other "alg" ("none" included) is refused.
    const QVariant alg = header->value(QStringLiteral("alg"));
    if (alg.typeId() != QMetaType::QString || alg.toString() != Algorithm) {
        out.error = Error::WrongAlgorithm;
        return out;
    }
    // A missing "typ" is accepted and "jwt" in any letter case passes; a "typ" that is not a
    // string is refused.
    if (header->contains(QStringLiteral("typ"))) {
        const QVariant typ = header->value(QStringLiteral("typ"));
        if (typ.typeId() != QMetaType::QString || typ.toString().compare(QLatin1String("JWT"), Qt::CaseInsensitive) != 0) {
            out.error = Error::WrongAlgorithm;
            return out;
        }
    }

    // The clock is read once so that "exp" and "nbf" are judged at the same instant.
    const qint64 now = options.now.value_or(QDateTime::currentSecsSinceEpoch());
    const auto exp = integerClaim(*claims, QStringLiteral("exp"));
    if (!exp) {
        out.error = Error::MissingExpiry;
        return out;
    }
    // The expiry second itself counts as expired: with "exp" 1000 and no leeway, 999 passes and
    // 1000 fails; a leeway of 30 moves the last good second to 1029.
    if (now >= *exp + options.leewaySeconds) {
        out.error = Error::Expired;
        return out;
    }
    if (claims->contains(QStringLiteral("nbf"))) {
        const auto nbf = integerClaim(*claims, QStringLiteral("nbf"));
        if (!nbf) {
            out.error = Error::Malformed;
            return out;
        }
        // The leeway works the other way here: "nbf" 1000 with a leeway of 30 is accepted from 970
        // on.
        if (now + options.leewaySeconds < *nbf) {
            out.error = Error::NotYetValid;
            return out;
        }
    }
    // Without an expected issuer "iss" is ignored; with one, a missing "iss" yields an invalid
    // QVariant and is refused.
    if (options.issuer) {
        const QVariant iss = claims->value(QStringLiteral("iss"));
        if (iss.typeId() != QMetaType::QString || iss.toString() != *options.issuer) {
            out.error = Error::WrongIssuer;
            return out;
        }
    }
    // Claims are copied only after the last test, so a refused token returns an empty map.
    out.claims = *claims;
    out.error = Error::None;
    return out;
}

Jwt::Verification Jwt::verify(const QString &token, const QByteArray &key)
{
    return verify(token, key, VerifyOptions{});
}

QString Jwt::errorText(Error error)
{
    switch (error) {
    case Error::None: return QStringLiteral("válido");
    case Error::Malformed: return QStringLiteral("token mal formado");
    case Error::WrongAlgorithm: return QStringLiteral("algoritmo no admitido");
    case Error::BadSignature: return QStringLiteral("firma no válida");
    case Error::MissingExpiry: return QStringLiteral("sin vencimiento");
    case Error::Expired: return QStringLiteral("token vencido");
    case Error::NotYetValid: return QStringLiteral("token aún no válido");
    case Error::WrongIssuer: return QStringLiteral("emisor no válido");
    }
    return QString();
}
