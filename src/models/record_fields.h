#pragma once

#include "table_record.h"
#include "value_readers.h"

#include "core/json_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A record's fields as one table: for each field its key, the member it
// fills, its kind (how a value is read and how it is written) and the
// writers it goes to. One generic reader and one generic writer walk the
// table, so a record states its shape once instead of in every reader and
// writer. What truly differs between a record's writers (a key that only
// one of them sends, a value computed from two members) stays in code beside
// the table, where a reader of the record sees it.
//
// Fields are read in table order, so when several values are wrong the
// first field of the table names the error.

// The value under `key` in `map`, an invalid value when there is none: a
// reference into the map, without the copy QMap::value makes.
inline const QVariant &valueAt(const QVariantMap &map, const QString &key)
{
    static const QVariant none;
    const auto found = map.constFind(key);
    return found == map.cend() ? none : *found;
}

// Where a map came from: a stored row, or a back-office / local-server
// object. Most kinds read both alike.
enum class FieldSource { Row, Api };

template<typename R>
class TableSink;

template<typename R>
struct Field
{
    using Value = std::function<QVariant(const R &, FieldWriter)>;

    // Reads the field from a map: `read(r, map, source)`. A reader made by
    // `ofKeys` reads nothing but the values under its keys, and says so
    // (`keys`, `values`); one made by `ofChildren` reads a list of child
    // records under one key. A table whose readers all say so also reads a
    // record straight from those values, without its map (TableSink).
    // Giving a field another reader function forgets that.
    class Reader
    {
    public:
        using Fn = std::function<void(R &, const QVariantMap &, FieldSource)>;
        // The values under keys(), in their order; an invalid value for a
        // missing key.
        using Values = const QVariant *const *;
        using ValuesFn = std::function<void(R &, Values, FieldSource)>;
        static constexpr int MaxKeys = 4;
        // A children list's reading without maps: a sink of the children,
        // and the move of its records into the member (none: no list).
        struct Children
        {
            std::function<std::unique_ptr<Json::RecordSink>()> sink;
            std::function<void(R &, Json::RecordSink *)> take;
        };

        Reader() = default;
        Reader(std::nullptr_t) {}
        template<typename F>
            requires(!std::is_same_v<std::decay_t<F>, Reader>
                     && std::is_invocable_v<F &, R &, const QVariantMap &, FieldSource>)
        Reader(F fn)
            : m_fn(std::move(fn))
        {
        }

        // Reads `read(r, values, source)` from the values under `keys`
        // (at most MaxKeys).
        template<typename ReadValues>
        static Reader ofKeys(QStringList keys, ReadValues read)
        {
            Q_ASSERT(keys.size() >= 1 && keys.size() <= MaxKeys);
            Reader r([keys, read](R &record, const QVariantMap &map, FieldSource source) {
                std::array<const QVariant *, MaxKeys> values{};
                for (qsizetype i = 0; i < keys.size(); ++i)
                    values[std::size_t(i)] = &valueAt(map, keys[i]);
                read(record, values.data(), source);
            });
            r.m_keys = std::move(keys);
            r.m_values = std::move(read);
            return r;
        }

        // The records of type T under `key`, as readChildMaps reads them.
        template<typename T>
        static Reader ofChildren(const QString &key, QList<T> R::*member);

        void operator()(R &r, const QVariantMap &map, FieldSource source) const { m_fn(r, map, source); }
        explicit operator bool() const { return bool(m_fn); }
        const QStringList &keys() const { return m_keys; }
        const ValuesFn &values() const { return m_values; }
        const Children *children() const { return m_children.get(); }

    private:
        Fn m_fn;
        QStringList m_keys;
        ValuesFn m_values;
        std::shared_ptr<const Children> m_children;
    };

    // Writes the field into a map: `write(r, writer, out)`. A field made by
    // `make` writes one value under one key, and says so (`value`, `key`):
    // its table then writes it without searching the map for its place.
    // Giving a field another writer function forgets that.
    class Writer
    {
    public:
        using Fn = std::function<void(const R &, FieldWriter, QVariantMap &)>;

