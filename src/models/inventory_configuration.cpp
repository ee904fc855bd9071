/*
 * Ties the two inventory switches, with their ids, dates and sync state, to the keys they travel
 * under, so that one table serves the inherited reader and writers through fieldTable(). copyWith
 * hands back a separate copy marked as waiting for an update, and toString gives a short readable
 * form.
 */
#include "inventory_configuration.h"

#include "record_fields.h"

namespace {

using namespace fields;

const FieldTable<InventoryConfiguration> kInventoryFields{
    ids(&InventoryConfiguration::id, &InventoryConfiguration::remoteId),
    flag("stock_control", &InventoryConfiguration::stockControl),
    looseDate("created_at", &InventoryConfiguration::createdAt),
    looseDate("updated_at", &InventoryConfiguration::updatedAt),
    flag("manual_lotes_output", &InventoryConfiguration::manualLotesOutput),
    syncStatus(&InventoryConfiguration::syncStatus),
};

} // namespace

const FieldTable<InventoryConfiguration> &InventoryConfiguration::fieldTable() { return kInventoryFields; }
// The arguments must match the base class in the header, since another mask names a different
// type.
template struct TableRecord<InventoryConfiguration, ToRow | ToLocal>;

InventoryConfiguration InventoryConfiguration::copyWith(std::optional<qint64> newId) const
{
    return pendingUpdateCopy(*this, newId);
}

// Both dates are left out. An unset id with remote id 7 prints as "id: null, remoteId: 7".
QString InventoryConfiguration::toString() const
{
    const auto number = [](const std::optional<qint64> &v) {
        return v ? QString::number(*v) : QStringLiteral("null");
    };
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("InventoryConfiguration(id: ") + number(id) + QStringLiteral(", remoteId: ")
        + number(remoteId) + QStringLiteral(", stockControl: ") + flag(stockControl)
        + QStringLiteral(", manualLotesOutput: ") + flag(manualLotesOutput) + QStringLiteral(", syncStatus: ")
        + syncStatus + QLatin1Char(')');
}
