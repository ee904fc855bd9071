#include "categories_binding.h"

#include "categories/categories_controller.h"
#include "frame/layout_binding.h"
#include "frame/layout_controller.h"

#include "core/container.h"
#include "core/router.h"

#include <QQmlEngine>

namespace {

QObject *cppOwned(QObject *object)
{
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace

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
                         QVariantMap properties;
                         properties.insert(QStringLiteral("controller"),
                                           QVariant::fromValue(cppOwned(Container::find<CategoriesController>().get())));
                         properties.insert(QStringLiteral("layout"),
                                           QVariant::fromValue(cppOwned(Container::find<LayoutController>().get())));
                         return properties;
                     }});
}
