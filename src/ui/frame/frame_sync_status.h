#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

class ConnectivityService;
class SyncService;

// The frame's connectivity and synchronisation badges: online or offline
// (with a message when it settles on a change), the progress of a running
// synchronisation, the success badge after one, and the full
// synchronisation the top bar's button asks for.
class FrameSyncStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Parte de LayoutController")

    Q_PROPERTY(bool syncAvailable READ syncAvailable NOTIFY syncChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY syncChanged)
    Q_PROPERTY(double syncProgress READ syncProgress NOTIFY syncChanged)
    Q_PROPERTY(bool showSyncSuccess READ showSyncSuccess NOTIFY syncChanged)
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)

public:
    struct Timings {
        std::chrono::milliseconds badgeDuration{3000};
        std::chrono::milliseconds badgeDelay{500};
    };

    explicit FrameSyncStatus(QObject *parent = nullptr);

    void setTimings(Timings timings) { m_timings = timings; }
    // Follows the registered connectivity and synchronisation services.
    void start();
    // Stops the badge and the listening.
    void stop();

    Q_INVOKABLE void triggerFullSync();
    // Tests and the screen gallery only: shows a synchronisation running at
    // `progress` (0 to 1), a state no run holds on demand.
    void showSyncingForTesting(double progress) { setSyncState(true, progress); }

    bool syncAvailable() const { return m_syncAvailable; }
    bool isSyncing() const { return m_isSyncing; }
    double syncProgress() const { return m_syncProgress; }
    bool showSyncSuccess() const { return m_showSyncSuccess; }
    bool isConnected() const;

signals:
    void syncChanged();
    void isConnectedChanged();
    // A synchronisation finished: the user's permissions are read again.
    void syncFinished();
    // The synchronisation asks for the company and the user again.
    void companyAndUserRefreshRequested();

private:
    void initConnectivityListener();
    void initSyncListener();
    void onConnectivitySettled(bool connected);
    void raiseSyncSuccess();
    void setSyncState(bool syncing, double progress);
    QCoro::Task<void> runFullSync();

    Timings m_timings;
    bool m_syncAvailable = false;
    bool m_isSyncing = false;
    double m_syncProgress = 0;
    bool m_showSyncSuccess = false;
    std::optional<bool> m_lastConnectionStatus;
    std::shared_ptr<ConnectivityService> m_connectivity;
    std::shared_ptr<SyncService> m_sync;
    QTimer m_badge;
};
