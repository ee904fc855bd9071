#include "app_environment.h"

#include "core/backoffice_address.h"

AppEnvironment::AppEnvironment(const QString &subdomain)
    : _subdomain(subdomain)
    , _baseUrl(BackofficeAddress::baseUrlFor(subdomain))
    , _baseApiUrl(_baseUrl + QStringLiteral("api/"))
{
}
