#include "sync_reloads.h"

#include "ui/cashes/cashes_controller.h"
#include "ui/categories/categories_controller.h"
#include "ui/customers/customers_controller.h"
#include "ui/documents/documents_controller.h"
#include "ui/items/items_controller.h"
#include "ui/pos/pos_controller.h"
#include "ui/quotations/quotations_controller.h"

#include "core/container.h"
#include "core/coro_helpers.h"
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

// On `signal` of the synchronisation, the wired controller's `reload`, not
// awaited (its failure logged with `failure`).
template<typename Controller, typename Signal>
QMetaObject::Connection reloadOn(SyncService *sync, Signal signal, QObject *context,
                                 QCoro::Task<void> (Controller::*reload)(), const QString &failure)
{
    return QObject::connect(sync, signal, context, [reload, failure] {
        if (auto controller = wired<Controller>())
            detached((controller.get()->*reload)(), failure);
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
    m_connections << connect(sync, &SyncService::categoriesRefreshRequested, this, [](const QString &searchQuery) {
        if (auto categories = wired<CategoriesController>()) {
            if (!searchQuery.isEmpty())
                categories->setSearchQuery(searchQuery);
            detached(categories->refreshData(), QStringLiteral("Error al refrescar categorías"));
        }
    });
    m_connections << reloadOn(sync, &SyncService::customersRefreshRequested, this, &CustomersController::refreshData,
                              QStringLiteral("Error al refrescar clientes"));
    m_connections << reloadOn(sync, &SyncService::itemsRefreshRequested, this, &ItemsController::refreshData,
                              QStringLiteral("Error al refrescar items"));
    m_connections << reloadOn(sync, &SyncService::posItemsRefreshRequested, this, &PosController::refreshData,
                              QStringLiteral("Error al refrescar items"));
    m_connections << reloadOn(sync, &SyncService::documentsRefreshRequested, this,
                              &DocumentsController::reloadShownDocuments,
                              QStringLiteral("Error al recargar documentos"));
    m_connections << reloadOn(sync, &SyncService::cashesRefreshRequested, this, &CashesController::refreshData,
                              QStringLiteral("Error al cargar cajas"));
    m_connections << connect(sync, &SyncService::openCashCheckRequested, this, [] {
        if (auto pos = wired<PosController>())
            detached(pos->cashGate()->recheckOpenCashQuietly(), QStringLiteral("Error verificando estado de caja"));
    });
    m_connections << connect(sync, &SyncService::quotationsRefreshRequested, this, [] {
        if (auto quotations = wired<QuotationsController>())
            quotations->refresh(false, false);
    });
}
