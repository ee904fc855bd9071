#pragma once

// The frame's objects for the Qt Quick tests, as the QML singleton
// `FrameSupport` of the module Pos.Test.Frame: a router with the framed
// routes (made the current one), a layout controller showing the
// documents sub-menu and one with no menu yet. Made afresh for every engine (every QML test file).

#include "ui/frame/layout_binding.h"
#include "ui/frame/layout_controller.h"

#include "core/router.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

#include <memory>

namespace FrameTestSetup {

inline std::unique_ptr<Router> &router()
{
    static std::unique_ptr<Router> instance;
    return instance;
}

inline std::unique_ptr<LayoutController> &layout()
{
    static std::unique_ptr<LayoutController> instance;
    return instance;
}

// A controller before its user has loaded: no menu at all.
inline std::unique_ptr<LayoutController> &emptyLayout()
{
    static std::unique_ptr<LayoutController> instance;
    return instance;
}

inline QJSValue create(QQmlEngine *, QJSEngine *js)
{
    layout().reset();
    emptyLayout() = std::make_unique<LayoutController>();
    QJSEngine::setObjectOwnership(emptyLayout().get(), QJSEngine::CppOwnership);
    Router::setCurrent(nullptr);
    router() = std::make_unique<Router>();
    for (const char *name : {"/pos", "/documents", "/customers", "/quotations", "/items", "/categories"})
        router()->addRoute({QString::fromUtf8(name), QStringLiteral("qrc:/x.qml"), {}, {}});
    Router::setCurrent(router().get());
    router()->offAllNamed(QStringLiteral("/documents"), {{QStringLiteral("mode"), QStringLiteral("electronic")}});
    layout() = std::make_unique<LayoutController>();
    layout()->setIndexFromRoute(QStringLiteral("/documents"));
    QJSEngine::setObjectOwnership(router().get(), QJSEngine::CppOwnership);
    QJSEngine::setObjectOwnership(layout().get(), QJSEngine::CppOwnership);
    QJSValue support = js->newObject();
    support.setProperty(QStringLiteral("router"), js->newQObject(router().get()));
    support.setProperty(QStringLiteral("layout"), js->newQObject(layout().get()));
    support.setProperty(QStringLiteral("emptyLayout"), js->newQObject(emptyLayout().get()));
    return support;
}

inline void registerTypes()
{
    qmlRegisterSingletonType("Pos.Test.Frame", 1, 0, "FrameSupport", create);
}

} // namespace FrameTestSetup

inline void registerFrameTestSupport()
{
    FrameTestSetup::registerTypes();
}
Q_COREAPP_STARTUP_FUNCTION(registerFrameTestSupport)
