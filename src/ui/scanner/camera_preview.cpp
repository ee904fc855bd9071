/*
 * Keeps the newest image of a video source and paints it over the item. Each frame goes through
 * show, which stores it and requests a repaint, and paint then scales what was stored.
 */
#include "camera_preview.h"

#include "shell/video_source.h"

#include <QPainter>

CameraPreview::CameraPreview(QQuickItem *parent) : QQuickPaintedItem(parent) {}

QObject *CameraPreview::source() const
{
    return m_source.data();
}

void CameraPreview::setSource(QObject *source)
{
    auto *video = qobject_cast<VideoSource *>(source);
    if (video == m_source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = video;
    if (video) {
        connect(video, &VideoSource::frameReady, this, &CameraPreview::show);
        // Shows the source's latest frame right away instead of staying blank until the next one.
        if (!video->lastFrame().isNull())
            show(video->lastFrame());
    }
    emit sourceChanged();
}

void CameraPreview::show(const QImage &frame)
{
    const bool had = hasFrame();
    m_frame = frame;
    if (had != hasFrame())
        emit hasFrameChanged();
    update();
}

void CameraPreview::paint(QPainter *painter)
{
    if (m_frame.isNull() || width() <= 0 || height() <= 0)
        return;
    const QSizeF target(width(), height());
    // A 1280x720 frame on a 400x400 item becomes about 711x400 and starts near x = -156, losing
    // equal strips left and right.
    QSizeF scaled = QSizeF(m_frame.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    const QRectF rect((target.width() - scaled.width()) / 2, (target.height() - scaled.height()) / 2,
                      scaled.width(), scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, m_frame);
}
