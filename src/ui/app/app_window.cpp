/*
 * Builds the main QML window and connects it to the desktop. load settles the renderer, creates
 * the engine, passes it the router and the update service, and keeps the first root object as the
 * window. The engine owns that window, so m_window is usable only while m_engine lives.
 * attachDesktopServices comes after load, because it hands the finished window to the tray.
 */
#include "app_window.h"

#include "ui/theme/device_tactil.h"

#include "core/container.h"
#include "core/logger.h"
#include "core/router.h"
#include "shell/update_service.h"
#include "shell/window_service.h"
#include "shell/windows_tray_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <optional>

AppWindow::AppWindow(QObject *parent) : QObject(parent) {}

AppWindow::~AppWindow()
{
    // Pages go before the controllers the router's bindings still hold.
    m_engine.reset();
}

QString AppWindow::mainView()
{
    return QStringLiteral("qrc:/Pos/Ui/app/Main.qml");
}

bool AppWindow::isSoftwareOpenGl(const QString &renderer)
{
    // A part of the name is enough, in either case. An empty name matches nothing and counts as
    // hardware drawing.
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "SWR", "GDI Generic",
                             "Microsoft Basic Render Driver"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    return false;
}

bool AppWindow::chooseRenderer()
{
    static std::optional<bool> chosen;
    if (chosen)
        return *chosen;
    // Stored before the checks, so the early returns below also settle the answer and later calls
    // skip the probe.
    chosen = false;
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        return false;
    // Offscreen draws with the software renderer already.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return false;
    // The renderer's name can be read only with a current context, and a context needs a surface;
    // this throwaway pair avoids creating a window.
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // glGetString may return null. The text is copied because it belongs to the OpenGL context
    // released on the next line.
    const QString renderer = text ? QString::fromLatin1(text) : QString();
    context.doneCurrent();
    if (isSoftwareOpenGl(renderer)) {
        // Qt Quick accepts this choice only before the first QQuickWindow exists.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        Logger::shared()->info(QStringLiteral("OpenGL sin tarjeta gráfica (") + renderer
                               + QStringLiteral("): la ventana usa el dibujo por software de Qt Quick"));
        chosen = true;
    }
    return *chosen;
}

bool AppWindow::load(Router &router)
{
    // Has to precede the engine's load, which creates the window.
    chooseRenderer();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(m_engine.get(), &QQmlApplicationEngine::warnings, this, [](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            Logger::shared()->error(QStringLiteral("Error de interfaz"), warning.toString());
    });
    // The self-update's dialogs draw the registered update service (built
    // here at its first look-up); it stays the container's.
    QObject *updates = nullptr;
    if (Container::isRegistered<UpdateService>()) {
        updates = Container::find<UpdateService>().get();
        // Keeps the QML garbage collector from deleting an object held by a shared pointer.
        QQmlEngine::setObjectOwnership(updates, QQmlEngine::CppOwnership);
    }
    // Set before load so that the root's bindings find both values on first evaluation;
    // updateService is null when none is registered.
    m_engine->setInitialProperties({{QStringLiteral("router"), QVariant::fromValue<QObject *>(&router)},
                                    {QStringLiteral("updateService"), QVariant::fromValue(updates)}});
    m_engine->load(QUrl(mainView()));
    const auto roots = m_engine->rootObjects();
    // A root that is not a QQuickWindow ends up null as well, and is treated like a failed load.
    m_window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!m_window) {
        Logger::shared()->fatal(QStringLiteral("No se pudo crear la ventana principal"));
        return false;
    }
    // The first pointer press of the process tells whether this is a touch device.
    QCoreApplication::instance()->installEventFilter(DeviceTactil::instance());
    return true;
}

QQuickWindow *AppWindow::window() const
{
    return m_window;
}

QQuickItem *AppWindow::stack() const
{
    // Found by its objectName in QML; renaming "rootStack" there would make this and currentPage
    // return null.
    return m_window ? m_window->findChild<QQuickItem *>(QStringLiteral("rootStack")) : nullptr;
}

QQuickItem *AppWindow::currentPage() const
{
    QQuickItem *view = stack();
    return view ? view->property("currentItem").value<QQuickItem *>() : nullptr;
}

QCoro::Task<void> AppWindow::attachDesktopServices()
{
    // If the tray is already initialised, this call installs the close filter and init() then does
    // nothing; otherwise init() picks up the window stored here.
    if (m_window)
        WindowsTrayService::attachWindow(m_window);
    co_await WindowsTrayService::init();
    if (!Container::isRegistered<WindowService>())
        Container::put<WindowService>(std::make_shared<WindowService>());
    // The flag belongs to this AppWindow, so calling again does not repeat the setup.
    if (!m_launchAtLoginPrepared) {
        m_launchAtLoginPrepared = true;
        Container::find<WindowService>()->onInit();
    }
}
