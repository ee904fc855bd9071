// The sale screen's controller: its parts wired together, start-up and
// close, the way to the payment screen and the reloads of all sections.

#include "pos_controller.h"

#include "core/data_changes.h"

#include "ui/widgets/screen_support.h"

#include "ui/widgets/frame_link.h"
#include "ui/widgets/page_listening.h"
#include "ui/widgets/route_answer.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/preferences.h"
#include "core/rounding_hook.h"
#include "core/router.h"
#include "remote/category_repository.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"
#include "sale/sale_document.h"

#include <QPointer>
#include <QTimer>

namespace {

PosController::Timings g_defaultTimings;

} // namespace

PosController::PosController(QObject *parent)
    : QObject(parent),
      m_timings(g_defaultTimings),
      m_settings(new PosScreenSettings(this)),
      m_carts(new PosCarts(this)),
      m_lines(new PosCartLines(this)),
      m_catalogue(new PosCatalogue(this)),
      m_categoryList(new PosCategoryList(this)),
      m_favorites(new PosFavorites(this)),
      m_itemPicker(new PosItemPicker(this)),
      m_unitChooser(new PosUnitChooser(this)),
      m_cashGate(new PosCashGate([this] { return m_timings.cashCheckTimeout; }, this)),
      m_customerList(new PosCustomerList(this)),
      m_payment(new RouteAnswer(QStringLiteral("/payment"), this))
{
    connectParts();
    // Items and categories changed elsewhere (a sale, a form, a till): the
    // sections reload. A cash session opened or closed: the gate checks again.
    DataChanges &changes = DataChanges::instance();
    changes.onChanged(DataChanges::Kind::items, this, [this] { return reloadChangedItems(); });
    changes.onChanged(DataChanges::Kind::categories, this, [this] {
        return m_catalogue->readInTurn([this] { return m_categoryList->reloadShownCategories(); });
    });
    changes.setOpenSessionCheck(this, [this](bool quiet) { return checkOpenSession(quiet); });
}

PosController::~PosController()
{
    saveNowIfPending();
    if (!m_cancelLists.isEmpty())
        onClose();
}

void PosController::connectParts()
{
    // Another cart shown: its lines and total; a dropped cart's lines lose
    // their box texts; the lines' count shows on the cart chips.
    connect(m_carts, &PosCarts::currentCartReplaced, m_lines, &PosCartLines::showCurrentCart);
    connect(m_carts, &PosCarts::lineDropped, m_lines, &PosCartLines::disposeControllersForItem);
    connect(m_lines, &PosCartLines::cartItemsChanged, m_carts, &PosCarts::cartsChanged);
    connect(m_settings, &PosScreenSettings::igvRateChanged, m_lines, &PosCartLines::totalsChanged);
    connect(m_settings, &PosScreenSettings::roundingChanged, m_lines, &PosCartLines::showCurrentCart);
    connect(m_catalogue, &PosCatalogue::categoryLeft, m_favorites, &PosFavorites::dropSearch);
    // The view signals of the parts.
    connect(m_lines, &PosCartLines::totalsChanged, this, &PosController::totalsChanged);
    connect(m_lines, &PosCartLines::lineAdded, this, &PosController::searchFieldFocusRequested);
    connect(m_lines, &PosCartLines::lineFocusRequested, this, &PosController::lineFocusRequested);
    connect(m_lines, &PosCartLines::lineTextRestored, this, &PosController::lineTextRestored);
    connect(m_catalogue, &PosCatalogue::searchFieldFocusRequested, this, &PosController::searchFieldFocusRequested);
    connect(m_catalogue, &PosCatalogue::searchCodeNotFound, this, &PosController::searchCodeNotFound);
    connect(m_catalogue, &PosCatalogue::searchTextSelectRequested, this, &PosController::searchTextSelectRequested);
    // After an add the search text is selected, so the next scan replaces
    // it. What is typed while the unit chooser is open belongs to the
    // search: held by the chooser, then handed back.
    connect(m_lines, &PosCartLines::lineAdded, m_catalogue, &PosCatalogue::onLineAdded);
    connect(m_unitChooser, &PosUnitChooser::opened, m_catalogue, &PosCatalogue::onUnitChooserOpened);
    connect(m_unitChooser, &PosUnitChooser::typedLeft, m_catalogue, &PosCatalogue::takeBackTypedText);
    connect(m_unitChooser, &PosUnitChooser::codesEntered, m_catalogue, &PosCatalogue::enterCodesTypedInChooser);
    connect(m_catalogue, &PosCatalogue::itemsScrollToTopRequested, this, &PosController::itemsScrollToTopRequested);
    connect(m_categoryList, &PosCategoryList::categoriesScrollByRequested, this,
            &PosController::categoriesScrollByRequested);
    connect(m_itemPicker, &PosItemPicker::cardUnitChosen, this, &PosController::cardUnitChosen);
}

