#include "inventory_configuration.h"

#include "value_readers.h"

InventoryConfiguration InventoryConfiguration::fromMap(const QVariantMap &map)
{
    InventoryConfiguration c;
    c.id = parseIntStrict(map.value(QStringLiteral("id")));
    c.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    c.stockControl = parseBoolStrict(map.value(QStringLiteral("stock_control")));
    c.createdAt = parseDateTimeD(map.value(QStringLiteral("created_at")));
    c.updatedAt = parseDateTimeD(map.value(QStringLiteral("updated_at")));
    c.manualLotesOutput = parseBoolStrict(map.value(QStringLiteral("manual_lotes_output")));
    const QVariant sync = map.value(QStringLiteral("sync_status"));
    if (!isNullValue(sync))
        c.syncStatus = readStringStrict(sync, QStringLiteral("sync_status"));
    return c;
}

QVariantMap InventoryConfiguration::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("stock_control"), dbBool(stockControl));
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("manual_lotes_output"), dbBool(manualLotesOutput));
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap InventoryConfiguration::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("stock_control"), stockControl);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("manual_lotes_output"), manualLotesOutput);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

InventoryConfiguration InventoryConfiguration::copyWith(std::optional<qint64> newId) const
{
    InventoryConfiguration c = *this;
    if (newId)
        c.id = newId;
    c.syncStatus = QStringLiteral("PENDING_UPDATE");
    return c;
}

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
