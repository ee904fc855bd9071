#pragma once

#include "base_local_data_source.h"

#include "models/catalogs.h"
#include "models/payment_method_type.h"
#include "models/person_types.h"
#include "models/state_type.h"

// The reference catalogues that the back office sends in one download: the
// tax authority's code lists, the shop's payment methods, the customer types,
// the document states and the permission codes. Each store serves one table;
// the catalogue download fills it with insertAll(items, false), so codes keep
// the back office's values and a code already stored keeps its row. Nothing
// on the device edits them; they are read whole with getAllItems.
//
// toMapForApi writes an entry as the back office's catalogue object carries
// it, which is also the form the shop server repeats to its client devices:
// "id" is the entry's code (taken from its remote id), flags stay booleans
// (null when unknown) and dates are ISO-8601 text under camel-case keys.

// The code catalogues write their rows with the record's own toMap.
template<>
QVariantMap BaseLocalDataSource<CatAffectationIgvTypes>::toMap(const CatAffectationIgvTypes &item) const;
template<>
QVariantMap BaseLocalDataSource<CatCurrencyTypes>::toMap(const CatCurrencyTypes &item) const;
template<>
QVariantMap BaseLocalDataSource<CatDocumentTypes>::toMap(const CatDocumentTypes &item) const;
template<>
QVariantMap BaseLocalDataSource<CatIdentityDocumentTypes>::toMap(const CatIdentityDocumentTypes &item) const;
template<>
QVariantMap BaseLocalDataSource<CatPaymentMethodTypes>::toMap(const CatPaymentMethodTypes &item) const;
template<>
QVariantMap BaseLocalDataSource<CatUnitType>::toMap(const CatUnitType &item) const;
template<>
QVariantMap BaseLocalDataSource<PersonTypes>::toMap(const PersonTypes &item) const;

// IGV affectation types ("cat_affectation_igv_types"). JSON: "id",
// "description", "active".
class CatAffectationIgvTypesLocalDataSource : public BaseLocalDataSource<CatAffectationIgvTypes>
{
public:
    explicit CatAffectationIgvTypesLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                                   std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const CatAffectationIgvTypes &item) const override;
};

// Currencies ("cat_currency_types"). JSON: "id", "description", "active".
class CatCurrencyTypesLocalDataSource : public BaseLocalDataSource<CatCurrencyTypes>
{
public:
    explicit CatCurrencyTypesLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                             std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const CatCurrencyTypes &item) const override;
};

// Document types ("cat_document_types"). JSON: "id", "description", "short",
// "active", "createdAt", "updatedAt".
class CatDocumentTypesLocalDataSource : public BaseLocalDataSource<CatDocumentTypes>
{
public:
    explicit CatDocumentTypesLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                             std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const CatDocumentTypes &item) const override;
};

// Identity document types ("cat_identity_document_types"). JSON: "id",
// "description", "active". Its registration in the container tells the
// catalogue users that the device keeps a local database.
class CatIdentityDocumentTypesLocalDataSource : public BaseLocalDataSource<CatIdentityDocumentTypes>
{
public:
    explicit CatIdentityDocumentTypesLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                                     std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const CatIdentityDocumentTypes &item) const override;
};

// Payment method codes of the tax catalogue ("cat_payment_method_types").
// JSON: "id", "description", "active".
class CatPaymentMethodTypesLocalDataSource : public BaseLocalDataSource<CatPaymentMethodTypes>
{
public:
    explicit CatPaymentMethodTypesLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                                  std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const CatPaymentMethodTypes &item) const override;
};

// Permission codes ("cat_permissions"). Row and JSON are both the record's
// toMapForDb.
class CatPermissionLocalDataSource : public BaseLocalDataSource<CatPermission>
{
public:
    explicit CatPermissionLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                          std::shared_ptr<Logger> logger = Logger::shared());
};

// Units of measure ("cat_unit_types"). JSON: "id", "description", "active",
// "createdAt", "updatedAt" (the symbol is stored only).
class CatUnitTypeLocalDataSource : public BaseLocalDataSource<CatUnitType>
{
public:
    explicit CatUnitTypeLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                        std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const CatUnitType &item) const override;
};

// The shop's payment methods ("payment_method_types"). JSON: the record's
// toMapForApi with "id" (the code) left out when the record has none.
class PaymentMethodTypesLocalDatasource : public BaseLocalDataSource<PaymentMethodType>
{
public:
    explicit PaymentMethodTypesLocalDatasource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                               std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const PaymentMethodType &item) const override;
};

// Customer types ("person_types"), the one catalogue keyed by an integer.
// JSON: "id" (an integer), "description", "createdAt", "updatedAt".
class PersonTypesLocalDataSource : public BaseLocalDataSource<PersonTypes>
{
public:
    explicit PersonTypesLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                        std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const PersonTypes &item) const override;
};

// Document states ("state_types"). JSON: "id" (the code, left out when the
// record has none) and "description".
class StateTypeLocalDataSource : public BaseLocalDataSource<StateType>
{
public:
    explicit StateTypeLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                      std::shared_ptr<Logger> logger = Logger::shared());
    QVariantMap toMapForApi(const StateType &item) const override;
};
