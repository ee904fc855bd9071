#include "data_changes.h"

#include "logger.h"

#include <iterator>

DataChanges::DataChanges(QObject *parent) : QObject(parent) {}

DataChanges &DataChanges::instance()
{
    static DataChanges *changes = new DataChanges();
    return *changes;
}

void DataChanges::onChanged(Kind kind, QObject *receiver, Reload reload)
{
    m_listeners.append({kind, receiver, std::move(reload)});
}

QCoro::Task<void> DataChanges::changed(Kind kind)
{
    // The signal each kind of data announces, in the order of Kind.
    static constexpr void (DataChanges::*kSignals[])() = {
        &DataChanges::documentsChanged, &DataChanges::cashSessionsChanged, &DataChanges::itemsChanged,
        &DataChanges::categoriesChanged, &DataChanges::customersChanged, &DataChanges::quotationsChanged,
    };
    static_assert(std::size(kSignals) == std::size_t(Kind::quotations) + 1);
    emit(this->*kSignals[std::size_t(kind)])();
    m_listeners.removeIf([](const Listener &listener) { return !listener.receiver; });
    // A copy: a reload may register or drop listeners while it runs.
    const QList<Listener> listeners = m_listeners;
    for (const Listener &listener : listeners) {
        if (listener.kind != kind || !listener.receiver)
            continue;
        try {
            co_await listener.reload();
        } catch (...) {
            Logger::shared()->error(QStringLiteral("Error al recargar datos cambiados: ")
                                    + Logger::describeCurrentException());
        }
    }
}

void DataChanges::salePreferenceStored(SalePreference which)
{
    emit salePreferenceChanged(which);
}

void DataChanges::setOpenSessionCheck(QObject *receiver, OpenSessionCheck check)
{
    m_gate = receiver;
    m_openSessionCheck = std::move(check);
}

QCoro::Task<std::optional<bool>> DataChanges::openSessionChanged()
{
    if (!m_gate || !m_openSessionCheck)
        co_return std::nullopt;
    const OpenSessionCheck check = m_openSessionCheck;
    co_return co_await check();
}
