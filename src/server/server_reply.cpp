/*
 * Builds the replies that route handlers return and looks up headers and query values in requests.
 * Success replies go through json and jsonText, which set the JSON content type, while plainError
 * and raw leave it unset. Both error builders first pass their status and text through
 * judgeFailure, which inspects the exception being handled, so the result of a 500 depends on
 * whether it is built inside a catch block. finaliseContentType belongs last, once body and
 * headers are settled.
 */
#include "server_reply.h"

#include "file_reply.h"

#include "core/json_codec.h"
#include "models/app_exception.h"

#include <exception>
#include <stdexcept>

// ---------------------------------------------------------------------------
// ServerRequest

namespace {

// The header of `headers` named `name` without regard to case; none when absent.
const QByteArray *findHeader(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    // The first match wins when a name is repeated. The pointer refers into the caller's list, so
    // it holds only while that list is alive and unchanged.
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return &pair.second;
    }
    return nullptr;
}

} // namespace

QByteArray ServerRequest::header(const QByteArray &name) const
{
    const QByteArray *value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

bool ServerRequest::hasHeader(const QByteArray &name) const
{
    // Tells an absent header from one sent with an empty value, which header() returns alike.
    return findHeader(headers, name) != nullptr;
}

QString ServerRequest::queryValue(const QString &name) const
{
    if (!query.hasQueryItem(name))
        return QString();
    // With a repeated parameter the first value is returned. "%20" becomes a space, but "+" stays
    // a plus sign, since QUrlQuery does not treat it as a space.
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

// ---------------------------------------------------------------------------
// ServerReply

namespace {

const QByteArray ContentType = QByteArrayLiteral("Content-Type");

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 there and pass
        // as ASCII.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

ServerReply ServerReply::json(const QVariant &value, int status)
{
    return jsonText(Json::encode(value), status);
}

ServerReply ServerReply::jsonText(const QByteArray &body, int status)
{
    ServerReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append({ContentType, QByteArrayLiteral("application/json")});
    return reply;
}

namespace {

// When the exception being handled is the caller's bad input (a body that is
// not a JSON object, a value of the wrong kind, a bad number or date, a bad
// list parameter): its Spanish text. A route's "500" given while handling
// one becomes the caller's 400.
std::optional<QString> badInputText()
{
    const std::exception_ptr current = std::current_exception();
    // Outside a catch block there is no current exception, and rethrowing a null pointer is
    // undefined behaviour.
    if (!current)
        return std::nullopt;
    try {
        // Rethrowing is how the stored exception's type is found. The final catch-all keeps any
        // other type from escaping, and it ends as none.
        std::rethrow_exception(current);
    } catch (const FormatException &e) {
        return e.message();
    } catch (const BadRequestException &e) {
        return e.message();
    } catch (const std::invalid_argument &e) {
        return QStringLiteral("Parámetro inválido: ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> ServerReply::callerFault()
{
    return badInputText();
}

namespace {

void judgeFailure(int &status, QString &text)
{
    // Only 500 is open to change; a handler's deliberate 404 or 409 keeps its status and text. For
    // example, 500 given while handling std::invalid_argument("page") becomes 400 with "Parámetro
    // inválido: page".
    if (status != 500)
        return;
    if (const auto bad = badInputText()) {
        status = 400;
        text = bad->isEmpty() ? QStringLiteral("Solicitud inválida") : *bad;
    }
}

} // namespace

ServerReply ServerReply::plainError(int status, const QString &givenText)
{
    QString text = givenText;
    judgeFailure(status, text);
    ServerReply reply;
    reply.status = status;
    reply.body = Json::encode(QVariantMap{{QStringLiteral("error"), text}});
    return reply;
}

ServerReply ServerReply::envelopeError(int status, const QString &givenText)
{
    QString text = givenText;
    judgeFailure(status, text);
    return json(QVariantMap{{QStringLiteral("data"), QString(QLatin1String(""))},
                            {QStringLiteral("success"), false},
                            {QStringLiteral("message"), text}},
                status);
}

ServerReply ServerReply::envelope(const QVariant &data, const QString &message, int status)
{
    return json(QVariantMap{{QStringLiteral("data"), data},
                            {QStringLiteral("success"), true},
                            {QStringLiteral("message"), message}},
                status);
}

ServerReply ServerReply::error(ErrorStyle style, int status, const QString &text)
{
    return style == ErrorStyle::Envelope ? envelopeError(status, text) : plainError(status, text);
}

ServerReply ServerReply::raw(int status, const QByteArray &body)
{
    ServerReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

ServerReply ServerReply::fromFile(std::shared_ptr<const FileBody> file, const QByteArray &contentType)
{
    ServerReply reply;
    // The body stays empty and the status keeps its default of 200; the reply shares ownership, so
    // the file object lives at least as long as the reply.
    reply.file = std::move(file);
    reply.headers.append({ContentType, contentType});
    return reply;
}

ServerReply &ServerReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    // Replaces the value in place, keeping the name's existing spelling and position, so setting a
    // header twice adds no second entry.
    for (auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return *this;
        }
    }
    headers.append({name, value});
    return *this;
}

QByteArray ServerReply::header(const QByteArray &name) const
{
    const QByteArray *value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

void ServerReply::finaliseContentType()
{
    const QByteArray type = header(ContentType);
    // An empty body counts as ASCII, so file replies keep the type they were given.
    if (isAscii(body))
        return;
    if (type.isEmpty())
        withHeader(ContentType, QByteArrayLiteral("application/octet-stream; charset=utf-8"));
    else if (!type.contains("charset") && (type.startsWith("text/") || type.startsWith("application/json")))
        withHeader(ContentType, type + QByteArrayLiteral("; charset=utf-8"));
}
