/*
 * Keeps the installation's settings in one map, m_values, backed by a JSON file. reload() fills
 * the map; the getters check the type of what they find and treat a wrong one as unset; the
 * setters change the map and rewrite the whole file through save(). Sync marks are a nested map
 * from table name to UTC time text, written and read back through DateTime. parseDiscoveryRange
 * uses no stored state: it expands an address range into a list of hosts.
 */
#include "installation_settings.h"

#include "app_paths.h"
#include "backoffice_address.h"
#include "json_codec.h"
#include "logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// These names are the keys in the stored file; after renaming one, values saved under the old name
// read as unset.
constexpr const char *keyUrlTemplate = "backoffice_url_template";
constexpr const char *keyHost = "backoffice_host";
constexpr const char *keyDefaultSubdomain = "default_subdomain";
constexpr const char *keyDiscoveryRange = "discovery_range";
constexpr const char *keyDiscoveryPort = "discovery_port";
constexpr const char *keyPrinterPort = "printer_port";
constexpr const char *keyTaxValidationUrl = "tax_validation_url";
constexpr const char *keyUpdateHost = "update_host";
constexpr const char *keySyncMarks = "sync_marks";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

std::optional<quint32> parseIpv4(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        const uint octet = part.toUInt();
        if (octet > 255)
            return std::nullopt;
        address = (address << 8) | octet;
    }
    return address;
}

QString ipv4Text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

} // namespace

InstallationSettings::InstallationSettings(const QString &filePath)
    : m_filePath(filePath.isEmpty() ? AppPaths::installationSettingsFile() : filePath)
{
    // The result is not needed here: after a failed read the map is empty and the getters give
    // their defaults.
    reload();
}

std::shared_ptr<InstallationSettings> InstallationSettings::instance()
{
    static std::shared_ptr<InstallationSettings> shared;
    return AppPaths::sharedFor(shared, AppPaths::installationSettingsFile());
}

bool InstallationSettings::reload()
{
    // Cleared before anything can fail, so no values from an earlier read survive a failed one.
    m_values.clear();
    QFile file(m_filePath);
    // A missing file is a normal state, with everything unset, not an error.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        Logger::shared()->error(QStringLiteral("[InstallationSettings] No se pudo leer ") + m_filePath,
                                file.errorString());
        return false;
    }
    QString error;
    const QVariant decoded = Json::tryDecode(file.readAll(), &error);
    // Valid JSON that is not an object, such as a list, is refused as well.
    if (decoded.typeId() != QMetaType::QVariantMap) {
        // Keep a copy: the next change rewrites the file from the defaults.
        const QString copy = m_filePath + QLatin1String(".invalid");
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(copy);
        QFile::copy(m_filePath, copy);
        Logger::shared()->error(QStringLiteral("[InstallationSettings] Archivo de configuración no válido (copia en %1): %2")
                                    .arg(copy, m_filePath),
                                error);
        return false;
    }
    m_values = decoded.toMap();
    return true;
}

bool InstallationSettings::save()
{
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // The data goes to a temporary file that replaces the real one only in commit(), so a failed
    // save leaves the old settings whole.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        Logger::shared()->error(QStringLiteral("[InstallationSettings] No se pudo guardar ") + m_filePath,
                                file.errorString());
        return false;
    }
    file.write(Json::encode(m_values));
    // Also fails when the write above did, which is why that result is not looked at separately.
    if (!file.commit()) {
        Logger::shared()->error(QStringLiteral("[InstallationSettings] No se pudo guardar ") + m_filePath,
                                file.errorString());
        return false;
    }
    return true;
}

