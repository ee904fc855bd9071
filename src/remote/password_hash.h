#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// The stored password of a local user: `password_hash` and `password_salt`,
// both Base64 text; the hash is HMAC-SHA512 keyed with the decoded salt over
// the UTF-8 bytes of the password.

// Whether the password matches the stored hash and salt. False when either
// stored value is not a text, is not valid Base64, or the hash has another
// length; the comparison visits every byte whatever the position of the
// first difference. Never throws.
bool verifyPasswordHash(const QString &password, const QVariant &storedHash, const QVariant &storedSalt);
// The same for a user record's optional fields (none counts as "not a text").
bool verifyPasswordHash(const QString &password, const std::optional<QString> &storedHash,
                        const std::optional<QString> &storedSalt);

// The Base64 hash of a password under a salt given as raw bytes (seeding
// users in tests and tools).
QString computePasswordHash(const QString &password, const QByteArray &salt);
