/*
 * Mirrors the connectivity and synchronisation services into properties for the top bar, and
 * starts a full synchronisation on request. start() looks both services up in the container and
 * connects to their signals; either may be missing, and its part then stays idle. Progress and
 * running state come in through separate signals and are merged by setSyncState(). A finished run
 * raises a success badge that a single-shot timer lowers again.
 */
#include "frame_sync_status.h"

#include "ui/widgets/screen_support.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/logger.h"
#include "core/ui_messages.h"
#include "remote/connectivity_service.h"
#include "remote/sync_service.h"

#include <QPointer>

FrameSyncStatus::FrameSyncStatus(QObject *parent) : QObject(parent)
{
    m_badge.setSingleShot(true);
    connect(&m_badge, &QTimer::timeout, this, [this] {
        if (m_showSyncSuccess) {
            m_showSyncSuccess = false;
            emit syncChanged();
        }
    });
}

void FrameSyncStatus::start()
{
    initConnectivityListener();
    initSyncListener();
}

void FrameSyncStatus::stop()
{
    // The service pointers are kept, so isConnected() still answers after the listening has ended.
    m_badge.stop();
    if (m_connectivity)
        disconnect(m_connectivity.get(), nullptr, this, nullptr);
    if (m_sync)
        disconnect(m_sync.get(), nullptr, this, nullptr);
}

bool FrameSyncStatus::isConnected() const
{
    return m_connectivity && m_connectivity->isConnected();
}

void FrameSyncStatus::initConnectivityListener()
{
    // Drops the earlier connections first; otherwise a second start() would deliver each change
    // twice.
    if (m_connectivity)
        disconnect(m_connectivity.get(), nullptr, this, nullptr);
    m_connectivity = Container::findOrNull<ConnectivityService>();
    if (!m_connectivity)
        return;
    connect(m_connectivity.get(), &ConnectivityService::isConnectedChanged, this,
            &FrameSyncStatus::isConnectedChanged);
    connect(m_connectivity.get(), &ConnectivityService::isConnectedSettled, this,
            &FrameSyncStatus::onConnectivitySettled);
    emit isConnectedChanged();
}

void FrameSyncStatus::onConnectivitySettled(bool connected)
{
    // The stored status is empty at first and equals neither value, so the first settled state
    // shows a message even when it is online. After that, a repeated state is silent.
    if (m_lastConnectionStatus == connected)
        return;
    m_lastConnectionStatus = connected;
    if (connected)
        showSnackbarNow(QStringLiteral("Con conexión a internet."), SnackbarType::success);
    else
        showSnackbarNow(QStringLiteral("Sin conexión a internet."), SnackbarType::error);
}

void FrameSyncStatus::setSyncState(bool syncing, double progress)
{
    if (m_isSyncing == syncing && m_syncProgress == progress)
        return;
    m_isSyncing = syncing;
    m_syncProgress = progress;
    emit syncChanged();
}

void FrameSyncStatus::initSyncListener()
{
    m_sync = Container::findOrNull<SyncService>();
    if (!m_sync) {
        Logger::shared()->info(QStringLiteral("SyncService not found. Sync features will be disabled."));
        return;
    }
    m_syncAvailable = true;
    // An initial synchronisation is not shown here, so its state is not copied.
    if (!m_sync->isInitialSync())
        setSyncState(m_sync->isSyncing(), m_sync->progress());
    // Emitted even when the state did not change, because syncAvailable has just become true and
    // shares this signal.
    emit syncChanged();
    SyncService *sync = m_sync.get();
    connect(sync, &SyncService::isSyncingChanged, this, [this, sync](bool syncing) {
        if (!sync->isInitialSync())
            setSyncState(syncing, m_syncProgress);
        // The end of a run does not tell whether it completed, so the last progress decides: a run
        // that stops at 0.4 raises no badge, one that reached 1 does.
        if (!syncing && m_syncProgress >= 1)
            raiseSyncSuccess();
    });
    connect(sync, &SyncService::progressChanged, this, [this, sync](double progress) {
        if (sync->isInitialSync())
            return;
        setSyncState(m_isSyncing, progress);
        // Full progress while the run is still marked as running schedules the badge and
        // syncFinished after the delay, 500 ms by default. The end of the run may raise the badge
        // as well, which raiseSyncSuccess() allows for.
        if (progress >= 1 && m_isSyncing) {
            QTimer::singleShot(m_timings.badgeDelay, this, [this] {
                raiseSyncSuccess();
                emit syncFinished();
            });
        }
    });
    connect(sync, &SyncService::companyAndUserRefreshRequested, this,
            &FrameSyncStatus::companyAndUserRefreshRequested);
}

// May be called again while the badge shows: the timer starts over and no second signal is sent.
// With the default 3000 ms, raises at 0 and 500 ms hide the badge at 3500 ms.
void FrameSyncStatus::raiseSyncSuccess()
{
    m_badge.stop();
    if (!m_showSyncSuccess) {
        m_showSyncSuccess = true;
        emit syncChanged();
    }
    m_badge.start(m_timings.badgeDuration);
}

void FrameSyncStatus::triggerFullSync()
{
    if (!m_sync)
        return;
    detached(awaitReportingFailure(runFullSync(), QStringLiteral("Error al iniciar sincronización completa: "),
                                   QStringLiteral("Error al iniciar sincronización")),
             QStringLiteral("triggerFullSync"));
}

QCoro::Task<void> FrameSyncStatus::runFullSync()
{
    QPointer<FrameSyncStatus> self(this);
    // The local shared pointer keeps the service alive while the dialog and the synchronisation
    // are awaited, even if this object goes away meanwhile.
    std::shared_ptr<SyncService> sync = m_sync;
    // A run in progress and a missing connection are each answered with a message before the user
    // is asked to confirm.
    if (m_isSyncing) {
        co_await showCustomSnackbar(QStringLiteral("Sincronización en progreso..."), SnackbarType::info);
        co_return;
    }
    if (!m_connectivity || !m_connectivity->isConnected()) {
        co_await showCustomSnackbar(QStringLiteral("Sin conexión a internet para sincronizar"), SnackbarType::error);
        co_return;
    }
    const bool confirmed = co_await ConfirmDialog::show(QStringLiteral("Sincronizar"),
                                                        QStringLiteral("¿Desea sincronizar todos los datos?"), {},
                                                        QStringLiteral("Sincronizar"));
    if (!confirmed || !self)
        co_return;
    co_await sync->startFullBackgroundSync();
}
