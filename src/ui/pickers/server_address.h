#pragma once

#include <QString>

#include <optional>

// Shop-server addresses as the client device accepts them: "http://" + an
// IPv4 address or a host name + ":" + port, with no user, path, query or
// fragment. Typed text and QR codes go through normalize() before the
// device sends anything there.
namespace ServerAddress {

inline constexpr int defaultPort = 8080;

// "http://host:port" from "host", "host:port", "http://host[:port]" (one
// trailing "/" allowed), trimmed, the host in lower case and the port 8080
// when absent; none for anything else (another scheme, a user part, a
// path, a query, an IPv6 address, a bad port or host).
std::optional<QString> normalize(const QString &text);

// The address as the server field shows it: without its first "http://".
QString display(const QString &address);

// The host of an address (no scheme, no port); empty when it has none.
QString host(const QString &address);

// Whether `text` is one DNS label: 1 to 63 letters, digits or "-", not
// beginning or ending with "-".
bool isDnsLabel(const QString &text);

} // namespace ServerAddress
