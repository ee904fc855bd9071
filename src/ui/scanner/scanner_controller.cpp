/*
 * Runs one scanner page from its opening to its answer. A request opens the page and starts the
 * camera, a decoded text is kept as the result and closes the page, and finish stops the camera
 * and sends the result back. Closing by code, by button or by the router all end in finish, which
 * acts only once.
 */
#include "scanner_controller.h"

#include "core/router.h"

#include <QQmlEngine>
#include <QTimer>

namespace {

// The guarded pointer becomes null by itself when the controller is deleted, so openController
// returns null then. A newer scanner replaces the one held.
QPointer<ScannerController> &openOne()
{
    static QPointer<ScannerController> controller;
    return controller;
}

} // namespace

ScannerController::ScannerController(Kind kind, std::unique_ptr<VideoSource> source, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_source(std::move(source))
{
    m_scanner = std::make_unique<CodeScanner>(m_source.get());
    connect(m_scanner.get(), &CodeScanner::captured, this, &ScannerController::handleCapture);
    connect(m_source.get(), &VideoSource::errorTextChanged, this, &ScannerController::errorTextChanged);
}

ScannerController::~ScannerController()
{
    if (m_source)
        m_source->stop();
}

QString ScannerController::title() const
{
    return m_kind == Kind::ServerQr ? QStringLiteral("Escanear QR del Servidor") : QStringLiteral("Escanear código");
}

QString ScannerController::errorText() const
{
    return m_source ? m_source->errorText() : QString();
}

ScannerController *ScannerController::openController()
{
    return openOne().data();
}

void ScannerController::start()
{
    if (!m_finished)
        m_source->start();
}

void ScannerController::toggleTorch()
{
    m_torchOn = !m_torchOn;
    emit torchOnChanged();
    m_source->toggleTorch();
}

void ScannerController::switchCamera()
{
    // The flag follows the button even on a device with one camera.
    m_source->switchCamera();
    m_frontCamera = !m_frontCamera;
    emit frontCameraChanged();
}

void ScannerController::back()
{
    if (m_finished)
        return;
    // Goes back only when this scanner's page is on top; otherwise the router would close a
    // different page.
    if (m_router && !m_router->stack().isEmpty() && m_router->stack().last().id == m_pageId)
        m_router->back();
    // Going back may already have finished the scan through the route watcher; the second call
    // then does nothing.
    finish();
}

void ScannerController::handleCapture(const QList<DecodedCode> &codes)
{
    // Frames decoded between the first accepted code and the closing of the page must not replace
    // the result.
    if (m_codeRead || m_finished || codes.isEmpty())
        return;
    if (m_kind == Kind::ServerQr) {
        // The first code of the picture decides; one without text is ignored.
        if (!codes.first().text.isEmpty())
            closeWith(codes.first().text);
        return;
    }
    // For barcodes the first code with text wins: of an empty one and "123", "123" is taken.
    for (const DecodedCode &code : codes) {
        if (!code.text.isEmpty()) {
            closeWith(code.text);
            return;
        }
    }
}

void ScannerController::closeWith(const QString &text)
{
    m_codeRead = true;
    m_result = text;
    emit codeReadChanged();
    m_source->stop();
    // The screen closes on the next turn of the event loop.
    QTimer::singleShot(0, this, [this] { back(); });
}

void ScannerController::attachToPage(Router *router, quint64 pageId)
{
    m_router = router;
    m_pageId = pageId;
    // Catches a page removed by other means than back(). The whole stack is searched, so a page
    // merely covered by another keeps its scan.
    connect(router, &Router::currentRouteChanged, this, [this] {
        if (!m_router)
            return;
        for (const Router::Page &page : m_router->stack()) {
            if (page.id == m_pageId)
                return;
        }
        finish();
    });
}

void ScannerController::finish()
{
    if (m_finished)
        return;
    // Set before the camera stops and the signal goes out, so a call arriving from either returns
    // at the top.
    m_finished = true;
    m_source->stop();
    emit finished();
}

void ScannerController::serve(CodeScanRequest *request)
{
    // The camera waits for the page to be opened, and the page id is read only then.
    connect(request, &CodeScanRequest::opened, this, [this, request] {
        attachToPage(request->router(), request->pageId());
        start();
    });
    // The result is filled in only by closeWith, so a scan closed without a code answers with its
    // initial value.
    connect(this, &ScannerController::finished, request, [this, request] { request->answer(m_result); });
}

void registerScannerBindings(Router &router)
{
    // Each page takes the request it was opened with and gets a controller
    // of its own with a camera from VideoSource::create(), deleted with the
    // request.
    const auto properties = [](const QVariantMap &arguments) {
        CodeScanRequest *request = CodeScanRequest::fromArguments(arguments);
        if (!request)
            return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(nullptr)}};
        auto *controller = new ScannerController(request->kind(), VideoSource::create(), request);
        // The request is the parent and deletes the controller; the QML engine must not delete it
        // as well.
        QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
        openOne() = controller;
        controller->serve(request);
        return QVariantMap{{QStringLiteral("controller"), QVariant::fromValue<QObject *>(controller)}};
    };
    router.addRoute(Router::Route{ScannerController::BarcodeRoute,
                                  QStringLiteral("qrc:/Pos/Ui/scanner/BarcodeScannerScreen.qml"), {}, properties});
    router.addRoute(Router::Route{ScannerController::QrRoute, QStringLiteral("qrc:/Pos/Ui/scanner/QrScannerView.qml"),
                                  {}, properties});
}
