#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

class CredentialBackend;

// The key that signs the shop server's access tokens: 28 characters of
// [A-Za-z0-9], generated on the first start from the system's random source.
// It is kept in the protected credential storage when that answers; where no
// keyring answers it lives in a file under the application root that only
// its owner may read or write. The key is never logged and never part of a
// reply.
class ServerSigningKey
{
public:
    static constexpr int Length = 28;
    // The credential storage entry that holds the key.
    static inline const QString CredentialKey = QStringLiteral("server_signing_key");

    // The stored key, or a new one when none is stored (kept before it is
    // returned). Order: credential storage, then the key file; a new key
    // goes to the credential storage, or to the file when the storage
    // refuses it. Throws std::runtime_error only when the key can be kept
    // nowhere (the server then does not start).
    static QCoro::Task<QByteArray> loadOrCreate(std::shared_ptr<CredentialBackend> backend);

    // A new random key of `Length` characters of [A-Za-z0-9].
    static QByteArray generate();
    // Whether the text has the key's form.
    static bool isWellFormed(const QByteArray &key);

    // The key file: readable; none when absent or malformed.
    static QByteArray readKeyFile();
    // Writes the key file atomically with owner-only permissions.
    static bool writeKeyFile(const QByteArray &key);
};
