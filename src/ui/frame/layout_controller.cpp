/*
 * Decides which menu the frame shows, which entry is highlighted and which section is current, and
 * turns a click on an entry into navigation. ensureRegistered makes the controller, may seed it
 * from its predecessor, and starts it; fetchUserData then fills the menu from the user's grants.
 * After that, changeSection (clicks) and setIndexFromRoute (pages reported by the link) work on
 * the same state: the visible menu, the selected index and the section. The index is a position in
 * the visible menu, so both swap the menu first and set the index afterwards.
 */
#include "layout_controller.h"

#include "ui/widgets/frame_link.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/router.h"

#include "remote/category_repository.h"
#include "remote/item_repository.h"
#include "remote/person_repository.h"

#include <QPointer>
#include <QTimer>

namespace {

// One mutable set for the whole process, built on first use. setDefaultTimings writes through the
// reference, and each constructor copies what it finds there.
LayoutController::Timings &defaultTimings()
{
    static LayoutController::Timings timings;
    return timings;
}

} // namespace

// The keys are the names by which the views read an entry; a renamed key gives them undefined, not
// an error.
QVariantMap LayoutItem::toVariantMap() const
{
    return {{QStringLiteral("icon"), icon},
            {QStringLiteral("svgIcon"), svgIcon},
            {QStringLiteral("title"), title},
            {QStringLiteral("route"), route},
            {QStringLiteral("moduleValue"), moduleValue},
            {QStringLiteral("arguments"), arguments}};
}

// The four parts are children of this object: they are deleted with it, so the raw pointers stay
// valid for its whole life and nothing else may delete them.
LayoutController::LayoutController(QObject *parent)
    : QObject(parent)
    , m_link(new FrameLink(this))
    , m_clock(new FrameClock(this))
    , m_syncStatus(new FrameSyncStatus(this))
    , m_account(new FrameAccount(this))
{
    // Comes after the parts are made, because it hands each of them its own waits.
    setTimings(defaultTimings());
    // Keeps the highlight right for navigation that did not start with a click in the menu.
    connect(m_link, &FrameLink::routeShown, this, &LayoutController::setIndexFromRoute);
    connect(m_account, &FrameAccount::userChanged, this, [this] { m_clock->setUserName(m_account->userName()); });
    // Passed on signal to signal: the screens know only the link, so that is where they hear that
    // a sync has finished.
    connect(m_syncStatus, &FrameSyncStatus::syncFinished, m_link, &FrameLink::userPermissionsReloadRequested);
    // The two loads run side by side; neither waits for the other.
    connect(m_syncStatus, &FrameSyncStatus::companyAndUserRefreshRequested, this, [this] {
        detached(m_account->fetchCompanyData(), QStringLiteral("fetchCompanyData"));
        detached(fetchUserData(), QStringLiteral("fetchUserData"));
    });
}

// Stopping here means that whoever drops the last reference need not call onClose. The parts still
// exist at this point, since QObject deletes its children after this body.
LayoutController::~LayoutController()
{
    onClose();
}

// The arguments count only when a new instance is made; with one already registered they are
// ignored. The order of steps matters: route and seed are set before onInit, which reads them, and
// the instance is registered before onInit, so that a look-up during the start finds it and does
// not make a second one.
std::shared_ptr<LayoutController> LayoutController::ensureRegistered(const QString &route, const QVariantMap &arguments,
                                                                   const LayoutController *previous)
{
    installFrameLink();
    if (!Container::isRegistered<LayoutController>()) {
        // Deleted from the event loop: the views may still hold it while
        // their page leaves, and logout drops it from inside its own work.
        std::shared_ptr<LayoutController> made(new LayoutController, [](LayoutController *c) { c->deleteLater(); });
        made->m_framedRoute = route;
        made->m_framedArguments = arguments;
        if (previous)
            made->startFrom(*previous);
        // The shared pointer owns the object. Without this mark, the QML engine could take over a
        // parentless object handed to it and delete it during garbage collection.
        QQmlEngine::setObjectOwnership(made.get(), QQmlEngine::CppOwnership);
        Container::put(made);
        Container::addToGroup<LayoutController>(SessionGroup);
        made->onInit();
    }
    return Container::find<LayoutController>();
}

