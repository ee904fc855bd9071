/*
 * Hands the generic client its endpoint.
 */
#include "user_api_provider.h"

// Endpoint is static, so it is usable before members exist.
UserApiProvider::UserApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<User>(apiUrl, Endpoint, std::move(logger))
{
}
