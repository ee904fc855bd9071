#pragma once

// What the shop server relies on in the way QtHttpServer 6.4.2 (and the
// QtNetwork of the same version) reads a connection. The connection guard (connection_guard.*) and the request
// framing (request_framing.*) are built on these points; the module's
// reading was rewritten after 6.4, so another version fails the build here
// until each point has been checked against it.
//
// 1. A read transaction per request. For each readyRead of a connection's
//    socket the server makes one call: it starts a read transaction of the
//    socket (QIODevice::startTransaction) unless one is under way, feeds
//    what it reads to its request parser and returns while the request is
//    incomplete, leaving the transaction open. The socket's buffer thus
//    keeps every byte of the request under way, and a read-buffer size of
//    that many bytes (QAbstractSocket::setReadBufferSize, which bounds the
//    bytes of an open transaction too) stops the reading: that is how the
//    guard decides how much of the stream is read. A transaction already
//    open when the server's call comes is used as it is: bytes the guard
//    has read in a transaction of its own (to keep them from the server
//    while a reply is owed) are not seen until it rolls that back.
// 2. One request per readyRead. Once a request is whole the server commits
//    the transaction and hands the request to the route table; bytes after
//    it stay in the socket's buffer, and the server posts another readyRead
//    for them. Its parser reads a request's head byte by byte and its body
//    to the length given, never past the request's end, except as in 5.
// 3. The order of the readyRead connections. The server connects its own
//    reading when it takes the socket from the listening socket; the guard,
//    made before the socket is handed over, is connected first and sees
//    each read before the parser does (slots run in connection order).
// 4. A responder that writes nothing when destroyed. A request the guard
//    has answered itself (a refusal) still reaches the route table, which
//    returns without writing; the QHttpServerResponder then goes away
//    silently and the guard's reply stands alone.
// 5. What the parser reads otherwise than the text of RFC 9112 (measured
//    on this version; the framing refuses each with 400 so that the guard
//    and the parser never disagree on where a request ends):
//    - a header name that is not a token (a blank before the colon), an
//      empty one (a line starting with its colon: ": v", ":") or more
//      than 100 header fields: every header of the request is dropped,
//      Content-Length with them, and the body is read as the next request;
//    - a folded header line (starting with a blank) is joined to the
//      previous field's value;
//    - any Transfer-Encoding naming "chunked" reads as chunked alone;
//    - a chunk-size line is read up to a CRLF (a bare LF and what follows
//      become size text, read as 0), and two bytes are taken after a
//      chunk's data and after the last chunk, whatever they are;
//    - the CR of the request's last line read alone: the parser then takes
//      two bytes for its LF, the second being the next request's first
//      (the guard lets the socket read one byte only in that state);
//    - "Expect: 100-continue" is not answered (the guard writes the 100).
//    Qt's own limits are beyond the server's: 100 KB a field and 256 KB a
//    header block, where the guard refuses a head over 32 KB.
// 6. The last request is kept until the next read. The server keeps the
//    request it handed over (head and body) until it reads the connection
//    again. Once a larger request's reply has gone out, the guard emits the
//    socket's readyRead with nothing to read: the server drops the request
//    and finds nothing, and the request's room is given back.
// 7. The socket's read notifier. A QTcpSocket of this version keeps its
//    engine's read notifier (a QSocketNotifier of type Read) among its
//    children, and closes at once when that notifier fires on the end of
//    the client's stream. The guard finds it when the socket is made and
//    filters its events, so that an end of stream that comes while replies
//    are owed waits until they have gone out.
// 8. Taking connections in. When the listening socket has connections
//    waiting, QTcpServer takes them one after the other in a loop (each
//    through incomingConnection) until the system holds none or its
//    pending connections number maxPendingConnections(); the HTTP server
//    takes each pending one at once, so while devices keep connecting the
//    loop never ends. A maximum of 0 ends it at its next round and leaves
//    the listening socket unwatched until resumeAccepting().
//
// How the guard writes and ends on these points (its own, not the module's):
// - Where a held end of stream is read. The filter holds it by disabling
//   the notifier; the notifier is enabled again, and the filter judges the
//   end anew, (a) by readEndIfDue once no output is owed: after a reply has
//   been written, when reply bytes have gone to the system (bytesWritten),
//   when a body written in pieces is whole (endBody), and on the turn after
//   a read of a request that can no longer arrive whole (queued from the
//   guard's read, which runs before the parser has taken the bytes: see 3);
//   and (b) by the socket itself, which enables its notifier again when its
//   buffer has room (as the guard changes its read limit settling a phase,
//   or as the parser reads; seen on this version). Of a client that ends
//   its stream after part of a request, (b) mostly reads the end first, as
//   the next request's reading begins.
// - A body in pieces. QHttpServerResponder::writeBody ends the header block
//   with its first call and then writes to the socket as it is; a file body
//   (file_reply.h) is the responder's head and an empty writeBody, then
//   pieces written to the socket (QHttpServerResponder::socket()) as its
//   buffer empties. The request the responder was made for is not read
//   again; by 6 the server keeps it until the next read, which waits for
//   the body's end.

#include <QtGlobal>
#include <QtHttpServer/qthttpserverversion.h>

#if QTHTTPSERVER_VERSION != QT_VERSION_CHECK(6, 4, 2) || QT_VERSION != QT_VERSION_CHECK(6, 4, 2)
#error "The shop server's guard follows how QtHttpServer 6.4.2 reads a connection: check the points of http_server_reading.h against this Qt first"
#endif
