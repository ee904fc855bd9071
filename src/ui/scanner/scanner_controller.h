#pragma once

#include "shell/code_reader.h"
#include "shell/video_source.h"
#include "ui/widgets/code_scan.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class Router;

// The state of a camera screen that reads one code and returns its text:
// the barcode scanner of the sale and item screens ("/barcode-scanner") and
// the shop-server QR scanner of the sign-in screen ("/qr-scanner").
//
// A screen asks for a code through CodeScan::ask(), which opens the route
// with a CodeScanRequest; the route's binding makes the controller for it
// (serve()), which answers the request when the screen has closed: with the
// first code's text, or with nothing when the user went back. The camera
// runs while the screen is shown and stops when it leaves.
class ScannerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lo abre CodeScan::ask")

    Q_PROPERTY(int kind READ kindValue CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool torchOn READ torchOn NOTIFY torchOnChanged)
    Q_PROPERTY(bool frontCamera READ frontCamera NOTIFY frontCameraChanged)
    Q_PROPERTY(bool codeRead READ codeRead NOTIFY codeReadChanged)
    // The camera's error ("" while it works): the screen shows it instead of
    // the preview.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    // The frames, for the preview.
    Q_PROPERTY(QObject *source READ sourceObject CONSTANT)

public:
    using Kind = CodeScan::Kind;

    static inline const QString &BarcodeRoute = CodeScan::BarcodeRoute;
    static inline const QString &QrRoute = CodeScan::QrRoute;

    ScannerController(Kind kind, std::unique_ptr<VideoSource> source, QObject *parent = nullptr);
    ~ScannerController() override;

    // Takes `request`: follows its page and starts the camera when it has
    // opened, and answers it when the scan is over.
    void serve(CodeScanRequest *request);
    // The controller made for the open request, for tests and the gallery
    // (null when none is open).
    static ScannerController *openController();

    Kind kind() const { return m_kind; }
    int kindValue() const { return int(m_kind); }
    QString title() const;
    bool torchOn() const { return m_torchOn; }
    bool frontCamera() const { return m_frontCamera; }
    bool codeRead() const { return m_codeRead; }
    QString errorText() const;
    VideoSource *source() const { return m_source.get(); }
    QObject *sourceObject() const { return m_source.get(); }
    CodeScanner *codeScanner() const { return m_scanner.get(); }

    std::optional<QString> result() const { return m_result; }
    bool isFinished() const { return m_finished; }

    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void switchCamera();
    // Leaves the screen with no result.
    Q_INVOKABLE void back();

    // One capture: the codes the camera saw in one picture, in order.
    void handleCapture(const QList<DecodedCode> &codes);

    // Follows the page `pageId` of `router`: when it leaves the stack the
    // scan is over.
    void attachToPage(Router *router, quint64 pageId);
    void start();

signals:
    void torchOnChanged();
    void frontCameraChanged();
    void codeReadChanged();
    void errorTextChanged();
    void finished();

private:
    void closeWith(const QString &text);
    void finish();

    Kind m_kind;
    std::unique_ptr<VideoSource> m_source;
    std::unique_ptr<CodeScanner> m_scanner;
    QPointer<Router> m_router;
    quint64 m_pageId = 0;
    bool m_torchOn = false;
    bool m_frontCamera = false;
    bool m_codeRead = false;
    bool m_finished = false;
    std::optional<QString> m_result;
};

// The scanner routes (views under qrc:/Pos/Ui/scanner/), each given its
// controller through the route's arguments.
void registerScannerBindings(Router &router);
