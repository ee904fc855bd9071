/*
 * Connects the documents screen to the router and keeps one controller for the whole session. The
 * binding prepares the print services, the controller and its link to the frame's menu. The route
 * then fetches that same controller, starts it or switches its mode, and hands it to the view.
 */
#include "documents_binding.h"

#include "documents_controller.h"

#include "ui/widgets/screen_support.h"
#include "ui/frame/layout_binding.h"
#include "ui/widgets/frame_link.h"

#include "core/container.h"
#include "core/router.h"

std::shared_ptr<DocumentsController> registerDocumentsController()
{
    return registerSessionController<DocumentsController>();
}

void registerDocumentsBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("documents"),
                      {[] {
                           ensurePrintServices();
                           auto controller = registerDocumentsController();
                           // The binding may run again while the controller lives on. The unique
                           // connection stops a second visit from adding a second link, which
                           // would make one menu choice call setMode twice.
                           if (FrameLink *frame = FrameLink::current())
                               QObject::connect(frame, &FrameLink::documentsModeRequested, controller.get(),
                                                &DocumentsController::setMode, Qt::UniqueConnection);
                       },
                       // Permanent: leaving the screen keeps its list and filters.
                       [] {}});
    router.addRoute({DocumentsController::Route,
                     QStringLiteral("qrc:/Pos/Ui/documents/DocumentsView.qml"),
                     {QStringLiteral("layout"), QStringLiteral("documents")},
                     [](const QVariantMap &arguments) {
                         auto controller = registerDocumentsController();
                         if (!controller->isInitialized())
                             controller->onInit(arguments);
                         else if (arguments.contains(QStringLiteral("mode")))
                             controller->setMode(arguments.value(QStringLiteral("mode")).toString());
                         return framedViewProperties(controller.get());
                     }});
}
