#include "quotations_binding.h"

#include "quotation_form_controller.h"
#include "quotations_controller.h"

#include "frame/layout_binding.h"
#include "frame/layout_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/router.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"

#include <QQmlEngine>

namespace {

QObject *cppOwned(QObject *object)
{
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace

std::shared_ptr<QuotationsController> registerQuotationsController()
{
    if (Container::isRegistered<QuotationsController>())
        return Container::find<QuotationsController>();
    std::shared_ptr<QuotationsController> controller(new QuotationsController, [](QuotationsController *c) {
        c->onClose();
        c->deleteLater();
    });
    cppOwned(controller.get());
    Container::putPermanent<QuotationsController>(controller);
    Container::addToGroup<QuotationsController>(QStringLiteral("session"));
    return controller;
}

void registerQuotationsBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("quotations"),
                      {[] {
                           if (!Container::isRegistered<PdfService>())
                               Container::putPermanent<PdfService>(std::make_shared<PdfService>());
                           if (!Container::isRegistered<PrinterService>())
                               Container::lazyPutRecreatable<PrinterService>(
                                   [] { return std::make_shared<PrinterService>(); });
                           const bool fresh = !Container::isRegistered<QuotationsController>();
                           auto controller = registerQuotationsController();
                           if (fresh)
                               controller->onInit();
                       },
                       // Permanent: leaving the list keeps its rows, filters and page.
                       [] {}});
    router.addRoute({QuotationsController::Route,
                     QStringLiteral("qrc:/Pos/Ui/quotationsview/QuotationsView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("quotations")},
                     [](const QVariantMap &) {
                         return QVariantMap{
                             {QStringLiteral("controller"),
                              QVariant::fromValue(cppOwned(Container::find<QuotationsController>().get()))},
                             {QStringLiteral("layout"),
                              QVariant::fromValue(cppOwned(Container::find<LayoutController>().get()))}};
                     }});

    router.addBinding(QStringLiteral("quotation-form"),
                      {[] {
                           // A new form for every opening.
                           Container::remove<QuotationFormController>(QString(), true);
                           Container::lazyPut<QuotationFormController>([] {
                               std::shared_ptr<QuotationFormController> controller(
                                   new QuotationFormController, [](QuotationFormController *c) {
                                       c->onClose();
                                       c->deleteLater();
                                   });
                               cppOwned(controller.get());
                               return controller;
                           });
                       },
                       [] { Container::remove<QuotationFormController>(QString(), true); }});
    router.addRoute({QuotationFormController::Route,
                     QStringLiteral("qrc:/Pos/Ui/quotationsview/QuotationFormView.qml"),
                     {QStringLiteral("quotation-form")},
                     [](const QVariantMap &arguments) {
                         auto controller = Container::find<QuotationFormController>();
                         detached(controller->onInit(), QStringLiteral("Error iniciando la cotización"));
                         detached(controller->resolveCartInitialization(arguments),
                                  QStringLiteral("Error cargando la cotización"));
                         return QVariantMap{{QStringLiteral("controller"),
                                             QVariant::fromValue(cppOwned(controller.get()))}};
                     }});
}
