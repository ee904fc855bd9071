/*
 * Registers the "categories" binding and spells out its route by hand: the layout and categories
 * bindings by name, and a callback for the view's properties. That callback looks the controller
 * up in the container, so the binding must have started it before.
 */
#include "categories_binding.h"

#include "app/screen_support.h"
#include "categories/categories_controller.h"
#include "frame/layout_binding.h"

#include "core/container.h"
#include "core/router.h"

void registerCategoriesBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("categories"),
                      {[] { ensureCategoriesController(); },
                       // Permanent: leaving the screen keeps the list.
                       [] {}});
    router.addRoute({CategoriesController::Route,
                     QStringLiteral("qrc:/Pos/Ui/categoriesview/CategoriesView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("categories")},
                     [](const QVariantMap &) {
                         return framedViewProperties(Container::find<CategoriesController>().get());
                     }});
}
