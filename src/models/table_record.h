#pragma once

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Json {
class RecordSink;
}

// The reader and writers of a record that states its fields once, as a
// FieldTable (see record_fields.h). The record derives from one of the bases
// below and declares `static const FieldTable<R> &fieldTable();`; its source
// file defines the table and instantiates the base once
// (`template struct TableRecord<R, ...>;`), so that callers see only these
// declarations and never the table.

template<typename R>
class FieldTable;

// Reads a list's records straight from a JSON text's values (see
// Json::readPage): the sink to hand the list to, and the taking of the
// records it read. Without a sink the records are read from their maps.
template<typename R>
struct DirectReader
{
    std::unique_ptr<Json::RecordSink> sink;
    std::function<QList<R>()> take;
};

// The writers of a record. `ToRow` is the stored row (flags as 0/1), `ToApi`
// the back-office form (the back office's id under "id"), `ToLocal` the local
// server's form (both ids). A field lists the writers it goes to; a record
// lists the writers it has.
enum FieldWriter : unsigned { ToRow = 1, ToApi = 2, ToLocal = 4, ToAll = ToRow | ToApi | ToLocal };

// A record read from a row or a JSON object by `fromMap`, with the writers
// named in `Writers`: `toMapForDb` (the row), `toMapForApi` (the back office)
// and `toMapForApiLocal` (the local server).
template<typename R, unsigned Writers = ToAll>
struct TableRecord
{
    static R fromMap(const QVariantMap &map);
    // Records read as fromMap reads their maps (no sink when the record's
    // table cannot).
    static DirectReader<R> directReader();
    QVariantMap toMapForDb() const
        requires((Writers & ToRow) != 0);
    QVariantMap toMapForApi() const
        requires((Writers & ToApi) != 0);
    QVariantMap toMapForApiLocal() const
        requires((Writers & ToLocal) != 0);

    bool operator==(const TableRecord &) const = default;
};

// A record of one form: `fromMap` reads it (as a stored row), `toMap` writes
// it. An entry of a code catalogue (CatalogRecord) also reads an element of
// the back office's catalogue object, with `fromApi`.
template<typename R, bool FromApi = false>
struct MapRecord
{
    static R fromApi(const QVariantMap &map)
        requires FromApi;
    static R fromMap(const QVariantMap &map);
    QVariantMap toMap() const;

    bool operator==(const MapRecord &) const = default;
};

template<typename R>
using CatalogRecord = MapRecord<R, true>;