// Both functions look the controller up at each call and capture none, because a main screen that
// replaces the others registers a new one.
void LayoutController::installFrameLink()
{
    FrameLink::install({[]() -> FrameLink * {
                            auto frame = Container::findOrNull<LayoutController>();
                            return frame ? frame->link() : nullptr;
                        },
                        []() -> QCoro::Task<FrameLink::FirstRoute> {
                            // The shared pointer is kept in the coroutine, so the controller
                            // outlives the wait even if it is removed from the container
                            // meanwhile. The user is awaited because initialRoute is chosen from
                            // the menu, which depends on the grants.
                            const auto frame = ensureRegistered();
                            co_await frame->fetchUserData();
                            co_return FrameLink::FirstRoute{frame->initialRoute(), frame->initialRouteArguments()};
                        }});
}

// Must run before onInit: m_seeded tells it to build a menu at once from the grants taken over
// here.
void LayoutController::startFrom(const LayoutController &previous)
{
    m_account->startFrom(*previous.m_account);
    m_clock->setUserName(m_account->userName());
    m_seeded = true;
}

// Changes the defaults only; a controller that already exists keeps its waits until setTimings is
// called on it.
void LayoutController::setDefaultTimings(Timings timings)
{
    defaultTimings() = timings;
}

void LayoutController::setTimings(Timings timings)
{
    m_timings = timings;
    m_clock->setInterval(timings.clockInterval);
    // Passed by position: the duration first, then the delay.
    m_syncStatus->setTimings({timings.badgeDuration, timings.badgeDelay});
    m_account->setCompanyRetry(timings.companyRetry);
}

// ---- menus ----------------------------------------------------------------------

QList<LayoutItem> LayoutController::menuItems()
{
    // The order is what the user sees and what the selected index counts. Entries with
    // ShowDocuments or ShowProducts open a sub-menu through changeSection and are no routes for
    // the router. The titles are compared as text in changeSection, so a changed label must be
    // changed there too.
    return {
        {QStringLiteral("document_scanner"), QStringLiteral("document.svg"), QStringLiteral("Documentos"), ShowDocuments,
         QStringLiteral("documents"), {}},
        {QStringLiteral("point_of_sale"), QStringLiteral("pos.svg"), QStringLiteral("POS"), QStringLiteral("/pos"),
         QStringLiteral("pos"), {}},
        {QStringLiteral("inventory_2"), QStringLiteral("product.svg"), QStringLiteral("Productos"), ShowProducts,
         QStringLiteral("items"), {}},
        {QStringLiteral("point_of_sale_rounded"), QStringLiteral("cash.svg"), QStringLiteral("Caja"),
         QStringLiteral("/cashes"), QStringLiteral("cash"), {}},
        {QStringLiteral("settings"), QStringLiteral("configuration.svg"), QStringLiteral("Ajustes"),
         QStringLiteral("/configurations"), QStringLiteral("configuration"), {}},
    };
}

// "Regresar" must stay first, as showsSubMenu recognises a sub-menu by it, and "C.P.E" second, as
// changeSection highlights index 1 on opening. Two entries share "/documents" and differ only in
// their mode.
QList<LayoutItem> LayoutController::documentsMenuItems()
{
    return {
        {QStringLiteral("arrow_back_ios_new"), QString(), QStringLiteral("Regresar"), BackToHome, QString(), {}},
        {QStringLiteral("electrical_services"), QStringLiteral("receipt.svg"), QStringLiteral("C.P.E"),
         QStringLiteral("/documents"), QString(), {{QStringLiteral("mode"), QStringLiteral("electronic")}}},
        {QStringLiteral("receipt_long"), QStringLiteral("note.svg"), QStringLiteral("N. Ventas"),
         QStringLiteral("/documents"), QString(), {{QStringLiteral("mode"), QStringLiteral("notes")}}},
        {QStringLiteral("people"), QStringLiteral("user.svg"), QStringLiteral("Clientes"), QStringLiteral("/customers"),
         QString(), {}},
        {QStringLiteral("request_quote"), QStringLiteral("document.svg"), QStringLiteral("Cotizaciones"),
         QStringLiteral("/quotations"), QString(), {}},
    };
}

