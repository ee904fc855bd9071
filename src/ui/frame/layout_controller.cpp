#include "layout_controller.h"

#include "core/container.h"

LayoutController::LayoutController(QObject *parent) : QObject(parent) {}

LayoutController::~LayoutController() = default;

std::shared_ptr<LayoutController> LayoutController::ensureRegistered()
{
    if (!Container::isRegistered<LayoutController>())
        Container::put(std::make_shared<LayoutController>());
    return Container::find<LayoutController>();
}

QCoro::Task<void> LayoutController::fetchUserData()
{
    co_return;
}

QString LayoutController::initialRoute() const
{
    return QStringLiteral("/pos");
}

QVariantMap LayoutController::initialRouteArguments() const
{
    return {};
}

void LayoutController::setIndexFromRoute(const QString &, const QVariantMap &) {}
