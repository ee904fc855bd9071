/*
 * Connects the quotations list and the quotation form to the router. The list controller is
 * registered once and started only by the opening that registered it, while the form controller is
 * removed and set up anew around each opening. Opening the form finds its controller, links its
 * save back to the list's row actions when a list exists, and starts its loading in the
 * background.
 */
#include "quotations_binding.h"

#include "quotation_form_controller.h"
#include "quotation_row_actions.h"
#include "quotations_controller.h"

#include "ui/widgets/screen_support.h"
#include "ui/frame/layout_binding.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/router.h"

std::shared_ptr<QuotationsController> registerQuotationsController()
{
    return registerSessionController<QuotationsController>();
}

void registerQuotationsBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("quotations"),
                      {[] {
                           ensurePrintServices();
                           // Asked before the registration below, since afterwards the answer
                           // would be true in either case and onInit would run again on every
                           // opening.
                           const bool fresh = !Container::isRegistered<QuotationsController>();
                           auto controller = registerQuotationsController();
                           if (fresh)
                               controller->onInit();
                       },
                       // Permanent: leaving the list keeps its rows, filters and page.
                       [] {}});
    addFramedRoute<QuotationsController>(router, QuotationsController::Route, QStringLiteral("qrc:/Pos/Ui/quotations/QuotationsView.qml"), QStringLiteral("quotations"));

    router.addBinding(QStringLiteral("quotation-form"),
                      {[] {
                           // A new form for every opening.
                           Container::remove<QuotationFormController>(QString(), true);
                           // Only the recipe is stored here; the form controller is built when the
                           // route below first asks for it.
                           Container::lazyPut<QuotationFormController>(
                               [] { return makeClosingController<QuotationFormController>(); });
                       },
                       [] { Container::remove<QuotationFormController>(QString(), true); }});
    router.addRoute({QuotationFormController::Route,
                     QStringLiteral("qrc:/Pos/Ui/quotations/QuotationFormView.qml"),
                     {QStringLiteral("quotation-form")},
                     [](const QVariantMap &arguments) {
                         auto controller = Container::find<QuotationFormController>();
                         // The list that opened the form learns of its save
                         // from the form itself (a quotation a till stored is
                         // no answer of this form).
                         if (Container::hasInstance<QuotationsController>()) {
                             QuotationRowActions *actions = Container::find<QuotationsController>()->actions();
                             // With `actions` as the receiver, the connection ends when either
                             // side is destroyed, so the captured pointer is not used after its
                             // object is gone.
                             QObject::connect(controller.get(), &QuotationFormController::saved, actions,
                                              [actions] { actions->finishForm(true); });
                         }
                         // Neither task is awaited: the view gets its controller while the form
                         // may still be loading, and a failure is reported under the text given.
                         detached(controller->onInit(), QStringLiteral("Error iniciando la cotización"));
                         detached(controller->resolveCartInitialization(arguments),
                                  QStringLiteral("Error cargando la cotización"));
                         return QVariantMap{{QStringLiteral("controller"),
                                             QVariant::fromValue(cppOwned(controller.get()))}};
                     }});
}
