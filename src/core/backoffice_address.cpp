/*
 * Keeps one template and one host for the whole process and builds a tenant's address from them on
 * request, so a change applies to the next address built.
 */
#include "backoffice_address.h"

namespace BackofficeAddress {

namespace {
struct State {
    QString urlTemplate = QString::fromLatin1(defaultTemplate);
    QString host;
};
State &state()
{
    static State s;
    return s;
}
} // namespace

void setTemplate(const QString &urlTemplate)
{
    state().urlTemplate = urlTemplate.isEmpty() ? QString::fromLatin1(defaultTemplate) : urlTemplate;
}

void setHost(const QString &host)
{
    state().host = host;
}

QString urlTemplate()
{
    return state().urlTemplate;
}

QString host()
{
    return state().host;
}

QString baseUrlFor(const QString &subdomain)
{
    QString url = state().urlTemplate;
    url.replace(QLatin1String("{subdomain}"), subdomain);
    url.replace(QLatin1String("{host}"), state().host);
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

bool isConfigured()
{
    // A template without "{host}" needs no host, so it counts as configured by itself.
    return !state().urlTemplate.contains(QLatin1String("{host}")) || !state().host.isEmpty();
}

void reset()
{
    state() = State{};
}

} // namespace BackofficeAddress
