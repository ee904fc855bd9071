#pragma once

// The credential store of tests: secrets kept in memory (never a keyring),
// installed as the process-wide store.

#include "remote/credential_store.h"

#include <QString>

#include <memory>

namespace TestSupport {

// Makes a store over `backend` (a new in-memory one when none) the shared
// store, holding `token` when one is given, and returns it.
inline std::shared_ptr<CredentialStore> useMemoryCredentials(std::shared_ptr<CredentialBackend> backend = {},
                                                             const QString &token = {})
{
    if (!backend)
        backend = std::make_shared<InMemoryCredentialBackend>();
    auto store = std::make_shared<CredentialStore>(std::move(backend));
    if (!token.isEmpty())
        store->setToken(token);
    CredentialStore::setShared(store);
    return store;
}

} // namespace TestSupport
