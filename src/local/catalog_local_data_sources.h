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
// A row is the record's own row writer.
// toMapForApi writes an entry as the back office's catalogue object carries
// it, which is also the form the shop server repeats to its client devices:
// "id" is the entry's code (taken from its remote id), flags stay booleans
// (null when unknown) and dates are ISO-8601 text under camel-case keys.
// What each catalogue's table is and what its entry carries is listed once,
// in the source file; the stores differ in nothing else.
template<typename T>
class CatalogLocalDataSource : public BaseLocalDataSource<T>
{
public:
    explicit CatalogLocalDataSource(DatabaseHelper &helper = DatabaseHelper::instance(),
                                    std::shared_ptr<Logger> logger = Logger::shared());

    QVariantMap toMapForApi(const T &item) const override;
};

// IGV affectation types ("cat_affectation_igv_types"). JSON: "id",
// "description", "active".
using CatAffectationIgvTypesLocalDataSource = CatalogLocalDataSource<CatAffectationIgvTypes>;
// Currencies ("cat_currency_types"). JSON: "id", "description", "active".
using CatCurrencyTypesLocalDataSource = CatalogLocalDataSource<CatCurrencyTypes>;
// Document types ("cat_document_types"). JSON: "id", "description", "short",
// "active", "createdAt", "updatedAt".
using CatDocumentTypesLocalDataSource = CatalogLocalDataSource<CatDocumentTypes>;
// Identity document types ("cat_identity_document_types"). JSON: "id",
// "description", "active". Its registration in the container tells the
// catalogue users that the device keeps a local database.
using CatIdentityDocumentTypesLocalDataSource = CatalogLocalDataSource<CatIdentityDocumentTypes>;
// Payment method codes of the tax catalogue ("cat_payment_method_types").
// JSON: "id", "description", "active".
using CatPaymentMethodTypesLocalDataSource = CatalogLocalDataSource<CatPaymentMethodTypes>;
// Permission codes ("cat_permissions"). Row and JSON are both the record's
// toMapForDb.
using CatPermissionLocalDataSource = CatalogLocalDataSource<CatPermission>;
// Units of measure ("cat_unit_types"). JSON: "id", "description", "active",
// "createdAt", "updatedAt" (the symbol is stored only).
using CatUnitTypeLocalDataSource = CatalogLocalDataSource<CatUnitType>;
// The shop's payment methods ("payment_method_types"). JSON: the record's
// toMapForApi with "id" (the code) left out when the record has none.
using PaymentMethodTypesLocalDatasource = CatalogLocalDataSource<PaymentMethodType>;
// Customer types ("person_types"), the one catalogue keyed by an integer.
// JSON: "id" (an integer), "description", "createdAt", "updatedAt".
using PersonTypesLocalDataSource = CatalogLocalDataSource<PersonTypes>;
// Document states ("state_types"). JSON: "id" (the code, left out when the
// record has none) and "description".
using StateTypeLocalDataSource = CatalogLocalDataSource<StateType>;

extern template class CatalogLocalDataSource<CatAffectationIgvTypes>;
extern template class CatalogLocalDataSource<CatCurrencyTypes>;
extern template class CatalogLocalDataSource<CatDocumentTypes>;
extern template class CatalogLocalDataSource<CatIdentityDocumentTypes>;
extern template class CatalogLocalDataSource<CatPaymentMethodTypes>;
extern template class CatalogLocalDataSource<CatPermission>;
extern template class CatalogLocalDataSource<CatUnitType>;
extern template class CatalogLocalDataSource<PaymentMethodType>;
extern template class CatalogLocalDataSource<PersonTypes>;
extern template class CatalogLocalDataSource<StateType>;
