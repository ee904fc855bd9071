#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Image helpers shared by the logo cache, the image downloads and the
// receipt code: safe file names, decoding, scaling and greyscale.
namespace ImagePreparation {

// Widest ticket logo (greyscale) and PDF logo (colour), in pixels.
inline constexpr int ticketMaxWidth = 250;
inline constexpr int pdfMaxWidth = 120;

// A file name taken from outside data (an address segment, an upload name):
// keeps only [A-Za-z0-9._-]. Gives an empty text when nothing usable remains
// or the result is "." or "..", so callers can refuse it.
QString safeFileName(const QString &name);

// The absolute path of `fileName` inside `folder`, or an empty text when the
// name is not safe (see safeFileName: it must already be one) or the path
// would leave the folder (an existing entry that resolves elsewhere, such as
// a symbolic link). The folder need not exist yet.
QString pathInside(const QString &folder, const QString &fileName);

// Decodes image bytes of any common format; none when they are not an image.
std::optional<QImage> decode(const QByteArray &bytes);

// Scales down to `maxWidth` pixels wide with linear interpolation, height
// in proportion (rounded to the nearest pixel, at least 1). A narrower image
// is returned unchanged.
QImage scaledToMaxWidth(const QImage &image, int maxWidth);

// 8-bit greyscale; transparent areas become white (paper), not black.
QImage toGreyscale(const QImage &image);

// PNG encoding; an empty array when the image cannot be encoded.
QByteArray encodePng(const QImage &image);

// Ticket logo: decode, at most 250 wide, greyscale. None when not an image.
std::optional<QImage> prepareTicketLogo(const QByteArray &bytes);

// PDF logo: decode, at most 120 wide, colour PNG bytes. None when not an image.
std::optional<QByteArray> preparePdfLogo(const QByteArray &bytes);

} // namespace ImagePreparation
