#include "documents_binding.h"

#include "documents_controller.h"

#include "frame/layout_binding.h"
#include "frame/layout_controller.h"

#include "core/container.h"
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

std::shared_ptr<DocumentsController> registerDocumentsController()
{
    if (Container::isRegistered<DocumentsController>())
        return Container::find<DocumentsController>();
    std::shared_ptr<DocumentsController> controller(new DocumentsController, [](DocumentsController *c) {
        c->onClose();
        c->deleteLater();
    });
    cppOwned(controller.get());
    Container::putPermanent<DocumentsController>(controller);
    Container::addToGroup<DocumentsController>(QStringLiteral("session"));
    return controller;
}

void registerDocumentsBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("documents"),
                      {[] {
                           if (!Container::isRegistered<PdfService>())
                               Container::putPermanent<PdfService>(std::make_shared<PdfService>());
                           if (!Container::isRegistered<PrinterService>())
                               Container::lazyPutRecreatable<PrinterService>(
                                   [] { return std::make_shared<PrinterService>(); });
                           auto controller = registerDocumentsController();
                           if (auto layout = Container::findOrNull<LayoutController>())
                               QObject::connect(layout.get(), &LayoutController::documentsModeRequested,
                                                controller.get(), &DocumentsController::setMode,
                                                Qt::UniqueConnection);
                       },
                       // Permanent: leaving the screen keeps its list and filters.
                       [] {}});
    router.addRoute({DocumentsController::Route,
                     QStringLiteral("qrc:/Pos/Ui/documentsview/DocumentsView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("documents")},
                     [](const QVariantMap &arguments) {
                         auto controller = registerDocumentsController();
                         if (!controller->isInitialized())
                             controller->onInit(arguments);
                         else if (arguments.contains(QStringLiteral("mode")))
                             controller->setMode(arguments.value(QStringLiteral("mode")).toString());
                         return QVariantMap{
                             {QStringLiteral("controller"), QVariant::fromValue(cppOwned(controller.get()))},
                             {QStringLiteral("layout"),
                              QVariant::fromValue(cppOwned(Container::find<LayoutController>().get()))}};
                     }});
}
