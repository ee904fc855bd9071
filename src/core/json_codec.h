#pragma once

#include <QByteArray>
#include <QVariant>

#include <stdexcept>
#include <string>
#include <string_view>

// JSON text to and from QVariant. Integers stay qlonglong and doubles stay
// double (12 and 12.0 are different values); JSON null is an invalid QVariant.
//
// Every value read or written here is at most MaxDepth arrays and objects
// deep: deeper text fails to decode, and a deeper value fails to encode,
// both with ParseError, without recursing once per level of the input.
namespace Json {

inline constexpr int MaxDepth = 128;

class ParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws ParseError for text that is not JSON.
QVariant decode(const QByteArray &text);
// Empty QVariant when the text is not JSON.
QVariant tryDecode(const QByteArray &text, QString *error = nullptr);
// Compact JSON (no blanks). Invalid bytes in texts are replaced.
// DateTime and QDateTime values become ISO-8601 texts. Throws ParseError
// for a value nested deeper than MaxDepth.
QByteArray encode(const QVariant &value);
QString encodeToString(const QVariant &value);

// Takes the records of a list straight from the JSON text, value by value,
// without a map for each record (see readPage). The values it is given are
// those decode() would give: null as an invalid QVariant, qlonglong,
// double, bool, QString.
class RecordSink
{
public:
    // Where the value of a record's key goes: nowhere (a key the record
    // does not read), a value slot, or a list of child records.
    struct Place {
        enum Kind { Ignored, Value, Children } kind = Ignored;
        int slot = -1;
    };

    virtual ~RecordSink() = default;
    virtual Place place(std::string_view key) = 0;
    // A new record starts.
    virtual void start() = 0;
    // The value under the key of `slot`.
    virtual void set(int slot, QVariant value) = 0;
    // The sink of the children list under `slot` (a list of objects
    // follows), or null for a children key met twice in one record.
    virtual RecordSink *children(int slot) = 0;
    // A null under the children key of `slot`; false for a key met twice.
    virtual bool noChildren(int slot) = 0;
    // The record is complete; throws when it cannot be read.
    virtual void finish() = 0;
};

// Reads a list page, {"data": [record, ...], "meta": {...}}, handing each
// record of "data" to `records` and decoding "meta" into `meta`; any other
// member is passed over. False (what `records` holds then is dropped) for
// any text it does not read exactly as decode() followed by reading each
// record's map would: text that is not JSON, "data" or "meta" missing,
// repeated or of another kind, an element that is not an object, an
// object or list under a key the record reads as a value, a children key
// holding anything but a list of objects or null, a record whose finish()
// throws; and also for some JSON it leaves to decode() (a byte order mark,
// an escaped character beyond the first plane, a whole number beyond 64
// bits, a decimal beyond a double). The caller then decodes the text and
// reads the maps.
bool readPage(const QByteArray &text, RecordSink &records, QVariant &meta);

// Writes a JSON object member by member, in the very bytes encode() gives
// for the map of the same members, without building the map. The members
// must come in the map's order (keys in QString order), each key once.
class ObjectWriter
{
public:
    ObjectWriter();
    // False when the member is not written as encode() writes it within a
    // map (a key beyond ASCII, a value encode() writes another way): the
    // writer is then of no further use, and the caller encodes the map.
    bool add(const QString &key, const QVariant &value);
    // The object's text: "{", the members, "}".
    QByteArray finish();

private:
    std::string m_out;
    bool m_failed = false;
};

} // namespace Json
