#pragma once

#include "base_api_provider.h"

#include "models/item.h"
#include "models/item_warehouse.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The name under which the server stored an uploaded product image.
struct UploadImageResult {
    QString filename; // empty when the reply names no file

    // Reads the upload reply's record: "filename" (text or absent). The keys
    // "temp_path" and "temp_image", when present and not null, must be text;
    // they are not kept. Throws FormatException otherwise.
    static UploadImageResult fromMap(const QVariantMap &map);
};

// The products resource ("items"): the generic resource calls, the download
// of a product image into the documents folder and the upload of an image.
class ItemApiProvider : public BaseApiProvider<Item>
{
public:
    // Where an image is uploaded, after the provider's address.
    static inline const QString UploadPath = QStringLiteral("items/upload");

    explicit ItemApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());

    Item fromJson(const QVariantMap &json) const override;

    // Saves the image at `address` as <documents>/items/<last path segment>
    // (itemId + ".png" when the address gives no usable name) through a plain
    // client of its own (no token, http/https only, status 200, size cap and
    // deadline). An existing file is returned without downloading. Gives the
    // file path; the address unchanged when the request failed; an empty
    // text on any other failure. Never throws.
    QCoro::Task<QString> downloadAndSaveImage(QString address, qint64 itemId);

    // Uploads the image file at `filePath` as a multipart form ("Name",
    // "UniqueName" = <epoch ms>_<name>, "file" under the unique name) to the
    // provider's address + "items/upload", with the token where the client
    // rules allow it. Qt writes the multipart Content-Type with its boundary.
    // Status 200 with a body gives the result ("data" of the body, else the
    // body; a body that is not an object counts as an empty one); anything
    // else gives none. Never throws.
    QCoro::Task<std::optional<UploadImageResult>> uploadImage(QString filePath);

    // The upload names of a file path: the base name kept to [A-Za-z0-9._-]
    // ("imagen.png" when nothing usable remains) and the unique name built
    // from it and the time in milliseconds since the epoch.
    static QString uploadName(const QString &filePath);
    static QString uniqueUploadName(const QString &name, qint64 epochMs);
};

// The stock rows resource ("itemWarehouse").
class ItemWarehouseApiProvider : public BaseApiProvider<ItemWarehouse>
{
public:
    explicit ItemWarehouseApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger = Logger::shared());
};