        Writer() = default;
        Writer(std::nullptr_t) {}
        template<typename F>
            requires(!std::is_same_v<std::decay_t<F>, Writer> && std::is_invocable_v<F &, const R &, FieldWriter, QVariantMap &>)
        Writer(F fn)
            : m_fn(std::move(fn))
        {
        }
        // Writes `value(r, writer)` under `key`.
        static Writer ofValue(const QString &key, Value value)
        {
            Writer w([key, value](const R &r, FieldWriter writer, QVariantMap &out) { out.insert(key, value(r, writer)); });
            w.m_key = key;
            w.m_value = std::move(value);
            return w;
        }

        void operator()(const R &r, FieldWriter writer, QVariantMap &out) const { m_fn(r, writer, out); }
        explicit operator bool() const { return bool(m_fn); }
        // The one value written and its key, for a writer made by ofValue.
        const Value &value() const { return m_value; }
        const QString &key() const { return m_key; }

    private:
        Fn m_fn;
        Value m_value;
        QString m_key;
    };

    Reader read;                // empty: the field is not read
    Writer write;               // empty: the field is not written
    unsigned writers = ToAll;
    QString key;                // the one key it writes, when it has one

    // The same field, sent only by the given writers.
    Field in(unsigned only) const
    {
        Field f = *this;
        f.writers = only;
        return f;
    }
    // The same field, written but never read.
    Field writeOnly() const
    {
        Field f = *this;
        f.read = nullptr;
        return f;
    }
    // The same field, read but never written.
    Field readOnly() const
    {
        Field f = *this;
        f.write = nullptr;
        return f;
    }
    // The same field, written as `value` gives it to the writer `only`.
    Field writtenFor(FieldWriter only, std::function<QVariant(const R &)> value) const
    {
        Field f = *this;
        f.write = [write = write, key = key, only, value](const R &r, FieldWriter w, QVariantMap &out) {
            if (w == only)
                out.insert(key, value(r));
            else
                write(r, w, out);
        };
        return f;
    }
    // The same field, with `fallback` where the JSON forms would send null
    // (the row keeps null).
    Field jsonOr(const QVariant &fallback) const
    {
        Field f = *this;
        f.write = [write = write, key = key, fallback](const R &r, FieldWriter w, QVariantMap &out) {
            write(r, w, out);
            if (w != ToRow && isNullValue(out.value(key)))
                out.insert(key, fallback);
        };
        return f;
    }
};

// Fields that several records share (the totals of a sale...), written once
// and spliced into each record's table where they stand.
template<typename R>
using FieldGroup = std::vector<Field<R>>;

template<typename R>
class FieldTable
{
public:
    // One entry of a table: a field, or a group of fields in their order.
    struct Entry
    {
        Entry(Field<R> field)
            : fields{std::move(field)}
        {
        }
        Entry(FieldGroup<R> group)
            : fields(std::move(group))
        {
        }
        FieldGroup<R> fields;
    };

    FieldTable(std::initializer_list<Entry> entries)
    {
        for (const Entry &e : entries)
            m_fields.insert(m_fields.end(), e.fields.begin(), e.fields.end());
        for (const FieldWriter writer : {ToRow, ToApi, ToLocal})
            m_plans[slot(writer)] = planFor(writer);
        m_direct = directPlan();
    }

    // A record read from `map`, field by field in table order, from the
    // record's defaults.
    R read(const QVariantMap &map, FieldSource source = FieldSource::Row) const
    {
        R r{};
        for (const Field<R> &f : m_fields)
            if (f.read)
                f.read(r, map, source);
        return r;
    }

    // The map of the fields that go to `writer`: as if each wrote into it in
    // table order. The fields that write one value under a key of their own
    // go first, in key order, each at the map's end; the others write into
    // a map of their own, merged after them. A key written twice (where the
    // table order decides which value stays) writes the map again in table
    // order.
    QVariantMap write(const R &r, FieldWriter writer) const
    {
        const auto &plan = m_plans[slot(writer)];
        if (!plan)
            return writeInOrder(r, writer);
        QVariantMap out;
        for (const qsizetype i : plan->plain) {
            const auto &w = m_fields[i].write;
            out.insert(out.cend(), w.key(), w.value()(r, writer));
        }
        if (!plan->others.empty()) {
            QVariantMap one;
            for (const qsizetype i : plan->others) {
                one.clear();
                m_fields[i].write(r, writer, one);
                for (auto it = one.cbegin(); it != one.cend(); ++it) {
                    if (out.contains(it.key()))
                        return writeInOrder(r, writer);
                    out.insert(it.key(), it.value());
                }
            }
        }
        return out;
    }

