#pragma once

#include "base_api_provider.h"

#include "models/company.h"

// The HTTP client of the tenant's company ("companies"): the generic resource
// client; the company is read with the Company reader. The back office (and
// the shop server in client mode) answers the one company record.
class CompanyApiProvider : public BaseApiProvider<Company>
{
public:
    static inline const QString Endpoint = QStringLiteral("companies");

    explicit CompanyApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());
};
