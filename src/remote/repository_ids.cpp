/*
 * Applies one rule to ids from records, replies and stored rows: an id counts only when it is
 * greater than 0, so null, 0 and negative numbers read as none. The record lookups build on it,
 * trying the remote id before the plain one, and the customer lookup reads the persons table
 * through the caller's connection.
 */
#include "repository_ids.h"

#include "local/sql.h"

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
    // Parsing the text serves numbers and strings alike; the text "5.0" is not a whole number here
    // and gives none.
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

bool RepositoryIds::sameKeyValue(const QVariant &held, const QVariant &sent)
{
    const QString a = held.isNull() ? QString() : held.toString().trimmed();
    const QString b = sent.isNull() ? QString() : sent.toString().trimmed();
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    // Reached only when the texts differ: "05" and "5" still match as numbers, while "A1" and "a1"
    // do not parse and stay different.
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB && x == y;
}

std::optional<qint64> RepositoryIds::heldRecordId(const QVariantMap &held)
{
    if (const auto remote = positiveId(held.value(QStringLiteral("remote_id"))))
        return remote;
    return positiveId(held.value(QStringLiteral("id")));
}

RepositoryIds::StoredCustomer RepositoryIds::storedCustomer(QSqlDatabase db, qint64 customerId)
{
    if (customerId <= 0)
        return {};
    const auto person =
        Sql::selectOne(db, QStringLiteral("SELECT remote_id, sync_status FROM persons WHERE id = ?"), {customerId});
    if (!person)
        return {};
    const qint64 remote = person->value(QStringLiteral("remote_id")).toLongLong();
    if (remote > 0)
        return {remote, false};
    // Without a back-office id, every state other than "SYNCED" counts as waiting.
    return {std::nullopt, person->value(QStringLiteral("sync_status")).toString() != Synced};
}
