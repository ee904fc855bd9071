/*
 * Keeps the stored company record and its logo in step with the server. A sync fetches the one
 * record, downloads its logo, writes the row, advances the sync mark and then hands the logo bytes
 * to the shared cache, in that order. Reads go through the local store or the server, and can
 * fetch a logo file that is missing on this device. Both paths use the same address rules, which
 * depend on the selected mode in the preferences.
 */
#include "company_repository.h"

#include "repository_ids.h"
#include "store_or_server.h"

#include "media/global_logo_cache.h"
#include "media/image_download_service.h"
#include "media/image_preparation.h"

#include "core/preferences.h"
#include "models/app_environment.h"

#include <QFile>
#include <QUrl>

namespace {

const QString &kSynced = RepositoryIds::Synced;

bool isHttpAddress(const QString &text)
{
    const QString lower = text.trimmed().toLower();
    return lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://"));
}

using RepositoryIds::backOfficeId;

bool sameServer(const QUrl &a, const QUrl &b)
{
    // A missing port counts as the scheme's default, so https with no port equals https with port
    // 443, while http and https never match.
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return a.isValid() && b.isValid() && scheme == b.scheme().toLower()
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort) == b.port(defaultPort);
}

// A local file that holds the downloaded logo (not an address).
bool isExistingLocalFile(const std::optional<QString> &path)
{
    return path && !path->isEmpty() && !isHttpAddress(*path) && QFile::exists(*path);
}

} // namespace

// The base is constructed before the members, so it is given the pointers unmoved; only then do
// m_provider and m_store take them over.
CompanyRepository::CompanyRepository(std::shared_ptr<CompanyApiProvider> provider,
                                     std::shared_ptr<CompanyLocalDataSource> localDataSource,
                                     std::shared_ptr<Logger> logger)
    : BaseRepository<Company>(provider, localDataSource, {QStringLiteral("name"), QStringLiteral("trade_name")},
                              std::move(logger)),
      m_provider(std::move(provider)),
      m_store(std::move(localDataSource))
{
}

