#include "items_binding.h"

#include "item_form_controller.h"
#include "items_controller.h"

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

QVariantMap frameProperties()
{
    return {{QStringLiteral("layout"), QVariant::fromValue(cppOwned(Container::find<LayoutController>().get()))}};
}

} // namespace

void registerItemsBindings(Router &router)
{
    registerLayoutBinding(router);
    // Permanent: the list and its filters outlive the screen.
    router.addBinding(QStringLiteral("items"), {[] { ensureItemsController(); }, [] {}});
    router.addRoute({ItemsController::Route,
                     QStringLiteral("qrc:/Pos/Ui/itemsview/ItemsView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("items")},
                     [](const QVariantMap &) {
                         QVariantMap properties = frameProperties();
                         properties.insert(QStringLiteral("controller"),
                                           QVariant::fromValue(cppOwned(Container::find<ItemsController>().get())));
                         return properties;
                     }});
    router.addRoute({ItemsController::FormRoute,
                     QStringLiteral("qrc:/Pos/Ui/itemsview/ItemFormView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("items")},
                     [](const QVariantMap &arguments) {
                         QVariantMap properties = frameProperties();
                         auto items = Container::find<ItemsController>();
                         properties.insert(QStringLiteral("controller"), QVariant::fromValue(cppOwned(items->form())));
                         properties.insert(QStringLiteral("itemId"), arguments.value(QStringLiteral("itemId")));
                         return properties;
                     }});
}
