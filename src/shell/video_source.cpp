/*
 * Supplies camera pictures to the screens, either from a real device or from frames handed in by
 * the caller. The base class holds the state and the last frame, and its protected setters are how
 * the two sources change them. In the camera source, frames run from QCamera through the capture
 * session to the sink, whose signal leads to deliver() and so to frameReady.
 */
#include "video_source.h"

#include "core/property_update.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// A function-local static is built on first use, so setFactory() works even from another file's
// static initialisation.
VideoSource::Factory &factory()
{
    static VideoSource::Factory f;
    return f;
}

} // namespace

VideoSource::VideoSource(QObject *parent) : QObject(parent) {}

VideoSource::~VideoSource() = default;

std::unique_ptr<VideoSource> VideoSource::create()
{
    if (factory())
        return factory()();
    return std::make_unique<CameraVideoSource>();
}

void VideoSource::setFactory(Factory f)
{
    factory() = std::move(f);
}

void VideoSource::setActive(bool active)
{
    updateProperty(this, m_active, active, &VideoSource::activeChanged);
}

void VideoSource::setErrorText(const QString &text)
{
    updateProperty(this, m_errorText, text, &VideoSource::errorTextChanged);
}

void VideoSource::setFrontCamera(bool front)
{
    updateProperty(this, m_front, front, &VideoSource::cameraChanged);
}

void VideoSource::setTorchOn(bool on)
{
    updateProperty(this, m_torch, on, &VideoSource::torchChanged);
}

void VideoSource::deliver(const QImage &frame)
{
    // Stored before the signal, so a slot that calls lastFrame() gets this same picture.
    m_lastFrame = frame;
    emit frameReady(frame);
}

// ---- the camera --------------------------------------------------------------

struct CameraVideoSource::Media {
    // The session refers to the camera and the sink without owning them; this struct keeps them
    // alive.
    QMediaCaptureSession session;
    std::unique_ptr<QCamera> camera;
    QVideoSink sink;
};

CameraVideoSource::CameraVideoSource(QObject *parent) : VideoSource(parent), m_media(std::make_unique<Media>())
{
    m_media->session.setVideoSink(&m_media->sink);
    // Connected once: the sink stays the same when openCamera() replaces the camera. Frames that
    // arrive late, after stop(), are dropped by the active test.
    connect(&m_media->sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (!isActive() || !frame.isValid())
            return;
        const QImage image = frame.toImage();
        if (!image.isNull())
            deliver(image);
    });
}

CameraVideoSource::~CameraVideoSource()
{
    if (m_media->camera)
        m_media->camera->stop();
}

QString CameraVideoSource::noCameraText()
{
    return QStringLiteral("No se encontró ninguna cámara en este dispositivo.");
}

void CameraVideoSource::openCamera()
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.isEmpty()) {
        m_media->camera.reset();
        setActive(false);
        setErrorText(noCameraText());
        return;
    }
    // The first device on the wanted side wins, else the first in the list. A lone webcam that
    // states no position is therefore used whichever side is asked for.
    const QCameraDevice::Position wanted = isFrontCamera() ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
    QCameraDevice chosen = inputs.first();
    for (const QCameraDevice &device : inputs) {
        if (device.position() == wanted) {
            chosen = device;
            break;
        }
    }
    auto camera = std::make_unique<QCamera>(chosen);
    connect(camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString &text) {
        if (error == QCamera::NoError)
            return;
        setActive(false);
        setErrorText(text.isEmpty() ? QStringLiteral("No se pudo abrir la cámara.") : text);
    });
    // The session moves to the new camera before the old one is stopped and destroyed by the
    // assignment below.
    m_media->session.setCamera(camera.get());
    if (m_media->camera)
        m_media->camera->stop();
    m_media->camera = std::move(camera);
    // The torch setting belongs to the QCamera object, so a new camera needs it applied again.
    if (isTorchOn() && m_media->camera->isTorchModeSupported(QCamera::TorchOn))
        m_media->camera->setTorchMode(QCamera::TorchOn);
    // Error and active state are set before start(): if start() reports an error at once, the
    // handler's values must be the last ones written.
    setErrorText(QString());
    setActive(true);
    m_media->camera->start();
}

void CameraVideoSource::start()
{
    if (isActive())
        return;
    openCamera();
}

void CameraVideoSource::stop()
{
    if (m_media->camera)
        m_media->camera->stop();
    setActive(false);
}

bool CameraVideoSource::switchCamera()
{
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    if (inputs.size() < 2)
        return false;
    // openCamera() reads this side, so it is changed first. While stopped, only the side changes
    // and the next start() uses it.
    setFrontCamera(!isFrontCamera());
    if (isActive()) {
        setActive(false);
        openCamera();
    }
    return true;
}

bool CameraVideoSource::toggleTorch()
{
    // There is no camera object before the first successful open, nor after an open that found no
    // device.
    if (!m_media->camera || !m_media->camera->isTorchModeSupported(QCamera::TorchOn))
        return false;
    setTorchOn(!isTorchOn());
    m_media->camera->setTorchMode(isTorchOn() ? QCamera::TorchOn : QCamera::TorchOff);
    return true;
}

// ---- fed frames ---------------------------------------------------------------

FrameFeedVideoSource::FrameFeedVideoSource(QObject *parent) : VideoSource(parent) {}

void FrameFeedVideoSource::start()
{
    // Counts calls, not successes: a start without a camera is included.
    ++m_starts;
    if (!m_available) {
        setErrorText(CameraVideoSource::noCameraText());
        return;
    }
    setErrorText(QString());
    setActive(true);
}

void FrameFeedVideoSource::stop()
{
    ++m_stops;
    setActive(false);
}

bool FrameFeedVideoSource::switchCamera()
{
    if (!m_available || m_cameras < 2)
        return false;
    setFrontCamera(!isFrontCamera());
    return true;
}

bool FrameFeedVideoSource::toggleTorch()
{
    if (!m_available || !m_hasTorch)
        return false;
    setTorchOn(!isTorchOn());
    return true;
}

bool FrameFeedVideoSource::feed(const QImage &frame)
{
    // A refused frame leaves lastFrame() as it was.
    if (!isActive())
        return false;
    deliver(frame);
    return true;
}