// Same layout rule as the documents menu: the way back at index 0, the page opened first at index
// 1.
QList<LayoutItem> LayoutController::productsMenuItems()
{
    return {
        {QStringLiteral("arrow_back_ios_new"), QString(), QStringLiteral("Regresar"), BackToHome, QString(), {}},
        {QStringLiteral("inventory_2"), QStringLiteral("product.svg"), QStringLiteral("Productos"),
         QStringLiteral("/items"), QString(), {}},
        {QStringLiteral("category"), QStringLiteral("category.svg"), QStringLiteral("Categorías"),
         QStringLiteral("/categories"), QString(), {}},
    };
}

QVariantList LayoutController::visibleMenuItems() const
{
    QVariantList out;
    for (const LayoutItem &item : m_visible)
        out << item.toVariantMap();
    return out;
}

// Leaves the selected index alone. The same number may mean another entry in the new menu, so the
// caller sets it afterwards where needed.
void LayoutController::setVisible(const QList<LayoutItem> &items)
{
    m_visible = items;
    emit visibleMenuItemsChanged();
}

// Keeps the order of menuItems but closes the gaps, so positions depend on the grants: with only
// "documents" and "cash" granted, "Caja" is at index 1, while in the full menu it is at 3.
void LayoutController::initializeModules()
{
    QList<LayoutItem> shown;
    for (const LayoutItem &item : menuItems()) {
        if (item.moduleValue.isEmpty() || m_account->userModules().contains(item.moduleValue))
            shown << item;
    }
    setVisible(shown);
}

void LayoutController::showDocumentsSidebar()
{
    setVisible(documentsMenuItems());
}

void LayoutController::showProductsSidebar()
{
    setVisible(productsMenuItems());
}

// There is no flag for this: the title of the first entry tells. The emptiness test comes first
// because first() needs a non-empty list.
bool LayoutController::showsSubMenu() const
{
    return !m_visible.isEmpty() && m_visible.first().title == QStringLiteral("Regresar");
}

// Does no range check; callers pass a position found in the visible menu or a fixed one that suits
// the menu just set.
void LayoutController::setSelectedIndex(int index)
{
    updateProperty(this, m_selectedIndex, index, &LayoutController::selectedIndexChanged);
}

void LayoutController::setHoveredIndex(int index)
{
    updateProperty(this, m_hoveredIndex, index, &LayoutController::hoveredIndexChanged);
}

void LayoutController::setCurrentModule(Module module)
{
    updateProperty(this, m_currentModule, module, &LayoutController::currentModuleChanged);
}

void LayoutController::closeSidebar()
{
    updateProperty(this, m_isSidebarOpen, false, &LayoutController::isSidebarOpenChanged);
}

// ---- life cycle -----------------------------------------------------------------

void LayoutController::onInit()
{
    // m_started is not reset by onClose, so a controller is started once in its life.
    if (m_started)
        return;
    m_started = true;
    m_clock->start(m_timings.clockInterval);
    m_account->loadVersion();
    m_syncStatus->start();
    // Started from the previous main screen's controller: its user's menu
    // shows from the first frame, while the user, the grants and the
    // company are loaded anew.
    if (m_seeded) {
        initializeModules();
        showMenuOfFramedRoute();
    }
    detached(m_account->fetchCompanyData(), QStringLiteral("fetchCompanyData"));
    QPointer<LayoutController> self(this);
    // The lambda takes the pointer as a parameter and captures nothing: a coroutine copies its
    // parameters into its own frame, while captures would vanish with the lambda when onInit
    // returns.
    auto userThenMenu = [](QPointer<LayoutController> self) -> QCoro::Task<void> {
        co_await self->fetchUserData();
        if (!self)
            co_return;
        // Only now is the menu that matches the grants known, so section and highlight are worked
        // out for it again.
        self->showMenuOfFramedRoute();
    };
    detached(userThenMenu(self), QStringLiteral("fetchUserData"));
    m_account->loadPreferences();
}

// The given route goes first because, while a main screen is being replaced, the router may still
// name the page that leaves.
void LayoutController::showMenuOfFramedRoute()
{
    if (m_framedRoute.isEmpty())
        setIndexFromRoute(Router::current().currentRoute());
    else
        setIndexFromRoute(m_framedRoute, m_framedArguments);
}

// Loads under way are not cancelled here; they end at their own QPointer checks once the
// controller is gone.
void LayoutController::onClose()
{
    m_clock->stop();
    m_syncStatus->stop();
}

// ---- user ---------------------------------------------------------------------------

