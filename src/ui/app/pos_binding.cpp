/*
 * Wires the sale screen into the router and the container. Entering "/pos" runs the binding, which
 * fetches or builds the controller, links it to the frame, makes the cash, items and categories
 * controllers available and starts the sale screen if this run created it. The route's property
 * function then reads controllers from the container, so it depends on the binding having run
 * first. Connections made at creation live in registerPosController(), while the frame's are
 * requested again at each run of the binding.
 */
#include "pos_binding.h"

#include "ui/pos/pos_controller.h"

#include "ui/widgets/screen_support.h"
#include "ui/frame/layout_binding.h"
#include "ui/widgets/frame_link.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "core/router.h"
#include "sale/sale_cart.h"

#include "ui/cashes/cashes_controller.h"
#include "ui/categories/categories_controller.h"
#include "ui/items/items_controller.h"

namespace {

// The frame's controller asks the sale screen to reset its category choice
// and to reload the permissions after a synchronisation.
void connectLayout(PosController *controller)
{
    FrameLink *frame = FrameLink::current();
    if (!frame)
        return;
    // The binding can run many times for one controller. Without the unique connection each entry
    // would add another link, and one request would then reset the categories several times.
    QObject::connect(frame, &FrameLink::posResetRequested, controller->catalogue(),
                     &PosCatalogue::resetCategorySelection, Qt::UniqueConnection);
    QObject::connect(frame, &FrameLink::userPermissionsReloadRequested, controller->settings(),
                     &PosScreenSettings::loadUserPermissions, Qt::UniqueConnection);
}

// The settings announce a stored preference: the sale screen re-reads it.
void connectSettings(PosController *controller)
{
    // A lambda cannot be a unique connection in Qt, so this runs only where the controller is
    // created. The settings object is also the context: the connection ends with it, and the
    // captured pointer is not used afterwards.
    QObject::connect(&DataChanges::instance(), &DataChanges::salePreferenceChanged, controller->settings(),
                     [settings = controller->settings()](DataChanges::SalePreference which) {
                         using P = DataChanges::SalePreference;
                         static const QHash<P, void (PosScreenSettings::*)()> handlers = {
                             {P::rightHanded, &PosScreenSettings::posDiestroListener},
                             {P::searchItemsWarehouse, &PosScreenSettings::posSearchItemsWarehouseListener},
                             {P::virtualKeyboard, &PosScreenSettings::refreshVirtualKeyboardVisibility},
                             {P::sellBelowCost, &PosScreenSettings::refreshAllowSellBelowCost},
                             {P::itemQuantityInput, &PosScreenSettings::refreshShowItemQuantityInput},
                             {P::roundItemTotals, &PosScreenSettings::refreshRoundItemTotals},
                             {P::productosTabPosition, &PosScreenSettings::refreshProductosTabPosition},
                         };
                         try {
                             // A preference missing from the table yields a null member pointer,
                             // and the announcement is ignored.
                             if (const auto handler = handlers.value(which))
                                 (settings->*handler)();
                         } catch (...) {
                             // The sale screen reads the preference again when it starts.
                         }
                     });
}

} // namespace

std::shared_ptr<PosController> registerPosController()
{
    // Returning here also keeps the connections below from being made twice for one controller.
    if (Container::isRegistered<PosController>())
        return Container::find<PosController>();
    auto controller = registerSessionController<PosController>();
    connectSettings(controller.get());
    if (!Container::isRegistered<SaleCart>()) {
        // This pointer shares the controller's ownership count, so cart and controller are one
        // object and either registration keeps it alive. That is why the cart joins the same
        // session group: left out, it would hold the old controller after a sign-out.
        Container::putPermanent<SaleCart>(std::shared_ptr<SaleCart>(controller, controller.get()));
        Container::addToGroup<SaleCart>(SessionGroup);
    }
    // The open-cash gate found no session: the cash-opening form starts
    // afresh.
    QObject::connect(controller->cashGate(), &PosCashGate::cashFormNeeded, controller.get(), [] {
        // Looked up when the signal fires, because the cash controller may be registered later
        // than this one.
        if (auto cashes = Container::findOrNull<CashesController>())
            cashes->initializeFormSafely(std::nullopt);
    });
    return controller;
}

void registerPosBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("pos"),
                      {[] {
                           // Must be read before the next line, after which a controller is
                           // registered in either case.
                           const bool fresh = !Container::isRegistered<PosController>();
                           auto controller = registerPosController();
                           connectLayout(controller.get());
                           // The cash-opening form of the open-cash gate.
                           ensureCashesController();
                           // The sale screen shares the items and categories
                           // screens' controllers (the first registration is
                           // kept for the life of the process).
                           ensureItemsController();
                           ensureCategoriesController();
                           // Started last, once the controllers it shares the screen with exist,
                           // and not awaited, so entering the route does not wait for the
                           // start-up.
                           if (fresh)
                               detached(controller->onInit(), QStringLiteral("Error iniciando el punto de venta"));
                       },
                       // Permanent: leaving the sale screen keeps it.
                       [] {}});
    router.addRoute({QStringLiteral("/pos"),
                     QStringLiteral("qrc:/Pos/Ui/pos/PosView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("pos")},
                     [](const QVariantMap &) {
                         QVariantMap properties = framedViewProperties(Container::find<PosController>().get());
                         properties.insert(QStringLiteral("cashes"),
                                           QVariant::fromValue(cppOwned(Container::find<CashesController>().get())));
                         return properties;
                     }});
}
