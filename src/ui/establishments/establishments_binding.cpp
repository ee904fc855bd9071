/*
 * Connects the establishments screen to the router with a controller that lasts only as long as
 * the visit. The binding registers a factory for it and removes the controller on leaving, so the
 * next visit starts with a new one. The route looks the controller up in the container, so the
 * binding must have run first.
 */
#include "establishments_binding.h"

#include "establishments_list_controller.h"

#include "ui/frame/layout_binding.h"
#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/router.h"
#include "remote/establishment_repository.h"

void registerEstablishmentBindings(Router &router)
{
    // The screen opens the frame's first route once signed in.
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("establishments"),
                      Router::Binding{
                          [] {
                              Container::lazyPut<EstablishmentsListController>([] {
                                  return makeStartedController<EstablishmentsListController>(
                                      Container::find<EstablishmentRepository>());
                              });
                          },
                          [] { Container::remove<EstablishmentsListController>(); }});
    router.addRoute(Router::Route{EstablishmentsListController::Route,
                                  QStringLiteral("qrc:/Pos/Ui/establishments/EstablishmentsListView.qml"),
                                  {QStringLiteral("establishments")}, [](const QVariantMap &) {
                                      // The view gets a plain pointer with no share in the
                                      // ownership; it is valid only while the controller is kept
                                      // alive elsewhere.
                                      return QVariantMap{{QStringLiteral("controller"),
                                                          QVariant::fromValue<QObject *>(
                                                              Container::find<EstablishmentsListController>().get())}};
                                  }});
}
