#include "repository_ids.h"

std::optional<qint64> RepositoryIds::positive(const std::optional<qint64> &id)
{
    if (id && *id > 0)
        return id;
    return std::nullopt;
}

std::optional<qint64> RepositoryIds::backOfficeId(const std::optional<qint64> &remoteId,
                                                  const std::optional<qint64> &id)
{
    if (auto remote = positive(remoteId))
        return remote;
    return positive(id);
}
