#pragma once

#include "models/item.h"
#include "picture_source.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class ItemFormController;
class ItemRepository;

// The product form's picture: the one shown (a file chosen on this device,
// else the product's web address), the source sheet, choosing one from the
// camera or the gallery, removing it, and the copy and upload the save
// makes of a new one. Owned by the ItemFormController and reached from QML
// as its `picture`.
class ItemFormPicture : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de ItemFormController")

    // A file chosen on this device, else empty.
    Q_PROPERTY(QString selectedImage READ selectedImage NOTIFY imageChanged)
    // The product's web address when it has one, else empty.
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY imageChanged)
    // What the picture shows: the chosen file's URL, else imageUrl.
    Q_PROPERTY(QString imageSource READ imageSource NOTIFY imageChanged)
    Q_PROPERTY(bool isUploadingImage READ isUploadingImage NOTIFY imageChanged)
    // The source sheet ("Seleccionar imagen") is open.
    Q_PROPERTY(bool imageSheetOpen READ imageSheetOpen NOTIFY imageSheetOpenChanged)

public:
    explicit ItemFormPicture(ItemFormController *owner);

    // The picture of a stored product, or none.
    void load(const Item &item);
    void clear();
    // "Quitar imagen" was pressed: the saved product has no picture.
    bool removed() const { return m_imageRemoved; }

    QString selectedImage() const { return m_selectedImage; }
    QString imageUrl() const { return m_imageUrl; }
    QString imageSource() const;
    bool isUploadingImage() const { return m_isUploadingImage; }
    bool imageSheetOpen() const { return m_imageSheetOpen; }

    QCoro::Task<void> requestAndPickImage(PictureSource::Kind kind);
    // A copy of `file` in the application's "items" folder; none when it
    // could not be made.
    QCoro::Task<std::optional<QString>> saveImageToAppDirectory(QString file);
    // The file name the back office gave the uploaded picture; none when
    // the upload failed.
    QCoro::Task<std::optional<QString>> uploadItemImage(QString file);

    Q_INVOKABLE void openImageSheet();
    Q_INVOKABLE void closeImageSheet();
    // The sheet's choices: 0 "Galería", 1 "Cámara" (closes the sheet).
    Q_INVOKABLE void pickImage(int kind);
    Q_INVOKABLE void removeImage();
    // The web picture could not be shown: the placeholder shows instead.
    Q_INVOKABLE void imageLoadFailed();

signals:
    void imageChanged();
    void imageSheetOpenChanged();

private:
    void setUploading(bool on);

    ItemFormController *m_owner;
    std::shared_ptr<ItemRepository> m_repository;
    QString m_selectedImage;
    QString m_imageUrl;
    bool m_imageRemoved = false;
    bool m_isUploadingImage = false;
    bool m_imageSheetOpen = false;
};
