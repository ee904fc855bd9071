#include "pos_binding.h"

#include "ui/pos/pos_controller.h"

#include "ui/widgets/screen_support.h"
#include "ui/frame/layout_binding.h"
#include "ui/frame/layout_controller.h"
#include "ui/settings/pos_settings_listener.h"

#include "core/container.h"
#include "core/coro_helpers.h"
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
    auto layout = Container::findOrNull<LayoutController>();
    if (!layout)
        return;
    QObject::connect(layout.get(), &LayoutController::posResetRequested, controller->catalogue(),
                     &PosCatalogue::resetCategorySelection, Qt::UniqueConnection);
    QObject::connect(layout.get(), &LayoutController::userPermissionsReloadRequested, controller->settings(),
                     &PosScreenSettings::loadUserPermissions, Qt::UniqueConnection);
}

} // namespace

std::shared_ptr<PosController> registerPosController()
{
    if (Container::isRegistered<PosController>())
        return Container::find<PosController>();
    auto controller = registerSessionController<PosController>();
    if (!Container::isRegistered<PosSettingsListener>()) {
        Container::putPermanent<PosSettingsListener>(std::shared_ptr<PosSettingsListener>(controller, controller->settings()));
        Container::addToGroup<PosSettingsListener>(SessionGroup);
    }
    if (!Container::isRegistered<SaleCart>()) {
        Container::putPermanent<SaleCart>(std::shared_ptr<SaleCart>(controller, controller.get()));
        Container::addToGroup<SaleCart>(SessionGroup);
    }
    // The open-cash gate found no session: the cash-opening form starts
    // afresh.
    QObject::connect(controller->cashGate(), &PosCashGate::cashFormNeeded, controller.get(), [] {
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