void PosController::setDefaultTimings(Timings timings)
{
    g_defaultTimings = timings;
}

void PosController::setTimings(Timings timings)
{
    m_timings = timings;
}

void PosController::saveNowIfPending()
{
    m_carts->saveNowIfPending();
}

void PosController::listenToLists()
{
    auto items = Container::find<ItemRepository>();
    m_cancelLists << listenPages<Item>(items->itemsStreamForPos(), this, [this](const QList<Item> &page, qint64 total) {
        m_catalogue->onItemsPage(page, total);
    });
    // The favourites come through a list of their own, so a reload of one
    // list never lands in the other.
    m_cancelLists << listenPages<Item>(items->getItemsStream(ItemRepository::PosFavoritesContext), this,
                                       [this](const QList<Item> &page, qint64 total) {
                                           m_favorites->onFavoritesPage(page, total);
                                       });
    m_cancelLists << listenPages<Category>(Container::find<CategoryRepository>()->categoriesStreamForPos(), this,
                                           [this](const QList<Category> &page, qint64 total) {
                                               m_categoryList->onCategoriesPage(page, total);
                                           });
    m_cancelLists << listenPages<Person>(Container::find<PersonRepository>()->personsStreamForPos(), this,
                                         [this](const QList<Person> &page, qint64 total) {
                                             m_customerList->onCustomersPage(page, total);
                                         });
}

QCoro::Task<void> PosController::onInit()
{
    if (m_initStarted)
        co_return;
    m_initStarted = true;
    QPointer<PosController> self(this);

    // The rounding switch that line totals read follows this controller.
    m_settings->installRoundingHook();

    // The tab positions and the first list loads.
    m_settings->refreshProductosTabPosition();
    listenToLists();
    auto persons = Container::find<PersonRepository>();
    // The establishment is needed by the first item load (warehouse filter).
    m_settings->readStartPreferences();
    detached(m_catalogue->firstItemLoad(), QStringLiteral("Error al refrescar items"));
    detached(Container::find<CategoryRepository>()->refreshForPos(PosCategoryList::CategoriesPageSize, 1, std::nullopt),
             QStringLiteral("Error al refrescar categorías"));
    detached(persons->refreshForPos(1, PosCustomerList::PageSize, std::nullopt),
             QStringLiteral("Error al refrescar clientes"));

    co_await m_carts->loadCartsFromPrefs();
    if (!self)
        co_return;

    try {
        const auto walkIn = co_await persons->getByRemoteId(1);
        if (!self)
            co_return;
        m_carts->setDefaultCustomerId(walkIn ? walkIn->id : std::nullopt);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error fetching default customer"), Logger::describeCurrentException());
    }
    if (!self)
        co_return;
    m_carts->ensureOneCart();

    detached(m_settings->loadConfigurationData(), QStringLiteral("Error cargando configuraciones"));
    m_settings->readStartPreferences();
    m_settings->posDiestroListener();
    m_settings->posSearchItemsWarehouseListener();

    co_await m_favorites->loadInitialFavorites();
    if (!self)
        co_return;

    // The tab shown first is opened once the view is up.
    QTimer::singleShot(0, this, [this] {
        if (m_catalogue->currentTabIndex() == 0)
            detached(m_catalogue->openTab(0), QStringLiteral("Error al abrir pestaña"));
    });
    QTimer::singleShot(0, this, [] { FrameLink::screenShown(QStringLiteral("/pos")); });

    co_await m_cashGate->checkUserOpenCashStatus();
    if (!self)
        co_return;
    m_settings->refreshVirtualKeyboardVisibility();
    m_settings->refreshAllowSellBelowCost();
    co_await m_settings->loadUserPermissionsTask();
    if (!self)
        co_return;
    // A client device reads the page shown again while it is shown.
    m_catalogue->startFollowing();
    m_initialized = true;
}

