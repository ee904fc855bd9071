#include "windows_tray_service.h"

namespace {
bool initialized = false;
}

QCoro::Task<void> WindowsTrayService::init()
{
    initialized = true;
    co_return;
}

void WindowsTrayService::attachWindow(QWindow *) {}

bool WindowsTrayService::isInitialized()
{
    return initialized;
}
