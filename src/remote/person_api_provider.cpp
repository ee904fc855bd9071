#include "person_api_provider.h"

PersonApiProvider::PersonApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Person>(apiUrl, Endpoint, std::move(logger))
{
    // Customers are read by Person::fromMap: a page is read straight into records.
    readPagesDirectly(&Person::directReader);
}
