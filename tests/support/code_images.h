#pragma once

// Pictures of codes for the scanner tests: a QR code drawn from libqrencode's
// modules on a white quiet zone.

#include <QImage>
#include <QPainter>
#include <QString>

#include <qrencode.h>

namespace TestSupport {

inline QImage qrImage(const QString &text, int scale = 6)
{
    QRcode *code = QRcode_encodeString(text.toUtf8().constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int margin = 4;
    QImage image((code->width + 2 * margin) * scale, (code->width + 2 * margin) * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Qt::black);
    painter.end();
    QRcode_free(code);
    return image;
}

} // namespace TestSupport
