#pragma once

// What the items tests share: an items controller registered as its binding
// does (waits of 0 ms), the IGV affectation catalogue the sample shop lacks,
// a picture file, and a barcode "seen" by the scanner screen.

#include "ui/items/item_form_controller.h"
#include "ui/items/items_controller.h"
#include "ui/items/picture_source.h"
#include "ui/scanner/scanner_controller.h"

#include "core/container.h"
#include "core/router.h"
#include "local/database_helper.h"
#include "shell/video_source.h"
#include "local/sql.h"

#include "await_task.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QTest>

#include <memory>

namespace ItemsTest {

inline void addAffectationCatalogue()
{
    auto db = DatabaseHelper::instance().database();
    const QList<QPair<QString, QString>> rows{{"10", "Gravado - Operación Onerosa"},
                                              {"20", "Exonerado - Operación Onerosa"},
                                              {"30", "Inafecto - Operación Onerosa"}};
    for (const auto &[code, description] : rows)
        Sql::insert(db, QStringLiteral("cat_affectation_igv_types"), {{"id", code}, {"description", description}});
}

// Registers and starts an ItemsController as ensureItemsController does,
// with every wait at 0 ms, and waits for its catalogues.
inline std::shared_ptr<ItemsController> makeItemsController()
{
    std::shared_ptr<ItemsController> controller(new ItemsController, [](ItemsController *c) {
        c->onClose();
        c->deleteLater();
    });
    controller->setTimings({0, 0, 0});
    controller->form()->setTimings({0});
    Container::putPermanent<ItemsController>(controller);
    Container::addToGroup<ItemsController>(QStringLiteral("session"));
    TestSupport::outcome(controller->onInit());
    if (!QTest::qWaitFor([&] { return controller->catalogsLoaded(); }, 5000))
        qWarning("items test: the catalogues did not load");
    QCoreApplication::processEvents();
    return controller;
}

// A PNG of `width` x `height` at `path`.
inline QString writePicture(const QString &path, int width = 8, int height = 6)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(20, 120, 200));
    image.save(path, "PNG");
    return path;
}

// The scanner screens with a camera that never sees anything: tests close
// them with ScannerController::openController()->handleCapture().
inline void useQuietCamera(Router &router)
{
    registerScannerBindings(router);
    VideoSource::setFactory([] {
        auto source = std::make_unique<FrameFeedVideoSource>();
        source->setCameraAvailable(true);
        source->setCameraCount(1);
        return source;
    });
}

inline void readCode(const QString &code)
{
    auto *scanner = ScannerController::openController();
    QVERIFY(scanner);
    scanner->handleCapture({DecodedCode{code, QStringLiteral("EAN-13")}});
}

} // namespace ItemsTest
