#include "cashes_binding.h"

#include "cashes_controller.h"

#include "ui/widgets/screen_support.h"
#include "ui/frame/layout_binding.h"

#include "core/container.h"
#include "core/router.h"
#include "printing/pdf_service.h"

void registerCashesBindings(Router &router)
{
    registerLayoutBinding(router);
    router.addBinding(QStringLiteral("cashes"),
                      {[] {
                           if (!Container::isRegistered<PdfService>())
                               Container::lazyPutRecreatable<PdfService>([] { return std::make_shared<PdfService>(); });
                           // One controller for the signed-in session, whichever of
                           // "/pos" and "/cashes" comes first.
                           ensureCashesController();
                       },
                       // Permanent: leaving the screen keeps the controller.
                       [] {}});
    addFramedRoute<CashesController>(router, CashesController::Route, QStringLiteral("qrc:/Pos/Ui/cashes/CashesView.qml"), QStringLiteral("cashes"));
}
