/*
 * Fills the router in two passes. The first gives every entry of the route table a placeholder
 * page, so each name can be opened; the second lets the areas register their real screens under
 * their own routes. The second pass has to follow the first, or the placeholders would take the
 * place of the real views. Page properties are built by a closure when the router asks for them,
 * not during registration.
 */
#include "app_views.h"

#include "ui/frame/layout_binding.h"
#include "ui/widgets/frame_link.h"
#include "ui/widgets/screen_support.h"
#include "ui/documents/documents_binding.h"
#include "ui/cashes/cashes_binding.h"
#include "ui/items/items_binding.h"
#include "payment_binding.h"
#include "pos_binding.h"
#include "ui/quotations/quotations_binding.h"
#include "ui/categories/categories_binding.h"
#include "ui/customers/customers_binding.h"
#include "ui/establishments/establishments_binding.h"
#include "ui/scanner/scanner_controller.h"
#include "ui/settings/settings_bindings.h"
#include "ui/signin/sign_in_binding.h"
#include "ui/splash/splash_binding.h"

#include "core/container.h"
#include "core/router.h"

#include <QQmlEngine>

const QList<AppRoute> &appRoutes()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QList<AppRoute> routes = {
        {QStringLiteral("/sign-in"), QStringLiteral("Iniciar sesión"), false},
        {QStringLiteral("/establishment-list"), QStringLiteral("Establecimientos"), false},
        {QStringLiteral("/customers"), QStringLiteral("Clientes"), true},
        {QStringLiteral("/categories"), QStringLiteral("Categorías"), true},
        {QStringLiteral("/items"), QStringLiteral("Productos"), true},
        {QStringLiteral("/cashes"), QStringLiteral("Cajas"), true},
        {QStringLiteral("/pos"), QStringLiteral("Punto de venta"), true},
        {QStringLiteral("/payment"), QStringLiteral("Pago"), true},
        {QStringLiteral("/documents"), QStringLiteral("Comprobantes"), true},
        {QStringLiteral("/splash"), QStringLiteral("Inicio"), false},
        {QStringLiteral("/configurations"), QStringLiteral("Configuración"), true},
        {QStringLiteral("/error-logs"), QStringLiteral("Registro de errores"), false},
        {QStringLiteral("/quotations"), QStringLiteral("Cotizaciones"), true},
        {QStringLiteral("/quotation-form"), QStringLiteral("Cotización"), false},
    };
    return routes;
}

QString placeholderView()
{
    return QStringLiteral("qrc:/Pos/Ui/app/PlaceholderPage.qml");
}

// Pages at this address also receive a layout property; the plain placeholder gets only its title
// and route.
QString framedPlaceholderView()
{
    return QStringLiteral("qrc:/Pos/Ui/app/FramedPlaceholderPage.qml");
}

void registerAppRoutes(Router &router)
{
    // Framed routes refer to this binding by the name "layout", so it has to be known to the
    // router before one of them opens.
    registerLayoutBinding(router);

    for (const AppRoute &entry : appRoutes()) {
        QStringList bindings;
        if (entry.framed)
            bindings << QStringLiteral("layout");
        // The closure outlives this loop step and keeps its own copy of the entry.
        const AppRoute copy = entry;
        router.addRoute({entry.name, entry.framed ? framedPlaceholderView() : placeholderView(), bindings,
                         [copy](const QVariantMap &) {
                             // For "/pos" this gives screenTitle "Punto de venta", route "/pos"
                             // and a layout; "/splash" is not framed and gets the first two only.
                             QVariantMap properties{{QStringLiteral("screenTitle"), copy.title},
                                                    {QStringLiteral("route"), copy.name}};
                             if (copy.framed) {
                                 // Looked up when the properties are built, so the page gets the
                                 // frame view that is current then.
                                 properties.insert(QStringLiteral("layout"),
                                                   QVariant::fromValue(cppOwned(FrameLink::currentView())));
                             }
                             return properties;
                         }});
    }

    // The screens built so far replace their placeholders.
    registerSplashBindings(router);
    registerSettingsBindings(router);
    registerSignInBindings(router);
    registerEstablishmentBindings(router);
    registerScannerBindings(router);
    registerPosBindings(router);
    registerQuotationsBindings(router);
    registerCashesBindings(router);
    registerCategoriesBindings(router);
    registerCustomersBindings(router);
    registerItemsBindings(router);
    // This route names its own "payment" binding, which replaces the PaymentController on every
    // visit. Its page also receives the PosController, or null when the container has none.
    registerPaymentBindings(router);
    registerDocumentsBindings(router);
}
