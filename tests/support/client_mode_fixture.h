#pragma once

// A client device (mode 1) and the shop server it signed in to, in one
// process: the server with every route over a real database in a temporary
// folder; the client side with the shared credential store holding the token
// of a real sign-in through /api/auth/login. Client repositories are built
// with a null local data source and their provider at apiUrl().

#include "server_fixture.h"

#include <memory>
#include <utility>

class CredentialStore;

class ClientModeFixture : public ServerFixture
{
public:
    // Installs every route and starts the server; check started().
    ClientModeFixture();
    ~ClientModeFixture();

    bool started() const { return m_started; }
    // "http://127.0.0.1:<port>"
    QString serverAddress() const;
    // "http://127.0.0.1:<port>/api/": the address client providers use.
    QString apiUrl() const;

    // A client provider of type P made with apiUrl() (and `args`), in client mode.
    template<typename P, typename... Args>
    std::shared_ptr<P> clientProvider(Args &&...args) const
    {
        auto provider = std::make_shared<P>(apiUrl(), std::forward<Args>(args)...);
        provider->updateBaseUrl(apiUrl(), 1);
        return provider;
    }

    // Sets the preferences of a client device signed in to this server
    // (selectedMode 1, subdomain, last_known_server) and signs in as the
    // administrator (or the seller) through the client's AuthRepository; the
    // token lands in the shared credential store. True when signed in.
    bool signInAsClient(bool administrator = true);
    std::shared_ptr<CredentialStore> credentials() const { return m_store; }

private:
    bool m_started = false;
    std::shared_ptr<CredentialStore> m_store;
};
