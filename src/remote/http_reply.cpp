/*
 * Answers questions about a finished reply and about decoded JSON values, without changing either.
 * The readers go by the exact type the decoder gave a value, not by what QVariant could convert it
 * to, so a text that looks like a number or a bool is not taken for one. The functions of
 * HttpReply build on the same type checks, and the descriptions for log lines name kinds and sizes
 * rather than content.
 */
#include "http_reply.h"

#include <QMetaType>

// The text is held as UTF-8 in the base class, which is why message() decodes what() as UTF-8.
RequestFailure::RequestFailure(const QString &message, int status)
    : std::runtime_error(message.toStdString()), m_status(status)
{
}

QVariantMap HttpReply::object() const
{
    return isObject() ? json.toMap() : QVariantMap();
}

bool HttpReply::isObject() const
{
    return ApiClientDetail::isObjectValue(json);
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        // The first header of that name wins when a reply repeats it.
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

QString HttpReply::serverMessage() const
{
    const QVariantMap body = object();
    // A "message" that is empty or not a text does not end the search: {"message": "", "error":
    // "Sin stock"} gives "Sin stock".
    for (const char *key : {"message", "error"}) {
        const QVariant value = body.value(QLatin1String(key));
        if (value.typeId() == QMetaType::QString && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

QString HttpReply::failureDescription() const
{
    // The transport text goes before the status, so a reply cut off after its status is described
    // by the cut. A plain 404 gives "Error HTTP 404".
    if (!errorText.isEmpty())
        return errorText;
    if (!ok() && status > 0)
        return QStringLiteral("Error HTTP ") + QString::number(status);
    return {};
}

// ---------------------------------------------------------------------------

namespace ApiClientDetail {

QVariantMap requireObject(const QVariant &value)
{
    if (!isObjectValue(value))
        throw FormatException(QStringLiteral("Se esperaba un objeto JSON y se recibió ")
                              + QString::fromLatin1(value.isValid() ? value.typeName() : "null"));
    return value.toMap();
}

bool isObjectValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

bool isListValue(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

bool isIntegerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString kindOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return QStringLiteral("Map");
    case QMetaType::QVariantList:
        return QStringLiteral("List");
    case QMetaType::QString:
        return QStringLiteral("String");
    case QMetaType::Bool:
        return QStringLiteral("bool");
    case QMetaType::LongLong:
    case QMetaType::Int:
        return QStringLiteral("int");
    case QMetaType::Double:
        return QStringLiteral("double");
    default:
        return value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null");
    }
}

// The kind of a decoded body, for log lines (never its content).
QString kindOf(const HttpReply &reply)
{
    // Tested before the JSON, because an empty body leaves `json` invalid as well and would be
    // reported as text.
    if (reply.body.isEmpty())
        return QStringLiteral("vacío");
    if (!reply.json.isValid())
        return QStringLiteral("texto no JSON");
    return kindOf(reply.json);
}

QString describeBody(const HttpReply &reply)
{
    return kindOf(reply) + QStringLiteral(" (") + QString::number(reply.body.size()) + QStringLiteral(" bytes)");
}

bool isStrictTrue(const QVariant &value)
{
    // The type is tested first because toBool() alone would also turn the number 1 or the text
    // "true" into true.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool isStrictFalse(const QVariant &value)
{
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

} // namespace ApiClientDetail
