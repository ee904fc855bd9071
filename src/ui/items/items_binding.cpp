/*
 * Registers the products screens with the router: first the layout binding, then the "items"
 * binding that creates the controller, then the list and form routes that rely on it.
 */
#include "items_binding.h"

#include "item_form_controller.h"
#include "items_controller.h"

#include "ui/widgets/screen_support.h"
#include "ui/frame/layout_binding.h"

#include "core/container.h"
#include "core/router.h"

void registerItemsBindings(Router &router)
{
    registerLayoutBinding(router);
    // Permanent: the list and its filters outlive the screen.
    router.addBinding(QStringLiteral("items"), {[] { ensureItemsController(); }, [] {}});
    addFramedRoute<ItemsController>(router, ItemsController::Route, QStringLiteral("qrc:/Pos/Ui/items/ItemsView.qml"), QStringLiteral("items"));
    router.addRoute({ItemsController::FormRoute,
                     QStringLiteral("qrc:/Pos/Ui/items/ItemFormView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("items")},
                     [](const QVariantMap &arguments) {
                         // Runs when the route is opened, and needs the controller already in the
                         // container. Without an "itemId" argument the property is an invalid
                         // QVariant, as for a new product.
                         QVariantMap properties = framedViewProperties(Container::find<ItemsController>()->form());
                         properties.insert(QStringLiteral("itemId"), arguments.value(QStringLiteral("itemId")));
                         return properties;
                     }});
}
