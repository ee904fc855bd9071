#pragma once

#include "http_server_reading.h"
#include "server_reply.h"

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// What the route table tells of a request whose head has come: the largest
// body its route takes and how the route answers failures.
struct BodyRule {
    qint64 maxBody = 0;
    ErrorStyle errorStyle = ErrorStyle::Plain;
};
using BodyRuleLookup = std::function<BodyRule(const QByteArray &method, const QByteArray &target)>;

// The framing of the requests on one connection, followed byte by byte as
// they come: where a request's head ends, how long its body is
// (Content-Length or chunks) and where the request ends. It refuses a head
// longer than its bound (431), a body longer than its route's cap as soon
// as the length is known (413), and framing it cannot follow (400).
//
// It also refuses (400) what the server's own parser would read otherwise
// than it does (see http_server_reading.h), so that both always agree on
// where a request ends: a header name that is not a token (a space before
// the colon, or no name at all), a folded header line, more than MaxFields header fields, a
// transfer coding other than one "chunked", a chunk line or the request's
// last line ended by a bare LF, and trailer fields.
class RequestFraming
{
public:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Complete, Refused };

    // Most header fields the server's parser takes; with one more it drops
    // them all.
    static constexpr int MaxFields = 100;

    RequestFraming() = default;
    RequestFraming(qint64 maxHead, const BodyRuleLookup *rules) : m_maxHead(maxHead), m_rules(rules) {}

    // Takes bytes of the stream until the request is complete or refused;
    // returns how many it took.
    qsizetype feed(const char *data, qsizetype size);
    // Takes up to `size` body bytes without looking at them (a body of
    // known length); returns how many it took.
    qint64 skipBody(qint64 size);
    // Back to the start of the next request.
    void next();

    State state() const { return m_state; }
    bool complete() const { return m_state == State::Complete; }
    bool refused() const { return m_state == State::Refused; }
    // Whether any byte of the current request has come.
    bool started() const { return m_bytes > 0; }
    // Bytes of the current request taken so far.
    qint64 bytes() const { return m_bytes; }
    // Body bytes still to come, when the body's length is known.
    qint64 bodyRemaining() const { return m_state == State::Body ? m_remaining : 0; }
    int refusalStatus() const { return m_refusal; }
    const BodyRule &rule() const { return m_rule; }
    bool http10() const { return m_http10; }

    // How many more bytes the server may be handed before the framing has
    // seen them; 0: no bound. It is 1 once the CR of the request's last
    // line has come without its LF: the server's parser, given the CR
    // alone, later reads two bytes for the LF, the second being the next
    // request's first.
    qint64 readStep() const;
    // True once per request, when the client waits for "100 Continue"
    // before sending the body: it asked so (HTTP/1.1 "Expect:
    // 100-continue"), the head has been accepted and no body byte has come.
    bool takeContinue();

private:
    // The state of the header line under way.
    enum class Field { Start, Name, EndCr, Value, Skip };

    void headLine();
    void fieldBytes(const char *data, qsizetype size);
    void fieldEnd();
    void field(const QByteArray &value);
    void headDone();
    void chunkSizeLine();
    void refuse(int status);

    qint64 m_maxHead = 32 * 1024;
    const BodyRuleLookup *m_rules = nullptr;
    State m_state = State::Head;
    qint64 m_bytes = 0;
    qint64 m_headBytes = 0;
    qint64 m_headEnd = 0;
    QByteArray m_line;
    QByteArray m_method;
    QByteArray m_target;
    bool m_requestLineDone = false;
    bool m_http10 = false;
    // The header line under way: its name (lower case, the first bytes)
    // and, for the fields the framing reads, its value.
    Field m_field = Field::Start;
    QByteArray m_name;
    QByteArray m_value;
    bool m_keepValue = false;
    bool m_valueTooLong = false;
    int m_fields = 0;
    bool m_badFraming = false;
    qint64 m_contentLength = -1;
    bool m_transferEncoding = false;
    int m_codings = 0;
    bool m_otherCoding = false;
    bool m_expectContinue = false;
    bool m_continueTaken = false;
    qint64 m_remaining = 0;
    qint64 m_bodyBytes = 0;
    BodyRule m_rule;
    int m_refusal = 0;
};
