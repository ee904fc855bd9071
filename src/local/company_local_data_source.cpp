/*
 * Keeps the company row together with its menu modules and levels, which live in two tables of
 * their own. Inserts and updates write all three tables in one transaction through writeModules,
 * so a failure leaves none of them half written. An update first drops from the row the columns
 * the record has no value for, which keeps what is stored there. Reading goes the other way: the
 * row with the lowest id is loaded, then every module and level is attached to it.
 */
#include "company_local_data_source.h"

#include "models/app_exception.h"

namespace {

const QString kModules = QStringLiteral("module");
const QString kLevels = QStringLiteral("module_levels");

// Columns an incoming company may lack (a client device never sees the
// credentials, a back-office answer may come without the cached logo): an
// update leaves the stored value when the record has none.
const QStringList &keptWhenMissing()
{
    // Because an empty value means "keep", an update cannot clear any of these columns; a new
    // column that incoming records may lack has to be added here, or an update would overwrite it
    // with null.
    static const QStringList keys{
        QStringLiteral("remote_id"),
        QStringLiteral("number"),
        QStringLiteral("logo"),
        QStringLiteral("logo_store"),
        QStringLiteral("certificate"),
        QStringLiteral("soap_username"),
        QStringLiteral("soap_password"),
        QStringLiteral("soap_username_guides"),
        QStringLiteral("soap_password_guides"),
        QStringLiteral("soap_clientid_guides"),
        QStringLiteral("soap_clientsecret_guides"),
    };
    return keys;
}

bool isMissing(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // Only text counts as missing when empty; a number 0 or a false is a real value and gets
    // written.
    return value.typeId() == QMetaType::QString && value.toString().isEmpty();
}

} // namespace

CompanyLocalDataSource::CompanyLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<Company>(QStringLiteral("companies"), helper, std::move(logger))
{
}

std::optional<Company> CompanyLocalDataSource::getCompanyWithRelations()
{
    return guarded(QStringLiteral("Error obteniendo datos de company con relaciones en ") + tableName(),
                   [&]() -> std::optional<Company> {
                       QSqlDatabase db = database();
                       const auto row = Sql::selectOne(
                           db, QStringLiteral("SELECT * FROM ") + tableName() + QStringLiteral(" ORDER BY id LIMIT 1"));
                       if (!row)
                           return std::nullopt;
                       Company company = fromMap(*row);
                       ModuleAndLevels relations;
                       // Neither query filters by company, as the module tables have no more than
                       // one company's rows to serve.
                       for (const QVariantMap &m : Sql::select(db, QStringLiteral("SELECT * FROM module")))
                           relations.modules.append(Module::fromMap(m));
                       for (const QVariantMap &l : Sql::select(db, QStringLiteral("SELECT * FROM module_levels")))
                           relations.levels.append(ModuleLevel::fromMap(l));
                       company.modulesAndLevels = relations;
                       return company;
                   });
}

void CompanyLocalDataSource::writeModules(QSqlDatabase db, const ModuleAndLevels &modulesAndLevels)
{
    for (const Module &module : modulesAndLevels.modules)
        Sql::insert(db, kModules, module.toMapForDb(), Sql::Conflict::Replace);
    for (const ModuleLevel &level : modulesAndLevels.levels)
        Sql::insert(db, kLevels, level.toMapForDb(), Sql::Conflict::Replace);
}

qint64 CompanyLocalDataSource::insertItem(const Company &company)
{
    return guardedTransaction(QStringLiteral("Error insertando company en ") + tableName(), [&](QSqlDatabase &db) {
        const qint64 id = Sql::insert(db, tableName(), toMap(company), Sql::Conflict::Replace);
        // Throwing here, before writeModules, rolls the transaction back, so no modules are stored
        // without their company.
        if (id <= 0)
            throw DatabaseException(QStringLiteral("No se guardó la compañía en ") + tableName());
        writeModules(db, company.modulesAndLevels);
        return id;
    });
}

int CompanyLocalDataSource::updateItem(const Company &company, qint64 id)
{
    return guardedTransaction(
        QStringLiteral("Error actualizando company ID: ") + QString::number(id) + QStringLiteral(" en ") + tableName(),
        [&](QSqlDatabase &db) {
            QVariantMap row = rowWithoutId(company);
            for (const QString &key : keptWhenMissing()) {
                // A key the row does not have reads as an invalid value, so it also counts as
                // missing and removing it does nothing.
                if (isMissing(row.value(key)))
                    row.remove(key);
            }
            const int changed = Sql::update(db, tableName(), row, QStringLiteral("id = ?"), {id},
                                            Sql::Conflict::Replace);
            // Both tables are emptied first because writeModules only replaces rows with the same
            // id: if modules 1, 2 and 3 are stored and the record brings 1 and 2, module 3 would
            // otherwise stay.
            Sql::exec(db, QStringLiteral("DELETE FROM module"));
            Sql::exec(db, QStringLiteral("DELETE FROM module_levels"));
            writeModules(db, company.modulesAndLevels);
            return changed;
        });
}

qint64 CompanyLocalDataSource::countPage(const ListQuery &)
{
    return countAll(QStringLiteral("Error obteniendo conteo total de company en ") + tableName());
}

QVariantMap CompanyLocalDataSource::toMapForApi(const Company &company) const
{
    return backOfficeBody(company);
}
