/*
 * Derives a tenant's addresses; m_baseUrl must stay declared before m_baseApiUrl, which reads it.
 */
#include "app_environment.h"

#include "core/backoffice_address.h"

AppEnvironment::AppEnvironment(const QString &subdomain)
    : m_subdomain(subdomain)
    , m_baseUrl(BackofficeAddress::baseUrlFor(subdomain))
    , m_baseApiUrl(m_baseUrl + QStringLiteral("api/"))
{
}