QString InstallationSettings::text(const char *name) const
{
    const QVariant value = m_values.value(key(name));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool InstallationSettings::setText(const char *name, const QString &value)
{
    // An empty value removes the key, so that unset has one form and the getters fall back to
    // their defaults.
    if (value.isEmpty())
        m_values.remove(key(name));
    else
        m_values.insert(key(name), value);
    // On false the file was not written, but the map already holds the new value.
    return save();
}

std::optional<int> InstallationSettings::port(const char *name) const
{
    const QVariant value = m_values.value(key(name));
    // Only whole numbers count: a port stored as text reads as unset, as does one outside 1 to
    // 65535.
    if (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::Int)
        return std::nullopt;
    const qint64 port = value.toLongLong();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<int>(port);
}

bool InstallationSettings::setPort(const char *name, std::optional<int> port, const QString &refusal)
{
    // A refused port leaves both map and file as they were. No port at all passes this test and
    // removes the key.
    if (port && (*port < 1 || *port > 65535)) {
        Logger::shared()->warning(QStringLiteral("[InstallationSettings] ") + refusal + QStringLiteral(": ")
                                  + QString::number(*port));
        return false;
    }
    if (port)
        m_values.insert(key(name), QVariant(qlonglong(*port)));
    else
        m_values.remove(key(name));
    return save();
}

QString InstallationSettings::backofficeUrlTemplate() const
{
    const QString value = text(keyUrlTemplate);
    return value.isEmpty() ? QString::fromLatin1(defaultBackofficeUrlTemplate) : value;
}

bool InstallationSettings::setBackofficeUrlTemplate(const QString &urlTemplate)
{
    return setText(keyUrlTemplate, urlTemplate.trimmed());
}

QString InstallationSettings::backofficeHost() const
{
    return text(keyHost);
}

bool InstallationSettings::setBackofficeHost(const QString &host)
{
    return setText(keyHost, host.trimmed());
}

QString InstallationSettings::defaultSubdomain() const
{
    return text(keyDefaultSubdomain);
}

bool InstallationSettings::setDefaultSubdomain(const QString &subdomain)
{
    return setText(keyDefaultSubdomain, subdomain.trimmed());
}

// Hands the stored address settings to BackofficeAddress. The setters above do not call this, so a
// change made through them needs a call of its own.
void InstallationSettings::applyToBackofficeAddress() const
{
    BackofficeAddress::setTemplate(backofficeUrlTemplate());
    BackofficeAddress::setHost(backofficeHost());
}

QString InstallationSettings::discoveryRange() const
{
    return text(keyDiscoveryRange);
}

bool InstallationSettings::setDiscoveryRange(const QString &range)
{
    return setText(keyDiscoveryRange, range.trimmed());
}

std::optional<int> InstallationSettings::discoveryPort() const
{
    return port(keyDiscoveryPort);
}

bool InstallationSettings::setDiscoveryPort(std::optional<int> port)
{
    return setPort(keyDiscoveryPort, port, QStringLiteral("Puerto de descubrimiento no válido"));
}

// For callers that need a usable port; discoveryPort() itself still tells an unset port from a
// chosen one.
int InstallationSettings::effectiveDiscoveryPort() const
{
    return discoveryPort().value_or(defaultDiscoveryPort);
}

int InstallationSettings::printerPort() const
{
    return port(keyPrinterPort).value_or(defaultPrinterPort);
}

bool InstallationSettings::setPrinterPort(std::optional<int> port)
{
    return setPort(keyPrinterPort, port, QStringLiteral("Puerto de impresora no válido"));
}

// Accepts "network/prefix", "first-last" and a single address; returns nothing for text it cannot
// read or a range with too many hosts.
std::optional<QStringList> InstallationSettings::parseDiscoveryRange(const QString &text)
{
    const QString trimmed = text.trimmed();
    quint32 first = 0;
    quint32 last = 0;
    if (const qsizetype slash = trimmed.indexOf(QLatin1Char('/')); slash >= 0) {
        const auto network = parseIpv4(trimmed.left(slash));
        bool ok = false;
        const int prefix = trimmed.mid(slash + 1).toInt(&ok);
        if (!network || !ok || prefix < 0 || prefix > 32)
            return std::nullopt;
        // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined.
        const quint32 mask = prefix == 0 ? 0u : ~quint32(0) << (32 - prefix);
        // 64 bits wide, since prefix 0 gives 2^32 addresses.
        const quint64 size = quint64(1) << (32 - prefix);
        // The 2 allows for the network and broadcast addresses, which are left out below.
        if (size > quint64(maxDiscoveryHosts) + 2)
            return std::nullopt;
        first = *network & mask;
        last = first + quint32(size - 1);
        if (prefix < 31) { // leave out the network and broadcast addresses
            ++first;
            --last;
        }
    } else if (const qsizetype dash = trimmed.indexOf(QLatin1Char('-')); dash >= 0) {
        const auto start = parseIpv4(trimmed.left(dash));
        const QString end = trimmed.mid(dash + 1).trimmed();
        if (!start)
            return std::nullopt;
        std::optional<quint32> stop;
        if (end.contains(QLatin1Char('.'))) {
            stop = parseIpv4(end);
        } else {
            const auto octetOnly = parseIpv4(QStringLiteral("0.0.0.") + end);
            if (octetOnly)
                stop = (*start & 0xffffff00u) | *octetOnly;
        }
        // Both ends are included, so a difference of maxDiscoveryHosts would already be one host
        // too many. An end before the start is refused.
        if (!stop || *stop < *start || quint64(*stop - *start) >= quint64(maxDiscoveryHosts))
            return std::nullopt;
        first = *start;
        last = *stop;
    } else {
        const auto single = parseIpv4(trimmed);
        if (!single)
            return std::nullopt;
        first = last = *single;
    }
    QStringList hosts;
    for (quint64 address = first; address <= last; ++address)
        hosts.append(ipv4Text(quint32(address)));
    return hosts;
}

QString InstallationSettings::taxValidationUrl() const
{
    return text(keyTaxValidationUrl);
}

bool InstallationSettings::setTaxValidationUrl(const QString &url)
{
    return setText(keyTaxValidationUrl, url.trimmed());
}

QString InstallationSettings::updateHost() const
{
    return text(keyUpdateHost);
}

bool InstallationSettings::setUpdateHost(const QString &host)
{
    return setText(keyUpdateHost, host.trimmed());
}

QVariantMap InstallationSettings::syncMarks() const
{
    // Returns a copy, empty when the key is missing or holds no map; changes must be put back into
    // m_values.
    return m_values.value(key(keySyncMarks)).toMap();
}

std::optional<DateTime> InstallationSettings::syncMark(const QString &table) const
{
    const QVariant value = syncMarks().value(table);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Text that is no ISO time gives nothing, the same as a table without a mark.
    return DateTime::parseIso(value.toString());
}

bool InstallationSettings::setSyncMark(const QString &table, const DateTime &mark)
{
    if (table.isEmpty())
        return false;
    QVariantMap marks = syncMarks();
    // In UTC the text ends in "Z", so syncMark reads back the same instant even after the system's
    // time zone changes; without it parseIso would take the text as local time.
    marks.insert(table, mark.toUtc().toIsoString());
    m_values.insert(key(keySyncMarks), marks);
    return save();
}

bool InstallationSettings::clearSyncMark(const QString &table)
{
    QVariantMap marks = syncMarks();
    // Nothing to clear counts as success, without touching the file.
    if (!marks.contains(table))
        return true;
    marks.remove(table);
    // Removing the last mark removes the key too, so clearSyncMarks finds nothing left to write.
    if (marks.isEmpty())
        m_values.remove(key(keySyncMarks));
    else
        m_values.insert(key(keySyncMarks), marks);
    return save();
}

bool InstallationSettings::clearSyncMarks()
{
    if (!m_values.contains(key(keySyncMarks)))
        return true;
    m_values.remove(key(keySyncMarks));
    return save();
}

QStringList InstallationSettings::syncMarkTables() const
{
    // The names come in ascending order, as the map sorts its keys.
    return syncMarks().keys();
}
