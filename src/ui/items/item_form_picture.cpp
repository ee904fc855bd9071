/*
 * Holds the form's picture as a local path, a web address and a "removed" flag, with the local
 * path winning when both are set. A pick runs as a detached coroutine that closes the sheet, asks
 * for permission, opens the source and stores the path it returns. Copying and uploading take
 * their file as an argument and leave the chosen picture alone; a failure comes back as an empty
 * optional, with the details in the log. Coroutines that use the object after a suspension check a
 * QPointer first, because the form may be gone by then.
 */
#include "item_form_picture.h"

#include "item_form_controller.h"

#include "core/property_update.h"
#include "ui/widgets/screen_support.h"

#include "core/app_paths.h"
#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/ui_messages.h"
#include "remote/item_repository.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

ItemFormPicture::ItemFormPicture(ItemFormController *owner)
    : QObject(owner)
    , m_owner(owner)
    , m_repository(Container::find<ItemRepository>())
{
}

void ItemFormPicture::load(const Item &item)
{
    const QString medium = item.imageMedium.value_or(QString());
    // Only a path to an existing file on this device is taken. A web address in this field, or a
    // file deleted since, leaves the selection empty, and imageSource() then falls back to
    // m_imageUrl.
    m_selectedImage = (!medium.isEmpty() && QFileInfo(medium).isFile()) ? medium : QString();
    const QString image = item.image.value_or(QString());
    // A bare file name such as "a.png" has neither prefix and gives an empty address.
    m_imageUrl = (image.startsWith(QLatin1String("http://")) || image.startsWith(QLatin1String("https://")))
        ? image
        : QString();
    m_imageRemoved = false;
    emit imageChanged();
}

void ItemFormPicture::clear()
{
    m_selectedImage.clear();
    m_imageUrl.clear();
    m_imageRemoved = false;
    emit imageChanged();
}

void ItemFormPicture::setUploading(bool on)
{
    updateProperty(this, m_isUploadingImage, on, &ItemFormPicture::imageChanged);
}

QString ItemFormPicture::imageSource() const
{
    if (!m_selectedImage.isEmpty())
        return QUrl::fromLocalFile(QFileInfo(m_selectedImage).absoluteFilePath()).toString();
    return m_imageUrl;
}

void ItemFormPicture::openImageSheet()
{
    updateProperty(this, m_imageSheetOpen, true, &ItemFormPicture::imageSheetOpenChanged);
}

void ItemFormPicture::closeImageSheet()
{
    updateProperty(this, m_imageSheetOpen, false, &ItemFormPicture::imageSheetOpenChanged);
}

void ItemFormPicture::pickImage(int kind)
{
    closeImageSheet();
    // Only 1 means the camera; any other number opens the gallery.
    detached(requestAndPickImage(kind == 1 ? PictureSource::Kind::Camera : PictureSource::Kind::Gallery),
             QStringLiteral("Error al obtener imagen"));
}

void ItemFormPicture::removeImage()
{
    m_selectedImage.clear();
    m_imageUrl.clear();
    // Tells a picture taken away by the user from a form that never had one. load(), clear() and a
    // successful pick lower it again.
    m_imageRemoved = true;
    emit imageChanged();
}

void ItemFormPicture::imageLoadFailed()
{
    // The placeholder shows; the stored picture is not dropped for it.
    if (m_imageUrl.isEmpty())
        return;
    // m_imageRemoved stays as it was, so removed() does not report a failed download as the user's
    // choice.
    m_imageUrl.clear();
    emit imageChanged();
}

QCoro::Task<void> ItemFormPicture::requestAndPickImage(PictureSource::Kind kind)
{
    QPointer<ItemFormPicture> self(this);
    const auto source = PictureSource::current();
    const bool camera = kind == PictureSource::Kind::Camera;
    const auto permission = co_await source->requestPermission(kind);
    if (!self)
        co_return;
    if (permission == PictureSource::Permission::Granted) {
        const auto result = co_await source->pick(kind);
        if (!self)
            co_return;
        // With neither a path nor an error text, nothing happens and the current picture stays.
        if (result.path) {
            m_selectedImage = *result.path;
            m_imageRemoved = false;
            emit imageChanged();
        } else if (!result.errorText.isEmpty()) {
            Logger::shared()->error(QStringLiteral("Error al obtener imagen: ") + result.errorText);
            if (result.unavailable)
                m_owner->showMessage(result.errorText, SnackbarType::warning);
            else
                m_owner->showMessage(QStringLiteral("No se pudo obtener la imagen. Intenta de nuevo."), SnackbarType::error);
        }
        co_return;
    }
    if (permission == PictureSource::Permission::PermanentlyDenied) {
        ConfirmRequest request;
        request.title = QStringLiteral("Permiso requerido");
        request.message = camera
            ? QStringLiteral("El acceso a la cámara fue denegado permanentemente. Activa el permiso en Configuración.")
            : QStringLiteral("El acceso a la galería fue denegado permanentemente. Activa el permiso en Configuración.");
        request.confirmText = QStringLiteral("Ir a Configuración");
        request.cancelText = QStringLiteral("Cancelar");
        const bool go = co_await UiMessages::current().confirm(request);
        // `source` is a local of the coroutine, so it is still there after the dialog; the
        // settings open only if the form is too.
        if (self && go)
            source->openSettings();
        co_return;
    }
    m_owner->showMessage(camera ? QStringLiteral("Se necesita permiso de cámara para tomar fotos")
                       : QStringLiteral("Se necesita permiso de galería para seleccionar imágenes"),
                SnackbarType::warning);
}

QCoro::Task<std::optional<QString>> ItemFormPicture::saveImageToAppDirectory(QString file)
{
    const QString folder = AppPaths::documentsDir() + QStringLiteral("/items");
    if (!QDir().mkpath(folder)) {
        Logger::shared()->error(QStringLiteral("Error al guardar la imagen: no se pudo crear ") + folder);
        co_return std::nullopt;
    }
    // The name is the time in milliseconds, moved on by one while it is taken: if 1000.png exists,
    // 1001.png is tried. QFile::copy does not overwrite, so a taken name would make the copy fail.
    // The ending is .png whatever the source file's is, and the contents are copied unchanged.
    qint64 stamp = QDateTime::currentMSecsSinceEpoch();
    QString target = folder + QLatin1Char('/') + QString::number(stamp) + QStringLiteral(".png");
    while (QFileInfo::exists(target))
        target = folder + QLatin1Char('/') + QString::number(++stamp) + QStringLiteral(".png");
    if (!QFile::copy(file, target)) {
        Logger::shared()->error(QStringLiteral("Error al guardar la imagen: no se pudo copiar ") + file);
        co_return std::nullopt;
    }
    co_return target;
}

QCoro::Task<std::optional<QString>> ItemFormPicture::uploadItemImage(QString file)
{
    QPointer<ItemFormPicture> self(this);
    setUploading(true);
    std::optional<QString> name;
    try {
        // An answer without a file name counts as a failure, just like an exception: both are
        // logged and leave `name` empty.
        const auto result = co_await m_repository->uploadImage(file);
        if (result && !result->filename.isEmpty())
            name = result->filename;
        else
            Logger::shared()->error(QStringLiteral("Error al subir imagen: el servidor no guardó ") + file);
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al subir imagen: ") + currentErrorText());
    }
    // Reached after success and after a caught exception, so the uploading flag does not stay
    // raised.
    if (self)
        setUploading(false);
    co_return name;
}