    // The JSON text of write(r, writer), Json::encode's very bytes, written
    // value by value in key order instead of through the map (whose nodes
    // cost more than the text) when every field that goes to `writer`
    // writes one value under a key of its own; else the map's text.
    QByteArray writeJson(const R &r, FieldWriter writer) const
    {
        const auto &plan = m_plans[slot(writer)];
        if (plan && plan->others.empty()) {
            Json::ObjectWriter json;
            bool direct = true;
            for (const qsizetype i : plan->plain) {
                const auto &w = m_fields[i].write;
                if (!json.add(w.key(), w.value()(r, writer))) {
                    direct = false;
                    break;
                }
            }
            if (direct)
                return json.finish();
        }
        return Json::encode(write(r, writer));
    }

    // A sink that reads records of this table straight from JSON values,
    // each as read(map of those values, source) would; none when a field's
    // reader does not say which keys it reads, or a child table has no
    // such reading.
    std::unique_ptr<TableSink<R>> sink(FieldSource source = FieldSource::Row) const
    {
        if (!m_direct)
            return nullptr;
        std::vector<std::unique_ptr<Json::RecordSink>> children;
        for (const auto *child : m_direct->children) {
            children.push_back(child->sink());
            if (!children.back())
                return nullptr;
        }
        return std::unique_ptr<TableSink<R>>(new TableSink<R>(*this, std::move(children), source));
    }

private:
    friend class TableSink<R>;

    struct Plan
    {
        std::vector<qsizetype> plain;  // one value under a key: in key order
        std::vector<qsizetype> others; // in table order
    };

    // The reading from values: each key's place, and the reading fields in
    // table order with the slots of their keys (or their children list).
    struct StringHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Direct
    {
        struct Step
        {
            qsizetype field;
            std::vector<int> keySlots;
            int child = -1;
        };
        std::unordered_map<std::string, Json::RecordSink::Place, StringHash, std::equal_to<>> places;
        int slotCount = 0;
        std::vector<Step> steps;
        std::vector<const typename Field<R>::Reader::Children *> children;
    };

    std::optional<Direct> directPlan() const
    {
        using Place = Json::RecordSink::Place;
        Direct d;
        for (qsizetype i = 0; i < qsizetype(m_fields.size()); ++i) {
            const auto &reader = m_fields[i].read;
            if (!reader)
                continue;
            typename Direct::Step step{i, {}, -1};
            if (const auto *children = reader.children()) {
                // A children key is read by its one field only.
                const auto [at, added] = d.places.emplace(reader.keys().front().toStdString(),
                                                          Place{Place::Children, int(d.children.size())});
                if (!added)
                    return std::nullopt;
                step.child = at->second.slot;
                d.children.push_back(children);
            } else if (reader.values()) {
                for (const QString &key : reader.keys()) {
                    const auto [at, added] = d.places.emplace(key.toStdString(), Place{Place::Value, d.slotCount});
                    if (added)
                        ++d.slotCount;
                    else if (at->second.kind != Place::Value)
                        return std::nullopt;
                    step.keySlots.push_back(at->second.slot);
                }
            } else {
                return std::nullopt;
            }
            d.steps.push_back(std::move(step));
        }
        return d;
    }

    static int slot(FieldWriter writer) { return writer == ToRow ? 0 : writer == ToApi ? 1 : 2; }

    QVariantMap writeInOrder(const R &r, FieldWriter writer) const
    {
        QVariantMap out;
        for (const Field<R> &f : m_fields)
            if ((f.writers & writer) && f.write)
                f.write(r, writer, out);
        return out;
    }