// Returns an empty text when there is nothing to download. A full http(s) address is used as it
// stands; a bare path is joined to the server of the current mode.
QString CompanyRepository::logoDownloadAddress(const Company &company)
{
    const auto prefs = Preferences::instance();
    // With no stored mode the value is 2, which leads to the subdomain branch below.
    const qint64 mode = prefs->getInt(QStringLiteral("selectedMode")).value_or(2);

    // A client device takes the logo from the shop server, which announces
    // it as an address of its own.
    if (mode == 1 && company.logoStore && isHttpAddress(*company.logoStore))
        return company.logoStore->trimmed();

    const QString logo = company.logo.value_or(QString()).trimmed();
    if (logo.isEmpty())
        return {};
    if (isHttpAddress(logo))
        return logo;
    if (logo.contains(QLatin1String("://")))
        return {}; // another scheme is never downloaded

    QString base;
    if (mode == 1) {
        base = prefs->getStringOr(QStringLiteral("last_known_server"), QString()).trimmed();
        // Without this slash, host "shop" and path "x.png" would join into host "shopx.png", which
        // the sameServer check refuses.
        if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
            base += QLatin1Char('/');
    } else {
        const QString subdomain = prefs->getStringOr(QStringLiteral("subdomain"), QString()).trimmed();
        if (!subdomain.isEmpty())
            base = AppEnvironment(subdomain).baseUrl();
    }
    if (base.isEmpty()) {
        Logger::shared()->warning(QStringLiteral("No se pudo determinar la baseUrl para el logo"));
        return {};
    }
    // Leading slashes and backslashes go, so "//img/a.png" becomes "img/a.png" and continues the
    // base's path.
    QString path = logo;
    while (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        path.remove(0, 1);
    const QString address = base + path;
    // A path is read on that server only.
    if (!sameServer(QUrl(address), QUrl(base))) {
        Logger::shared()->warning(QStringLiteral("Dirección de logo no válida para el servidor"));
        return {};
    }
    return address;
}

// Takes the company by value so that it stays alive while the coroutine is suspended. Failures are
// logged and end as nullopt, so a caller can carry on without a logo.
QCoro::Task<std::optional<QString>> CompanyRepository::downloadAndCacheLogo(Company company)
{
    try {
        const QString address = logoDownloadAddress(company);
        if (address.isEmpty())
            co_return std::nullopt;
        const QString name = ImagePreparation::safeFileName(QUrl(address).fileName());
        if (name.isEmpty()) {
            logError(QStringLiteral("Error al descargar y guardar el logo: nombre de archivo no válido"));
            co_return std::nullopt;
        }
        co_return co_await ImageDownloadService::downloadAndSaveImage(address, name);
    } catch (...) {
        logError(QStringLiteral("Error al descargar y guardar el logo: ") + Logger::describeCurrentException());
    }
    co_return std::nullopt;
}

// The cache key is the logo text as the server sent it, not the local file path; without that text
// nothing is cached.
void CompanyRepository::cacheLogoForAllModes(const QByteArray &bytes, const Company &company)
{
    if (!company.logo || company.logo->isEmpty())
        return;
    GlobalLogoCache::instance().cacheLogoForAllModes(*company.logo, bytes);
}

// Both arguments are ignored: the choice between a full and an incremental request rests on the
// row count alone.
QCoro::Task<void> CompanyRepository::syncRemoteItems(bool, std::optional<QString>)
{
    if (!m_store)
        co_return;
    try {
        // An empty store sends no start time, so the record is requested in full; otherwise an
        // unchanged company could be left out.
        const qint64 stored = m_store->getTotalCount();
        std::optional<DateTime> since;
        if (stored > 0)
            since = incrementalSince();
        const auto received = co_await m_provider->getSingleItem(since);
        if (!received)
            co_return; // nothing changed, or nothing could be read (logged)

        Company company = *received;
        const auto logoStore = co_await downloadAndCacheLogo(company);
        company.logoStore = logoStore;
        company.syncStatus = kSynced;
        // Must be worked out before company.id is replaced by the local row's id further down.
        const auto serverId = backOfficeId(company.remoteId, company.id);
        company.remoteId = serverId;

        try {
            if (stored == 0) {
                m_store->insertItem(company);
            } else {
                // One company per database: the row of this back-office id,
                // else the stored company, whatever its local id.
                std::optional<Company> target;
                if (serverId)
                    target = m_store->getItemByRemoteId(*serverId);
                if (!target)
                    target = m_store->getCompanyWithRelations();
                // This throw lands in the catch just below: it is logged, the mark stays where it
                // was, and the sync ends without an error for the caller.
                if (!target || !target->id)
                    throw DatabaseException(QStringLiteral("No se encontró la compañía almacenada"));
                company.id = target->id;
                m_store->updateItem(company, *target->id);
            }
            // Comes after the write, so a failed write does not move the mark past a record that
            // was never stored.
            advanceSyncMark(SyncTable, company.updatedAt, std::nullopt);
        } catch (...) {
            logStoreFailure(SyncTable);
            co_return;
        }

        // Reached only once the row is stored; a file that can't be opened is skipped silently.
        if (logoStore && !logoStore->isEmpty()) {
            QFile file(*logoStore);
            if (file.open(QIODevice::ReadOnly))
                cacheLogoForAllModes(file.readAll(), company);
        }
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al sincronizar cambios remotos: "));
    }
}

// Nothing is uploaded for the company; co_return is what makes this empty body a coroutine.
QCoro::Task<void> CompanyRepository::syncLocalChanges(std::optional<QString>)
{
    co_return;
}

// The lambdas capture this, so the repository must outlive the awaited task.
QCoro::Task<std::optional<Company>> CompanyRepository::getCompany()
{
    co_return co_await readStoreOrServer<std::optional<Company>>(
        m_store != nullptr, [this] { return m_store->getCompanyWithRelations(); }, [this] { return m_provider->getSingleItem(); }, logger(),
        QStringLiteral("Error al obtener la compañía: "));
}

QCoro::Task<std::optional<Company>> CompanyRepository::getCompanyWithLocalLogo()
{
    try {
        auto company = co_await getCompany();
        if (!company)
            co_return company;
        const bool hasLogo = company->logo && !company->logo->isEmpty();
        // A company without logo text may still have an address: in mode 1 an http(s) logoStore is
        // enough to go on.
        if (!hasLogo && logoDownloadAddress(*company).isEmpty())
            co_return company;
        // A logoStore that is still an address, or names a deleted file, fails this test and leads
        // to a download.
        if (isExistingLocalFile(company->logoStore))
            co_return company;

        const auto path = co_await downloadAndCacheLogo(*company);
        if (!path)
            co_return company;
        Company updated = *company;
        updated.logoStore = *path;
        // Saves the new path so that the next call finds the file; without a store or a local id,
        // only the returned copy carries it.
        if (m_store && updated.id)
            m_store->updateItem(updated, *updated.id);
        co_return updated;
    } catch (...) {
        logger()->errorAndRethrow(QStringLiteral("Error al obtener la compañía con logo local: "));
    }
}
