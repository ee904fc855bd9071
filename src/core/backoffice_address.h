#pragma once

#include <QString>

// The back office's address template, set once at start-up from the
// installation settings (tests and sandboxes point it at 127.0.0.1).
// "{subdomain}" and "{host}" are replaced; the result ends with "/".
namespace BackofficeAddress {

inline constexpr const char *defaultTemplate = "https://{subdomain}.{host}/";

void setTemplate(const QString &urlTemplate);
void setHost(const QString &host);
QString urlTemplate();
QString host();
// The base address of a tenant: the template with both names replaced.
QString baseUrlFor(const QString &subdomain);
// False while the template needs a host and none is configured.
bool isConfigured();
void reset();

} // namespace BackofficeAddress
