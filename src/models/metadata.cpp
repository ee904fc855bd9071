/*
 * Converts paging metadata to and from a map. Reading goes field by field through helpers that
 * accept two spellings of a count or flag key and supply defaults for absent values, while a value
 * of the wrong kind throws. fromJson turns whatever is thrown into one exception type.
 */
#include "metadata.h"

#include "api_response.h"
#include "app_exception.h"
#include "value_readers.h"

namespace {

// The camel-case key first; a missing or null one falls back to Pascal case.
QVariant camelOrPascal(const QVariantMap &json, const QString &camel)
{
    const QVariant first = json.value(camel);
    if (!isNullValue(first))
        return first;
    // Only the first letter changes, so "totalCount" is retried as "TotalCount". The key must not
    // be empty, because its first character is accessed.
    QString pascal = camel;
    pascal[0] = pascal[0].toUpper();
    return json.value(pascal);
}

qint64 readCount(const QVariantMap &json, const QString &key, qint64 fallback)
{
    // The fallback covers a missing or null count only; a value of another kind throws instead of
    // silently becoming the default.
    return readIntStrict(camelOrPascal(json, key), key).value_or(fallback);
}

bool readFlag(const QVariantMap &json, const QString &key)
{
    const QVariant v = camelOrPascal(json, key);
    if (isNullValue(v))
        return false;
    // Checked before toBool(), which would convert a text such as "yes" to true.
    if (!isBoolValue(v))
        throwShapeError(key, "un booleano");
    return v.toBool();
}

} // namespace

Metadata Metadata::fromJson(const QVariantMap &json)
{
    try {
        Metadata m;
        m.totalCount = readCount(json, QStringLiteral("totalCount"), 0);
        m.pageSize = readCount(json, QStringLiteral("pageSize"), 10);
        m.currentPage = readCount(json, QStringLiteral("currentPage"), 1);
        m.totalPages = readCount(json, QStringLiteral("totalPages"), 1);
        m.hasNextPage = readFlag(json, QStringLiteral("hasNextPage"));
        m.hasPreviousPage = readFlag(json, QStringLiteral("hasPreviousPage"));
        m.totalAmount = readDoubleStrict(json.value(QStringLiteral("totalAmount")), QStringLiteral("totalAmount"));
        return m;
    } catch (...) {
        // Callers have a single type to catch, whichever field failed, and the partly filled
        // object is discarded.
        throw FormatException(QStringLiteral("Error parsing Metadata: ") + EnvelopeFormat::currentErrorText());
    }
}

QVariantMap Metadata::toJson() const
{
    QVariantMap out{
        {QStringLiteral("totalCount"), totalCount},
        {QStringLiteral("pageSize"), pageSize},
        {QStringLiteral("currentPage"), currentPage},
        {QStringLiteral("totalPages"), totalPages},
        {QStringLiteral("hasNextPage"), hasNextPage},
        {QStringLiteral("hasPreviousPage"), hasPreviousPage},
    };
    // A NaN is not 0 and is written too.
    if (totalAmount != 0.0)
        out.insert(QStringLiteral("totalAmount"), totalAmount);
    return out;
}
