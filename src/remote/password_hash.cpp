/*
 * Checks a password against a stored Base64 hash and salt, and computes such a hash. Both
 * directions go through the same keyed HMAC-SHA512 helper, so what one produces the other accepts
 * for the same salt.
 */
#include "password_hash.h"

#include "jwt.h"

#include <QMessageAuthenticationCode>

namespace {

std::optional<QByteArray> strictBase64(const QString &text)
{
    // Without the abort flag Qt skips invalid characters, and a damaged value would decode to
    // other bytes instead of being refused.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into '?', which is refused.
    if (!result)
        return std::nullopt;
    return result.decoded;
}

QByteArray hmacSha512(const QString &password, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(password.toUtf8(), key, QCryptographicHash::Sha512);
}

} // namespace

bool verifyPasswordHash(const QString &password, const QVariant &storedHash, const QVariant &storedSalt)
{
    try {
        if (storedHash.typeId() != QMetaType::QString)
            return false;
        const auto hash = strictBase64(storedHash.toString());
        if (storedSalt.typeId() != QMetaType::QString)
            return false;
        const auto salt = strictBase64(storedSalt.toString());
        if (!hash || !salt)
            return false;
        // The computed hash has 64 bytes, so a stored value of any other decoded length, empty
        // included, fails the size test.
        return Jwt::constantTimeEquals(hmacSha512(password, *salt), *hash);
    } catch (...) {
        return false;
    }
}

bool verifyPasswordHash(const QString &password, const std::optional<QString> &storedHash,
                        const std::optional<QString> &storedSalt)
{
    // A missing field becomes an invalid QVariant, which fails the string type test.
    return verifyPasswordHash(password, storedHash ? QVariant(*storedHash) : QVariant(),
                              storedSalt ? QVariant(*storedSalt) : QVariant());
}

QString computePasswordHash(const QString &password, const QByteArray &salt)
{
    // The 64 raw bytes become 88 Base64 characters ending in "==".
    return QString::fromLatin1(hmacSha512(password, salt).toBase64());
}
