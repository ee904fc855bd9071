/*
 * Turns untrusted names into paths within a folder, and image bytes into logos ready to print.
 * pathInside relies on safeFileName to judge the name; both prepare functions chain decode and
 * scaledToMaxWidth, then end in greyscale or PNG. Failure travels as an empty text, null image,
 * empty array or none, not as an exception of its own.
 */
#include "image_preparation.h"

#include "core/file_names.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace ImagePreparation {

// Drops characters rather than replacing them: "../a b.png" becomes "..ab.png".
QString safeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (FileNames::isSafeChar(c))
            out.append(c);
    }
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        return {};
    return out;
}

QString pathInside(const QString &folder, const QString &fileName)
{
    // Refuses an unreduced name instead of reducing it, so the path always ends in exactly the
    // name the caller passed.
    if (fileName.isEmpty() || safeFileName(fileName) != fileName)
        return {};
    const QFileInfo folderInfo(folder);
    // Compare against the folder as it really is on disk, links resolved.
    const QString base = folderInfo.exists() ? folderInfo.canonicalFilePath() : QDir::cleanPath(folderInfo.absoluteFilePath());
    if (base.isEmpty())
        return {};
    const QString path = base + QLatin1Char('/') + fileName;
    const QFileInfo target(path);
    // exists() follows links and is false for a dangling one, hence the separate isSymLink() test.
    if (target.exists() || target.isSymLink()) {
        const QString resolved = target.canonicalFilePath();
        // A dangling link or one that points outside the folder is refused.
        if (resolved.isEmpty() || QFileInfo(resolved).absolutePath() != base)
            return {};
    }
    return path;
}

std::optional<QImage> decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return image;
}

QImage scaledToMaxWidth(const QImage &image, int maxWidth)
{
    if (image.isNull() || image.width() <= maxWidth)
        return image;
    // The double product avoids integer division: 500x301 at width 250 gives 150.5, rounded to
    // 151. 1000x1 at 120 gives 0.12, raised to 1 because a zero height would produce a null image.
    const int height = std::max(1, static_cast<int>(std::lround(double(image.height()) * maxWidth / image.width())));
    return image.scaled(maxWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage toGreyscale(const QImage &image)
{
    if (image.isNull())
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    // Painting onto white blends partly transparent pixels with the paper colour before the alpha
    // is lost.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner block ends the painter before the image it draws on is converted.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

QByteArray encodePng(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

std::optional<QImage> prepareTicketLogo(const QByteArray &bytes)
{
    const auto image = decode(bytes);
    if (!image)
        return std::nullopt;
    // Scaling comes first, so greyscale conversion handles fewer pixels.
    return toGreyscale(scaledToMaxWidth(*image, ticketMaxWidth));
}

std::optional<QByteArray> preparePdfLogo(const QByteArray &bytes)
{
    const auto image = decode(bytes);
    if (!image)
        return std::nullopt;
    // A 600x200 logo becomes 120x40.
    QByteArray png = encodePng(scaledToMaxWidth(*image, pdfMaxWidth));
    if (png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace ImagePreparation
