#pragma once

#include <QString>

// The addresses of a tenant's back office, built once from its subdomain
// through the installation's address template (BackofficeAddress).
// The subdomain is not checked: an empty one gives a host that starts with a dot.
class AppEnvironment
{
public:
    explicit AppEnvironment(const QString &subdomain);

    const QString &subdomain() const { return _subdomain; }
    // Ends with "/".
    const QString &baseUrl() const { return _baseUrl; }
    // baseUrl followed by "api/"; clients append their paths ("auth/login").
    const QString &baseApiUrl() const { return _baseApiUrl; }

private:
    QString _subdomain;
    QString _baseUrl;
    QString _baseApiUrl;
};
