/*
 * Obtains a product picture by file dialog or camera and gives back the path of the file that
 * holds it. current() hands out the installed source, and the platform's pick() branches to
 * chooseFile() or takePhotograph(). Both report expected failures as text in the Result, and both
 * reduce a picture that is too large, writing a JPEG to the temporary folder. The double at the
 * end shares only the interface and replays scripted answers.
 */
#include "picture_source.h"

#include "core/app_paths.h"
#include "core/coro_helpers.h"
#include "shell/file_chooser.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageCapture>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QStandardPaths>

#include <chrono>
#include <mutex>

namespace {

// Returns a reference to the one static slot, so setCurrent() can assign through it and current()
// can fill it when it is null.
std::shared_ptr<PictureSource> &installed()
{
    static std::shared_ptr<PictureSource> source;
    return source;
}

QString temporaryPicturePath()
{
    const QString folder = AppPaths::temporaryDir();
    // QImage::save does not create folders, so the folder must exist before a path in it is handed
    // out.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/picture_") + QString::number(QDateTime::currentMSecsSinceEpoch())
        + QStringLiteral(".jpg");
}

// The desktop: a file dialog for the gallery, the first camera of Qt
// Multimedia for a photograph.
class PlatformPictureSource : public PictureSource
{
public:
    QCoro::Task<Result> pick(Kind kind) override
    {
        if (kind == Kind::Camera)
            co_return co_await takePhotograph();
        co_return co_await chooseFile();
    }

private:
    // Gives an empty Result when the user cancels, which cancelled() recognises by the missing
    // path and the empty error text.
    static QCoro::Task<Result> chooseFile()
    {
        Result result;
        FileChooser::Request request;
        request.title = QStringLiteral("Seleccionar imagen");
        request.nameFilter = QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp *.gif *.webp)");
        const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
        if (!pictures.isEmpty())
            request.directory = pictures.first();
        std::optional<QString> chosen;
        try {
            // Only Unavailable becomes a Result here; another exception from the dialog passes on
            // to whoever awaits pick().
            chosen = co_await registeredFileChooser()->chooseExistingFile(request);
        } catch (const FileChooser::Unavailable &) {
            result.errorText = QStringLiteral("No se puede abrir el selector de archivos en este dispositivo.");
            result.unavailable = true;
            co_return result;
        }
        if (!chosen || chosen->isEmpty())
            co_return result;
        try {
            // The path may be the chosen file itself or a reduced copy, so a caller must not
            // assume the result is a temporary file it can delete.
            result.path = fitToMaxSide(*chosen);
        } catch (const std::exception &error) {
            result.errorText = QString::fromUtf8(error.what());
        }
        co_return result;
    }

    static QCoro::Task<Result> takePhotograph()
    {
        Result result;
        const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
        if (cameras.isEmpty()) {
            result.errorText = noCameraText();
            result.unavailable = true;
            co_return result;
        }
        // The first camera is the fallback; the loop replaces it with the first one that faces
        // backwards, if there is one.
        QCameraDevice chosen = cameras.first();
        for (const QCameraDevice &device : cameras) {
            if (device.position() == QCameraDevice::BackFace) {
                chosen = device;
                break;
            }
        }
        auto camera = std::make_shared<QCamera>(chosen);
        auto capture = std::make_shared<QImageCapture>();
        // The session is declared last and so destroyed first, while the camera and the capture it
        // points to by raw pointer still exist.
        auto session = std::make_shared<QMediaCaptureSession>();
        session->setCamera(camera.get());
        session->setImageCapture(capture.get());
        capture->setQuality(QImageCapture::HighQuality);
        camera->start();
        try {
            // The signal reports a change only, so waiting for it when the capture is already
            // ready would run into the ten-second limit.
            if (!capture->isReadyForCapture())
                co_await withTimeout(qCoro(capture.get(), &QImageCapture::readyForCaptureChanged),
                                     std::chrono::seconds(10));
            capture->capture();
            const auto taken = co_await withTimeout(qCoro(capture.get(), &QImageCapture::imageCaptured),
                                                    std::chrono::seconds(10));
            // The signal carries the capture's id and then the image, hence element 1.
            QImage image = std::get<1>(taken);
            camera->stop();
            if (image.isNull())
                throw std::runtime_error("la cámara no entregó ninguna foto");
            // Scaling keeps the proportions: 4000x3000 becomes 1920x1440, and 3000x4000 becomes
            // 1440x1920.
            if (image.width() > maxSide || image.height() > maxSide)
                image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QString path = temporaryPicturePath();
            if (!image.save(path, "JPG", quality))
                throw std::runtime_error("no se pudo guardar la foto");
            result.path = path;
        } catch (const std::exception &error) {
            camera->stop();
            // The camera's own error explains more than a timeout does, so it wins over the
            // exception's text when there is one.
            result.errorText = camera->error() != QCamera::NoError ? camera->errorString()
                                                                   : QString::fromUtf8(error.what());
        }
        co_return result;
    }
};

} // namespace

PictureSource::~PictureSource() = default;

QCoro::Task<PictureSource::Permission> PictureSource::requestPermission(Kind)
{
    co_return Permission::Granted;
}

bool PictureSource::openSettings()
{
    return false;
}

std::shared_ptr<PictureSource> PictureSource::current()
{
    // Fills the slot on first use, and again after setCurrent() was given null.
    if (!installed())
        installed() = platform();
    return installed();
}

void PictureSource::setCurrent(std::shared_ptr<PictureSource> source)
{
    installed() = std::move(source);
}

std::shared_ptr<PictureSource> PictureSource::platform()
{
    return std::make_shared<PlatformPictureSource>();
}

QString PictureSource::noCameraText()
{
    return QStringLiteral("No se encontró ninguna cámara en este dispositivo.");
}

QString PictureSource::fitToMaxSide(const QString &path)
{
    QImageReader reader(path);
    // Asks for the size without decoding the pixels, so a picture that already fits costs no full
    // read and is not compressed again.
    const QSize size = reader.size();
    if (!reader.canRead())
        throw std::runtime_error(("no se pudo leer la imagen " + path).toStdString());
    if (size.isValid() && size.width() <= maxSide && size.height() <= maxSide)
        return path;
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(("no se pudo leer la imagen " + path).toStdString());
    // For example, 4000x1000 becomes 1920x480.
    image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString target = temporaryPicturePath();
    if (!image.save(target, "JPG", quality))
        throw std::runtime_error("no se pudo guardar la imagen reducida");
    return target;
}

// ---- the double --------------------------------------------------------------------------

QCoro::Task<PictureSource::Permission> PictureSourceDouble::requestPermission(Kind)
{
    co_return permission;
}

QCoro::Task<PictureSource::Result> PictureSourceDouble::pick(Kind kind)
{
    // Recorded before the answer is chosen, so a pick that ends as cancelled is counted too.
    picked << kind;
    if (answers.isEmpty())
        co_return Result{};
    co_return answers.takeFirst();
}

bool PictureSourceDouble::openSettings()
{
    ++settingsOpened;
    return true;
}
