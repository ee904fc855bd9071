/*
 * Ties the "/splash" route to the life of one SplashController. The binding's first function
 * creates the controller, puts it in the container and arms its timers; the route's function then
 * finds that same instance, hands it the arguments and exposes it to the view as "controller". The
 * binding's second function stops the timers and removes it.
 */
#include "splash_binding.h"

#include "splash_controller.h"

#include "ui/frame/layout_binding.h"

#include "core/container.h"
#include "core/router.h"

#include <QQmlEngine>

void registerSplashBindings(Router &router)
{
    // The screen opens the frame's first route once signed in.
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("splash"),
                      {[] {
                           auto controller = std::make_shared<SplashController>();
                           // The container's shared_ptr owns the controller, so the QML engine
                           // must not delete it.
                           QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
                           Container::put(controller);
                           controller->onInit();
                       },
                       [] {
                           // Checked first because find would otherwise be asked for a controller
                           // that was never created.
                           if (Container::hasInstance<SplashController>())
                               Container::find<SplashController>()->onClose();
                           Container::remove<SplashController>();
                       }});
    router.addRoute({QStringLiteral("/splash"), QStringLiteral("qrc:/Pos/Ui/splash/SplashScreen.qml"),
                     {QStringLiteral("splash")}, [](const QVariantMap &arguments) {
                         auto controller = Container::find<SplashController>();
                         controller->setRouteArguments(arguments);
                         return QVariantMap{{QStringLiteral("controller"),
                                             QVariant::fromValue<QObject *>(controller.get())}};
                     }});
}
