#pragma once

#include "base_api_provider.h"

#include "models/category.h"

// The HTTP client of product categories: "synchronizations/categories" on the
// back office, "categories" under the shop server's "/api/" in client mode.
class CategoryApiProvider : public BaseApiProvider<Category>
{
public:
    static inline const QString Endpoint = QStringLiteral("categories");

    explicit CategoryApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());
};
