#include "json_codec.h"

#include "date_time.h"

#include <QDateTime>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <limits>

namespace Json {

namespace {

QVariant toVariant(const nlohmann::json &j)
{
    switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return {};
    case nlohmann::json::value_t::boolean:
        return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return qlonglong(j.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto u = j.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return qlonglong(u);
        return double(u);
    }
    case nlohmann::json::value_t::number_float:
        return j.get<double>();
    case nlohmann::json::value_t::string:
        return QString::fromStdString(j.get_ref<const std::string &>());
    case nlohmann::json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(j.size()));
        for (const auto &e : j)
            list.append(toVariant(e));
        return list;
    }
    case nlohmann::json::value_t::object: {
        QVariantMap map;
        for (auto it = j.begin(); it != j.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    case nlohmann::json::value_t::binary:
        return {};
    }
    return {};
}

nlohmann::json fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return nullptr;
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
        nlohmann::json arr = nlohmann::json::array();
        for (const QString &s : v.toStringList())
            arr.push_back(s.toStdString());
        return arr;
    }
    case QMetaType::QVariantList: {
        nlohmann::json arr = nlohmann::json::array();
        for (const QVariant &e : v.toList())
            arr.push_back(fromVariant(e));
        return arr;
    }
    case QMetaType::QVariantMap: {
        nlohmann::json obj = nlohmann::json::object();
        const QVariantMap map = v.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            obj[it.key().toStdString()] = fromVariant(it.value());
        return obj;
    }
    case QMetaType::QVariantHash: {
        nlohmann::json obj = nlohmann::json::object();
        const QVariantHash map = v.toHash();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            obj[it.key().toStdString()] = fromVariant(it.value());
        return obj;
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
    try {
        return toVariant(nlohmann::json::parse(text.constBegin(), text.constEnd()));
    } catch (const nlohmann::json::exception &e) {
        throw ParseError(e.what());
    }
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
    const std::string out = fromVariant(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray::fromStdString(out);
}

QString encodeToString(const QVariant &value)
{
    return QString::fromUtf8(encode(value));
}

} // namespace Json