void PosController::onClose()
{
    saveNowIfPending();
    m_catalogue->stopFollowing();
    m_catalogue->stopSearch();
    m_favorites->stopSearch();
    for (const auto &cancel : std::as_const(m_cancelLists))
        cancel();
    m_cancelLists.clear();
    if (auto categories = Container::findOrNull<CategoryRepository>())
        categories->clearPosContext();
    if (auto items = Container::findOrNull<ItemRepository>())
        items->clearContext(ItemRepository::PosFavoritesContext);
    m_lines->disposeAllControllers();
    RoundingHook::clearSource();
}

// ---- reloads ------------------------------------------------------------------------

QCoro::Task<void> PosController::refreshAllSections()
{
    // Started together; completes when all three have.
    auto items = m_catalogue->refreshSection();
    auto categories = m_categoryList->refreshSection();
    auto favourites = m_favorites->refreshSection();
    co_await items;
    co_await categories;
    co_await favourites;
}

QCoro::Task<void> PosController::reloadChangedItems()
{
    // After a reading of the page shown under way (a till's timer may have
    // asked it before the change was stored), never beside it.
    co_await m_catalogue->readInTurn([this] { return reloadChangedSections(); });
}

QCoro::Task<void> PosController::reloadChangedSections()
{
    QPointer<PosController> self(this);
    co_await m_catalogue->reloadShownItems();
    // The categories follow too (a product's new category, its id since
    // the last synchronisation), in place like the items. The favourites
    // drop their own search when they reload: only while their tab is not
    // the one the cashier is using.
    if (!self)
        co_return;
    co_await m_categoryList->reloadShownCategories();
    if (self && m_catalogue->currentTabIndex() != PosCatalogue::FavoritesTab)
        co_await m_favorites->refreshSection();
}

QCoro::Task<bool> PosController::checkOpenSession(bool quiet)
{
    QPointer<PosController> self(this);
    if (!quiet)
        co_return co_await m_cashGate->recheckOpenCash();
    co_await m_cashGate->recheckOpenCashQuietly();
    co_return self && m_cashGate->hasOpenCash();
}

void PosController::refreshAll()
{
    detached(refreshAllSections(), QStringLiteral("Error al refrescar secciones"));
}

void PosController::removeSoldCartAndCleanupEmpty()
{
    if (m_carts->currentLines())
        m_catalogue->redrawItems(); // the item views redraw (stock)
    m_carts->dropSoldAndEmptyCarts();
    // The item search starts again.
    m_catalogue->resetAfterSale();
}

QMetaObject::Connection PosController::watchCustomer(QObject *context, std::function<void()> onChange)
{
    return connect(m_carts, &PosCarts::customerChanged, context, std::move(onChange));
}

void PosController::setOpenCustomerListRequest(bool value)
{
    updateProperty(this, m_openCustomerListRequest, value, &PosController::openCustomerListRequestChanged);
}

void PosController::goToDocuments()
{
    Router::current().offAllNamed(QStringLiteral("/documents"));
}

// ---- to the payment screen -----------------------------------------------------------

void PosController::goToPayment()
{
    detached(goToPaymentTask(), QStringLiteral("Error al abrir el pago"));
}

void PosController::setInvalidCartMessageOpen(bool open)
{
    updateProperty(this, m_invalidCartMessageOpen, open, &PosController::invalidCartMessageChanged);
}

QCoro::Task<void> PosController::goToPaymentTask()
{
    if (m_payment->isWaiting())
        co_return; // the payment screen is already open
    if (!m_lines->linesValid()) {
        m_invalidCartMessageOpen = true;
        emit invalidCartMessageChanged();
        co_return;
    }
    // A cart mended since a refusal leaves its message behind.
    setInvalidCartMessageOpen(false);
    QVariantMap arguments;
    arguments.insert(QStringLiteral("total"), total());
    co_await m_payment->ask(arguments, [this] { return m_lines->resetCurrentCartItemsTask(); });
}

void PosController::finishPayment(bool result)
{
    m_payment->finish(result);
}

void PosController::dismissInvalidCartMessage()
{
    setInvalidCartMessageOpen(false);
}

QCoro::Task<Document> PosController::generateDocumentFromCurrentCart(QString documentType, QString series,
                                                                     QVariantList payments)
{
    co_return SaleDocument::forCashier(currentCart(), igvRate(), establishmentId(), documentType, series, payments);
}