    // None when two fields that write one value each name the same key.
    std::optional<Plan> planFor(FieldWriter writer) const
    {
        Plan plan;
        for (qsizetype i = 0; i < qsizetype(m_fields.size()); ++i) {
            const Field<R> &f = m_fields[i];
            if (!(f.writers & writer) || !f.write)
                continue;
            (f.write.value() ? plan.plain : plan.others).push_back(i);
        }
        const auto keyOf = [this](qsizetype i) -> const QString & { return m_fields[i].write.key(); };
        std::stable_sort(plan.plain.begin(), plan.plain.end(),
                         [&keyOf](qsizetype a, qsizetype b) { return keyOf(a) < keyOf(b); });
        for (std::size_t i = 1; i < plan.plain.size(); ++i) {
            if (keyOf(plan.plain[i - 1]) == keyOf(plan.plain[i]))
                return std::nullopt;
        }
        return plan;
    }

    FieldGroup<R> m_fields;
    std::optional<Plan> m_plans[3];
    std::optional<Direct> m_direct;
};

// Reads the records of one table straight from the values of a JSON text
// (Json::readPage), field by field in table order as FieldTable::read
// reads the map of the same values; the records read are taken in order.
template<typename R>
class TableSink : public Json::RecordSink
{
public:
    // The records of a page send their keys in one order, as a rule: the
    // key at each position of the last record is tried before the table.
    Place place(std::string_view key) override
    {
        const std::size_t at = m_keyAt++;
        if (at < m_order.size() && m_order[at].first == key)
            return m_order[at].second;
        const auto found = m_plan.places.find(key);
        const Place place = found == m_plan.places.end() ? Place{} : found->second;
        if (at < m_order.size())
            m_order[at] = {std::string(key), place};
        else if (at == m_order.size())
            m_order.emplace_back(std::string(key), place);
        return place;
    }
    void start() override
    {
        for (const int slot : m_set)
            m_values[std::size_t(slot)] = QVariant();
        m_set.clear();
        std::fill(m_seen.begin(), m_seen.end(), Seen::No);
        m_keyAt = 0;
    }
    void set(int slot, QVariant value) override
    {
        m_values[std::size_t(slot)] = std::move(value);
        m_set.push_back(slot);
    }
    RecordSink *children(int slot) override
    {
        if (m_seen[std::size_t(slot)] != Seen::No)
            return nullptr;
        m_seen[std::size_t(slot)] = Seen::List;
        return m_children[std::size_t(slot)].get();
    }
    bool noChildren(int slot) override
    {
        if (m_seen[std::size_t(slot)] != Seen::No)
            return false;
        m_seen[std::size_t(slot)] = Seen::Null;
        return true;
    }
    void finish() override
    {
        R r{};
        std::array<const QVariant *, Field<R>::Reader::MaxKeys> values{};
        for (const auto &step : m_plan.steps) {
            const auto &reader = m_table.m_fields[std::size_t(step.field)].read;
            if (step.child >= 0) {
                const auto child = std::size_t(step.child);
                reader.children()->take(r, m_seen[child] == Seen::List ? m_children[child].get() : nullptr);
                continue;
            }
            for (std::size_t k = 0; k < step.keySlots.size(); ++k)
                values[k] = &m_values[std::size_t(step.keySlots[k])];
            reader.values()(r, values.data(), m_source);
        }
        m_records.append(std::move(r));
    }

    // The records read since the last take. With `more` (the children of
    // the next record of a page come), the next list starts with room for
    // as many: a page's records have children alike.
    QList<R> take(bool more = false)
    {
        QList<R> out = std::exchange(m_records, {});
        if (more)
            m_records.reserve(out.size());
        return out;
    }

private:
    friend class FieldTable<R>;
    enum class Seen : unsigned char { No, List, Null };

    TableSink(const FieldTable<R> &table, std::vector<std::unique_ptr<Json::RecordSink>> children, FieldSource source)
        : m_table(table),
          m_plan(*table.m_direct),
          m_source(source),
          m_values(std::size_t(m_plan.slotCount)),
          m_children(std::move(children)),
          m_seen(m_children.size(), Seen::No)
    {
    }

    const FieldTable<R> &m_table;
    const typename FieldTable<R>::Direct &m_plan;
    FieldSource m_source;
    std::vector<QVariant> m_values;
    std::vector<std::unique_ptr<Json::RecordSink>> m_children;
    std::vector<Seen> m_seen;
    std::vector<int> m_set; // the slots given a value since start()
    std::vector<std::pair<std::string, Place>> m_order; // the last record's keys
    std::size_t m_keyAt = 0;
    QList<R> m_records;
};

