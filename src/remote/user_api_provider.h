#pragma once

#include "base_api_provider.h"

#include "models/user.h"

// The HTTP client of the tenant's users ("users"): the generic resource
// client; a user is read with the User reader.
class UserApiProvider : public BaseApiProvider<User>
{
public:
    static inline const QString Endpoint = QStringLiteral("users");

    explicit UserApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());
};
