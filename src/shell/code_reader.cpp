/*
 * Decodes barcodes from still images and, through CodeScanner, from video frames at a limited
 * rate.
 */
#include "code_reader.h"

#include <ZXing/ReadBarcode.h>

namespace CodeReader {

QList<DecodedCode> read(const QImage &image)
{
    QList<DecodedCode> codes;
    if (image.isNull())
        return codes;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows grey's pixels, so grey must outlive the decoding. The row stride is passed
    // because QImage pads rows to four bytes: a width of 101 gives 104.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        codes.append(DecodedCode{QString::fromStdString(result.text()),
                                 QString::fromLatin1(ZXing::ToString(result.format()))});
    }
    return codes;
}

} // namespace CodeReader

CodeScanner::CodeScanner(VideoSource *source, QObject *parent) : QObject(parent), m_source(source)
{
    if (source)
        connect(source, &VideoSource::frameReady, this, &CodeScanner::onFrame);
}

void CodeScanner::onFrame(const QImage &frame)
{
    if (m_paused)
        return;
    // The first frame has no running timer and passes; an interval of zero turns the limit off.
    if (m_minIntervalMs > 0 && m_sinceLast.isValid() && m_sinceLast.elapsed() < m_minIntervalMs)
        return;
    // Started before decoding, so decoding time counts towards the interval.
    m_sinceLast.start();
    const QList<DecodedCode> codes = CodeReader::read(frame);
    if (!codes.isEmpty())
        emit captured(codes);
}