QCoro::Task<void> LayoutController::fetchUserData()
{
    // The controller can be deleted during the wait, for instance when another main screen takes
    // over; no member may be touched before the check.
    QPointer<LayoutController> self(this);
    const bool found = co_await m_account->fetchUser();
    if (!self)
        co_return;
    // A sub-menu (documents, products) does not depend on the grants: it
    // stays while its section shows.
    if (!found)
        setVisible({});
    else if (!showsSubMenu())
        initializeModules();
}

// ---- routes ---------------------------------------------------------------------

QString LayoutController::initialRoute() const
{
    // An empty menu is what fetchUserData leaves when no user is found.
    if (m_visible.isEmpty())
        return QStringLiteral("/pos");
    // The POS wins wherever it stands in the menu.
    for (const LayoutItem &item : m_visible)
        if (item.route == QStringLiteral("/pos"))
            return item.route;
    // Of the three menus only the documents sub-menu has this route, so the loop finds something
    // only while that one shows.
    for (const LayoutItem &item : m_visible)
        if (item.route == QStringLiteral("/quotations"))
            return item.route;
    // What is left may be an action word the router does not know, so it is translated. With only
    // "items" and "cash" granted, the first entry is ShowProducts and the result is "/items".
    const QString first = m_visible.first().route;
    if (first == ShowDocuments)
        return QStringLiteral("/documents");
    if (first == ShowProducts)
        return QStringLiteral("/items");
    if (first == BackToHome)
        return QStringLiteral("/pos");
    return first;
}

// Works the route out again, so it fits initialRoute only while the menu stays the same between
// the two calls.
QVariantMap LayoutController::initialRouteArguments() const
{
    if (initialRoute() == QStringLiteral("/documents"))
        return {{QStringLiteral("mode"), QStringLiteral("electronic")}};
    return {};
}

void LayoutController::setIndexFromRoute(const QString &route, const QVariantMap &arguments)
{
    QVariantMap args = arguments;
    // Without this, a notes page reported by route alone would carry no mode and be taken for an
    // electronic one.
    if (args.isEmpty() && route == Router::current().currentRoute())
        args = Router::current().arguments();

    if (route.contains(QStringLiteral("/documents")) || route.contains(QStringLiteral("/customers"))
        || route.contains(QStringLiteral("/quotations"))) {
        // Both sub-menus begin with the same entry, so the section is needed to tell which one is
        // showing. If it is the right one, it is not set again and the views need not rebuild.
        if (!(showsSubMenu() && m_currentModule == Module::documents)) {
            showDocumentsSidebar();
            setCurrentModule(Module::documents);
        }
    } else if (route.contains(QStringLiteral("/items")) || route.contains(QStringLiteral("/categories"))) {
        if (!(showsSubMenu() && m_currentModule == Module::items)) {
            showProductsSidebar();
            setCurrentModule(Module::items);
        }
    } else if (showsSubMenu()) {
        initializeModules();
    }

    int found = -1;
    // The two document entries have the same route, so the mode picks between their titles;
    // anything but "notes" counts as electronic.
    if (route.contains(QStringLiteral("/documents"))) {
        const bool notes = args.value(QStringLiteral("mode")).toString() == QStringLiteral("notes");
        const QString wanted = notes ? QStringLiteral("N. Ventas") : QStringLiteral("C.P.E");
        for (int i = 0; i < m_visible.size() && found < 0; ++i)
            if (m_visible[i].title == wanted)
                found = i;
    } else {
        // The first entry whose route is contained in the shown one wins. In the full menu,
        // "/cashes" skips index 0 and 2 (action words), fails on "/pos" at 1 and matches at 3.
        for (int i = 0; i < m_visible.size() && found < 0; ++i) {
            const QString r = m_visible[i].route;
            // An empty route has to be skipped, as every string contains the empty one and it
            // would match any page.
            if (r == BackToHome || r.startsWith(QStringLiteral("SHOW_")) || r.isEmpty())
                continue;
            if (route.contains(r))
                found = i;
        }
    }
    // A page without an entry of its own leaves the highlight where it was.
    if (found >= 0)
        setSelectedIndex(found);
}

