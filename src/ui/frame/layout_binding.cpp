#include "layout_binding.h"

#include "layout_controller.h"

#include "core/container.h"
#include "core/router.h"

#include <QTimer>

void registerLayoutBinding(Router &router)
{
    LayoutController::installFrameLink();
    router.addBinding(QStringLiteral("layout"),
                      {[] { LayoutController::ensureRegistered(); },
                       [] { Container::remove<LayoutController>(QString(), true); },
                       // Each main screen that replaces the others starts
                       // with a controller of its own, which loads the user
                       // (and so the grants given meanwhile), the company
                       // and the menu; until they are in, it shows what the
                       // previous one showed (no empty menu in between).
                       [](const QString &route, const QVariantMap &arguments) {
                           auto previous = Container::findOrNull<LayoutController>();
                           Container::remove<LayoutController>(QString(), true);
                           LayoutController::ensureRegistered(route, arguments, previous.get());
                           // The page that leaves shows the previous one
                           // until it is gone: released after it.
                           QTimer::singleShot(0, [previous] {});
                       }});
}
