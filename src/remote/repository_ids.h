#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <optional>

// The ids and sync states that the repositories read alike.
namespace RepositoryIds {

inline const QString Synced = QStringLiteral("SYNCED");
inline const QString PendingCreate = QStringLiteral("PENDING_CREATE");
inline const QString PendingUpdate = QStringLiteral("PENDING_UPDATE");
inline const QString PendingDelete = QStringLiteral("PENDING_DELETE");

// The id when it is greater than 0; none otherwise.
std::optional<qint64> positive(const std::optional<qint64> &id);

// The whole number of a value (a number or its text) when it is greater
// than 0; none otherwise.
std::optional<qint64> positiveId(const QVariant &value);

// The back-office id of a record received from the back office: its remote
// id, else the id the back office gave it.
std::optional<qint64> backOfficeId(const std::optional<qint64> &remoteId, const std::optional<qint64> &id);

// Whether a field of a record the back office holds has the value this
// device sent under a creation's key: texts compared trimmed, whole numbers
// as numbers ("5", 5 and 5.0 alike); an empty value matches nothing.
bool sameKeyValue(const QVariant &held, const QVariant &sent);

// The back-office id of a record found by a creation's key: its
// "remote_id" when the back office sends one, else its "id".
std::optional<qint64> heldRecordId(const QVariantMap &held);

// The customer stored here under `customerId`, as a sale or a quotation
// naming it goes to the back office: its back-office id when it has one,
// and whether it was made here and still waits for its own push (no
// back-office id yet and pending), so that what names it waits too. A
// customer not stored here gives neither.
struct StoredCustomer {
    std::optional<qint64> backOfficeId;
    bool waits = false;
};
StoredCustomer storedCustomer(QSqlDatabase db, qint64 customerId);

// Whether the stored header of a document or quotation is still the one a
// push's list read (same sync state, state type, stamp and back-office id):
// otherwise it changed since and is left to a later pass.
template<typename Record>
bool sameAsListed(const QVariantMap &row, const Record &listed)
{
    const Record stored = Record::fromMap(row);
    const bool sameStamp = stored.updatedAt.has_value() == listed.updatedAt.has_value()
        && (!stored.updatedAt || (*stored.updatedAt <=> *listed.updatedAt) == 0);
    return stored.syncStatus == listed.syncStatus && stored.stateTypeId == listed.stateTypeId && sameStamp
        && positive(stored.remoteId) == positive(listed.remoteId);
}

// The stored row of a record a push's list read, while `same` finds it
// unchanged since; none once it changed or went (a later pass sends it).
template<typename Store, typename Record>
std::optional<QVariantMap> listedRow(Store &store, const Record &listed,
                                     bool (*same)(const QVariantMap &, const Record &) = &sameAsListed<Record>)
{
    std::optional<QVariantMap> row = store.rowById(listed.id.value_or(0));
    if (!row || !same(*row, listed))
        return std::nullopt;
    return row;
}

} // namespace RepositoryIds