// The zero timer lets the current click, with its navigation, finish first. With `this` as
// context, the call is dropped if the controller is deleted before then. Modules other than the
// three named here do nothing.
void LayoutController::clearPosContextAfterFrame(Module module)
{
    QTimer::singleShot(0, this, [module] {
        // Qt does not support exceptions that escape into its event loop, so a failure ends here
        // as a warning.
        try {
            if (module == Module::items) {
                if (auto repo = Container::findOrNull<ItemRepository>())
                    repo->clearPosContext();
            } else if (module == Module::customers) {
                if (auto repo = Container::findOrNull<PersonRepository>())
                    repo->clearPosContext();
            } else if (module == Module::categories) {
                if (auto repo = Container::findOrNull<CategoryRepository>())
                    repo->clearPosContext();
            }
        } catch (...) {
            Logger::shared()->warning(QStringLiteral("No se pudo limpiar la búsqueda del POS"),
                                      Logger::describeCurrentException());
        }
    });
}

void LayoutController::changeSection(int index)
{
    if (index < 0 || index >= m_visible.size())
        return;
    // A copy, not a reference: the branches below replace m_visible, which would leave a reference
    // dangling.
    const LayoutItem item = m_visible.at(index);
    Router &router = Router::current();

    // The three action entries are handled before the test for the selected index. That index
    // starts at 0, where "Documentos" stands in the full menu, and the first click on it would
    // otherwise be ignored.
    if (item.route == BackToHome) {
        initializeModules();
        emit m_link->posResetRequested();
        // The page is not replaced by itself when the POS is already showing; the reset request
        // above is sent either way.
        if (router.currentRoute() != QStringLiteral("/pos"))
            router.offNamed(QStringLiteral("/pos"));
        // The position depends on the grants: 1 in the full menu, 0 when "documents" is not
        // granted. It stays 0 if the POS is not in the menu.
        int pos = 0;
        for (int i = 0; i < m_visible.size(); ++i)
            if (m_visible[i].route == QStringLiteral("/pos")) {
                pos = i;
                break;
            }
        setSelectedIndex(pos);
        setCurrentModule(Module::pos);
        closeSidebar();
        return;
    }
    if (item.route == ShowProducts) {
        showProductsSidebar();
        router.offNamed(QStringLiteral("/items"));
        setSelectedIndex(1);
        setCurrentModule(Module::items);
        clearPosContextAfterFrame(Module::items);
        closeSidebar();
        return;
    }
    if (item.route == ShowDocuments) {
        showDocumentsSidebar();
        router.offNamed(QStringLiteral("/documents"), {{QStringLiteral("mode"), QStringLiteral("electronic")}});
        setSelectedIndex(1);
        setCurrentModule(Module::documents);
        // Module::customers selects the PersonRepository, whose POS context is the one cleared on
        // entering the documents section.
        clearPosContextAfterFrame(Module::customers);
        closeSidebar();
        return;
    }
    // From here on the entry has a real route; a click on the highlighted one changes nothing.
    if (index == m_selectedIndex)
        return;
    setHoveredIndex(-1);
    setSelectedIndex(index);
    closeSidebar();
    emit focusDropRequested();
    const QString &title = item.title;
    // Told apart by title because two entries share a route. "Productos" can only be the
    // sub-menu's entry here: the main menu's was handled above through its route.
    if (title == QStringLiteral("POS")) {
        setCurrentModule(Module::pos);
        emit m_link->posResetRequested();
    } else if (title == QStringLiteral("Productos")) {
        setCurrentModule(Module::items);
        clearPosContextAfterFrame(Module::items);
    } else if (title == QStringLiteral("Clientes")) {
        setCurrentModule(Module::customers);
        clearPosContextAfterFrame(Module::customers);
    } else if (title == QStringLiteral("Categorías")) {
        setCurrentModule(Module::categories);
        clearPosContextAfterFrame(Module::categories);
    } else if (title == QStringLiteral("C.P.E") || title == QStringLiteral("N. Ventas")) {
        setCurrentModule(Module::documents);
    } else if (title == QStringLiteral("Cotizaciones")) {
        setCurrentModule(Module::quotations);
    }
    router.offNamed(item.route, item.arguments);
    // The mode goes out twice: as an argument of the route and, after the navigation, as a signal
    // on the link.
    if (title == QStringLiteral("C.P.E") || title == QStringLiteral("N. Ventas"))
        emit m_link->documentsModeRequested(item.arguments.value(QStringLiteral("mode")).toString());
}
