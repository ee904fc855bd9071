#pragma once

#include "date_time.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// Settings of the installation, kept apart from the preference store so that
// clearing the preferences (sign-out recovery, the splash watchdog) never
// erases them: the back-office address, the network discovery range and
// port, the tax authority's validation address and the per-table sync marks.
//
// A JSON object in its own file (by default
// AppPaths::installationSettingsFile()), rewritten atomically on every change.
// Keys this version does not know are kept as they are.
class InstallationSettings
{
public:
    static constexpr const char *defaultBackofficeUrlTemplate = "https://{subdomain}.{host}/";
    static constexpr int defaultDiscoveryPort = 8080;
    static constexpr int defaultPrinterPort = 9100;
    // The largest number of hosts a discovery range may name.
    static constexpr int maxDiscoveryHosts = 1024;

    // An empty path follows AppPaths::installationSettingsFile().
    explicit InstallationSettings(const QString &filePath = QString());

    // The process-wide settings on AppPaths::installationSettingsFile(); made
    // again when that path has changed (a test moved the root).
    static std::shared_ptr<InstallationSettings> instance();

    QString filePath() const { return m_filePath; }
    // Reads the file again. A missing file gives the defaults; an unreadable
    // or malformed one is logged, gives the defaults and returns false.
    bool reload();

    // "https://{subdomain}.{host}/" unless set; "{subdomain}" and "{host}"
    // are replaced. Setting an empty text restores the default.
    QString backofficeUrlTemplate() const;
    bool setBackofficeUrlTemplate(const QString &urlTemplate);
    // Empty (the default) means the back office is not configured.
    QString backofficeHost() const;
    bool setBackofficeHost(const QString &host);
    // The tenant used when no subdomain is stored; empty by default.
    QString defaultSubdomain() const;
    bool setDefaultSubdomain(const QString &subdomain);
    // Hands the template and host to BackofficeAddress.
    void applyToBackofficeAddress() const;

    // The hosts the network discovery probes: empty (the default) means the
    // device's own /24 network. See parseDiscoveryRange for the forms.
    QString discoveryRange() const;
    bool setDiscoveryRange(const QString &range);
    // The probe port override; none by default.
    std::optional<int> discoveryPort() const;
    bool setDiscoveryPort(std::optional<int> port);
    // The override, else 8080.
    int effectiveDiscoveryPort() const;
    // The IPv4 addresses of a range text, in ascending order: a single
    // address ("127.0.0.1"), a first and last address ("10.0.0.5-10.0.0.9",
    // or with only the last octet: "10.0.0.5-9"), or a network in CIDR form
    // ("192.168.1.0/24": its hosts, without the network and broadcast
    // addresses). Empty for malformed text or more than maxDiscoveryHosts.
    static std::optional<QStringList> parseDiscoveryRange(const QString &text);

    // The raw TCP port of network receipt printers: 9100 unless set (a
    // test or a trial shop points it at a loopback printer). Setting none
    // restores the default; a port outside 1..65535 is refused.
    int printerPort() const;
    bool setPrinterPort(std::optional<int> port);

    // The tax authority's validation address (scheme and host) printed in
    // the fallback QR of a document; empty by default.
    QString taxValidationUrl() const;
    bool setTaxValidationUrl(const QString &url);

    // The address (scheme, host and port) of the service that offers new
    // versions of the application; empty (the default) means no update
    // check at all.
    QString updateHost() const;
    bool setUpdateHost(const QString &host);

    // The greatest updated_at received from the back office for a table,
    // kept as ISO-8601 text in UTC. None when the table has no mark.
    std::optional<DateTime> syncMark(const QString &table) const;
    bool setSyncMark(const QString &table, const DateTime &mark);
    bool clearSyncMark(const QString &table);
    bool clearSyncMarks();
    QStringList syncMarkTables() const;

private:
    QString text(const char *key) const;
    bool setText(const char *key, const QString &value);
    // A stored TCP port: a whole number from 1 to 65535, else none.
    std::optional<int> port(const char *key) const;
    // Stores the port, or forgets it for none; a port outside 1..65535 is
    // logged as "<refusal>: <port>" and not stored.
    bool setPort(const char *key, std::optional<int> port, const QString &refusal);
    QVariantMap syncMarks() const;
    bool save();

    QString m_filePath;
    QVariantMap m_values;
};
