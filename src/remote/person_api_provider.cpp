#include "person_api_provider.h"

PersonApiProvider::PersonApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Person>(apiUrl, Endpoint, std::move(logger))
{
}
