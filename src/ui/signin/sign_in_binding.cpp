#include "sign_in_binding.h"

#include "sign_in_controller.h"

#include "ui/frame/layout_binding.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/preferences.h"
#include "core/router.h"
#include "shell/app_initializer_service.h"

void registerSignInBindings(Router &router)
{
    // The screen opens the frame's first route once signed in.
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("signIn"),
                      Router::Binding{
                          [] {
                              Container::lazyPut<SignInController>(
                                  [] { return makeStartedController<SignInController>(); });
                              // The sync service the splash looks up after signing in.
                              // A device with no mode yet gets it, with the local
                              // storage of the mode chosen, when the sign-in sets
                              // its address: a first sign-in as a client device
                              // must not register (and create) a local database.
                              const qint64 mode = Preferences::instance()->getIntOr(QStringLiteral("selectedMode"), -1);
                              if (mode >= 0 && Container::isRegistered<AppInitializerService>())
                                  Container::find<AppInitializerService>()->injectLocalStorages(int(mode));
                          },
                          [] { Container::remove<SignInController>(); }});
    router.addRoute(Router::Route{SignInController::SignInRoute, QStringLiteral("qrc:/Pos/Ui/signin/SignInView.qml"),
                                  {QStringLiteral("signIn")}, [](const QVariantMap &) {
                                      return QVariantMap{{QStringLiteral("controller"),
                                                          QVariant::fromValue<QObject *>(
                                                              Container::find<SignInController>().get())}};
                                  }});
}
