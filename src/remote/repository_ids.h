#pragma once

#include <QString>

#include <optional>

// The ids and sync states that the repositories read alike.
namespace RepositoryIds {

inline const QString Synced = QStringLiteral("SYNCED");
inline const QString PendingCreate = QStringLiteral("PENDING_CREATE");
inline const QString PendingUpdate = QStringLiteral("PENDING_UPDATE");
inline const QString PendingDelete = QStringLiteral("PENDING_DELETE");

// The id when it is greater than 0; none otherwise.
std::optional<qint64> positive(const std::optional<qint64> &id);

// The back-office id of a record received from the back office: its remote
// id, else the id the back office gave it.
std::optional<qint64> backOfficeId(const std::optional<qint64> &remoteId, const std::optional<qint64> &id);

} // namespace RepositoryIds
