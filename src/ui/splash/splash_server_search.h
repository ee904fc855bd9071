#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

class AppInitializerService;
class SplashController;

// Client mode (mode 1) on the start-up screen: the wait for the shop
// server, a few looks apart, and the reconnection to a server the user
// chose in the picker. Its messages and attempts are the screen's.
class SplashServerSearch : public QObject
{
    Q_OBJECT

public:
    SplashServerSearch(SplashController &screen, std::shared_ptr<AppInitializerService> initializer);

    int attempts() const { return m_attempts; }
    // Back to no attempt ("Reintentar").
    void resetAttempts() { setAttempts(0); }

    // Looks for the shop server up to SplashController::MaxConnectionAttempts
    // times. True when found: mode 1 and the signed-in user are stored and
    // the success is shown. False when it is not found (the failure with the
    // hint, then back to sign-in) or when the screen is gone.
    QCoro::Task<bool> find();
    // Connects to the server just stored by the picker. True when connected
    // (the success shown); false when not (the failure shown) or when the
    // screen is gone.
    QCoro::Task<bool> reconnect();

signals:
    void attemptsChanged();

private:
    void setAttempts(int attempts);

    SplashController &m_screen;
    std::shared_ptr<AppInitializerService> m_initializer;
    int m_attempts = 0;
};
