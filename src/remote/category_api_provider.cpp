/*
 * Binds the generic API provider to the categories endpoint and model.
 */
#include "category_api_provider.h"

CategoryApiProvider::CategoryApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Category>(apiUrl, Endpoint, std::move(logger))
{
}
