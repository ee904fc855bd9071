#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

#include <memory>

// The state of the frame around the main screens: the menu of the sidebar
// or bottom bar, the highlighted entry, the section, the signed-in user and
// the company, the clock, the connectivity and sync badges, and logout.
// Registered by the frame's binding; every main screen's controller calls
// setIndexFromRoute once its first frame is drawn.
class LayoutController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registrado por la navegación")

public:
    explicit LayoutController(QObject *parent = nullptr);
    ~LayoutController() override;

    // The registered instance, registering one when none is.
    static std::shared_ptr<LayoutController> ensureRegistered();

    // Loads the signed-in user (preference "remoteUserId"), the grants and
    // the menu.
    QCoro::Task<void> fetchUserData();
    // The first route to open after sign-in and its arguments.
    QString initialRoute() const;
    QVariantMap initialRouteArguments() const;
    Q_INVOKABLE void setIndexFromRoute(const QString &route, const QVariantMap &arguments = {});
};
