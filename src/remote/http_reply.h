#pragma once

#include "models/app_exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

class QHttpMultiPart;

// A request that could not be completed: no reply, a deadline passed, or a
// status outside 200-299 where the caller needs one. Thrown by callers that
// turn a failed reply into an error (sync steps; client-mode writes use
// ApiException) and by the few one-record reads named in the failure rule
// of base_repository.h; other provider operations report failures by their
// results.
class RequestFailure : public std::runtime_error
{
public:
    explicit RequestFailure(const QString &message, int status = 0);
    int status() const { return m_status; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    int m_status;
};

// What the user is told when the shop server gave no answer to a request of
// a client device (refused, cut off, past the deadline).
inline const QString NoShopServerText = QStringLiteral("No se pudo conectar con el servidor local. Intente de nuevo.");

// One outgoing request. Build it with ApiClientBase::urlFor / the resource
// helpers and hand it to ApiClientBase::send.
struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    // A JSON body (object or list): sent compact with "Content-Type: application/json".
    std::optional<QVariant> json;
    // A raw body and its media type, used when `json` is empty.
    QByteArray body;
    QByteArray contentType;
    // A multipart body, built afresh for every attempt (a retry needs a new
    // one); Qt sets its Content-Type with the boundary, never set by hand.
    std::function<QHttpMultiPart *()> multipart;
    // Extra headers (never "Authorization": the client decides that).
    QList<std::pair<QByteArray, QByteArray>> headers;
    // False: a 401 is returned as it is, without a silent re-login.
    bool retryOnUnauthorized = true;
    // Overrides the client's request deadline for this request.
    std::optional<std::chrono::milliseconds> timeout;
    // False: the body of a reply that ok() accepts is not decoded (its
    // `json` stays invalid), for a caller that reads the text its own way;
    // any other reply is decoded as usual.
    bool decodeJson = true;
};

// What came back for one request (after a possible re-login and retry).
struct HttpReply {
    int status = 0;            // HTTP status; 0 when no reply arrived
    QByteArray body;           // the reply body as received
    QVariant json;             // the body decoded as JSON; invalid when empty or not JSON
    QString errorText;         // transport failure or deadline text; empty when a reply arrived
    bool timedOut = false;     // the deadline passed and the reply was aborted
    QList<std::pair<QByteArray, QByteArray>> headers; // reply headers as received

    // A reply with a status from 200 to 299.
    bool ok() const { return status >= 200 && status < 300 && errorText.isEmpty(); }
    // A reply arrived (any status).
    bool hasReply() const { return status > 0; }
    // The body when it is a JSON object, else an empty map.
    QVariantMap object() const;
    bool isObject() const;
    // The value of a reply header (case-insensitive name); empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The server's own message: body "message", else body "error" (the shop
    // server's plain error body); empty when there is neither.
    QString serverMessage() const;
    // The failure's own description: the transport or deadline text, or
    // "Error HTTP " + status for a reply outside 200-299; empty when ok().
    QString failureDescription() const;
};

// Readers of decoded JSON replies shared by the clients of this folder.
namespace ApiClientDetail {
// The value as a JSON object; throws FormatException otherwise.
QVariantMap requireObject(const QVariant &value);
bool isObjectValue(const QVariant &value);
bool isListValue(const QVariant &value);
// A JSON whole number (not a decimal, nor a text that reads as one).
bool isIntegerValue(const QVariant &value);
// A JSON true / false (a bool, not a text or number that reads as one).
bool isStrictTrue(const QVariant &value);
bool isStrictFalse(const QVariant &value);
// The kind of a decoded value, for log lines (never its content): "Map",
// "List", "String", "bool", "int", "double", else its type name; "null"
// for none.
QString kindOf(const QVariant &value);
// The kind of a decoded body, for log lines: kindOf its JSON, "vacío" for
// no body, "texto no JSON" for a body that is not JSON.
QString kindOf(const HttpReply &reply);
// The kind and size of a body, for log lines and errors: "Map (120 bytes)".
QString describeBody(const HttpReply &reply);
} // namespace ApiClientDetail
