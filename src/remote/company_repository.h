#pragma once

#include "base_repository.h"
#include "company_api_provider.h"
#include "local/company_local_data_source.h"

#include "models/company.h"

#include <QByteArray>

// The tenant's company: the one record with its logo. In modes 0 and 2 it
// lives in the local "companies" table and the pull keeps it in step with the
// back office; in client mode it is read from the shop server. The pull
// downloads the logo into "company_logos" under the documents folder and
// prepares its printable forms in the shared logo cache.
class CompanyRepository : public BaseRepository<Company>
{
public:
    static inline const QString SyncTable = QStringLiteral("companies");

    // `localDataSource` is null in client mode.
    CompanyRepository(std::shared_ptr<CompanyApiProvider> provider,
                      std::shared_ptr<CompanyLocalDataSource> localDataSource,
                      std::shared_ptr<Logger> logger = Logger::shared());

    // The pull of the one company (nothing without the local table). With no
    // company stored it asks for the company and inserts it; otherwise it asks
    // for the changes since the table's sync mark (else the newest stored
    // updated_at) and rewrites the stored company, which keeps its local id.
    // Each time the company comes back its logo is downloaded again (a failed
    // download leaves the logo path as it was) and prepared for tickets and
    // PDFs. A company that cannot be stored is logged and skipped. Both
    // arguments are accepted and not used. Other failures are logged
    // ("Error al sincronizar cambios remotos: ") and rethrown.
    QCoro::Task<void> syncRemoteItems(bool fullSync = false,
                                      std::optional<QString> searchQuery = std::nullopt) override;

    // The back office owns the company: nothing is pushed.
    QCoro::Task<void> syncLocalChanges(std::optional<QString> searchQuery = std::nullopt) override;

    // The stored company with its modules (modes 0 and 2), else the shop
    // server's record; none when there is none. Failures are logged ("Error
    // al obtener la compañía: ") and rethrown.
    QCoro::Task<std::optional<Company>> getCompany();

    // The company whose `logoStore` names an existing local file whenever the
    // logo could be had: a missing file (or, in client mode, the shop
    // server's logo address) is downloaded and, with the local table, the new
    // path is stored. Failures are logged ("Error al obtener la compañía con
    // logo local: ") and rethrown.
    QCoro::Task<std::optional<Company>> getCompanyWithLocalLogo();

    // Where the company's logo is downloaded from; empty when it cannot be
    // told. In client mode the shop server's "logo_store" address when it is
    // one; otherwise an http(s) `logo` as it is, or `logo` as a path on the
    // shop server (`last_known_server`, mode 1) or on the tenant's back-office
    // site (modes 0 and 2, and when no mode is chosen). A path never leaves
    // that server.
    static QString logoDownloadAddress(const Company &company);

private:
    // Downloads the company's logo into "company_logos"; the file's path, or
    // none (logged) when nothing could be had.
    QCoro::Task<std::optional<QString>> downloadAndCacheLogo(Company company);
    // Prepares the ticket and PDF forms of the logo under the `logo` key.
    void cacheLogoForAllModes(const QByteArray &bytes, const Company &company);

    std::shared_ptr<CompanyApiProvider> m_provider;
    std::shared_ptr<CompanyLocalDataSource> m_store;
};
