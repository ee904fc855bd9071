#pragma once

#include "record_fields.h"

// The kinds of field of the code catalogues (catalogs.h, person_types.h).
// Each reads an element of the back office's catalogue object
// (FieldSource::Api) and a stored row (FieldSource::Row) by its own rule, and
// writes the row.
namespace catalogFields {

// "remote_id" of a row whose code is `code` (see catalogs.cpp).
QString remoteCode(const QVariantMap &row, const QString &code);
// A stored flag is true only when it holds the number 1.
bool equalsOne(const QVariant &v);
// null gives the current local time; otherwise ISO-8601 text or a failure.
DateTime dateOrNow(const QVariant &v, const QString &key);

// The entry's text code: "id", and "remote_id" the same code (see remoteCode
// for the row). The element may leave "id" null (""), the row must hold text.
template<typename C>
Field<C> code()
{
    const QString id = QStringLiteral("id");
    Field<C> f;
    f.read = [id](C &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Api) {
            c.id = readStringStrict(map.value(id), id);
            c.remoteId = c.id;
        } else {
            c.id = readTextRequired(map.value(id), id);
            c.remoteId = remoteCode(map, c.id);
        }
    };
    f.write = [id](const C &c, FieldWriter, QVariantMap &out) {
        out.insert(id, c.id);
        out.insert(QStringLiteral("remote_id"), c.remoteId);
    };
    return f;
}

// Text: the element may leave it null (""), the row must hold text.
template<typename C>
Field<C> text(const QString &key, QString C::*member)
{
    return fields::bySource(key, member, readTextRequired, readStringStrict,
                            fields::asHeld);
}

// A flag: a boolean or null in the element, 1 for true in the row; the row
// stores 0/1, none as 0.
template<typename C>
Field<C> flag(const QString &key, std::optional<bool> C::*member)
{
    return fields::bySource(
        key, member, [](const QVariant &v, const QString &) { return std::optional<bool>(equalsOne(v)); },
        readBoolOrNullStrict,
        [](const std::optional<bool> &v, FieldWriter) { return QVariant(dbBool(v.value_or(false))); });
}

// Creation and update dates: "createdAt"/"updatedAt" in the element (null
// gives now), "created_at"/"updated_at" in the row, where "updated_at" may
// be null (never changed since it was stored: the entry was last changed
// when it was created).
template<typename C>
Field<C> dates()
{
    Field<C> f;
    f.read = [](C &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Api) {
            c.createdAt = dateOrNow(map.value(QStringLiteral("createdAt")), QStringLiteral("createdAt"));
            c.updatedAt = dateOrNow(map.value(QStringLiteral("updatedAt")), QStringLiteral("updatedAt"));
            return;
        }
        c.createdAt = readIsoDateRequired(map.value(QStringLiteral("created_at")), QStringLiteral("created_at"));
        const QVariant updated = map.value(QStringLiteral("updated_at"));
        c.updatedAt = isNullValue(updated) ? c.createdAt : readIsoDateRequired(updated, QStringLiteral("updated_at"));
    };
    f.write = [](const C &c, FieldWriter, QVariantMap &out) {
        out.insert(QStringLiteral("created_at"), isoText(c.createdAt));
        out.insert(QStringLiteral("updated_at"), isoText(c.updatedAt));
    };
    return f;
}

// The row's "sync_status", which must be text; an element's is never read.
template<typename C>
Field<C> rowSyncStatus()
{
    const QString key = QStringLiteral("sync_status");
    Field<C> f;
    f.read = [key](C &c, const QVariantMap &map, FieldSource source) {
        if (source == FieldSource::Row)
            c.syncStatus = readTextRequired(map.value(key), key);
    };
    f.write = [key](const C &c, FieldWriter, QVariantMap &out) { out.insert(key, c.syncStatus); };
    return f;
}

} // namespace catalogFields
