#include "payment_binding.h"

#include "ui/payment/payment_controller.h"
#include "ui/pos/pos_controller.h"

#include "core/container.h"
#include "core/router.h"
#include "printing/pdf_service.h"
#include "printing/printer_service.h"

#include <QQmlEngine>

void registerPaymentBindings(Router &router)
{
    router.addBinding(
        QStringLiteral("payment"),
        Router::Binding{
            [] {
                // The services the screen prints and renders with, when the
                // start-up wiring has not registered them.
                if (!Container::isRegistered<PdfService>())
                    Container::lazyPutRecreatable<PdfService>([] { return std::make_shared<PdfService>(); });
                if (!Container::isRegistered<PrinterService>())
                    Container::lazyPutRecreatable<PrinterService>([] { return std::make_shared<PrinterService>(); });
                // A new controller for every visit.
                Container::remove<PaymentController>(QString(), true);
                Container::lazyPut<PaymentController>([] {
                    std::shared_ptr<PaymentController> controller(new PaymentController(),
                                                                  [](PaymentController *c) { c->deleteLater(); });
                    QQmlEngine::setObjectOwnership(controller.get(), QQmlEngine::CppOwnership);
                    return controller;
                });
            },
            // Only this screen's controller goes: the sale screen and its
            // frame keep theirs.
            [] { Container::remove<PaymentController>(QString(), true); }});

    router.addRoute(Router::Route{
        PaymentController::Route, QStringLiteral("qrc:/Pos/Ui/payment/PaymentView.qml"), {QStringLiteral("payment")},
        [](const QVariantMap &arguments) {
            auto controller = Container::find<PaymentController>();
            controller->start(arguments);
            // The summary shows the sale screen's cart.
            return QVariantMap{
                {QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller.get())},
                {QStringLiteral("pos"), QVariant::fromValue<QObject *>(Container::findOrNull<PosController>().get())}};
        }});
}