template<typename R>
template<typename T>
typename Field<R>::Reader Field<R>::Reader::ofChildren(const QString &key, QList<T> R::*member)
{
    Reader r([key, member](R &record, const QVariantMap &map, FieldSource) {
        record.*member = readChildMaps<T>(valueAt(map, key), key);
    });
    r.m_keys = QStringList{key};
    auto children = std::make_shared<Children>();
    children->sink = [] { return std::unique_ptr<Json::RecordSink>(T::fieldTable().sink()); };
    children->take = [member](R &record, Json::RecordSink *sink) {
        record.*member = sink ? static_cast<TableSink<T> *>(sink)->take(true) : QList<T>();
    };
    r.m_children = std::move(children);
    return r;
}

// ---- the bases of table_record.h --------------------------------------------------
// Each reads or writes through the record's one table.

template<typename R, unsigned Writers>
R TableRecord<R, Writers>::fromMap(const QVariantMap &map)
{
    return R::fieldTable().read(map);
}

template<typename R, unsigned Writers>
DirectReader<R> TableRecord<R, Writers>::directReader()
{
    DirectReader<R> reader;
    std::unique_ptr<TableSink<R>> sink = R::fieldTable().sink();
    if (!sink)
        return reader;
    TableSink<R> *records = sink.get();
    reader.take = [records] { return records->take(); };
    reader.sink = std::move(sink);
    return reader;
}

template<typename R, unsigned Writers>
QVariantMap TableRecord<R, Writers>::toMapForDb() const
    requires((Writers & ToRow) != 0)
{
    return R::fieldTable().write(static_cast<const R &>(*this), ToRow);
}

template<typename R, unsigned Writers>
QVariantMap TableRecord<R, Writers>::toMapForApi() const
    requires((Writers & ToApi) != 0)
{
    return R::fieldTable().write(static_cast<const R &>(*this), ToApi);
}

template<typename R, unsigned Writers>
QVariantMap TableRecord<R, Writers>::toMapForApiLocal() const
    requires((Writers & ToLocal) != 0)
{
    return R::fieldTable().write(static_cast<const R &>(*this), ToLocal);
}

template<typename R, bool FromApi>
R MapRecord<R, FromApi>::fromApi(const QVariantMap &map)
    requires FromApi
{
    return R::fieldTable().read(map, FieldSource::Api);
}

template<typename R, bool FromApi>
R MapRecord<R, FromApi>::fromMap(const QVariantMap &map)
{
    return R::fieldTable().read(map, FieldSource::Row);
}

template<typename R, bool FromApi>
QVariantMap MapRecord<R, FromApi>::toMap() const
{
    return R::fieldTable().write(static_cast<const R &>(*this), ToRow);
}

