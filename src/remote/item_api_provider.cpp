/*
 * Adds to the generic products resource the download of a product picture and its upload as a
 * multipart form. An upload reads the whole file, derives two names from its path, sends the form
 * through the shared client and reads the stored name from the reply. Every failure on that way,
 * from an unreadable file to a malformed reply, ends as a log line or an empty result, so callers
 * test the result instead of catching.
 */
#include "item_api_provider.h"

#include "media/image_download_service.h"
#include "media/image_preparation.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QHttpPart>
#include <QMimeDatabase>
#include <QNetworkRequest>

namespace {

// A text field of the form, or throws FormatException.
void requireTextOrAbsent(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A missing key gives an invalid variant and a JSON null counts as absent too; a number or an
    // object under the key is refused.
    if (!value.isValid() || value.isNull() || value.typeId() == QMetaType::QString)
        return;
    throw FormatException(QStringLiteral("El campo \"") + key + QStringLiteral("\" de la subida debe ser texto"));
}

QHttpPart textPart(const QByteArray &name, const QString &value)
{
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QByteArrayLiteral("form-data; name=\"") + name + '"');
    part.setBody(value.toUtf8());
    return part;
}

QByteArray mediaTypeOf(const QString &fileName)
{
    // Matching by extension alone needs no file on disk, which matters because the unique upload
    // name exists only in the form. A name with no known extension falls through to the generic
    // binary type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault())
        return type.name().toLatin1();
    return QByteArrayLiteral("application/octet-stream");
}

} // namespace

UploadImageResult UploadImageResult::fromMap(const QVariantMap &map)
{
    // All three keys are checked before anything is read, so a malformed temporary field rejects
    // the reply even when "filename" is good.
    requireTextOrAbsent(map, QStringLiteral("filename"));
    requireTextOrAbsent(map, QStringLiteral("temp_path"));
    requireTextOrAbsent(map, QStringLiteral("temp_image"));
    UploadImageResult out;
    out.filename = map.value(QStringLiteral("filename")).toString();
    return out;
}

ItemApiProvider::ItemApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<Item>(apiUrl, QStringLiteral("items"), std::move(logger))
{
    // fromJson below is Item::fromMap: a page is read straight into records.
    readPagesDirectly(&Item::directReader);
}

// Pages are read by Item::directReader instead, so a change to how a record is read has to be made
// there as well.
Item ItemApiProvider::fromJson(const QVariantMap &json) const
{
    return Item::fromMap(json);
}

QCoro::Task<QString> ItemApiProvider::downloadAndSaveImage(QString address, qint64 itemId)
{
    co_return co_await ImageDownloadService::downloadItemImage(std::move(address), itemId);
}

QString ItemApiProvider::uploadName(const QString &filePath)
{
    const QString name = ImagePreparation::safeFileName(QFileInfo(filePath).fileName());
    return name.isEmpty() ? QStringLiteral("imagen.png") : name;
}

QString ItemApiProvider::uniqueUploadName(const QString &name, qint64 epochMs)
{
    // For "foto.png" at 1700000000000 this gives "1700000000000_foto.png", so the extension
    // survives and still decides the media type.
    return QString::number(epochMs) + QLatin1Char('_') + name;
}

QCoro::Task<std::optional<UploadImageResult>> ItemApiProvider::uploadImage(QString filePath)
{
    try {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            throw AppException(QStringLiteral("No se pudo leer el archivo ") + QFileInfo(filePath).fileName()
                               + QStringLiteral(": ") + file.errorString());
        // The content is kept in memory so that a second attempt can send it again after the file
        // is closed.
        const QByteArray bytes = file.readAll();
        file.close();

        const QString name = uploadName(filePath);
        const QString unique = uniqueUploadName(name, QDateTime::currentMSecsSinceEpoch());

        HttpRequest request;
        request.method = "POST";
        request.url = urlFor(UploadPath);
        // Built afresh for every attempt; Qt writes the Content-Type with its boundary.
        request.multipart = [name, unique, bytes]() {
            // The form has no parent and is returned as a raw pointer, so whoever calls the
            // builder takes ownership of it.
            auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            form->append(textPart("Name", name));
            form->append(textPart("UniqueName", unique));
            QHttpPart filePart;
            filePart.setHeader(QNetworkRequest::ContentTypeHeader, mediaTypeOf(unique));
            filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                               QByteArrayLiteral("form-data; name=\"file\"; filename=\"") + unique.toUtf8() + '"');
            filePart.setBody(bytes);
            form->append(filePart);
            return form;
        };

        const HttpReply reply = co_await send(std::move(request));
        if (!reply.ok()) {
            logError(QStringLiteral("Error subiendo imagen del item: ")
                     + failureMessage(reply, QStringLiteral("Error de conexión. Intente de nuevo.")));
            co_return std::nullopt;
        }
        // Another accepted status, such as 204, or an empty body names no stored file: none is
        // returned, without a log line.
        if (reply.status != 200 || reply.body.isEmpty())
            co_return std::nullopt;

        const QVariantMap body = reply.object();
        QVariantMap record = body;
        // A "data" that is present but not an object gives an empty record, and so a result with
        // an empty filename rather than none.
        if (body.contains(QStringLiteral("data"))) {
            const QVariant data = body.value(QStringLiteral("data"));
            record = data.typeId() == QMetaType::QVariantMap ? data.toMap() : QVariantMap();
        }
        co_return UploadImageResult::fromMap(record);
    } catch (...) {
        logError(QStringLiteral("Error inesperado en uploadImage: ") + Logger::describeCurrentException());
    }
    co_return std::nullopt;
}

ItemWarehouseApiProvider::ItemWarehouseApiProvider(const QString &apiUrl, std::shared_ptr<Logger> logger)
    : BaseApiProvider<ItemWarehouse>(apiUrl, QStringLiteral("itemWarehouse"), std::move(logger))
{
}
