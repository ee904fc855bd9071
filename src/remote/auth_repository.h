#pragma once

#include "auth_provider.h"

#include <memory>

// The screens' entry to signing in. A sign-in that brings a token stores the
// credentials for the silent re-login, tied to the server that accepted them
// (the token itself is stored by the sign-in flow, which decides what to do
// with it).
class AuthRepository
{
public:
    explicit AuthRepository(std::shared_ptr<AuthProvider> provider, std::shared_ptr<CredentialStore> store = nullptr);

    QCoro::Task<ResponseAuthModel> signIn(RequestAuthModel request);
    QCoro::Task<ResponseAuthModel> signInLocal(RequestAuthModel request);

    const std::shared_ptr<AuthProvider> &provider() const { return m_provider; }

private:
    using ProviderSignIn = QCoro::Task<ResponseAuthModel> (AuthProvider::*)(RequestAuthModel);
    // Signs in through the provider and remembers the credentials.
    QCoro::Task<ResponseAuthModel> signInWith(ProviderSignIn signIn, RequestAuthModel request);
    void rememberRelogin(const RequestAuthModel &request, const ResponseAuthModel &response,
                         const QString &target) const;

    std::shared_ptr<AuthProvider> m_provider;
    std::shared_ptr<CredentialStore> m_store; // null: CredentialStore::shared()
};
