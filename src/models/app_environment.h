#pragma once

#include <QString>

// The addresses of a tenant's back office, built once from its subdomain
// through the installation's address template (BackofficeAddress).
// The subdomain is not checked: an empty one gives a host that starts with a dot.
class AppEnvironment
{
public:
    explicit AppEnvironment(const QString &subdomain);

    const QString &subdomain() const { return m_subdomain; }
    // Ends with "/".
    const QString &baseUrl() const { return m_baseUrl; }
    // baseUrl followed by "api/"; clients append their paths ("auth/login").
    const QString &baseApiUrl() const { return m_baseApiUrl; }

private:
    QString m_subdomain;
    QString m_baseUrl;
    QString m_baseApiUrl;
};
