#pragma once

#include <optional>

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class FileBody;

// What a route handler sees of a request. Copied out of the server's own
// request object, so a handler that waits keeps a valid copy.
struct ServerRequest {
    QHttpServerRequest::Method method = QHttpServerRequest::Method::Unknown;
    QUrl url;
    QString path;          // the request path as sent (percent-encoding kept)
    QUrlQuery query;       // the query parameters
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QHostAddress remoteAddress;
    // The path parameters of the matched pattern, as sent.
    QHash<QString, QString> pathParams;
    // The claims of the checked access token; empty on routes without a check.
    QVariantMap claims;

    // A header by name, without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString pathParam(const QString &name) const { return pathParams.value(name); }
    // A query parameter, percent-decoded; null when absent.
    QString queryValue(const QString &name) const;
};

// How a route answers its failures.
enum class ErrorStyle {
    Plain,    // {"error": text}, no content type
    Envelope, // {"data": "", "success": false, "message": text}, application/json
};

// A reply: status, headers and the exact body bytes, or a file whose bytes
// are read as they go out.
struct ServerReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When set, the body: `body` is empty and the file's size is the
    // reply's length.
    std::shared_ptr<const FileBody> file;

    // Compact JSON with Content-Type application/json.
    static ServerReply json(const QVariant &value, int status = 200);
    // JSON text already written (as Json::encode writes it), with the same
    // content type.
    static ServerReply jsonText(const QByteArray &body, int status = 200);
    // A JSON object {"error": text} without content type.
    static ServerReply plainError(int status, const QString &text);
    // A failure envelope {"data": "", "success": false, "message": text}.
    static ServerReply envelopeError(int status, const QString &text);
    // A success envelope {"data": data, "success": true, "message": text}.
    static ServerReply envelope(const QVariant &data, const QString &message, int status = 200);
    // A failure in the given style.
    static ServerReply error(ErrorStyle style, int status, const QString &text);
    // Inside a catch block: the Spanish text of the exception being handled
    // when it is the caller's bad input (a body that is not a JSON object,
    // a value of the wrong kind, a bad number, date or parameter); none for
    // the server's own faults. plainError and envelopeError given 500 while
    // handling such an exception answer 400 with that text.
    static std::optional<QString> callerFault();
    // Bytes as they are, without content type.
    static ServerReply raw(int status, const QByteArray &body);
    // A 200 whose body is `file`, of the given media type.
    static ServerReply fromFile(std::shared_ptr<const FileBody> file, const QByteArray &contentType);

    ServerReply &withHeader(const QByteArray &name, const QByteArray &value);
    QByteArray header(const QByteArray &name) const;
    // The content-type rule applied as the reply goes out: a JSON or text
    // reply says "; charset=utf-8" when its body is not plain ASCII; a reply
    // without a content type gets "application/octet-stream; charset=utf-8" then.
    void finaliseContentType();
};

using SyncRouteHandler = std::function<ServerReply(const ServerRequest &)>;
using AsyncRouteHandler = std::function<QCoro::Task<ServerReply>(ServerRequest)>;
