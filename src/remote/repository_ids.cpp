#include "repository_ids.h"

std::optional<qint64> RepositoryIds::positive(const std::optional<qint64> &id)
{
    if (id && *id > 0)
        return id;
    return std::nullopt;
}

std::optional<qint64> RepositoryIds::positiveId(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

std::optional<qint64> RepositoryIds::backOfficeId(const std::optional<qint64> &remoteId,
                                                  const std::optional<qint64> &id)
{
    if (auto remote = positive(remoteId))
        return remote;
    return positive(id);
}
