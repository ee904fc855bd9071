/*
 * Runs a provider's sign-in and, when it returns a token, saves the credentials with the address
 * they were meant for. Both sign-ins go through signInWith and differ only in the provider method
 * handed to it.
 */
#include "auth_repository.h"

AuthRepository::AuthRepository(std::shared_ptr<AuthProvider> provider, std::shared_ptr<CredentialStore> store)
    : m_provider(std::move(provider))
    , m_store(std::move(store))
{
}

QCoro::Task<ResponseAuthModel> AuthRepository::signIn(RequestAuthModel request)
{
    co_return co_await signInWith(&AuthProvider::signIn, std::move(request));
}

QCoro::Task<ResponseAuthModel> AuthRepository::signInLocal(RequestAuthModel request)
{
    co_return co_await signInWith(&AuthProvider::signInLocal, std::move(request));
}

QCoro::Task<ResponseAuthModel> AuthRepository::signInWith(ProviderSignIn signIn, RequestAuthModel request)
{
    // Read before the wait, since updateBaseUrl may change the address while the request runs.
    const QString target = m_provider->baseUrl();
    // Copied because request is moved into the provider's call.
    const RequestAuthModel credentials = request;
    const ResponseAuthModel response = co_await (m_provider.get()->*signIn)(std::move(request));
    rememberRelogin(credentials, response, target);
    co_return response;
}

void AuthRepository::rememberRelogin(const RequestAuthModel &request, const ResponseAuthModel &response,
                                     const QString &target) const
{
    // An empty token leaves previously stored credentials untouched.
    if (response.token.isEmpty())
        return;
    const auto store = m_store ? m_store : CredentialStore::shared();
    store->setRelogin(ReloginCredentials{request.username, request.password}, target);
}
