#include "catalog_local_data_sources.h"

#include "models/value_readers.h"

#include <tuple>

namespace {

const QString kId = QStringLiteral("id");
const QString kDescription = QStringLiteral("description");
const QString kActive = QStringLiteral("active");
const QString kCreatedAt = QStringLiteral("createdAt");
const QString kUpdatedAt = QStringLiteral("updatedAt");

// The table of each catalogue.
template<typename T>
struct Catalogue {
    const char *table;
};
constexpr std::tuple kCatalogueTables{
    Catalogue<CatAffectationIgvTypes>{"cat_affectation_igv_types"},
    Catalogue<CatCurrencyTypes>{"cat_currency_types"},
    Catalogue<CatDocumentTypes>{"cat_document_types"},
    Catalogue<CatIdentityDocumentTypes>{"cat_identity_document_types"},
    Catalogue<CatPaymentMethodTypes>{"cat_payment_method_types"},
    Catalogue<CatPermission>{"cat_permissions"},
    Catalogue<CatUnitType>{"cat_unit_types"},
    Catalogue<PaymentMethodType>{"payment_method_types"},
    Catalogue<PersonTypes>{"person_types"},
    Catalogue<StateType>{"state_types"},
};

// A flag as JSON: the boolean, or null when it is not known.
QVariant jsonFlag(const std::optional<bool> &flag)
{
    return flag ? QVariant(*flag) : QVariant();
}

// "id" (the code), "description" and "active": the shape the code
// catalogues share on the wire; the IGV affectation, currency, identity
// document and payment method code catalogues carry nothing else.
template<typename T>
QVariantMap catalogueEntry(const T &item)
{
    return {{kId, item.remoteId}, {kDescription, item.description}, {kActive, jsonFlag(item.active)}};
}

// The shared shape with the entry's two dates.
template<typename T>
QVariantMap withDates(QVariantMap entry, const T &item)
{
    entry.insert(kCreatedAt, isoText(item.createdAt));
    entry.insert(kUpdatedAt, isoText(item.updatedAt));
    return entry;
}

// The record's JSON with "id" left out when it is null and no "remote_id".
QVariantMap withoutNullId(QVariantMap map)
{
    const QVariant id = map.value(kId);
    if (!id.isValid() || id.isNull())
        map.remove(kId);
    map.remove(QStringLiteral("remote_id"));
    return map;
}

QVariantMap catalogueEntry(const CatDocumentTypes &item)
{
    QVariantMap entry = withDates(catalogueEntry<CatDocumentTypes>(item), item);
    entry.insert(QStringLiteral("short"), item.short_);
    return entry;
}

QVariantMap catalogueEntry(const CatUnitType &item)
{
    return withDates(catalogueEntry<CatUnitType>(item), item);
}

QVariantMap catalogueEntry(const PersonTypes &item)
{
    return withDates({{kId, item.remoteId}, {kDescription, item.description}}, item);
}

QVariantMap catalogueEntry(const PaymentMethodType &item)
{
    return withoutNullId(item.toMapForApi());
}

QVariantMap catalogueEntry(const StateType &item)
{
    return withoutNullId(item.toMapForApi());
}

QVariantMap catalogueEntry(const CatPermission &item)
{
    return item.toMapForDb();
}

} // namespace

template<typename T>
CatalogLocalDataSource<T>::CatalogLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<T>(QString::fromLatin1(std::get<Catalogue<T>>(kCatalogueTables).table), helper,
                             std::move(logger))
{
}

template<typename T>
QVariantMap CatalogLocalDataSource<T>::toMapForApi(const T &item) const
{
    return catalogueEntry(item);
}

template class CatalogLocalDataSource<CatAffectationIgvTypes>;
template class CatalogLocalDataSource<CatCurrencyTypes>;
template class CatalogLocalDataSource<CatDocumentTypes>;
template class CatalogLocalDataSource<CatIdentityDocumentTypes>;
template class CatalogLocalDataSource<CatPaymentMethodTypes>;
template class CatalogLocalDataSource<CatPermission>;
template class CatalogLocalDataSource<CatUnitType>;
template class CatalogLocalDataSource<PaymentMethodType>;
template class CatalogLocalDataSource<PersonTypes>;
template class CatalogLocalDataSource<StateType>;
