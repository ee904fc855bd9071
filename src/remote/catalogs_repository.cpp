/*
 * Fills the local catalogue tables from one download and serves id and description pairs for
 * pickers. One static list drives both: the sync walks it to match each reply key with its table
 * and writer, and the local pick-list checks a table name against it. Whether m_identityTypes is
 * set decides the mode: with it the local tables are used, without it the sync does nothing and
 * pick-lists come from the provider.
 */
#include "catalogs_repository.h"

#include "models/app_exception.h"

#include <functional>

namespace {

// Reads every entry of a catalogue list with `read`; an entry that is not an
// object or cannot be read is logged and skipped.
template<typename T>
QList<T> readEntries(const QVariantList &list, const QString &table, const std::function<T(const QVariantMap &)> &read,
                     const std::shared_ptr<Logger> &logger)
{
    QList<T> out;
    out.reserve(list.size());
    for (const QVariant &element : list) {
        try {
            // toMap gives an empty map for a value such as a number or a text, which the reader
            // would then get as a record without fields; throwing here sends it to the log
            // instead.
            if (element.typeId() != QMetaType::QVariantMap)
                throw FormatException(QStringLiteral("Se esperaba un objeto JSON"));
            out.append(read(element.toMap()));
        } catch (...) {
            logger->error(QStringLiteral("Error al leer un registro del catálogo ") + table + QStringLiteral(": ")
                          + Logger::describeCurrentException());
        }
    }
    return out;
}

// `table` serves only the log lines here; the table written is the one `Store` works on, so the
// two must agree in each entry of catalogueTables.
template<typename Store, typename T>
void store(DatabaseHelper &database, const std::shared_ptr<Logger> &logger, const QString &table,
           const QVariantList &list, const std::function<T(const QVariantMap &)> &read)
{
    const QList<T> entries = readEntries<T>(list, table, read, logger);
    // With an empty list, or one whose entries all failed to read, no store is built and the table
    // is left alone.
    if (entries.isEmpty())
        return;
    Store(database, logger).insertAll(entries, /*removeId=*/false);
}

// `store` over the entries' reader.
template<typename Store, typename T, T (*read)(const QVariantMap &)>
void storeWith(DatabaseHelper &database, const std::shared_ptr<Logger> &logger, const QString &table,
               const QVariantList &list)
{
    // Because `read` is a template argument, nothing has to be captured and each instantiation is
    // an ordinary function, whose address fits the plain function pointer CatalogueTable::store.
    store<Store, T>(database, logger, table, list, read);
}

} // namespace

const QList<CatalogsRepository::CatalogueTable> &CatalogsRepository::catalogueTables()
{
    // Reply keys and table names differ in places: the reply's "document_types" fills
    // "cat_document_types", while "payment_method_types" and "cat_payment_method_types" are two
    // separate catalogues. The list is built once, on the first call, and shared by later ones.
    static const QList<CatalogueTable> tables{
        {QStringLiteral("person_types"), QStringLiteral("person_types"),
         &storeWith<PersonTypesLocalDataSource, PersonTypes, &PersonTypes::fromApi>},
        {QStringLiteral("document_types"), QStringLiteral("cat_document_types"),
         &storeWith<CatDocumentTypesLocalDataSource, CatDocumentTypes, &CatDocumentTypes::fromApi>},
        {QStringLiteral("affectation_igv_types"), QStringLiteral("cat_affectation_igv_types"),
         &storeWith<CatAffectationIgvTypesLocalDataSource, CatAffectationIgvTypes, &CatAffectationIgvTypes::fromApi>},
        {QStringLiteral("identity_document_types"), QStringLiteral("cat_identity_document_types"),
         &storeWith<CatIdentityDocumentTypesLocalDataSource, CatIdentityDocumentTypes,
                    &CatIdentityDocumentTypes::fromApi>},
        {QStringLiteral("currency_types"), QStringLiteral("cat_currency_types"),
         &storeWith<CatCurrencyTypesLocalDataSource, CatCurrencyTypes, &CatCurrencyTypes::fromApi>},
        {QStringLiteral("cat_payment_method_types"), QStringLiteral("cat_payment_method_types"),
         &storeWith<CatPaymentMethodTypesLocalDataSource, CatPaymentMethodTypes, &CatPaymentMethodTypes::fromApi>},
        {QStringLiteral("unitTypes"), QStringLiteral("cat_unit_types"),
         &storeWith<CatUnitTypeLocalDataSource, CatUnitType, &CatUnitType::fromApi>},
        {QStringLiteral("payment_method_types"), QStringLiteral("payment_method_types"),
         &storeWith<PaymentMethodTypesLocalDatasource, PaymentMethodType, &PaymentMethodType::fromMap>},
        {QStringLiteral("state_types"), QStringLiteral("state_types"),
         &storeWith<StateTypeLocalDataSource, StateType, &StateType::fromMap>},
        {QStringLiteral("cat_permissions"), QStringLiteral("cat_permissions"),
         &storeWith<CatPermissionLocalDataSource, CatPermission, &CatPermission::fromMap>},
    };
    return tables;
}

