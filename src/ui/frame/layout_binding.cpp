#include "layout_binding.h"

#include "layout_controller.h"

#include "core/container.h"
#include "core/router.h"

void registerLayoutBinding(Router &router)
{
    router.addBinding(QStringLiteral("layout"),
                      {[] { LayoutController::ensureRegistered(); },
                       [] { Container::remove<LayoutController>(QString(), true); },
                       // Each main screen that replaces the others starts
                       // with a controller of its own, which loads the user
                       // (and so the grants given meanwhile), the company
                       // and the menu.
                       [](const QString &route, const QVariantMap &arguments) {
                           Container::remove<LayoutController>(QString(), true);
                           LayoutController::ensureRegistered(route, arguments);
                       }});
}
