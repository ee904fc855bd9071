/*
 * Only passes the address, Endpoint and logger to the base client.
 */
#include "company_api_provider.h"

CompanyApiProvider::CompanyApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Company>(apiUrl, Endpoint, std::move(logger))
{
}
