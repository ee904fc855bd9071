#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Where the scanner screens take their camera pictures from. The product
// uses the device's camera through Qt Multimedia; a machine without one gets
// a source in its error state, and tests feed pictures of their own.
//
// A source is created stopped; start() opens the camera. Frames arrive
// through frameReady while it runs. A source that cannot run (no camera, no
// permission) keeps `errorText` set and sends no frames.
class VideoSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool frontCamera READ isFrontCamera NOTIFY cameraChanged)
    Q_PROPERTY(bool torchOn READ isTorchOn NOTIFY torchChanged)

public:
    using Factory = std::function<std::unique_ptr<VideoSource>()>;

    explicit VideoSource(QObject *parent = nullptr);
    ~VideoSource() override;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Front to back or back to front; false when the device has no other
    // camera (nothing changes then).
    virtual bool switchCamera() = 0;
    // False when the camera has no torch.
    virtual bool toggleTorch() = 0;

    bool isActive() const { return m_active; }
    QString errorText() const { return m_errorText; }
    bool isFrontCamera() const { return m_front; }
    bool isTorchOn() const { return m_torch; }
    // The latest frame (null before the first).
    QImage lastFrame() const { return m_lastFrame; }

    // A new source from the installed factory (the camera by default).
    static std::unique_ptr<VideoSource> create();
    // Replaces the factory (tests, the screen gallery); empty restores the
    // camera.
    static void setFactory(Factory factory);

signals:
    void frameReady(const QImage &frame);
    void activeChanged();
    void errorTextChanged();
    void cameraChanged();
    void torchChanged();

protected:
    void setActive(bool active);
    void setErrorText(const QString &text);
    void setFrontCamera(bool front);
    void setTorchOn(bool on);
    void deliver(const QImage &frame);

private:
    bool m_active = false;
    QString m_errorText;
    bool m_front = false;
    bool m_torch = false;
    QImage m_lastFrame;
};

// The device's cameras through Qt Multimedia. With no camera, start() sets
// the error "No se encontró ninguna cámara en este dispositivo.".
class CameraVideoSource : public VideoSource
{
    Q_OBJECT

public:
    explicit CameraVideoSource(QObject *parent = nullptr);
    ~CameraVideoSource() override;

    void start() override;
    void stop() override;
    bool switchCamera() override;
    bool toggleTorch() override;

    static QString noCameraText();

private:
    struct Media;
    void openCamera();
    std::unique_ptr<Media> m_media;
};

// A source that shows what it is given (tests and the screen gallery).
// Frames fed while stopped are dropped, as a stopped camera sends none.
class FrameFeedVideoSource : public VideoSource
{
    Q_OBJECT

public:
    explicit FrameFeedVideoSource(QObject *parent = nullptr);

    // Without a camera start() fails as CameraVideoSource does.
    void setCameraAvailable(bool available) { m_available = available; }
    void setCameraCount(int count) { m_cameras = count; }
    void setHasTorch(bool torch) { m_hasTorch = torch; }

    void start() override;
    void stop() override;
    bool switchCamera() override;
    bool toggleTorch() override;

    // Delivers one frame when running; returns whether it was delivered.
    bool feed(const QImage &frame);

    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }

private:
    bool m_available = true;
    int m_cameras = 2;
    bool m_hasTorch = true;
    int m_starts = 0;
    int m_stops = 0;
};
