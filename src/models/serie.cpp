#include "serie.h"

#include "value_readers.h"

namespace {

QString syncStatusOf(const QVariant &v)
{
    if (isNullValue(v))
        return QStringLiteral("SYNCED");
    return readStringStrict(v, QStringLiteral("sync_status"));
}

} // namespace

Serie Serie::fromMap(const QVariantMap &map)
{
    Serie s;
    s.id = parseIntStrict(map.value(QStringLiteral("id")));
    s.remoteId = parseIntStrict(map.value(QStringLiteral("remote_id")));
    s.establishmentId = parseIntStrictOr(map.value(QStringLiteral("establishment_id")), 1);
    s.documentTypeId = readStringStrict(map.value(QStringLiteral("document_type_id")), QStringLiteral("document_type_id"));
    s.number = readStringStrict(map.value(QStringLiteral("number")), QStringLiteral("number"));
    s.contingency = parseBoolStrict(map.value(QStringLiteral("contingency")));
    s.createdAt = readIsoDateRequired(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
    s.updatedAt = readIsoDateRequired(map.value(QStringLiteral("updated_at")), QStringLiteral("updated_at"));
    s.correlative = parseIntStrictOr(map.value(QStringLiteral("correlative")), 1);
    s.around = parseIntStrictOr(map.value(QStringLiteral("around")), 1);
    s.syncStatus = syncStatusOf(map.value(QStringLiteral("sync_status")));
    return s;
}

QVariantMap Serie::toMapForDb() const
{
    QVariantMap m;
    if (id)
        m.insert(QStringLiteral("id"), *id);
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("establishment_id"), establishmentId);
    m.insert(QStringLiteral("document_type_id"), documentTypeId);
    m.insert(QStringLiteral("number"), number);
    m.insert(QStringLiteral("contingency"), dbBool(contingency));
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("correlative"), correlative);
    m.insert(QStringLiteral("around"), around);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap Serie::toMapForApi() const
{
    QVariantMap m;
    if (remoteId)
        m.insert(QStringLiteral("id"), *remoteId);
    m.insert(QStringLiteral("establishment_id"), establishmentId);
    m.insert(QStringLiteral("document_type_id"), documentTypeId);
    m.insert(QStringLiteral("number"), number);
    m.insert(QStringLiteral("contingency"), contingency);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("correlative"), correlative);
    m.insert(QStringLiteral("around"), around);
    m.insert(QStringLiteral("sync_status"), syncStatus);
    return m;
}

QVariantMap Serie::toMapForApiLocal() const
{
    QVariantMap m;
    m.insert(QStringLiteral("id"), nullable(id));
    m.insert(QStringLiteral("remote_id"), nullable(remoteId));
    m.insert(QStringLiteral("establishment_id"), establishmentId);
    m.insert(QStringLiteral("document_type_id"), documentTypeId);
    m.insert(QStringLiteral("number"), number);
    m.insert(QStringLiteral("contingency"), contingency);
    m.insert(QStringLiteral("created_at"), isoText(createdAt));
    m.insert(QStringLiteral("updated_at"), isoText(updatedAt));
    m.insert(QStringLiteral("correlative"), correlative);
    m.insert(QStringLiteral("around"), around);
    return m;
}

Serie Serie::copyWith(std::optional<qint64> newId, std::optional<QString> newSyncStatus) const
{
    Serie s = *this;
    if (newId)
        s.id = newId;
    if (newSyncStatus)
        s.syncStatus = *newSyncStatus;
    return s;
}
