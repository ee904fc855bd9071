/*
 * Makes the categories screen reachable: the layout binding goes in first, then the "categories"
 * binding that starts the controller, and last the framed route, which names that binding by the
 * same string.
 */
#include "categories_binding.h"

#include "ui/widgets/screen_support.h"
#include "categories_controller.h"
#include "ui/frame/layout_binding.h"

#include "core/container.h"
#include "core/router.h"

void registerCategoriesBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("categories"),
                      {[] { ensureCategoriesController(); },
                       // Permanent: leaving the screen keeps the list.
                       [] {}});
    addFramedRoute<CategoriesController>(router, CategoriesController::Route, QStringLiteral("qrc:/Pos/Ui/categories/CategoriesView.qml"), QStringLiteral("categories"));
}
