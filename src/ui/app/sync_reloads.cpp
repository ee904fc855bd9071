#include "sync_reloads.h"

#include "ui/pos/pos_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
#include "core/data_changes.h"
#include "remote/sync_service.h"

namespace {

// The controller of a screen that is wired now (registered with an
// instance); null otherwise. A lazy registration is never built for a reload.
template<typename T>
std::shared_ptr<T> wired()
{
    if (!Container::hasInstance<T>())
        return nullptr;
    return Container::findOrNull<T>();
}

// On `signal` of the synchronisation, data of `kind` changed: announced,
// not awaited.
template<typename Signal>
QMetaObject::Connection announceOn(SyncService *sync, Signal signal, QObject *context, DataChanges::Kind kind)
{
    return QObject::connect(sync, signal, context, [kind] {
        detached(DataChanges::instance().changed(kind), QStringLiteral("Error al recargar datos sincronizados"));
    });
}

} // namespace

SyncReloads::SyncReloads(QObject *parent) : QObject(parent) {}

SyncReloads::~SyncReloads()
{
    for (const auto &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

void SyncReloads::attach()
{
    if (!Container::hasInstance<SyncService>())
        return;
    auto sync = Container::findOrNull<SyncService>();
    if (!sync || sync.get() == m_sync.data())
        return;
    for (const auto &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_sync = sync.get();
    connectTo(sync.get());
}

void SyncReloads::connectTo(SyncService *sync)
{
    using Kind = DataChanges::Kind;
    m_connections << announceOn(sync, &SyncService::categoriesRefreshRequested, this, Kind::categories);
    m_connections << announceOn(sync, &SyncService::customersRefreshRequested, this, Kind::customers);
    // The items' announcement reloads the sale screen's catalogue as well:
    // its own request (always asked with this one) would only run it again.
    m_connections << announceOn(sync, &SyncService::itemsRefreshRequested, this, Kind::items);
    m_connections << announceOn(sync, &SyncService::documentsRefreshRequested, this, Kind::documents);
    m_connections << announceOn(sync, &SyncService::cashesRefreshRequested, this, Kind::cashSessions);
    m_connections << connect(sync, &SyncService::openCashCheckRequested, this, [] {
        if (auto pos = wired<PosController>())
            detached(pos->cashGate()->recheckOpenCashQuietly(), QStringLiteral("Error verificando estado de caja"));
    });
    m_connections << announceOn(sync, &SyncService::quotationsRefreshRequested, this, Kind::quotations);
}
