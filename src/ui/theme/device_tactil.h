#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QEvent;
class QJSEngine;
class QQmlEngine;

// Whether the device is driven by touch: fixed by the first pointer press of
// the process (true for a touch screen, false for a mouse, pen or other
// pointer); unset until then, which readers take as false. Installed as an
// application event filter by the start-up.
class DeviceTactil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool isTouch READ isTouchOrFalse NOTIFY isTouchChanged)

public:
    static DeviceTactil *instance();
    static DeviceTactil *create(QQmlEngine *, QJSEngine *);

    // Looks at one event; only the first pointer press of the process counts.
    static void detectInteraction(const QEvent *event);
    static std::optional<bool> isTouch();
    bool isTouchOrFalse() const { return isTouch().value_or(false); }
    // Back to unset (tests).
    static void reset();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void isTouchChanged();

private:
    explicit DeviceTactil(QObject *parent);
};
