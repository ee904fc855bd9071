#include "json_codec.h"

#include "date_time.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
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
    bool number_integer(number_integer_t value) override { return add(qlonglong(value)); }
    bool number_unsigned(number_unsigned_t value) override
    {
        if (value <= number_unsigned_t(std::numeric_limits<qlonglong>::max()))
            return add(qlonglong(value));
        return add(double(value));
    }
    bool number_float(number_float_t value, const string_t &) override { return add(double(value)); }
    bool string(string_t &value) override { return add(QString::fromStdString(value)); }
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

    static constexpr std::size_t kMaxSharedKeys = 512;
    std::vector<Frame> m_frames;
    std::unordered_map<std::string, QString> m_keys;
};

nlohmann::json fromVariant(const QVariant &v, int depth);

// A QVariantMap or QVariantHash as a JSON object whose values stand `depth`
// deep.
template<typename Map>
nlohmann::json objectOf(const Map &map, int depth)
{
    nlohmann::json obj = nlohmann::json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        obj[it.key().toStdString()] = fromVariant(it.value(), depth);
    return obj;
}

// `depth` is the number of arrays and objects around `v`; deeper than
// MaxDepth throws before going further down.
nlohmann::json fromVariant(const QVariant &v, int depth)
{
    if (!v.isValid() || v.isNull())
        return nullptr;
    const auto enter = [depth] {
        if (depth >= MaxDepth)
            throw ParseError(depthText().toStdString());
        return depth + 1;
    };
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::SChar:
        return std::int64_t(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
        return std::uint64_t(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString().toStdString();
    case QMetaType::QByteArray:
        return v.toByteArray().toStdString();
    case QMetaType::QStringList: {
        enter();
        nlohmann::json arr = nlohmann::json::array();
        for (const QString &s : v.toStringList())
            arr.push_back(s.toStdString());
        return arr;
    }
    case QMetaType::QVariantList: {
        const int inner = enter();
        nlohmann::json arr = nlohmann::json::array();
        for (const QVariant &e : v.toList())
            arr.push_back(fromVariant(e, inner));
        return arr;
    }
    case QMetaType::QVariantMap: {
        const int inner = enter();
        return objectOf(v.toMap(), inner);
    }
    case QMetaType::QVariantHash: {
        const int inner = enter();
        return objectOf(v.toHash(), inner);
    }
    case QMetaType::QDateTime:
        return DateTime::fromQDateTime(v.toDateTime()).toIsoString().toStdString();
    default:
        break;
    }
    if (v.metaType() == QMetaType::fromType<DateTime>())
        return v.value<DateTime>().toIsoString().toStdString();
    return v.toString().toStdString();
}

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

    bool write(const QVariant &v, int depth)
    {
        if (!v.isValid() || v.isNull()) {
            out += "null";
            return true;
        }
        const auto enter = [depth] {
            if (depth >= MaxDepth)
                throw ParseError(depthText().toStdString());
            return depth + 1;
        };
        switch (v.typeId()) {
        case QMetaType::Bool:
            out += v.toBool() ? "true" : "false";
            return true;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::SChar:
            writeInteger(std::int64_t(v.toLongLong()));
            return true;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::UChar:
            writeInteger(std::uint64_t(v.toULongLong()));
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            writeDouble(v.toDouble());
            return true;
        case QMetaType::QString:
            return writeText(*static_cast<const QString *>(v.constData()));
        case QMetaType::QByteArray:
            return writeUtf8(*static_cast<const QByteArray *>(v.constData()));
        case QMetaType::QStringList: {
            enter();
            out += '[';
            bool first = true;
            for (const QString &s : *static_cast<const QStringList *>(v.constData())) {
                if (!first)
                    out += ',';
                first = false;
                if (!writeText(s))
                    return false;
            }
            out += ']';
            return true;
        }
        case QMetaType::QVariantList: {
            const int inner = enter();
            out += '[';
            bool first = true;
            for (const QVariant &e : *static_cast<const QVariantList *>(v.constData())) {
                if (!first)
                    out += ',';
                first = false;
                if (!write(e, inner))
                    return false;
            }
            out += ']';
            return true;
        }
        case QMetaType::QVariantMap: {
            const int inner = enter();
            const auto &map = *static_cast<const QVariantMap *>(v.constData());
            out += '{';
            bool first = true;
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                // Keys in ASCII sort alike as text and as bytes.
                if (!isAscii(it.key()))
                    return false;
                if (!first)
                    out += ',';
                first = false;
                writeText(it.key());
                out += ':';
                if (!write(it.value(), inner))
                    return false;
            }
            out += '}';
            return true;
        }
        case QMetaType::QVariantHash:
            return false;
        case QMetaType::QDateTime:
            return writeText(DateTime::fromQDateTime(v.toDateTime()).toIsoString());
        default:
            break;
        }
        if (v.metaType() == QMetaType::fromType<DateTime>())
            return writeText(v.value<DateTime>().toIsoString());
        return writeText(v.toString());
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

    template<typename Int>
    void writeInteger(Int value)
    {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
        out.append(buffer, std::size_t(end - buffer));
    }

    void writeDouble(double value)
    {
        if (!std::isfinite(value)) {
            out += "null";
            return;
        }
        std::array<char, 64> buffer{};
        const char *end = nlohmann::detail::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
        out.append(buffer.data(), std::size_t(end - buffer.data()));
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
    bool writeText(const QString &s)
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
        return writeEscaped(s);
    }

private:
    bool writeEscaped(const QString &s)
    {
        if (!isAscii(s))
            return writeUtf8(s.toUtf8());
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
    bool writeUtf8(const QByteArray &bytes)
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

    // The length of the well-formed UTF-8 sequence at `p` (a first byte of
    // 0x80 or more), or 0 when it is not one.
    static int sequenceLength(const unsigned char *p, qsizetype left)
    {
        const unsigned char b = p[0];
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // the second byte's range
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return 0;
        }
        if (left < length || p[1] < low || p[1] > high)
            return 0;
        for (int k = 2; k < length; ++k) {
            if (p[k] < 0x80 || p[k] > 0xBF)
                return 0;
        }
        return length;
    }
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
    const std::string out = fromVariant(value, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
    direct.writeText(key);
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
