/*
 * Registers what the settings and error-log routes need and hands their views a controller. The
 * binding's install step registers factories only where none exist, its remove step takes the
 * controller away again, and each route's function looks the controller up when it builds the
 * view's properties.
 */
#include "settings_bindings.h"

#include "configurations_controller.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/router.h"
#include "ui/widgets/frame_link.h"
#include "printing/printer_service.h"

namespace {

void installConfigurations()
{
    // The printer services are not removed by removeConfigurations(), so a later visit may find
    // them registered and must not replace them.
    if (!Container::isRegistered<PrinterService>())
        Container::lazyPutRecreatable<PrinterService>([] { return std::make_shared<PrinterService>(); });
    if (!Container::isRegistered<BluetoothSerialService>())
        Container::lazyPutRecreatable<BluetoothSerialService>([] { return std::make_shared<BluetoothSerialService>(); });
    if (!Container::isRegistered<ConfigurationsController>()) {
        Container::lazyPutRecreatable<ConfigurationsController>([] {
            // Deleted from the event loop: leaving the route may happen
            // inside one of the controller's own calls.
            std::shared_ptr<ConfigurationsController> controller(new ConfigurationsController,
                                                                 [](ConfigurationsController *c) { c->deleteLater(); });
            // Runs inside the factory, so whoever looks the controller up receives one whose
            // onInit() has already been called.
            controller->onInit();
            return controller;
        });
        Container::addToGroup<ConfigurationsController>(SessionGroup);
    }
}

void removeConfigurations()
{
    Container::remove<ConfigurationsController>();
}

QObject *configurationsController()
{
    // A failed look-up must not escape into the router's property callback; the view receives a
    // null controller instead.
    try {
        return cppOwned(Container::find<ConfigurationsController>().get());
    } catch (...) {
        return nullptr;
    }
}


} // namespace

void registerSettingsBindings(Router &router)
{
    router.addBinding(QStringLiteral("configurations"), {installConfigurations, removeConfigurations});
    router.addRoute({QStringLiteral("/configurations"), QStringLiteral("qrc:/Pos/Ui/settings/ConfigurationsView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("configurations")}, [](const QVariantMap &) {
                         // `layout` is the frame's current view, which the error-log route below
                         // does not pass.
                         return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(configurationsController())},
                                            {QStringLiteral("layout"), QVariant::fromValue(cppOwned(FrameLink::currentView()))}};
                     }});
    router.addRoute({QStringLiteral("/error-logs"), QStringLiteral("qrc:/Pos/Ui/errorlogs/ErrorLogsView.qml"),
                     {QStringLiteral("configurations")}, [](const QVariantMap &) {
                         return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(configurationsController())}};
                     }});
}
