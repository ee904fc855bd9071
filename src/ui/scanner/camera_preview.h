#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class VideoSource;

// Draws the latest frame of a video source, scaled to cover the item (the
// parts that do not fit are cut off), centred.
class CameraPreview : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)

public:
    explicit CameraPreview(QQuickItem *parent = nullptr);

    QObject *source() const;
    void setSource(QObject *source);
    bool hasFrame() const { return !m_frame.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void hasFrameChanged();

private:
    void show(const QImage &frame);

    QPointer<VideoSource> m_source;
    QImage m_frame;
};
