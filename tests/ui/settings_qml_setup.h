#pragma once

// The settings views' Qt Quick tests: a router with the settings routes
// (the product's binding makes each controller) over a temporary root.
// QML gets it as the context property `settingsRouter`; a fresh controller
// comes from opening "/configurations" again after leaving it.

#include "core/app_paths.h"
#include "core/router.h"
#include "ui/settings/settings_bindings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>

namespace SettingsQmlSetup {

inline void install(QQmlEngine *engine)
{
    static QTemporaryDir root;
    AppPaths::setRoot(root.path());
    static Router router;
    if (!router.hasRoute(QStringLiteral("/configurations"))) {
        registerSettingsBindings(router);
        router.addRoute({QStringLiteral("/settings-test-elsewhere"), QStringLiteral("qrc:/none.qml"), {}, {}});
    }
    engine->rootContext()->setContextProperty(QStringLiteral("settingsRouter"), &router);
}

} // namespace SettingsQmlSetup
