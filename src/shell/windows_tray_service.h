#pragma once

#include <QCoroTask>

class QWindow;

// The tray icon with "Abrir" and "Salir", and the window's close button
// hiding the window to the tray. Acts once per process; where the desktop
// has no tray the close button closes the window as usual.
class WindowsTrayService
{
public:
    static QCoro::Task<void> init();
    // The application window the tray shows and hides (set by main once
    // the window exists; init() may run before).
    static void attachWindow(QWindow *window);
    static bool isInitialized();
};
