#include "json_codec.h"

#include "date_time.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace Json {

namespace {

QString depthText()
{
    return QStringLiteral("JSON anidado a más de %1 niveles").arg(MaxDepth);
}

// The values of JSON numbers and texts: whole numbers as qlonglong (beyond
// its range as double), decimals as double, texts as QString.
using Sax = nlohmann::json_sax<nlohmann::json>;

QVariant integerValue(Sax::number_integer_t value)
{
    return qlonglong(value);
}

QVariant unsignedValue(Sax::number_unsigned_t value)
{
    if (value <= Sax::number_unsigned_t(std::numeric_limits<qlonglong>::max()))
        return qlonglong(value);
    return double(value);
}

QVariant textValue(const std::string &value)
{
    return QString::fromStdString(value);
}

// Builds the QVariant while nlohmann's parser reads the text. The parser
// keeps its own nesting on the heap; so does this builder, and it refuses
// to open a level beyond MaxDepth, so no input can exhaust the stack (nor
// the recursive destructors of the value it builds).
class VariantBuilder : public nlohmann::json_sax<nlohmann::json>
{
public:
    QVariant result;
    std::string error;

    bool null() override { return add(QVariant()); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(integerValue(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(unsignedValue(value)); }
    bool number_float(number_float_t value, const string_t &) override { return add(double(value)); }
    bool string(string_t &value) override { return add(textValue(value)); }
    bool binary(binary_t &) override { return add(QVariant()); }

    bool start_object(std::size_t) override { return open(false); }
    bool key(string_t &value) override
    {
        // The records of a page repeat the same keys: each is decoded once
        // and shared (up to a few hundred different keys).
        const auto known = m_keys.find(value);
        if (known != m_keys.end()) {
            m_frames.back().key = known->second;
            return true;
        }
        const QString key = QString::fromStdString(value);
        if (m_keys.size() < kMaxSharedKeys)
            m_keys.emplace(value, key);
        m_frames.back().key = key;
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &e) override
    {
        error = e.what();
        return false;
    }

private:
    struct Frame {
        bool isArray = false;
        QVariantList list;
        QVariantMap map;
        QString key;
    };

    bool open(bool isArray)
    {
        if (m_frames.size() >= std::size_t(MaxDepth)) {
            error = depthText().toStdString();
            return false;
        }
        Frame frame;
        frame.isArray = isArray;
        m_frames.push_back(std::move(frame));
        return true;
    }

    bool close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        return add(frame.isArray ? QVariant(std::move(frame.list)) : QVariant(std::move(frame.map)));
    }

public:
    // A value where the text has one: the result, an element or a member.
    bool add(QVariant value)
    {
        if (m_frames.empty()) {
            result = std::move(value);
            return true;
        }
        Frame &top = m_frames.back();
        if (top.isArray)
            top.list.append(std::move(value));
        else
            top.map.insert(top.key, std::move(value));
        return true;
    }

private:
    static constexpr std::size_t kMaxSharedKeys = 512;
    std::vector<Frame> m_frames;
    std::unordered_map<std::string, QString> m_keys;
};

// `depth` is the number of arrays and objects around an array or object
// about to be written; gives the depth of its elements. Deeper than
// MaxDepth throws before going further down.
int innerDepth(int depth)
{
    if (depth >= MaxDepth)
        throw ParseError(depthText().toStdString());
    return depth + 1;
}

// Hands the value `v`, which stands `depth` deep, to the writer `w` by
// what it is written as: w.null(), w.boolean(b), w.integer(n) (signed or
// unsigned 64 bits), w.number(d), w.text(s), w.utf8(bytes), and
// w.textList, w.list, w.map and w.hash with the depth of their elements.
// A date goes as its ISO-8601 text, any other value as its text form. The
// tree and the direct writer below both take values through this one
// choice, so both write a value alike.
template<typename Writer>
auto writeValue(Writer &w, const QVariant &v, int depth)
{
    if (!v.isValid() || v.isNull())
        return w.null();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return w.boolean(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
        return w.integer(std::int64_t(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return w.integer(std::uint64_t(v.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return w.number(v.toDouble());
    case QMetaType::QString:
        return w.text(*static_cast<const QString *>(v.constData()));
    case QMetaType::QByteArray:
        return w.utf8(*static_cast<const QByteArray *>(v.constData()));
    case QMetaType::QStringList:
        return w.textList(*static_cast<const QStringList *>(v.constData()), innerDepth(depth));
    case QMetaType::QVariantList:
        return w.list(*static_cast<const QVariantList *>(v.constData()), innerDepth(depth));
    case QMetaType::QVariantMap:
        return w.map(*static_cast<const QVariantMap *>(v.constData()), innerDepth(depth));
    case QMetaType::QVariantHash:
        return w.hash(*static_cast<const QVariantHash *>(v.constData()), innerDepth(depth));
    case QMetaType::QDateTime:
        return w.text(DateTime::fromQDateTime(v.toDateTime()).toIsoString());
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return w.text(v.value<DateTime>().toIsoString());
    return w.text(v.toString());
}

// Builds the library's tree of a value, to be dumped.
struct TreeWriter
{
    nlohmann::json null() { return nullptr; }
    nlohmann::json boolean(bool b) { return b; }
    template<typename Int>
    nlohmann::json integer(Int n)
    {
        return n;
    }
    nlohmann::json number(double d) { return d; }
    nlohmann::json text(const QString &s) { return s.toStdString(); }
    nlohmann::json utf8(const QByteArray &bytes) { return bytes.toStdString(); }

    nlohmann::json textList(const QStringList &list, int)
    {
        nlohmann::json arr = nlohmann::json::array();
        for (const QString &s : list)
            arr.push_back(s.toStdString());
        return arr;
    }
    nlohmann::json list(const QVariantList &list, int depth)
    {
        nlohmann::json arr = nlohmann::json::array();
        for (const QVariant &e : list)
            arr.push_back(writeValue(*this, e, depth));
        return arr;
    }
    // A QVariantMap or QVariantHash as a JSON object.
    template<typename Map>
    nlohmann::json map(const Map &map, int depth)
    {
        nlohmann::json obj = nlohmann::json::object();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            obj[it.key().toStdString()] = writeValue(*this, it.value(), depth);
        return obj;
    }
    nlohmann::json hash(const QVariantHash &hash, int depth) { return map(hash, depth); }
};

// Writes a value straight to text, in the very bytes the tree above dumps
// (keys in byte order, numbers by the library's own shortest form, the
// same escapes), without building the tree: a sale writes a JSON snapshot
// for each line, and the tree's nodes cost more than the text. Gives false
// for a value it does not write the same way for certain (a map key beyond
// ASCII, whose order could differ; a hash; bytes that are not UTF-8): the
// caller then goes the tree's way.
class DirectWriter
{
public:
    explicit DirectWriter(std::string &text)
        : out(text)
    {
    }

    std::string &out;

    bool write(const QVariant &v, int depth) { return writeValue(*this, v, depth); }

    bool null()
    {
        out += "null";
        return true;
    }
    bool boolean(bool b)
    {
        out += b ? "true" : "false";
        return true;
    }
    template<typename Int>
    bool integer(Int value)
    {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        out.append(buffer, std::size_t(end - buffer));
        return true;
    }
    bool number(double value)
    {
        if (!std::isfinite(value)) {
            out += "null";
            return true;
        }
        std::array<char, 64> buffer{};
        const char *end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out.append(buffer.data(), std::size_t(end - buffer.data()));
        return true;
    }
    bool textList(const QStringList &list, int)
    {
        return writeArray(list, [this](const QString &s) { return text(s); });
    }
    bool list(const QVariantList &list, int depth)
    {
        return writeArray(list, [this, depth](const QVariant &e) { return write(e, depth); });
    }
    bool map(const QVariantMap &map, int depth)
    {
        out += '{';
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Keys in ASCII sort alike as text and as bytes.
            if (!isAscii(it.key()))
                return false;
            if (!first)
                out += ',';
            first = false;
            text(it.key());
            out += ':';
            if (!write(it.value(), depth))
                return false;
        }
        out += '}';
        return true;
    }
    bool hash(const QVariantHash &, int) { return false; }

    bool text(const QString &s)
    {
        // Most texts are ASCII without a character to escape: copied in one
        // pass, the others written again below.
        const QChar *from = s.constData();
        const qsizetype size = s.size();
        const std::size_t start = out.size();
        out.resize(start + std::size_t(size) + 2);
        char *to = out.data() + start;
        *to++ = '"';
        qsizetype i = 0;
        for (; i < size; ++i) {
            const char16_t c = from[i].unicode();
            if (c >= 0x80 || c < 0x20 || c == u'"' || c == u'\\')
                break;
            to[i] = char(c);
        }
        if (i == size) {
            to[size] = '"';
            return true;
        }
        out.resize(start);
        return escapedText(s);
    }

    // A text with characters to escape or beyond ASCII.
    bool escapedText(const QString &s)
    {
        if (!isAscii(s))
            return utf8(s.toUtf8());
        out += '"';
        // Runs of characters that need no escape are copied in one go.
        const QChar *p = s.constData();
        const qsizetype size = s.size();
        qsizetype from = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = p[i].unicode();
            if (c >= 0x20 && c != u'"' && c != u'\\')
                continue;
            appendLatin(p + from, i - from);
            writeAscii(char(c));
            from = i + 1;
        }
        appendLatin(p + from, size - from);
        out += '"';
        return true;
    }

    // Text already in UTF-8: copied as it is but for the escapes; false for
    // bytes that are not UTF-8 (the tree's dump replaces those).
    bool utf8(const QByteArray &bytes)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        const qsizetype size = bytes.size();
        out += '"';
        for (qsizetype i = 0; i < size;) {
            const unsigned char b = p[i];
            if (b < 0x80) {
                writeAscii(char(b));
                ++i;
                continue;
            }
            const int length = sequenceLength(p + i, size - i);
            if (length == 0)
                return false;
            out.append(reinterpret_cast<const char *>(p + i), std::size_t(length));
            i += length;
        }
        out += '"';
        return true;
    }

private:
    static bool isAscii(const QString &s)
    {
        for (const QChar c : s) {
            if (c.unicode() >= 0x80)
                return false;
        }
        return true;
    }

    // "[" the elements, each written by `writeElement`, between commas "]";
    // false as soon as one is not written.
    template<typename List, typename WriteElement>
    bool writeArray(const List &list, WriteElement writeElement)
    {
        out += '[';
        bool first = true;
        for (const auto &element : list) {
            if (!first)
                out += ',';
            first = false;
            if (!writeElement(element))
                return false;
        }
        out += ']';
        return true;
    }

    // One character below 0x80, escaped as the tree's dump escapes it.
    void writeAscii(char c)
    {
        switch (c) {
        case '\b':
            out += "\\b";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\r':
            out += "\\r";
            return;
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
        }
        if (static_cast<unsigned char>(c) <= 0x1F) {
            static const char digits[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', digits[(c >> 4) & 0xF], digits[c & 0xF]};
            out.append(escaped, sizeof escaped);
            return;
        }
        out += c;
    }

    // Characters below 0x80, one byte each.
    void appendLatin(const QChar *p, qsizetype count)
    {
        const std::size_t at = out.size();
        out.resize(at + std::size_t(count));
        char *to = out.data() + at;
        for (qsizetype i = 0; i < count; ++i)
            to[i] = char(p[i].unicode());
    }

public:
    // The length of the well-formed UTF-8 sequence at `p` (a first byte of
    // 0x80 or more), or 0 when it is not one.
    static int sequenceLength(const unsigned char *p, qsizetype left)
    {
        // The well-formed sequences by their first byte (the Unicode
        // standard's table): the range of that byte, their length and the
        // range of their second byte; any later byte is 0x80 to 0xBF.
        // Overlong forms, surrogates and code points beyond U+10FFFF have
        // no row.
        struct Sequence {
            unsigned char first, last;
            int length;
            unsigned char low, high;
        };
        static constexpr Sequence kSequences[] = {
            {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
            {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
            {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
        };
        const unsigned char b = p[0];
        for (const Sequence &s : kSequences) {
            if (b < s.first || b > s.last)
                continue;
            if (left < s.length || p[1] < s.low || p[1] > s.high)
                return 0;
            for (int k = 2; k < s.length; ++k) {
                if (p[k] < 0x80 || p[k] > 0xBF)
                    return 0;
            }
            return s.length;
        }
        return 0;
    }
};

// Reads a list page for readPage: the records of "data" go to their sink
// value by value, "meta" is built as decode() builds it, any other member
// is passed over. Returns false (the parse stops) at the first thing it
// does not read exactly as decode() and the records' map readers would.
class PageReader : public Sax
{
public:
    PageReader(RecordSink &records, QVariant &meta)
        : m_records(records),
          m_meta(meta)
    {
    }

    // The page object was read to its end, with its "data" and "meta".
    bool complete() const { return m_ended && m_sawData && m_sawMeta; }

    bool null() override { return scalar([] { return QVariant(); }, true); }
    bool boolean(bool value) override { return scalar([value] { return QVariant(value); }); }
    bool number_integer(number_integer_t value) override
    {
        return scalar([value] { return integerValue(value); });
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        return scalar([value] { return unsignedValue(value); });
    }
    bool number_float(number_float_t value, const string_t &) override
    {
        return scalar([value] { return QVariant(double(value)); });
    }
    bool string(string_t &value) override
    {
        return scalar([&value] { return textValue(value); });
    }
    bool binary(binary_t &) override { return scalar([] { return QVariant(); }, true); }
    // A text whose value `make` gives (a QString), made only if it is read.
    template<typename Make>
    bool text(Make make)
    {
        return scalar([&make] { return QVariant(make()); });
    }

    bool key(string_t &value) override { return keyText(value); }
    bool keyText(std::string_view value)
    {
        Frame &top = m_frames.back();
        switch (top.kind) {
        case Kind::Page:
            if (value == "data") {
                if (m_sawData)
                    return false;
                m_sawData = true;
                top.pending = Pending::Data;
            } else if (value == "meta") {
                if (m_sawMeta)
                    return false;
                m_sawMeta = true;
                top.pending = Pending::Meta;
            } else {
                top.pending = Pending::Skip;
            }
            return true;
        case Kind::Record:
            top.place = top.sink->place(value);
            return true;
        case Kind::Meta: {
            std::string key(value);
            return m_metaBuilder.key(key);
        }
        default:
            return true;
        }
    }

    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return close(false); }
    bool end_array() override { return close(true); }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    enum class Kind { Page, DataList, Record, ChildList, Skip, Meta };
    enum class Pending { Skip, Data, Meta };
    struct Frame {
        Frame(Kind k, RecordSink *s = nullptr)
            : kind(k),
              sink(s)
        {
        }
        Kind kind;
        RecordSink *sink = nullptr;  // a Record's or a ChildList's
        Pending pending = Pending::Skip;  // a Page's next value
        RecordSink::Place place;  // a Record's next value
    };

    template<typename Make>
    bool scalar(Make make, bool isNull = false)
    {
        if (m_frames.empty())
            return false;
        Frame &top = m_frames.back();
        switch (top.kind) {
        case Kind::Page:
            return top.pending == Pending::Skip;
        case Kind::Record:
            switch (top.place.kind) {
            case RecordSink::Place::Ignored:
                return true;
            case RecordSink::Place::Value:
                top.sink->set(top.place.slot, make());
                return true;
            case RecordSink::Place::Children:
                return isNull && top.sink->noChildren(top.place.slot);
            }
            return false;
        case Kind::Skip:
            return true;
        case Kind::Meta:
            return m_metaBuilder.add(make());
        default:
            return false;
        }
    }

    bool open(bool isArray)
    {
        if (++m_depth > MaxDepth)
            return false;
        if (m_frames.empty()) {
            if (isArray)
                return false;
            m_frames.push_back({Kind::Page});
            return true;
        }
        Frame &top = m_frames.back();
        switch (top.kind) {
        case Kind::Page:
            switch (top.pending) {
            case Pending::Data:
                if (!isArray)
                    return false;
                m_frames.push_back({Kind::DataList});
                return true;
            case Pending::Meta:
                if (isArray)
                    return false;
                m_frames.push_back({Kind::Meta});
                return m_metaBuilder.start_object(0);
            case Pending::Skip:
                m_frames.push_back({Kind::Skip});
                return true;
            }
            return false;
        case Kind::DataList:
            if (isArray)
                return false;
            m_records.start();
            m_frames.push_back({Kind::Record, &m_records});
            return true;
        case Kind::Record:
            switch (top.place.kind) {
            case RecordSink::Place::Ignored:
                m_frames.push_back({Kind::Skip});
                return true;
            case RecordSink::Place::Children: {
                if (!isArray)
                    return false;
                RecordSink *children = top.sink->children(top.place.slot);
                if (!children)
                    return false;
                m_frames.push_back({Kind::ChildList, children});
                return true;
            }
            case RecordSink::Place::Value:
                return false;
            }
            return false;
        case Kind::ChildList: {
            if (isArray)
                return false;
            RecordSink *sink = top.sink;
            sink->start();
            m_frames.push_back({Kind::Record, sink});
            return true;
        }
        case Kind::Skip:
            m_frames.push_back({Kind::Skip});
            return true;
        case Kind::Meta:
            m_frames.push_back({Kind::Meta});
            return isArray ? m_metaBuilder.start_array(0) : m_metaBuilder.start_object(0);
        }
        return false;
    }

    bool close(bool isArray)
    {
        --m_depth;
        const Frame frame = m_frames.back();
        m_frames.pop_back();
        switch (frame.kind) {
        case Kind::Page:
            m_ended = true;
            return true;
        case Kind::Record:
            frame.sink->finish();
            return true;
        case Kind::Meta: {
            const bool ok = isArray ? m_metaBuilder.end_array() : m_metaBuilder.end_object();
            if (ok && m_frames.back().kind != Kind::Meta)
                m_meta = m_metaBuilder.result;
            return ok;
        }
        default:
            return true;
        }
    }

    RecordSink &m_records;
    QVariant &m_meta;
    VariantBuilder m_metaBuilder;
    std::vector<Frame> m_frames;
    int m_depth = 0;
    bool m_sawData = false;
    bool m_sawMeta = false;
    bool m_ended = false;
};

// A reader of JSON text of its own for readPage, faster than the
// library's: it hands `handler` the events of the text (as the library's
// SAX parser would) for a strict part of JSON only, and gives up (false)
// on anything beyond it, valid or not: a byte order mark, a \u escape of a
// surrogate, a whole number beyond 64 bits, a decimal beyond a double.
// Texts beyond ASCII must be well-formed UTF-8, as the library requires.
template<typename Handler>
class PageLexer
{
public:
    PageLexer(const QByteArray &text, Handler &handler)
        : m_p(text.constData()),
          m_end(text.constData() + text.size()),
          m_handler(handler)
    {
    }

    bool read()
    {
        skipBlanks();
        if (!value())
            return false;
        skipBlanks();
        return m_p == m_end;
    }

private:
    void skipBlanks()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(const char *word, std::size_t size)
    {
        if (std::size_t(m_end - m_p) < size || std::memcmp(m_p, word, size) != 0)
            return false;
        m_p += size;
        return true;
    }

    bool value()
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object();
        case '[':
            return array();
        case '"': {
            std::string_view s;
            bool ascii = true;
            if (!string(s, ascii))
                return false;
            return m_handler.text([s, ascii] {
                return ascii ? QString::fromLatin1(s.data(), qsizetype(s.size()))
                             : QString::fromUtf8(s.data(), qsizetype(s.size()));
            });
        }
        case 't':
            return literal("true", 4) && m_handler.boolean(true);
        case 'f':
            return literal("false", 5) && m_handler.boolean(false);
        case 'n':
            return literal("null", 4) && m_handler.null();
        default:
            return number();
        }
    }

    bool object()
    {
        ++m_p;
        return m_handler.start_object(0) && elements('}', [this] { return member(); }) && m_handler.end_object();
    }

    bool array()
    {
        ++m_p;
        return m_handler.start_array(0) && elements(']', [this] { return value(); }) && m_handler.end_array();
    }

    // A member of an object: its key, a colon and its value.
    bool member()
    {
        std::string_view key;
        bool ascii = true;
        if (m_p == m_end || *m_p != '"' || !string(key, ascii) || !m_handler.keyText(key))
            return false;
        skipBlanks();
        if (m_p == m_end || *m_p != ':')
            return false;
        ++m_p;
        skipBlanks();
        return value();
    }

    // The elements of an object or an array after its opening mark, each
    // read by `element`, separated by commas, up to the `close` mark.
    template<typename Element>
    bool elements(char close, Element element)
    {
        skipBlanks();
        if (m_p != m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        for (;;) {
            skipBlanks();
            if (!element())
                return false;
            skipBlanks();
            if (m_p == m_end)
                return false;
            if (*m_p == ',') {
                ++m_p;
                continue;
            }
            if (*m_p != close)
                return false;
            ++m_p;
            return true;
        }
    }

    // The text at m_p (its opening quote) as UTF-8: a view into the input,
    // or into m_scratch when it has escapes.
    bool string(std::string_view &out, bool &ascii)
    {
        const char *start = ++m_p;
        skipPlainAscii();
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out = std::string_view(start, std::size_t(m_p - start));
                ++m_p;
                return true;
            }
            if (c == '\\') {
                m_scratch.assign(start, std::size_t(m_p - start));
                return escapedString(out, ascii);
            }
            if (!plainChar(c, ascii))
                return false;
        }
        return false;
    }

    // Moves m_p past the printable ASCII characters other than a quote or a
    // backslash, eight at a time while eight are left; it stops at or
    // before the first other byte, which the caller reads one by one.
    void skipPlainAscii()
    {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        // A byte of `x` below `n` (n at most 0x80) sets its high bit here,
        // and only such a byte or one above it can.
        const auto below = [](std::uint64_t x, std::uint64_t n) { return (x - ones * n) & ~x & highs; };
        while (m_end - m_p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, m_p, sizeof word);
            const std::uint64_t stop = (word & highs) | below(word, 0x20) | below(word ^ (ones * '"'), 1)
                | below(word ^ (ones * '\\'), 1);
            if (stop != 0)
                return;
            m_p += 8;
        }
    }

    // One character of a text other than a quote or a backslash, m_p on its
    // first byte: moved past it.
    bool plainChar(unsigned char c, bool &ascii)
    {
        if (c < 0x20)
            return false;
        if (c < 0x80) {
            ++m_p;
            return true;
        }
        const int length = DirectWriter::sequenceLength(reinterpret_cast<const unsigned char *>(m_p), m_end - m_p);
        if (length == 0)
            return false;
        ascii = false;
        m_p += length;
        return true;
    }

    bool escapedString(std::string_view &out, bool &ascii)
    {
        while (m_p != m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                out = m_scratch;
                ++m_p;
                return true;
            }
            if (c != '\\') {
                const char *from = m_p;
                if (!plainChar(c, ascii))
                    return false;
                m_scratch.append(from, std::size_t(m_p - from));
                continue;
            }
            if (m_end - m_p < 2)
                return false;
            const char e = m_p[1];
            m_p += 2;
            switch (e) {
            case '"':
            case '\\':
            case '/':
                m_scratch += e;
                break;
            case 'b':
                m_scratch += '\b';
                break;
            case 'f':
                m_scratch += '\f';
                break;
            case 'n':
                m_scratch += '\n';
                break;
            case 'r':
                m_scratch += '\r';
                break;
            case 't':
                m_scratch += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (m_end - m_p < 4)
                    return false;
                const auto parsed = std::from_chars(m_p, m_p + 4, code, 16);
                if (parsed.ec != std::errc() || parsed.ptr != m_p + 4)
                    return false;
                m_p += 4;
                if (code >= 0xD800 && code <= 0xDFFF)
                    return false;
                if (code < 0x80) {
                    m_scratch += char(code);
                } else if (code < 0x800) {
                    ascii = false;
                    m_scratch += char(0xC0 | (code >> 6));
                    m_scratch += char(0x80 | (code & 0x3F));
                } else {
                    ascii = false;
                    m_scratch += char(0xE0 | (code >> 12));
                    m_scratch += char(0x80 | ((code >> 6) & 0x3F));
                    m_scratch += char(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool digits()
    {
        if (m_p == m_end || !isDigit(*m_p))
            return false;
        while (m_p != m_end && isDigit(*m_p))
            ++m_p;
        return true;
    }

    bool number()
    {
        const char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end)
            return false;
        if (*m_p == '0')
            ++m_p;
        else if (!digits())
            return false;
        bool decimal = false;
        if (m_p != m_end && *m_p == '.') {
            decimal = true;
            ++m_p;
            if (!digits())
                return false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            decimal = true;
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
        }
        if (decimal) {
            double d = 0;
            const auto parsed = std::from_chars(start, m_p, d);
            return parsed.ec == std::errc() && parsed.ptr == m_p && m_handler.number_float(d, m_noText);
        }
        if (negative) {
            std::int64_t n = 0;
            const auto parsed = std::from_chars(start, m_p, n);
            return parsed.ec == std::errc() && parsed.ptr == m_p && m_handler.number_integer(n);
        }
        std::uint64_t n = 0;
        const auto parsed = std::from_chars(start, m_p, n);
        return parsed.ec == std::errc() && parsed.ptr == m_p && m_handler.number_unsigned(n);
    }

    const char *m_p;
    const char *m_end;
    Handler &m_handler;
    std::string m_scratch;
    std::string m_noText;
};

} // namespace

QVariant decode(const QByteArray &text)
{
    VariantBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.constBegin(), text.constEnd(), &builder);
    } catch (const nlohmann::json::exception &e) {
        throw ParseError(e.what());
    }
    if (!ok)
        throw ParseError(builder.error.empty() ? std::string("JSON no válido") : builder.error);
    return builder.result;
}

bool readPage(const QByteArray &text, RecordSink &records, QVariant &meta)
{
    QVariant read;
    PageReader reader(records, read);
    try {
        PageLexer<PageReader> lexer(text, reader);
        if (!lexer.read() || !reader.complete())
            return false;
    } catch (...) {
        // A record that cannot be read, among others: its map reader says why.
        return false;
    }
    meta = std::move(read);
    return true;
}

QVariant tryDecode(const QByteArray &text, QString *error)
{
    try {
        return decode(text);
    } catch (const ParseError &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return {};
    }
}

QByteArray encode(const QVariant &value)
{
    std::string text;
    DirectWriter direct(text);
    if (direct.write(value, 0))
        return QByteArray::fromStdString(text);
    // nlohmann's dump recurses too: the depth check above bounds it.
    TreeWriter tree;
    const std::string out = writeValue(tree, value, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(out);
}

QString encodeToString(const QVariant &value)
{
    return QString::fromUtf8(encode(value));
}

ObjectWriter::ObjectWriter()
{
    m_out.reserve(1024);
    m_out += '{';
}

bool ObjectWriter::add(const QString &key, const QVariant &value)
{
    if (m_failed)
        return false;
    for (const QChar c : key) {
        // Keys in ASCII sort alike as text and as bytes (see DirectWriter).
        if (c.unicode() >= 0x80) {
            m_failed = true;
            return false;
        }
    }
    if (m_out.size() > 1)
        m_out += ',';
    DirectWriter direct(m_out);
    direct.text(key);
    m_out += ':';
    // A member's value is one level down, as inside the map.
    if (!direct.write(value, 1)) {
        m_failed = true;
        return false;
    }
    return true;
}

QByteArray ObjectWriter::finish()
{
    m_out += '}';
    return QByteArray::fromStdString(m_out);
}

} // namespace Json
