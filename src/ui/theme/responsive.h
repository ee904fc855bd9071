#pragma once

#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// The device classes of the layouts, by the shortest side of the window in
// logical pixels: below 500 a phone, below 900 a tablet, else a desktop.
class Responsive : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Fed by the window (a Binding in the root view).
    Q_PROPERTY(qreal width READ width WRITE setWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal height READ height WRITE setHeight NOTIFY metricsChanged)
    Q_PROPERTY(qreal diagonal READ diagonal NOTIFY metricsChanged)
    Q_PROPERTY(DeviceType deviceType READ deviceType NOTIFY metricsChanged)
    Q_PROPERTY(bool isPhone READ isPhone NOTIFY metricsChanged)
    Q_PROPERTY(bool isTablet READ isTablet NOTIFY metricsChanged)
    Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY metricsChanged)
    Q_PROPERTY(bool isLandscape READ isLandscape NOTIFY metricsChanged)

public:
    enum class DeviceType { Phone, Tablet, Desktop };
    Q_ENUM(DeviceType)

    explicit Responsive(QObject *parent = nullptr);

    static DeviceType deviceTypeFor(QSizeF size);
    // Landscape when wider than high; a square is portrait.
    static bool isLandscapeFor(QSizeF size);
    // What start-up allows once, from the first window's size: both
    // landscape orientations from a shortest side of 500, else both portrait.
    static Qt::ScreenOrientations allowedOrientationsFor(QSizeF size);

    qreal width() const { return m_size.width(); }
    qreal height() const { return m_size.height(); }
    void setWidth(qreal width);
    void setHeight(qreal height);
    void setSize(QSizeF size);
    qreal diagonal() const;
    DeviceType deviceType() const { return deviceTypeFor(m_size); }
    bool isPhone() const { return deviceType() == DeviceType::Phone; }
    bool isTablet() const { return deviceType() == DeviceType::Tablet; }
    bool isDesktop() const { return deviceType() == DeviceType::Desktop; }
    bool isLandscape() const { return isLandscapeFor(m_size); }

    // Per cent of the width, the height and the diagonal, for C++. Not
    // offered to QML: a binding calling a method is worked out once and
    // never again, so the screens write `Responsive.width * p / 100` (and
    // the same with height and diagonal), which follows the window.
    qreal wp(qreal percent) const { return width() * percent / 100.0; }
    qreal hp(qreal percent) const { return height() * percent / 100.0; }
    qreal dp(qreal percent) const { return diagonal() * percent / 100.0; }

signals:
    void metricsChanged();

private:
    QSizeF m_size;
};
