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

template<typename Store, typename T>
void store(DatabaseHelper &database, const std::shared_ptr<Logger> &logger, const QString &table,
           const QVariantList &list, const std::function<T(const QVariantMap &)> &read)
{
    const QList<T> entries = readEntries<T>(list, table, read, logger);
    if (entries.isEmpty())
        return;
    Store(database, logger).insertAll(entries, /*removeId=*/false);
}

} // namespace

const QList<CatalogsRepository::CatalogueTable> &CatalogsRepository::catalogueTables()
{
    static const QList<CatalogueTable> tables{
        {QStringLiteral("person_types"), QStringLiteral("person_types")},
        {QStringLiteral("document_types"), QStringLiteral("cat_document_types")},
        {QStringLiteral("affectation_igv_types"), QStringLiteral("cat_affectation_igv_types")},
        {QStringLiteral("identity_document_types"), QStringLiteral("cat_identity_document_types")},
        {QStringLiteral("currency_types"), QStringLiteral("cat_currency_types")},
        {QStringLiteral("cat_payment_method_types"), QStringLiteral("cat_payment_method_types")},
        {QStringLiteral("unitTypes"), QStringLiteral("cat_unit_types")},
        {QStringLiteral("payment_method_types"), QStringLiteral("payment_method_types")},
        {QStringLiteral("state_types"), QStringLiteral("state_types")},
        {QStringLiteral("cat_permissions"), QStringLiteral("cat_permissions")},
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
    DatabaseHelper &db = m_identityTypes->dbHelper();
    const QString &t = entry.table;
    if (t == QLatin1String("person_types"))
        store<PersonTypesLocalDataSource, PersonTypes>(db, m_logger, t, list, &PersonTypes::fromApi);
    else if (t == QLatin1String("cat_document_types"))
        store<CatDocumentTypesLocalDataSource, CatDocumentTypes>(db, m_logger, t, list, &CatDocumentTypes::fromApi);
    else if (t == QLatin1String("cat_affectation_igv_types"))
        store<CatAffectationIgvTypesLocalDataSource, CatAffectationIgvTypes>(db, m_logger, t, list,
                                                                             &CatAffectationIgvTypes::fromApi);
    else if (t == QLatin1String("cat_identity_document_types"))
        store<CatIdentityDocumentTypesLocalDataSource, CatIdentityDocumentTypes>(db, m_logger, t, list,
                                                                                 &CatIdentityDocumentTypes::fromApi);
    else if (t == QLatin1String("cat_currency_types"))
        store<CatCurrencyTypesLocalDataSource, CatCurrencyTypes>(db, m_logger, t, list, &CatCurrencyTypes::fromApi);
    else if (t == QLatin1String("cat_payment_method_types"))
        store<CatPaymentMethodTypesLocalDataSource, CatPaymentMethodTypes>(db, m_logger, t, list,
                                                                           &CatPaymentMethodTypes::fromApi);
    else if (t == QLatin1String("cat_unit_types"))
        store<CatUnitTypeLocalDataSource, CatUnitType>(db, m_logger, t, list, &CatUnitType::fromApi);
    else if (t == QLatin1String("payment_method_types"))
        store<PaymentMethodTypesLocalDatasource, PaymentMethodType>(db, m_logger, t, list, &PaymentMethodType::fromMap);
    else if (t == QLatin1String("state_types"))
        store<StateTypeLocalDataSource, StateType>(db, m_logger, t, list, &StateType::fromMap);
    else if (t == QLatin1String("cat_permissions"))
        store<CatPermissionLocalDataSource, CatPermission>(db, m_logger, t, list, &CatPermission::fromMap);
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
