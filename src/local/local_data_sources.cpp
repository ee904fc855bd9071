#include "local_data_sources.h"

#include "core/container.h"
#include "cash_document_local_data_source.h"
#include "cash_local_data_source.h"
#include "catalog_local_data_sources.h"
#include "category_local_data_source.h"
#include "company_local_data_source.h"
#include "configuration_local_data_source.h"
#include "document_local_data_source.h"
#include "establishment_local_data_source.h"
#include "item_local_data_source.h"
#include "item_warehouse_local_data_source.h"
#include "person_local_data_source.h"
#include "quotation_local_data_source.h"
#include "serie_local_data_source.h"
#include "user_local_data_source.h"

namespace {

template<typename T>
void registerOne()
{
    Container::lazyPutRecreatable<T>([] { return std::make_shared<T>(); });
}

template<typename... T>
void registerAll()
{
    (registerOne<T>(), ...);
}

template<typename... T>
void removeAll()
{
    (Container::remove<T>(QString(), true), ...);
}

} // namespace

#define POS_LOCAL_DATA_SOURCES \
    CashDocumentLocalDataSource, \
    CashLocalDataSource, \
    CatAffectationIgvTypesLocalDataSource, \
    CatCurrencyTypesLocalDataSource, \
    CatDocumentTypesLocalDataSource, \
    CatIdentityDocumentTypesLocalDataSource, \
    CatPaymentMethodTypesLocalDataSource, \
    CatPermissionLocalDataSource, \
    CatUnitTypeLocalDataSource, \
    PaymentMethodTypesLocalDatasource, \
    PersonTypesLocalDataSource, \
    StateTypeLocalDataSource, \
    CategoryLocalDataSource, \
    CompanyLocalDataSource, \
    ConfigurationLocalDataSource, \
    InventoryConfigurationLocalDataSource, \
    DocumentLocalDataSource, \
    EstablishmentLocalDataSource, \
    ItemLocalDataSource, \
    ItemWarehouseLocalDataSource, \
    PersonLocalDataSource, \
    QuotationLocalDataSource, \
    SerieLocalDataSource, \
    UserLocalDataSource

void registerLocalDataSources()
{
    registerAll<POS_LOCAL_DATA_SOURCES>();
}

void removeLocalDataSources()
{
    removeAll<POS_LOCAL_DATA_SOURCES>();
}
