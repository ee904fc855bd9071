/*
 * Sorts sizes into device classes and allowed orientations by their shorter side, so turning a
 * device does not change its class. The width and height setters both go through setSize(), the
 * one place that updates the stored size.
 */
#include "responsive.h"

#include "core/property_update.h"

#include <algorithm>
#include <cmath>

Responsive::Responsive(QObject *parent) : QObject(parent) {}

Responsive::DeviceType Responsive::deviceTypeFor(QSizeF size)
{
    // 1920 x 1080 gives 1080, a desktop; 1280 x 800 gives 800, a tablet; 400 x 900 gives 400, a
    // phone.
    const qreal shortest = std::min(size.width(), size.height());
    if (shortest >= 900)
        return DeviceType::Desktop;
    if (shortest >= 500)
        return DeviceType::Tablet;
    return DeviceType::Phone;
}

bool Responsive::isLandscapeFor(QSizeF size)
{
    // A square size is not landscape.
    return size.width() > size.height();
}

Qt::ScreenOrientations Responsive::allowedOrientationsFor(QSizeF size)
{
    // Has to match the tablet limit above, or a size classed as a phone could get landscape
    // orientations.
    if (std::min(size.width(), size.height()) >= 500)
        return Qt::LandscapeOrientation | Qt::InvertedLandscapeOrientation;
    return Qt::PortraitOrientation | Qt::InvertedPortraitOrientation;
}

void Responsive::setWidth(qreal width)
{
    setSize(QSizeF(width, m_size.height()));
}

void Responsive::setHeight(qreal height)
{
    setSize(QSizeF(m_size.width(), height));
}

void Responsive::setSize(QSizeF size)
{
    updateProperty(this, m_size, size, &Responsive::metricsChanged);
}

qreal Responsive::diagonal() const
{
    return std::sqrt(width() * width() + height() * height());
}
