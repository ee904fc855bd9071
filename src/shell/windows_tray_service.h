#pragma once

#include "core/date_time.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QMenu;
class QSystemTrayIcon;
#include <QWindow>

// When two left clicks on the tray icon make a double click: less than
// 500 ms apart, measured with DateTime::now() (tests set the clock).
class TrayClickRule
{
public:
    enum class Action { ShowHint, OpenApp };
    // The reaction to a left click now; remembers the click.
    Action leftClick();
    void reset() { m_lastClick.reset(); }

private:
    std::optional<DateTime> m_lastClick;
};

// The tray icon with "Abrir" and "Salir", and the window's close button.
// Acts once per process. Where the desktop shows a tray, the close button
// no longer closes the window: it brings the window forward and asks
// "¿Desea cerrar la aplicación?"; "Sí" ends the application. Where the
// desktop has no tray (QSystemTrayIcon::isSystemTrayAvailable() false),
// the close button closes the window as usual.
class WindowsTrayService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *title = "Zorvane Point of Sale";
    static constexpr const char *clickHint = "Doble click para abrir la aplicación";

    // What the service asks of the desktop; tests replace it.
    struct Platform {
        std::function<bool()> trayAvailable;
        // Ends the application with the given code.
        std::function<void(int)> exit;
    };
    struct Timings {
        std::chrono::milliseconds hint{2000};
    };

    // The process's one instance (made on first use).
    static WindowsTrayService &instance();

    static QCoro::Task<void> init();
    // The application window the tray shows and whose close it intercepts
    // (set by main once the window exists; init() may run before).
    static void attachWindow(QWindow *window);
    static bool isInitialized();

    // Test seams: replace the desktop, shorten the waits, and drop the
    // tray, the window and the flag so that init() acts again.
    static void setPlatform(Platform platform);
    static void setTimings(Timings timings);
    static void resetForTests();

    // The tray reactions.
    void handleTrayClick();
    void showClickMessage();
    void openApp();
    void exitApp();
    // The window asked to close: true lets it close.
    bool handleCloseRequest();

    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *menu() const { return m_menu; }
    QWindow *window() const { return m_window; }
    int closeListenerCount() const { return m_closeListeners; }
    bool trayInUse() const;

signals:
    void toolTipChanged(const QString &toolTip);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    WindowsTrayService();
    ~WindowsTrayService() override;
    void doInit();
    void listenToWindow();
    void setToolTip(const QString &text);
    QCoro::Task<void> confirmClose();

    Platform m_platform;
    Timings m_timings;
    bool m_initialized = false;
    bool m_confirming = false;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QPointer<QWindow> m_window;
    QPointer<QWindow> m_listenedWindow;
    int m_closeListeners = 0;
    class QTimer *m_hintTimer = nullptr;
    TrayClickRule m_clicks;
};
