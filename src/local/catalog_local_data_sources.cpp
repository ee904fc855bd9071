#include "catalog_local_data_sources.h"

#include "models/value_readers.h"

namespace {

const QString kId = QStringLiteral("id");
const QString kDescription = QStringLiteral("description");
const QString kActive = QStringLiteral("active");

// A flag as JSON: the boolean, or null when it is not known.
QVariant jsonFlag(const std::optional<bool> &flag)
{
    return flag ? QVariant(*flag) : QVariant();
}

// "id" (the code), "description" and "active": the shape most code
// catalogues share on the wire.
QVariantMap codeEntry(const QString &code, const QString &description, const std::optional<bool> &active)
{
    return {{kId, code}, {kDescription, description}, {kActive, jsonFlag(active)}};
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

} // namespace

template<>
QVariantMap BaseLocalDataSource<CatAffectationIgvTypes>::toMap(const CatAffectationIgvTypes &item) const
{
    return item.toMap();
}
template<>
QVariantMap BaseLocalDataSource<CatCurrencyTypes>::toMap(const CatCurrencyTypes &item) const
{
    return item.toMap();
}
template<>
QVariantMap BaseLocalDataSource<CatDocumentTypes>::toMap(const CatDocumentTypes &item) const
{
    return item.toMap();
}
template<>
QVariantMap BaseLocalDataSource<CatIdentityDocumentTypes>::toMap(const CatIdentityDocumentTypes &item) const
{
    return item.toMap();
}
template<>
QVariantMap BaseLocalDataSource<CatPaymentMethodTypes>::toMap(const CatPaymentMethodTypes &item) const
{
    return item.toMap();
}
template<>
QVariantMap BaseLocalDataSource<CatUnitType>::toMap(const CatUnitType &item) const
{
    return item.toMap();
}
template<>
QVariantMap BaseLocalDataSource<PersonTypes>::toMap(const PersonTypes &item) const
{
    return item.toMap();
}

// ---- IGV affectation types ------------------------------------------------------

CatAffectationIgvTypesLocalDataSource::CatAffectationIgvTypesLocalDataSource(DatabaseHelper &helper,
                                                                             std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatAffectationIgvTypes>(QStringLiteral("cat_affectation_igv_types"), helper,
                                                  std::move(logger))
{
}

QVariantMap CatAffectationIgvTypesLocalDataSource::toMapForApi(const CatAffectationIgvTypes &item) const
{
    return codeEntry(item.remoteId, item.description, item.active);
}

// ---- currencies -----------------------------------------------------------------

CatCurrencyTypesLocalDataSource::CatCurrencyTypesLocalDataSource(DatabaseHelper &helper,
                                                                 std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatCurrencyTypes>(QStringLiteral("cat_currency_types"), helper, std::move(logger))
{
}

QVariantMap CatCurrencyTypesLocalDataSource::toMapForApi(const CatCurrencyTypes &item) const
{
    return codeEntry(item.remoteId, item.description, item.active);
}

// ---- document types -------------------------------------------------------------

CatDocumentTypesLocalDataSource::CatDocumentTypesLocalDataSource(DatabaseHelper &helper,
                                                                 std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatDocumentTypes>(QStringLiteral("cat_document_types"), helper, std::move(logger))
{
}

QVariantMap CatDocumentTypesLocalDataSource::toMapForApi(const CatDocumentTypes &item) const
{
    QVariantMap map = codeEntry(item.remoteId, item.description, item.active);
    map.insert(QStringLiteral("short"), item.short_);
    map.insert(QStringLiteral("createdAt"), isoText(item.createdAt));
    map.insert(QStringLiteral("updatedAt"), isoText(item.updatedAt));
    return map;
}

// ---- identity document types ----------------------------------------------------

CatIdentityDocumentTypesLocalDataSource::CatIdentityDocumentTypesLocalDataSource(DatabaseHelper &helper,
                                                                                 std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatIdentityDocumentTypes>(QStringLiteral("cat_identity_document_types"), helper,
                                                    std::move(logger))
{
}

QVariantMap CatIdentityDocumentTypesLocalDataSource::toMapForApi(const CatIdentityDocumentTypes &item) const
{
    return codeEntry(item.remoteId, item.description, item.active);
}

// ---- payment method codes -------------------------------------------------------

CatPaymentMethodTypesLocalDataSource::CatPaymentMethodTypesLocalDataSource(DatabaseHelper &helper,
                                                                           std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatPaymentMethodTypes>(QStringLiteral("cat_payment_method_types"), helper,
                                                 std::move(logger))
{
}

QVariantMap CatPaymentMethodTypesLocalDataSource::toMapForApi(const CatPaymentMethodTypes &item) const
{
    return codeEntry(item.remoteId, item.description, item.active);
}

// ---- permissions ----------------------------------------------------------------

CatPermissionLocalDataSource::CatPermissionLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatPermission>(QStringLiteral("cat_permissions"), helper, std::move(logger))
{
}

// ---- units of measure -----------------------------------------------------------

CatUnitTypeLocalDataSource::CatUnitTypeLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<CatUnitType>(QStringLiteral("cat_unit_types"), helper, std::move(logger))
{
}

QVariantMap CatUnitTypeLocalDataSource::toMapForApi(const CatUnitType &item) const
{
    QVariantMap map = codeEntry(item.remoteId, item.description, item.active);
    map.insert(QStringLiteral("createdAt"), isoText(item.createdAt));
    map.insert(QStringLiteral("updatedAt"), isoText(item.updatedAt));
    return map;
}

// ---- the shop's payment methods -------------------------------------------------

PaymentMethodTypesLocalDatasource::PaymentMethodTypesLocalDatasource(DatabaseHelper &helper,
                                                                     std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<PaymentMethodType>(QStringLiteral("payment_method_types"), helper, std::move(logger))
{
}

QVariantMap PaymentMethodTypesLocalDatasource::toMapForApi(const PaymentMethodType &item) const
{
    return withoutNullId(item.toMapForApi());
}

// ---- customer types -------------------------------------------------------------

PersonTypesLocalDataSource::PersonTypesLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<PersonTypes>(QStringLiteral("person_types"), helper, std::move(logger))
{
}

QVariantMap PersonTypesLocalDataSource::toMapForApi(const PersonTypes &item) const
{
    return {{kId, item.remoteId},
            {kDescription, item.description},
            {QStringLiteral("createdAt"), isoText(item.createdAt)},
            {QStringLiteral("updatedAt"), isoText(item.updatedAt)}};
}

// ---- document states ------------------------------------------------------------

StateTypeLocalDataSource::StateTypeLocalDataSource(DatabaseHelper &helper, std::shared_ptr<Logger> logger)
    : BaseLocalDataSource<StateType>(QStringLiteral("state_types"), helper, std::move(logger))
{
}

QVariantMap StateTypeLocalDataSource::toMapForApi(const StateType &item) const
{
    return withoutNullId(item.toMapForApi());
}
