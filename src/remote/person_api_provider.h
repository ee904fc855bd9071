#pragma once

#include "base_api_provider.h"

#include "models/person.h"

// The HTTP client of customers: "synchronizations/persons/customers" on the
// back office, "persons/customers" under the shop server's "/api/" in client
// mode (whose routes also answer "/remote/<id>" by back-office id).
class PersonApiProvider : public BaseApiProvider<Person>
{
public:
    static inline const QString Endpoint = QStringLiteral("persons/customers");

    explicit PersonApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());
};