// ---- kinds of field ---------------------------------------------------------------
// Each kind reads one key with one of the readers of value_readers.h and
// writes the member under the same key.
namespace fields {

// A field of any kind: `read` gives the member's value from the value under
// `key`; `write` gives the value written for the member.
template<typename R, typename T, typename ReadFn, typename WriteFn>
Field<R> make(const QString &key, T R::*member, ReadFn read, WriteFn write)
{
    Field<R> f;
    f.key = key;
    f.read = Field<R>::Reader::ofKeys({key}, [key, member, read](R &r, const QVariant *const *values, FieldSource) {
        r.*member = read(*values[0], key);
    });
    f.write = Field<R>::Writer::ofValue(
        key, [member, write](const R &r, FieldWriter w) -> QVariant { return write(r.*member, w); });
    return f;
}

// A reader for `make` that needs only the value, not its key.
template<typename Parse>
auto byValue(Parse parse)
{
    return [parse](const QVariant &v, const QString &) { return parse(v); };
}

// Writers for `make`: the member as it is held; as held or null when it
// holds none; as ISO-8601 text (or null).
inline constexpr auto asHeld = [](const auto &v, FieldWriter) { return QVariant::fromValue(v); };
inline constexpr auto orNull = [](const auto &v, FieldWriter) { return nullable(v); };
inline constexpr auto asIso = [](const auto &v, FieldWriter) { return isoText(v); };

// The local id and the back-office id ("id" and "remote_id", both integers
// or integer text, anything else read as none, unless `parse` reads them
// otherwise). The row leaves out "id" while there is none (the store numbers
// it); the back-office form sends the back office's id as "id"; the local
// server's form sends both, null when missing.
template<typename R>
Field<R> ids(std::optional<qint64> R::*id, std::optional<qint64> R::*remoteId,
             std::optional<qint64> (*parse)(const QVariant &) = parseIntStrict)
{
    Field<R> f;
    f.read = Field<R>::Reader::ofKeys({QStringLiteral("id"), QStringLiteral("remote_id")},
                                      [id, remoteId, parse](R &r, const QVariant *const *values, FieldSource) {
                                          r.*id = parse(*values[0]);
                                          r.*remoteId = parse(*values[1]);
                                      });
    f.write = [id, remoteId](const R &r, FieldWriter w, QVariantMap &out) {
        switch (w) {
        case ToRow:
            if (r.*id)
                out.insert(QStringLiteral("id"), *(r.*id));
            out.insert(QStringLiteral("remote_id"), nullable(r.*remoteId));
            break;
        case ToApi:
            if (r.*remoteId)
                out.insert(QStringLiteral("id"), *(r.*remoteId));
            break;
        default:
            out.insert(QStringLiteral("id"), nullable(r.*id));
            out.insert(QStringLiteral("remote_id"), nullable(r.*remoteId));
            break;
        }
    };
    return f;
}

// Child records nested in the JSON forms, each in its parent's form
// (toMapForApi for the back office, toMapForApiLocal for the local server)
// and read as readChildren reads them; the row leaves them to their own
// table.
template<typename R, typename T>
Field<R> nested(const QString &key, QList<T> R::*member)
{
    Field<R> f = make(
        key, member, [](const QVariant &v, const QString &k) { return readChildren<T>(v, k); },
        [](const QList<T> &list, FieldWriter w) {
            return QVariant(writeEach(list, w == ToApi ? &T::toMapForApi : &T::toMapForApiLocal));
        });
    f.writers = ToApi | ToLocal;
    return f;
}

// A list passed through the JSON forms as it came (null gives an empty
// list; another kind than a list fails); never stored.
template<typename R>
Field<R> passedList(const QString &key, QVariantList R::*member)
{
    Field<R> f = make(key, member, readListStrict, asHeld);
    f.writers = ToApi | ToLocal;
    return f;
}

// A nested record read as readRecord reads it (none for null), written in
// its local-server form, null when none.
template<typename R, typename T>
Field<R> nestedRecord(const QString &key, std::optional<T> R::*member)
{
    return make(
        key, member, [](const QVariant &v, const QString &k) { return readRecord<T>(v, k); },
        [](const std::optional<T> &v, FieldWriter) { return v ? QVariant(v->toMapForApiLocal()) : QVariant(); });
}

// An id the back office knows by its own number, sent in the back-office
// form under `key` (a line's item as "item_id"); never read under that key.
template<typename R>
Field<R> backOfficeId(const QString &key, std::optional<qint64> R::*member)
{
    Field<R> f;
    f.key = key;
    f.write = [key, member](const R &r, FieldWriter, QVariantMap &out) { out.insert(key, nullable(r.*member)); };
    f.writers = ToApi;
    return f;
}

// The id of the record's parent (the document of a payment...), written as
// `field` writes it; the back-office form sends it only for a record the
// back office already holds.
template<typename R>
Field<R> parentId(Field<R> field, std::optional<qint64> R::*remoteId)
{
    auto write = field.write;
    field.write = [write, remoteId](const R &r, FieldWriter w, QVariantMap &out) {
        if (w != ToApi || r.*remoteId)
            write(r, w, out);
    };
    return field;
}

// A field read by `fromRow` from a stored row and by `fromApi` from a
// back-office object, each given the value under `key` and the key; written
// by `write` under the same key.
template<typename R, typename T, typename RowFn, typename ApiFn, typename WriteFn>
Field<R> bySource(const QString &key, T R::*member, RowFn fromRow, ApiFn fromApi, WriteFn write)
{
    Field<R> f = make(key, member, fromRow, write);
    f.read = Field<R>::Reader::ofKeys(
        {key}, [key, member, fromRow, fromApi](R &r, const QVariant *const *values, FieldSource source) {
            const QVariant &v = *values[0];
            r.*member = source == FieldSource::Api ? fromApi(v, key) : fromRow(v, key);
        });
    return f;
}

// Text; null gives "", another kind fails.
template<typename R>
Field<R> text(const QString &key, QString R::*member)
{
    return make(key, member, readStringStrict, asHeld);
}

// Text; null gives `fallback`, another kind fails.
template<typename R>
Field<R> textOr(const QString &key, QString R::*member, const QString &fallback)
{
    return make(
        key, member,
        [fallback](const QVariant &v, const QString &k) { return isNullValue(v) ? fallback : readStringStrict(v, k); },
        asHeld);
}

// The text form of any value (see textForm); null gives "".
template<typename R>
Field<R> anyText(const QString &key, QString R::*member)
{
    return make(key, member, byValue(parseString), asHeld);
}

// The text form of any value, or none for null.
template<typename R>
Field<R> optAnyText(const QString &key, std::optional<QString> R::*member)
{
    return make(key, member, byValue(parseStringOrNull), orNull);
}

// The same, kept in an optional member: always set once read; written as
// null only when none.
template<typename R>
Field<R> anyText(const QString &key, std::optional<QString> R::*member)
{
    return make(
        key, member, [](const QVariant &v, const QString &) { return std::optional<QString>(parseString(v)); },
        orNull);
}

// Text or null; another kind fails.
template<typename R>
Field<R> optText(const QString &key, std::optional<QString> R::*member)
{
    return make(key, member, readStringOrNullStrict, orNull);
}

// A text key such as a catalogue code: text or null, another kind fails.
// The row leaves it out while there is none; the other writers send null.
template<typename R>
Field<R> textId(const QString &key, std::optional<QString> R::*member)
{
    Field<R> f = optText(key, member);
    f.write = [key, member](const R &r, FieldWriter w, QVariantMap &out) {
        if (w != ToRow || r.*member)
            out.insert(key, nullable(r.*member));
    };
    return f;
}

// "sync_status": text, "SYNCED" when null; another kind fails.
template<typename R>
Field<R> syncStatus(QString R::*member)
{
    return textOr(QStringLiteral("sync_status"), member, QStringLiteral("SYNCED"));
}

// An integer or integer text, else none (`parse` may read it otherwise);
// written as null when none.
template<typename R>
Field<R> optInt(const QString &key, std::optional<qint64> R::*member,
                std::optional<qint64> (*parse)(const QVariant &) = parseIntStrict)
{
    return make(key, member, byValue(parse), orNull);
}

// An integer or integer text, else `fallback` (`parse` may read it
// otherwise).
template<typename R>
Field<R> intOr(const QString &key, qint64 R::*member, qint64 fallback = 0,
               std::optional<qint64> (*parse)(const QVariant &) = parseIntStrict)
{
    return make(
        key, member, [fallback, parse](const QVariant &v, const QString &) { return parse(v).value_or(fallback); },
        asHeld);
}

// The same, kept in an optional member: always set once read; written as
// null only when none.
template<typename R>
Field<R> intOr(const QString &key, std::optional<qint64> R::*member, qint64 fallback = 0)
{
    return make(
        key, member,
        [fallback](const QVariant &v, const QString &) { return std::optional<qint64>(parseIntStrictOr(v, fallback)); },
        orNull);
}

// An integer or integer text; anything else fails with "un entero".
template<typename R>
Field<R> requiredInt(const QString &key, qint64 R::*member)
{
    return make(
        key, member,
        [](const QVariant &v, const QString &k) {
            const auto n = parseIntStrict(v);
            if (!n)
                throwShapeError(k, "un entero");
            return *n;
        },
        asHeld);
}

// A decimal number, number text or 0 (a number that is not finite fails).
template<typename R>
Field<R> number(const QString &key, double R::*member)
{
    return make(key, member, byValue(parseDouble), asHeld);
}

// A decimal number or number text, else none (a number that is not finite
// fails); written as null when none.
template<typename R>
Field<R> optNumber(const QString &key, std::optional<double> R::*member)
{
    return make(key, member, byValue(parseDoubleOrNull), orNull);
}

// A flag: by default true or 1 is true, anything else false (`read` may
// say otherwise). The row stores 0/1, the other writers a boolean.
template<typename R>
Field<R> flag(const QString &key, bool R::*member, bool (*read)(const QVariant &) = parseBoolStrict)
{
    return make(
        key, member, byValue(read),
        [](bool v, FieldWriter w) { return w == ToRow ? QVariant(dbBool(v)) : QVariant(v); });
}

// A flag read as `flag` reads it into an optional member; a member left
// empty is written as `fallback` (0/1 in the row, a boolean elsewhere).
template<typename R>
Field<R> flagOr(const QString &key, std::optional<bool> R::*member, bool fallback)
{
    return make(
        key, member, [](const QVariant &v, const QString &) { return std::optional<bool>(parseBoolStrict(v)); },
        [fallback](const std::optional<bool> &v, FieldWriter w) {
            const bool b = v.value_or(fallback);
            return w == ToRow ? QVariant(dbBool(b)) : QVariant(b);
        });
}

// A flag or none: by default true, 1, "true" or "1" is true and null or
// empty text none (`read` may say otherwise). The row stores 0/1 or null,
// the other writers a boolean or null.
template<typename R>
Field<R> optFlag(const QString &key, std::optional<bool> R::*member,
                 std::optional<bool> (*read)(const QVariant &) = parseBoolOrNull)
{
    return make(
        key, member, byValue(read),
        [](const std::optional<bool> &v, FieldWriter w) { return w == ToRow ? dbBool(v) : nullable(v); });
}

// A flag written as 0/1 by every writer, read by `read` (by default as
// `flag` reads it).
template<typename R>
Field<R> intFlag(const QString &key, bool R::*member, bool (*read)(const QVariant &) = parseBoolStrict)
{
    return make(
        key, member, byValue(read),
        [](bool v, FieldWriter) { return QVariant(dbBool(v)); });
}

// A date-time given as ISO-8601 text; missing or unreadable fails.
template<typename R>
Field<R> date(const QString &key, DateTime R::*member)
{
    return make(key, member, readIsoDateRequired, asIso);
}

// A date-time or none, as `read` gives it; written as ISO-8601 text or null.
template<typename R>
Field<R> optDate(const QString &key, std::optional<DateTime> R::*member,
                 std::optional<DateTime> (*read)(const QVariant &, const QString &) = readIsoDateStrict)
{
    return make(key, member, read, asIso);
}

// "created_at" and "updated_at" for a table that requires both: read as
// `looseDate` reads them; a missing one is written as now, one instant for
// both, in every form.
template<typename R>
Field<R> datesOrNow(std::optional<DateTime> R::*created, std::optional<DateTime> R::*updated)
{
    Field<R> f;
    f.read = Field<R>::Reader::ofKeys({QStringLiteral("created_at"), QStringLiteral("updated_at")},
                                      [created, updated](R &r, const QVariant *const *values, FieldSource) {
                                          r.*created = parseDateTimeD(*values[0]);
                                          r.*updated = parseDateTimeD(*values[1]);
                                      });
    f.write = [created, updated](const R &r, FieldWriter, QVariantMap &out) {
        const DateTime now = DateTime::stampNow();
        out.insert(QStringLiteral("created_at"), ((r.*created) ? *(r.*created) : now).toIsoString());
        out.insert(QStringLiteral("updated_at"), ((r.*updated) ? *(r.*updated) : now).toIsoString());
    };
    return f;
}

// A date-time given as ISO-8601 text; anything else, unreadable text
// included, gives none.
template<typename R>
Field<R> looseDate(const QString &key, std::optional<DateTime> R::*member)
{
    return optDate(key, member, [](const QVariant &v, const QString &) { return parseDateTimeD(v); });
}

} // namespace fields


// ---- copies -------------------------------------------------------------------------
// A copy of `record` marked "PENDING_UPDATE", under `newId` when one is given.
template<typename R>
R pendingUpdateCopy(R record, std::optional<qint64> newId)
{
    if (newId)
        record.id = newId;
    record.syncStatus = QStringLiteral("PENDING_UPDATE");
    return record;
}
