/*
 * Puts one shared customers controller behind two routes, the list and the form. The binding named
 * "customers" creates and registers it through ensureCustomersController, and viewProperties later
 * fetches it from the container for the QML views. That lookup does not create anything, so it
 * relies on the binding having run first.
 */
#include "customers_binding.h"

#include "customers/customers_controller.h"
#include "frame/layout_binding.h"
#include "frame/layout_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/router.h"

#include <QQmlEngine>

namespace {

QObject *cppOwned(QObject *object)
{
    // The container shares these objects through shared_ptr, so the QML garbage collector must not
    // delete them as well.
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

QVariantMap viewProperties()
{
    QVariantMap properties;
    properties.insert(QStringLiteral("controller"),
                      QVariant::fromValue(cppOwned(Container::find<CustomersController>().get())));
    properties.insert(QStringLiteral("layout"),
                      QVariant::fromValue(cppOwned(Container::find<LayoutController>().get())));
    return properties;
}

} // namespace

std::shared_ptr<CustomersController> ensureCustomersController()
{
    if (auto existing = Container::findOrNull<CustomersController>())
        return existing;
    // When the last shared_ptr goes, onClose runs while the object is still whole; deleteLater
    // then leaves the destruction to the event loop, so events being handled can finish.
    std::shared_ptr<CustomersController> controller(new CustomersController(), [](CustomersController *c) {
        c->onClose();
        c->deleteLater();
    });
    cppOwned(controller.get());
    auto registered = Container::putPermanent<CustomersController>(controller);
    Container::addToGroup<CustomersController>(QStringLiteral("session"));
    // Only the instance that was really registered starts up; when putPermanent gives back another
    // one, onInit is not run on the new object.
    if (registered == controller)
        detached(controller->onInit(), QStringLiteral("Error al iniciar clientes"));
    return registered;
}

void registerCustomersBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("customers"),
                      {[] { ensureCustomersController(); },
                       // Permanent: leaving the screen keeps the list.
                       [] {}});
    router.addRoute({CustomersController::Route,
                     QStringLiteral("qrc:/Pos/Ui/customersview/CustomersView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("customers")},
                     [](const QVariantMap &) { return viewProperties(); }});
    router.addRoute({QStringLiteral("/customer-form"),
                     QStringLiteral("qrc:/Pos/Ui/customersview/CustomerFormView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("customers")},
                     [](const QVariantMap &) { return viewProperties(); }});
}
