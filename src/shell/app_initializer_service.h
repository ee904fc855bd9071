#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// Points the HTTP providers at the server of the stored operating mode,
// registers the local storage the mode needs, reconnects the saved receipt
// printer in the background and finds the shop server again on request.
// Registered once at start-up; screens look it up in the container.
class AppInitializerService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString currentBaseUrl READ currentBaseUrl NOTIFY currentBaseUrlChanged)
    Q_PROPERTY(bool baseUrlReady READ baseUrlReady NOTIFY baseUrlReadyChanged)

public:
    explicit AppInitializerService(QObject *parent = nullptr);
    ~AppInitializerService() override;

    QString currentBaseUrl() const { return m_currentBaseUrl; }
    bool baseUrlReady() const { return m_baseUrlReady; }

    // updateApiBaseUrl, then the saved printer's reconnection (not awaited).
    QCoro::Task<void> initApp();
    // The base address of the stored mode applied to every provider; false
    // when none could be found (the ready flag is then cleared).
    QCoro::Task<bool> updateApiBaseUrl();
    // The sync service, and for modes 0 and 2 the database and local data
    // sources, and for mode 2 the local server, when not registered yet.
    void injectLocalStorages(int mode);
    // The last known shop server, verified (searching when it does not
    // answer) and applied.
    QCoro::Task<bool> reconnectToServer();

signals:
    void currentBaseUrlChanged();
    void baseUrlReadyChanged();

private:
    void setBaseUrl(const QString &address);
    void clearReady();

    QString m_currentBaseUrl;
    bool m_baseUrlReady = false;
};
