/*
 * Checks and rewrites shop-server addresses as text, without any network access. normalize()
 * strips the scheme and one trailing slash, refuses characters that belong to other URL parts,
 * splits off the port and accepts the host as IPv4 or as a name built of DNS labels. The remaining
 * functions take an address apart for display or for its host.
 */
#include "server_address.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace ServerAddress {

namespace {

bool isIpv4(const QString &host)
{
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const auto match = dotted.match(host);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

bool isHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (!isDnsLabel(label))
            return false;
    }
    // All-digit labels look like a broken IPv4 address, not a name.
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    return !numeric.match(host).hasMatch();
}

} // namespace

bool isDnsLabel(const QString &text)
{
    // One character, or a first and a last with up to 61 between them: 1 + 61 + 1 = 63.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    return label.match(text).hasMatch();
}

std::optional<QString> normalize(const QString &text)
{
    QString rest = text.trimmed();
    const int schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        if (rest.left(schemeEnd).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        rest = rest.mid(schemeEnd + 3);
    }
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    if (rest.isEmpty())
        return std::nullopt;
    // With one slash already removed, a slash found here means a path, or a second trailing slash.
    for (const QChar ch : rest) {
        if (ch.isSpace() || ch == QLatin1Char('/') || ch == QLatin1Char('?') || ch == QLatin1Char('#')
            || ch == QLatin1Char('@') || ch == QLatin1Char('\\') || ch == QLatin1Char('[') || ch == QLatin1Char(']'))
            return std::nullopt;
    }
    QString hostPart = rest;
    int port = defaultPort;
    const int colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        hostPart = rest.left(colon);
        const QString portText = rest.mid(colon + 1);
        // At most five digits, so toInt() cannot overflow; a second colon, as in "::1", fails here
        // too.
        static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
        if (!digits.match(portText).hasMatch())
            return std::nullopt;
        port = portText.toInt();
        if (port < 1 || port > 65535)
            return std::nullopt;
    }
    hostPart = hostPart.toLower();
    if (!isIpv4(hostPart) && !isHostName(hostPart))
        return std::nullopt;
    return QStringLiteral("http://%1:%2").arg(hostPart).arg(port);
}

QString display(const QString &address)
{
    QString out = address;
    const int at = out.indexOf(QLatin1String("http://"));
    if (at >= 0)
        out.remove(at, 7);
    return out;
}

QString host(const QString &address)
{
    const QUrl url(address);
    return url.host();
}

} // namespace ServerAddress
