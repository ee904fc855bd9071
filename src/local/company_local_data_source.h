#pragma once

#include "base_local_data_source.h"

#include "models/company.h"

// The tenant's company ("companies": the first row is the company) together
// with the menu modules and levels it has ("module", "module_levels"). The
// module tables always hold exactly the modules of the last company written.
//
// The invoicing and guides service credentials never reach the device's row
// from a record (the record writes them as null); whatever the row already
// holds under them is kept by every update.
class CompanyLocalDataSource : public BaseLocalDataSource<Company>
{
public:
    explicit CompanyLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                    std::shared_ptr<Logger> logger = Logger::shared());

    // The first company with every module and level; none when the table is
    // empty.
    std::optional<Company> getCompanyWithRelations();

    // One transaction: the company row (under the record's id when it has
    // one, replacing that row), then its modules and levels (replacing rows
    // of the same ids). Gives the company's row id.
    qint64 insertItem(const Company &company) override;

    // One transaction: rewrites row `id` (which keeps its id), then replaces
    // all modules and levels by the record's. A record that lacks the logo
    // address, the cached logo path, the tax number, the back-office id or
    // the certificate keeps the stored value. Gives the company rows changed.
    int updateItem(const Company &company, qint64 id) override;


    // The back-office body: "id" is the back-office id, or absent.
    QVariantMap toMapForApi(const Company &company) const override;

protected:
    // Every row; filters and search are accepted and not applied.
    qint64 countPage(const ListQuery &query) override;

private:
    void writeModules(QSqlDatabase db, const ModuleAndLevels &modulesAndLevels);
};
