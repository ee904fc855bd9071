#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class Router;

// The application's window: the QML root (Main.qml) over the given router.
// Loading it installs the touch detection on the application; opening a
// route clears the stack and shows that route's page.
class AppWindow : public QObject
{
    Q_OBJECT

public:
    explicit AppWindow(QObject *parent = nullptr);
    ~AppWindow() override;

    // Builds the window (hidden). False, with the QML errors logged, when
    // the root cannot be built.
    bool load(Router &router);

    QQuickWindow *window() const;
    // The root StackView and the page it shows now.
    QQuickItem *stack() const;
    QQuickItem *currentPage() const;

    static QString mainView();

    // Qt Quick's own software renderer when OpenGL itself would be drawn by
    // the processor (no graphics card: a virtual machine, a remote desktop,
    // Xvfb): it redraws only what changed (the clock's digits each second),
    // where such an OpenGL redraws the whole window for every frame. A
    // renderer chosen through QT_QUICK_BACKEND or QSG_RHI_BACKEND is kept.
    // Done once, before the first window; load() calls it. True when the
    // software renderer was chosen.
    static bool chooseRenderer();
    // "llvmpipe (LLVM 15.0.6, 256 bits)" and the like: OpenGL drawn by the
    // processor.
    static bool isSoftwareOpenGl(const QString &renderer);

    // The desktop services around the window, once it is built: the tray
    // takes the window (and its close button), launch at login is prepared
    // with this executable. The wiring has registered WindowService and
    // initialised the tray already; each is done here only when it is not.
    QCoro::Task<void> attachDesktopServices();

private:
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    bool m_launchAtLoginPrepared = false;
};
