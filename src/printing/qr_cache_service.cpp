/*
 * Produces the QR placeholder image and keeps two copies of it on disk, one unchanged and one
 * reduced for the ticket. The bytes come from the first source that yields any: the embedded
 * resource, a file beside the executable, or a drawing made here. Helpers report trouble by
 * throwing, and the two noexcept entry points turn that into a log line. Reading the print copy
 * does not create it, so caching has to have run before.
 */
#include "qr_cache_service.h"

#include "core/app_paths.h"
#include "core/logger.h"
#include "media/image_preparation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>

#include <stdexcept>

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure leaves
// the previous file whole. A short write skips the commit, and the unfinished data is dropped with
// the object.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("no se puede escribir %1: %2").arg(path, file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("no se puede escribir %1: %2").arg(path, file.errorString()).toStdString());
}

// An empty file counts as absent, which lets the caller move on to its next source.
std::optional<QByteArray> readIfPresent(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// A square that reads as "a QR goes here": three finder patterns and a
// fixed module pattern, black on white, 25 modules of 8 pixels plus a quiet zone.
QByteArray drawnPlaceholder()
{
    constexpr int modules = 25;
    constexpr int cell = 8;
    constexpr int quiet = 4;
    // The quiet zone counts on both sides: (25 + 2 * 4) * 8 = 264 pixels.
    const int side = (modules + 2 * quiet) * cell;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    auto module = [&](int x, int y) {
        painter.drawRect((quiet + x) * cell, (quiet + y) * cell, cell, cell);
    };
    auto finder = [&](int ox, int oy) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // The outer ring and the 3 by 3 core are black; the ring of modules between them
                // stays white.
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                if (ring || core)
                    module(ox + x, oy + y);
            }
    };
    finder(0, 0);
    finder(modules - 7, 0);
    finder(0, modules - 7);
    for (int y = 0; y < modules; ++y)
        for (int x = 0; x < modules; ++x) {
            // Eight modules are kept free rather than seven, leaving a white line between each
            // finder and the pattern. Outside them the formula decides: (9, 0) gives 63, divisible
            // by 3, so it is black, while (8, 0) gives 56 and stays white.
            const bool inFinder = (x < 8 && y < 8) || (x >= modules - 8 && y < 8) || (x < 8 && y >= modules - 8);
            if (!inFinder && ((x * 7 + y * 13 + x * y) % 3 == 0))
                module(x, y);
        }
    // The painter must let go of the image before it is encoded.
    painter.end();
    return ImagePreparation::encodePng(image);
}

} // namespace

QString QrCacheService::cacheDir()
{
    return QDir(AppPaths::documentsDir()).filePath(QStringLiteral("qr_cache"));
}

QByteArray QrCacheService::placeholderBytes()
{
    const QString asset = QString::fromLatin1(assetPath);
    if (auto bytes = readIfPresent(QStringLiteral(":/") + asset))
        return *bytes;
    // applicationDirPath() needs an application object, so without one this source is skipped.
    if (QCoreApplication::instance()) {
        if (auto bytes = readIfPresent(QDir(QCoreApplication::applicationDirPath()).filePath(asset)))
            return *bytes;
    }
    // Drawn on the first call that gets this far, then reused.
    static const QByteArray drawn = drawnPlaceholder();
    return drawn;
}

void QrCacheService::cacheQrImages() noexcept
{
    try {
        const QString dir = cacheDir();
        if (!QDir().mkpath(dir))
            throw std::runtime_error(QStringLiteral("no se puede crear %1").arg(dir).toStdString());
        const QByteArray bytes = placeholderBytes();
        writeWhole(QDir(dir).filePath(QString::fromLatin1(pdfFileName)), bytes);
        // Bytes that cannot be decoded leave qr_print.png as it was, while qr_pdf.png has already
        // been rewritten.
        if (auto image = ImagePreparation::decode(bytes)) {
            const QImage print = ImagePreparation::toGreyscale(
                ImagePreparation::scaledToMaxWidth(*image, ImagePreparation::ticketMaxWidth));
            const QByteArray png = ImagePreparation::encodePng(print);
            // Checked before writing, so an encoding failure does not replace a usable file with
            // an empty one.
            if (png.isEmpty())
                throw std::runtime_error("no se pudo codificar qr_print.png");
            writeWhole(QDir(dir).filePath(QString::fromLatin1(printFileName)), png);
        }
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error al cachear imágenes QR: ") + Logger::describeCurrentException());
    }
}

std::optional<QByteArray> QrCacheService::getPrintQrBytes() noexcept
{
    try {
        const QString path = QDir(cacheDir()).filePath(QString::fromLatin1(printFileName));
        // A missing file is an ordinary answer and is not logged; one that exists but cannot be
        // opened throws, to be logged below.
        if (!QFileInfo::exists(path))
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return file.readAll();
    } catch (...) {
        Logger::shared()->error(QStringLiteral("Error obteniendo QR impresión: ") + Logger::describeCurrentException());
        return std::nullopt;
    }
}
