#include "pos_controller.h"

namespace {
PosController::Timings g_defaultTimings;
}

PosController::PosController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_cartItems(new CartLinesModel(this)),
      m_items(new PosItemListModel(this)),
      m_filteredItems(new PosItemListModel(this)),
      m_favoriteItems(new PosItemListModel(this))
{
}

PosController::~PosController() = default;

void PosController::setDefaultTimings(Timings timings) { g_defaultTimings = timings; }
void PosController::setTimings(Timings timings) { m_timings = timings; }
QCoro::Task<void> PosController::onInit() { co_return; }
void PosController::onClose() {}
const Cart &PosController::currentCart() const
{
    static const Cart empty;
    return m_carts.isEmpty() ? empty : m_carts.at(m_currentCartIndex);
}
int PosController::createNewCart() { return -1; }
void PosController::switchCart(int) {}
void PosController::renameCart(int, const QString &) {}
void PosController::deleteCart(int) {}
QCoro::Task<void> PosController::deleteCartTask(int) { co_return; }
void PosController::removeSoldCartAndCleanupEmpty() {}
QCoro::Task<void> PosController::loadCartsFromPrefs() { co_return; }
QCoro::Task<void> PosController::saveCartsToPrefs() { co_return; }
void PosController::addToCart(const Item &, const ItemUnitType &, double) {}
void PosController::tapItemCard(qint64, bool) {}
void PosController::addToCartFromCard(qint64, const QVariantMap &, double) {}
void PosController::quickAddToCartFromTable(qint64) {}
QCoro::Task<void> PosController::quickAddToCartFromTableTask(Item) { co_return; }
void PosController::updateCartItem(const QString &, std::optional<double>, std::optional<double>, bool) {}
void PosController::handlePriceChangeFromWidget(const QString &, const QString &) {}
void PosController::handleQuantityChangeFromWidget(const QString &, const QString &) {}
void PosController::incrementQuantityFromWidget(const QString &) {}
void PosController::decrementQuantityFromWidget(const QString &) {}
void PosController::removeFromCart(const QString &) {}
void PosController::resetCurrentCartItems() {}
QCoro::Task<void> PosController::resetCurrentCartItemsTask() { co_return; }
void PosController::selectCartItem(const QString &) {}
void PosController::moveCartFocus(const QString &, bool) {}
void PosController::changeCartItemUnit(const QString &) {}
QCoro::Task<void> PosController::changeCartItemUnitTask(QString) { co_return; }
void PosController::disposeControllersForItem(const QString &) {}
void PosController::disposeAllControllers() {}
void PosController::calculateTotal() {}
double PosController::subtotal() const { return 0; }
double PosController::igv() const { return 0; }
QString PosController::quantityText(const QString &) const { return {}; }
QString PosController::priceText(const QString &) const { return {}; }
QString PosController::formatQuantity(double q) { return QString::number(q); }
void PosController::goToPayment() {}
QCoro::Task<void> PosController::goToPaymentTask() { co_return; }
void PosController::finishPayment(bool) {}
void PosController::dismissInvalidCartMessage() {}
QCoro::Task<Document> PosController::generateDocumentFromCurrentCart(QString, QString, QVariantList) { co_return Document{}; }
Document PosController::buildDocumentFromCurrentCart(const QString &, const QString &, const QVariantList &) const { return {}; }
bool PosController::isCardPayment(const QString &) { return false; }
QCoro::Task<void> PosController::refreshDataWithFilters() { co_return; }
QCoro::Task<void> PosController::refreshData() { co_return; }
void PosController::changePage(int) {}
void PosController::selectCategory(const QString &) {}
void PosController::resetCategorySelection() {}
QCoro::Task<void> PosController::refreshCategories() { co_return; }
QCoro::Task<void> PosController::searchCategories(QString) { co_return; }
void PosController::loadMoreCategories() {}
void PosController::loadPreviousCategories() {}
QCoro::Task<void> PosController::loadMoreCategoriesTask() { co_return; }
QCoro::Task<void> PosController::loadPreviousCategoriesTask() { co_return; }
void PosController::categoriesScrolled(double, double) {}
void PosController::searchFavorites(const QString &) {}
QCoro::Task<void> PosController::searchFavoritesTask(QString) { co_return; }
QCoro::Task<void> PosController::refreshFavorites() { co_return; }
void PosController::handleBarcodeScan() {}
QCoro::Task<void> PosController::handleBarcodeScanTask() { co_return; }
QCoro::Task<void> PosController::applyScannedCode(QString) { co_return; }
QCoro::Task<void> PosController::refreshItemsSection() { co_return; }
QCoro::Task<void> PosController::refreshCategoriesSection() { co_return; }
QCoro::Task<void> PosController::refreshFavoritesSection() { co_return; }
QCoro::Task<void> PosController::refreshAllSections() { co_return; }
void PosController::refreshAll() {}
void PosController::selectCustomer(const Person &) {}
void PosController::selectCustomer(const QVariantMap &) {}
void PosController::filterCustomers(const QString &) {}
QCoro::Task<void> PosController::filterCustomersTask(QString) { co_return; }
void PosController::loadMoreCustomers() {}
QCoro::Task<void> PosController::loadMoreCustomersTask() { co_return; }
QCoro::Task<void> PosController::checkUserOpenCashStatus() { co_return; }
void PosController::forceCashCheck() {}
QCoro::Task<void> PosController::forceCashCheckTask() { co_return; }
void PosController::goToDocuments() {}
void PosController::loadUserPermissions() {}
QCoro::Task<void> PosController::loadUserPermissionsTask() { co_return; }
void PosController::posDiestroListener() {}
void PosController::posSearchItemsWarehouseListener() {}
void PosController::refreshVirtualKeyboardVisibility() {}
void PosController::refreshAllowSellBelowCost() {}
void PosController::refreshShowItemQuantityInput() {}
void PosController::refreshRoundItemTotals() {}
void PosController::refreshProductosTabPosition() {}
QCoro::Task<std::optional<Item>> PosController::getItemWithUnitTypes(Item) { co_return std::nullopt; }
QCoro::Task<QList<ItemUnitType>> PosController::prepareItemUnits(std::optional<Item>) { co_return QList<ItemUnitType>{}; }
QCoro::Task<std::optional<ItemUnitType>> PosController::showUnitSelection(Item, QString, QList<ItemUnitType>, std::optional<ItemUnitType>) { co_return std::nullopt; }
void PosController::chooseUnit(int) {}
void PosController::cancelUnitChoice() {}
bool PosController::sameUnit(const ItemUnitType &, const ItemUnitType &) { return false; }
QVariantList PosController::cartsList() const { return {}; }
void PosController::setScrollToItemId(const QString &) {}
void PosController::setSelectedCustomerName(const QString &) {}
void PosController::setCurrentTabIndex(int) {}
void PosController::setSearchQuery(const QString &) {}
void PosController::setFavoriteSearchQuery(const QString &) {}
QVariantList PosController::categoriesList() const { return {}; }
QVariantList PosController::customersList() const { return {}; }
void PosController::setOpenCustomerListRequest(bool) {}
QVariantMap PosController::currentCashMap() const { return {}; }
QVariantList PosController::unitChooserUnits() const { return {}; }
