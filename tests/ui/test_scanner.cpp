// The camera screens and the server choice: server addresses, codes read
// from pictures fed through the test video source, a code asked for through
// CodeScan and the scanner's screen life cycle through the router, the
// camera-error state, and the server selection dialog's state against a
// real shop server on loopback.

#include "ui/pickers/server_address.h"
#include "ui/pickers/server_selection_controller.h"
#include "ui/scanner/scanner_controller.h"

#include "await_task.h"
#include "code_images.h"
#include "core/router.h"
#include "server_fixture.h"
#include "server/service_discovery_service.h"
#include "shell/code_reader.h"
#include "shell/video_source.h"

#include <QCameraDevice>
#include <QImage>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <qrencode.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

QImage barcodeImage(ZXing::BarcodeFormat format, const std::string &text)
{
    const ZXing::BitMatrix bits = ZXing::MultiFormatWriter(format).setMargin(10).encode(text, 400, 120);
    QImage image(bits.width(), bits.height(), QImage::Format_RGB32);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            image.setPixel(x, y, bits.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// A camera picture: the code on a grey background, as a camera sees it.
QImage inScene(const QImage &code)
{
    QImage frame(640, 480, QImage::Format_RGB32);
    frame.fill(QColor(120, 120, 120));
    QPainter painter(&frame);
    painter.drawImage((frame.width() - code.width()) / 2, (frame.height() - code.height()) / 2, code);
    return frame;
}

// The router of a screen that opens a scanner, and the sources it made.
struct Opener {
    Router router;
    // A camera goes with the screen that used it.
    QList<QPointer<FrameFeedVideoSource>> cameras;
    bool cameraAvailable = true;

    Opener()
    {
        Router::setCurrent(&router);
        router.addRoute(Router::Route{QStringLiteral("/pos"), QString(), {}, {}});
        registerScannerBindings(router);
        router.offAllNamed(QStringLiteral("/pos"));
        VideoSource::setFactory([this] {
            auto source = std::make_unique<FrameFeedVideoSource>();
            source->setCameraAvailable(cameraAvailable);
            source->setCameraCount(1);
            cameras << source.get();
            return source;
        });
    }
    ~Opener()
    {
        VideoSource::setFactory({});
        Router::setCurrent(nullptr);
    }
};

struct ScanRun {
    bool done = false;
    std::optional<QString> result;
};

QCoro::Task<void> runScan(ScannerController::Kind kind, ScanRun *run)
{
    run->result = co_await CodeScan::ask(kind);
    run->done = true;
}

} // namespace

class TestScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void serverAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // "" when refused
        QTest::newRow("ip and port") << "192.168.1.100:8080" << "http://192.168.1.100:8080";
        QTest::newRow("ip alone") << "192.168.1.100" << "http://192.168.1.100:8080";
        QTest::newRow("with scheme") << "http://10.0.0.5:9000" << "http://10.0.0.5:9000";
        QTest::newRow("scheme in capitals") << "HTTP://10.0.0.5" << "http://10.0.0.5:8080";
        QTest::newRow("trimmed") << "  caja-1.local:8080 \n" << "http://caja-1.local:8080";
        QTest::newRow("host name case") << "Caja-1" << "http://caja-1:8080";
        QTest::newRow("trailing slash") << "http://10.0.0.5:8080/" << "http://10.0.0.5:8080";
        QTest::newRow("path") << "10.0.0.5:8080/api" << "";
        QTest::newRow("query") << "http://10.0.0.5?x=1" << "";
        QTest::newRow("fragment") << "10.0.0.5#a" << "";
        QTest::newRow("user part") << "http://ana@10.0.0.5" << "";
        QTest::newRow("https") << "https://10.0.0.5" << "";
        QTest::newRow("other scheme") << "ftp://10.0.0.5" << "";
        QTest::newRow("ipv6") << "[::1]:8080" << "";
        QTest::newRow("octet too big") << "192.168.1.300" << "";
        QTest::newRow("three octets") << "192.168.1" << "";
        QTest::newRow("port zero") << "10.0.0.5:0" << "";
        QTest::newRow("port too big") << "10.0.0.5:65536" << "";
        QTest::newRow("port not a number") << "10.0.0.5:80a" << "";
        QTest::newRow("empty port") << "10.0.0.5:" << "";
        QTest::newRow("two ports") << "10.0.0.5:80:90" << "";
        QTest::newRow("space inside") << "10.0.0 .5" << "";
        QTest::newRow("underscore") << "caja_1" << "";
        QTest::newRow("empty") << "   " << "";
        QTest::newRow("scheme only") << "http://" << "";
    }
    void serverAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QCOMPARE(ServerAddress::normalize(text).value_or(QString()), address);
    }

    // Codes read from fed frames: a QR code and two barcodes.
    void readsCodesFromFrames()
    {
        FrameFeedVideoSource camera;
        CodeScanner scanner(&camera);
        scanner.setMinInterval(0);
        QList<QList<DecodedCode>> captures;
        connect(&scanner, &CodeScanner::captured, this, [&captures](const QList<DecodedCode> &codes) { captures << codes; });
        QVERIFY(!camera.feed(inScene(TestSupport::qrImage(QStringLiteral("http://192.168.1.20:8080")))));
        camera.start();
        QVERIFY(camera.feed(inScene(TestSupport::qrImage(QStringLiteral("http://192.168.1.20:8080")))));
        QVERIFY(camera.feed(inScene(barcodeImage(ZXing::BarcodeFormat::EAN13, "7751271021975"))));
        QVERIFY(camera.feed(inScene(barcodeImage(ZXing::BarcodeFormat::Code128, "ITEM-0042"))));
        QImage blank(640, 480, QImage::Format_RGB32);
        blank.fill(Qt::white);
        QVERIFY(camera.feed(blank));
        QCOMPARE(captures.size(), 3);
        QCOMPARE(captures[0].first().text, QStringLiteral("http://192.168.1.20:8080"));
        QCOMPARE(captures[0].first().format, QStringLiteral("QRCode"));
        QCOMPARE(captures[1].first().text, QStringLiteral("7751271021975"));
        QCOMPARE(captures[2].first().text, QStringLiteral("ITEM-0042"));
    }

    // The barcode screen: the first code closes it once with that text;
    // later captures and codes without text change nothing.
    void barcodeScreenReturnsFirstCode()
    {
        Opener opener;
        ScanRun run;
        auto task = runScan(ScannerController::Kind::Barcode, &run);
        QCOMPARE(opener.router.currentRoute(), ScannerController::BarcodeRoute);
        auto *controller = ScannerController::openController();
        QVERIFY(controller);
        QCOMPARE(controller->title(), QStringLiteral("Escanear código"));
        QSignalSpy routeChanges(&opener.router, &Router::currentRouteChanged);

        controller->handleCapture({DecodedCode{QString(), QStringLiteral("EAN-13")}});
        QVERIFY(!controller->codeRead());
        controller->codeScanner()->setMinInterval(0);
        opener.cameras.first()->feed(inScene(barcodeImage(ZXing::BarcodeFormat::EAN13, "7751271021975")));
        controller->handleCapture({DecodedCode{QStringLiteral("0000000000000"), QStringLiteral("EAN-13")}});
        QVERIFY(controller->codeRead());
        QVERIFY(!opener.cameras.first() || !opener.cameras.first()->isActive());
        QTRY_VERIFY(run.done);
        QCOMPARE(run.result.value_or(QString()), QStringLiteral("7751271021975"));
        QCOMPARE(routeChanges.size(), 1);
        QCOMPARE(opener.router.currentRoute(), QStringLiteral("/pos"));
    }

    // Back: nothing returned and the camera stopped; the QR screen takes
    // only the first code of a picture.
    void backReturnsNothing()
    {
        Opener opener;
        ScanRun run;
        auto task = runScan(ScannerController::Kind::ServerQr, &run);
        auto *controller = ScannerController::openController();
        QCOMPARE(controller->title(), QStringLiteral("Escanear QR del Servidor"));
        // A picture whose first code has no text is ignored.
        controller->handleCapture({DecodedCode{QString(), QStringLiteral("QRCode")},
                                   DecodedCode{QStringLiteral("http://10.0.0.5:8080"), QStringLiteral("QRCode")}});
        QVERIFY(!controller->codeRead());
        QVERIFY(opener.cameras.first()->isActive());
        controller->back();
        QTRY_VERIFY(run.done);
        QVERIFY(!run.result);
        QVERIFY(!opener.cameras.first() || !opener.cameras.first()->isActive());
        QCOMPARE(opener.router.currentRoute(), QStringLiteral("/pos"));
    }

    // Leaving through the router (another back) ends the scan too.
    void leavingByRouterEndsScan()
    {
        Opener opener;
        ScanRun run;
        auto task = runScan(ScannerController::Kind::Barcode, &run);
        opener.router.back();
        QTRY_VERIFY(run.done);
        QVERIFY(!run.result);
        QVERIFY(!opener.cameras.first() || !opener.cameras.first()->isActive());
    }

    // A scanner route whose page takes no request (a stand-in view): the
    // ask still ends, with nothing, when that page leaves; a route missing
    // from the table gives nothing at once.
    void unansweredPageEndsTheAsk()
    {
        Opener opener;
        opener.router.addRoute(Router::Route{CodeScan::BarcodeRoute, QString(), {}, {}});
        ScanRun run;
        auto task = runScan(CodeScan::Kind::Barcode, &run);
        QCOMPARE(opener.router.currentRoute(), CodeScan::BarcodeRoute);
        QVERIFY(!run.done);
        opener.router.back();
        QTRY_VERIFY(run.done);
        QVERIFY(!run.result);

        Router bare;
        Router::setCurrent(&bare);
        ScanRun missing;
        auto none = runScan(CodeScan::Kind::ServerQr, &missing);
        QTRY_VERIFY(missing.done);
        QVERIFY(!missing.result);
        QCOMPARE(bare.depth(), 0);
    }

    // Torch and camera buttons flip their flags even on a device with one
    // camera; twice returns to the rear camera.
    void torchAndCameraFlags()
    {
        ScannerController controller(ScannerController::Kind::Barcode, std::make_unique<FrameFeedVideoSource>());
        controller.switchCamera();
        QVERIFY(controller.frontCamera());
        controller.switchCamera();
        QVERIFY(!controller.frontCamera());
        controller.toggleTorch();
        QVERIFY(controller.torchOn());
        controller.toggleTorch();
        QVERIFY(!controller.torchOn());
    }

    // No camera: the screen shows the camera's error and sends nothing;
    // the product's camera layer gives the same state on this machine.
    void noCameraShowsError()
    {
        Opener opener;
        opener.cameraAvailable = false;
        ScanRun run;
        auto task = runScan(ScannerController::Kind::ServerQr, &run);
        auto *controller = ScannerController::openController();
        QCOMPARE(controller->errorText(), CameraVideoSource::noCameraText());
        QVERIFY(!opener.cameras.first()->feed(inScene(TestSupport::qrImage(QStringLiteral("http://10.0.0.5:8080")))));
        controller->back();
        QTRY_VERIFY(run.done);
        QVERIFY(!run.result);

        if (!QMediaDevicesHaveNoCamera())
            QSKIP("this machine has a camera");
        CameraVideoSource camera;
        camera.start();
        QCOMPARE(camera.errorText(), CameraVideoSource::noCameraText());
        QVERIFY(!camera.isActive());
    }

    // The server selection dialog against a shop server on loopback.
    void serverSelection()
    {
        ServerFixture server;
        QVERIFY(server.start());
        const QString found = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
        ServiceDiscoveryService::Limits limits;
        limits.probeTimeout = 3s;
        auto discovery = std::make_shared<ServiceDiscoveryService>(
            [&server] { return DiscoveryTargets{{QStringLiteral("127.0.0.1")}, server.port()}; }, nullptr, nullptr, limits);

        ServerSelectionController dialog(discovery, found);
        dialog.open();
        QCOMPARE(dialog.manualText(), found.mid(7));
        QVERIFY(dialog.isScanning());
        QTRY_VERIFY(!dialog.isScanning());
        QCOMPARE(dialog.servers(), QStringList{found});
        QVERIFY(dialog.isCurrent(found));
        QCOMPARE(dialog.displayOf(found), found.mid(7));

        QSignalSpy decided(&dialog, &ServerSelectionController::decided);
        dialog.setManualText(QStringLiteral("http://evil.test/steal?x"));
        dialog.connectTyped();
        QCOMPARE(dialog.errorText(), ServerSelectionController::invalidAddressText());
        dialog.setManualText(QString());
        QVERIFY(dialog.errorText().isEmpty());
        dialog.connectTyped();
        QCOMPARE(decided.size(), 0);
        // "Conectar" without editing reports the current server again.
        dialog.setManualText(found.mid(7));
        dialog.connectTyped();
        QCOMPARE(decided.size(), 1);
        QCOMPARE(TestSupport::await(dialog.decision()).value_or(QString()), found);

        ServerSelectionController other(discovery, QString());
        other.open();
        QVERIFY(other.manualText().isEmpty());
        QTRY_VERIFY(!other.isScanning());
        other.cancel();
        QVERIFY(!TestSupport::await(other.decision()));
    }

private:
    static bool QMediaDevicesHaveNoCamera();
};

bool TestScanner::QMediaDevicesHaveNoCamera()
{
    return QMediaDevices::videoInputs().isEmpty();
}

QTEST_MAIN(TestScanner)
#include "test_scanner.moc"
