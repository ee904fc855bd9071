/*
 * Looks at the events passing through its filter and keeps the result of the first press in a
 * file-level value shared by the static functions. Later presses change nothing until reset(). The
 * single instance carries the signal and the QML property.
 */
#include "device_tactil.h"

#include <QDebug>
#include <QPointerEvent>
#include <QQmlEngine>

namespace {
std::optional<bool> g_isTouch;
}

DeviceTactil::DeviceTactil(QObject *parent) : QObject(parent) {}

DeviceTactil *DeviceTactil::instance()
{
    static DeviceTactil *tactil = new DeviceTactil(nullptr);
    return tactil;
}

DeviceTactil *DeviceTactil::create(QQmlEngine *, QJSEngine *)
{
    DeviceTactil *tactil = instance();
    // Without this the QML engine would own the singleton and delete it on shutdown, while
    // instance() keeps returning the same pointer.
    QQmlEngine::setObjectOwnership(tactil, QQmlEngine::CppOwnership);
    return tactil;
}

void DeviceTactil::detectInteraction(const QEvent *event)
{
    if (g_isTouch || !event)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        break;
    default:
        return;
    }
    // The cast holds because the three types let through are mouse, touch and tablet events, which
    // all derive from QPointerEvent.
    const auto *pointer = static_cast<const QPointerEvent *>(event);
    g_isTouch = pointer->pointerType() == QPointingDevice::PointerType::Finger;
    qDebug().noquote() << QStringLiteral("🔎 Detectado dispositivo táctil: ") +
                              (*g_isTouch ? QStringLiteral("true") : QStringLiteral("false"));
    emit instance()->isTouchChanged();
}

std::optional<bool> DeviceTactil::isTouch()
{
    return g_isTouch;
}

void DeviceTactil::reset()
{
    g_isTouch.reset();
    emit instance()->isTouchChanged();
}

bool DeviceTactil::eventFilter(QObject *watched, QEvent *event)
{
    detectInteraction(event);
    return QObject::eventFilter(watched, event);
}