CatalogsRepository::CatalogsRepository(std::shared_ptr<CatalogsApiProvider> provider,
                                       std::shared_ptr<CatIdentityDocumentTypesLocalDataSource> identityDocumentTypes,
                                       std::shared_ptr<Logger> logger)
    : m_provider(std::move(provider)),
      m_identityTypes(std::move(identityDocumentTypes)),
      m_logger(logger ? std::move(logger) : Logger::shared())
{
}

void CatalogsRepository::updateBaseUrl(const QString &url, int mode)
{
    m_provider->updateBaseUrl(url, mode);
}

void CatalogsRepository::storeCatalogue(const CatalogueTable &entry, const QVariantList &list)
{
    // The database handle comes from m_identityTypes, which must not be null here; syncAllData
    // returns early without it.
    entry.store(m_identityTypes->dbHelper(), m_logger, entry.table, list);
}

QCoro::Task<void> CatalogsRepository::syncAllData()
{
    if (!m_identityTypes)
        co_return;
    try {
        const auto catalogs = co_await m_provider->getAllCatalogs();
        if (!catalogs)
            co_return;
        for (const CatalogueTable &entry : catalogueTables()) {
            // A missing key yields an invalid QVariant, so one type test covers a key that is
            // absent, null or not a list.
            const QVariant list = catalogs->value(entry.replyKey);
            if (list.typeId() != QMetaType::QVariantList)
                continue; // a missing catalogue leaves its table as it is
            storeCatalogue(entry, list.toList());
        }
    } catch (...) {
        m_logger->errorAndRethrow(QStringLiteral("Error al sincronizar todos los datos: "));
    }
}

QCoro::Task<QList<QVariantMap>> CatalogsRepository::getCatalogItemsForSelection(QString tableName)
{
    try {
        if (!m_identityTypes)
            co_return co_await m_provider->getCatalogItemsForSelection(tableName);
        bool known = false;
        for (const CatalogueTable &entry : catalogueTables())
            known = known || entry.table == tableName;
        // The name is compared with the local table names, not the reply keys:
        // "cat_document_types" passes, "document_types" does not. The exception is caught below,
        // so an unknown name ends as a log line and an empty list.
        if (!known)
            throw AppException(QStringLiteral("Catálogo desconocido: ") + tableName);
        QList<QVariantMap> out;
        for (const QVariantMap &row : LocalTableAccess::getColumnsForSelection(tableName, QStringLiteral("description")))
            out.append({{QStringLiteral("id"), row.value(QStringLiteral("id"))},
                        {QStringLiteral("description"), row.value(QStringLiteral("description"))}});
        co_return out;
    } catch (...) {
        m_logger->error(QStringLiteral("Error al obtener datos de catálogo: ") + Logger::describeCurrentException());
    }
    co_return QList<QVariantMap>{};
}
