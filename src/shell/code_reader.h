#pragma once

#include "video_source.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// One code found in a picture.
struct DecodedCode {
    QString text;   // may be empty (a code without text)
    QString format; // "QRCode", "EAN-13", "Code128", ...
};
Q_DECLARE_METATYPE(DecodedCode)

// Reads every barcode and QR code in a picture (ZXing, all formats).
namespace CodeReader {
QList<DecodedCode> read(const QImage &image);
}

// Reads the frames of a video source: every frame it decodes gives one
// capture, the list of codes found in it (nothing is sent for a frame
// without codes). Frames that arrive sooner than `minInterval` after the
// last decoded one are skipped, so a live camera does not keep the event
// loop busy.
class CodeScanner : public QObject
{
    Q_OBJECT

public:
    explicit CodeScanner(VideoSource *source, QObject *parent = nullptr);

    void setMinInterval(int ms) { m_minIntervalMs = ms; }

    // The frames taken from now on (the last one is re-read when paused).
    void setPaused(bool paused) { m_paused = paused; }

signals:
    void captured(const QList<DecodedCode> &codes);

private:
    void onFrame(const QImage &frame);

    QPointer<VideoSource> m_source;
    QElapsedTimer m_sinceLast;
    int m_minIntervalMs = 100;
    bool m_paused = false;
};
