#pragma once

#include "route_wrapper.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The products of the shop under "/api/items": list, read, create, update,
// soft delete, and the product pictures kept in the documents folder's
// "items" folder (served without a token, uploaded by client devices).
namespace ItemRoutes {

// The largest picture an upload may carry.
inline constexpr qint64 MaxImageBytes = 5 * 1024 * 1024;

void registerRoutes(RouteWrapper &wrapper);

// <documents>/items (not created here).
QString itemsFolder();

// Whether `name` may name a file of the items folder: only [A-Za-z0-9._-],
// not empty, not "." or "..".
bool isPlainFileName(const QString &name);

// The media type of a picture's bytes by their signature (PNG, JPEG, GIF,
// WebP); empty when the bytes are not one of them.
QByteArray imageTypeOf(const QByteArray &bytes);

// A new name for an uploaded picture of the given media type: the time in
// milliseconds, "-", 16 random hexadecimal digits, and the type's extension
// (.png, .jpg, .gif, .webp).
QString newImageName(const QByteArray &imageType);

// The parts of a multipart/form-data body that the upload reads.
struct MultipartUpload {
    std::optional<QString> uniqueName; // the first line of the "UniqueName" field, trimmed
    bool hasFile = false;              // a part with a "filename=" was found
    QByteArray content;                // that part's bytes
};
// The boundary of a multipart Content-Type ("boundary=abc" or
// "boundary=\"abc\""); empty when there is none.
QByteArray multipartBoundary(const QByteArray &contentType);
MultipartUpload parseMultipart(const QByteArray &body, const QByteArray &boundary);

} // namespace ItemRoutes
