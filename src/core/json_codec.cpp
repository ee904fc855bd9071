#include "json_codec.h"

#include "date_time.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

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
    // nlohmann's dump recurses too: the depth check above bounds it.
    const std::string out = fromVariant(value, 0).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(out);
}

QString encodeToString(const QVariant &value)
{
    return QString::fromUtf8(encode(value));
}

} // namespace Json
