#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

class LocalServerService;
class Logger;
class SplashController;

// The shop server a mode-2 device runs, at start-up: registered when
// missing, and started unless the service itself says it is running (the
// stored flag "isServerRunning" may be left over from an earlier run). A
// start that failed is said on screen and stored as not running; the device
// goes on with its own database.
class SplashLocalServer : public QObject
{
    Q_OBJECT

public:
    SplashLocalServer(SplashController &screen, std::shared_ptr<Logger> logger);

    void registerService();
    QCoro::Task<void> start();

private:
    SplashController &m_screen;
    std::shared_ptr<Logger> m_logger;
    std::shared_ptr<LocalServerService> m_server;
};
