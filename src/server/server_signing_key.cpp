/*
 * Makes, checks and keeps the token signing key. loadOrCreate tries the credential backend, then
 * the key file, and accepts a value from either only if isWellFormed agrees. When both fail it
 * generates a key and returns it only once one of the two has stored it, since an unsaved key
 * would be lost at exit.
 */
#include "server_signing_key.h"

#include "core/app_paths.h"
#include "core/logger.h"
#include "remote/credential_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <stdexcept>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the closing zero byte too: 63 - 1 = 62 characters, so index 62, the zero byte,
// can't be drawn.
constexpr int AlphabetSize = sizeof(Alphabet) - 1;

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

} // namespace

QByteArray ServerSigningKey::generate()
{
    QByteArray key;
    key.reserve(Length);
    auto *random = QRandomGenerator::system();
    for (int i = 0; i < Length; ++i)
        key.append(Alphabet[random->bounded(AlphabetSize)]); // bounded() is unbiased
    return key;
}

bool ServerSigningKey::isWellFormed(const QByteArray &key)
{
    if (key.size() != Length)
        return false;
    for (const char c : key) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!ok)
            return false;
    }
    return true;
}

QByteArray ServerSigningKey::readKeyFile()
{
    QFile file(AppPaths::signingKeyFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Trimming tolerates a trailing newline; whitespace inside the key still fails the check.
    const QByteArray key = file.readAll().trimmed();
    if (!isWellFormed(key))
        return {};
    // A file left readable by others (an older copy, a restore) is tightened.
    if (file.permissions() & ~(OwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser))
        file.setPermissions(OwnerOnly);
    return key;
}

bool ServerSigningKey::writeKeyFile(const QByteArray &key)
{
    const QString path = AppPaths::signingKeyFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Before any byte of the key is written: the temporary file is the one renamed.
    if (!file.setPermissions(OwnerOnly)) {
        file.cancelWriting();
        return false;
    }
    file.write(key);
    // commit() renames the temporary file over the path and reports an earlier failed write as
    // well, which is why write() above goes unchecked.
    return file.commit() && QFile::setPermissions(path, OwnerOnly);
}

QCoro::Task<QByteArray> ServerSigningKey::loadOrCreate(std::shared_ptr<CredentialBackend> backend)
{
    if (backend) {
        // A missing or malformed entry is treated alike: the search moves on to the key file.
        const auto stored = co_await backend->read(CredentialKey);
        if (stored && isWellFormed(stored->toUtf8()))
            co_return stored->toUtf8();
    }
    const QByteArray fromFile = readKeyFile();
    if (!fromFile.isEmpty())
        co_return fromFile;

    const QByteArray key = generate();
    if (backend && co_await backend->write(CredentialKey, QString::fromLatin1(key))) {
        Logger::shared()->info(QStringLiteral("[LocalServer] Clave de firma de tokens creada en el almacén seguro"));
        co_return key;
    }
    if (writeKeyFile(key)) {
        Logger::shared()->info(QStringLiteral("[LocalServer] Clave de firma de tokens creada en archivo protegido"));
        co_return key;
    }
    throw std::runtime_error("No se pudo guardar la clave de firma de tokens");
}
