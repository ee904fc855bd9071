#include "request_framing.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Longest chunk-size line (size, extensions) followed.
constexpr qsizetype MaxChunkLine = 1024;
// Of a header line, the first bytes of its name are kept (the names the
// framing reads are shorter), and the value of a field it reads up to a
// bound (longer ones are not values it takes).
constexpr qsizetype KeptNameBytes = 24;
constexpr qsizetype KeptValueBytes = 256;

QByteArray withoutCr(const QByteArray &line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// A character a header name may hold (a token's).
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

} // namespace

void RequestFraming::next()
{
    *this = RequestFraming(m_maxHead, m_rules);
}

void RequestFraming::refuse(int status)
{
    m_state = State::Refused;
    m_refusal = status;
    m_line.clear();
    m_name.clear();
    m_value.clear();
}

qint64 RequestFraming::skipBody(qint64 size)
{
    if (m_state != State::Body && m_state != State::ChunkData)
        return 0;
    const qint64 take = std::min(size, m_remaining);
    m_remaining -= take;
    m_bytes += take;
    if (m_remaining == 0)
        m_state = m_state == State::Body ? State::Complete : State::ChunkEnd;
    return take;
}

qint64 RequestFraming::readStep() const
{
    return m_state == State::Trailer && m_line == "\r" ? 1 : 0;
}

bool RequestFraming::takeContinue()
{
    const bool waits = m_expectContinue && !m_continueTaken && m_bytes == m_headEnd
        && (m_state == State::Body || m_state == State::ChunkSize);
    if (waits)
        m_continueTaken = true;
    return waits;
}

qsizetype RequestFraming::feed(const char *data, qsizetype size)
{
    qsizetype at = 0;
    while (at < size && m_state != State::Complete && m_state != State::Refused) {
        if (m_state == State::Body || m_state == State::ChunkData) {
            at += qsizetype(skipBody(size - at));
            continue;
        }
        // A line: the head's, a chunk's size, a chunk's end or a trailer's.
        const char *start = data + at;
        const auto *newline = static_cast<const char *>(std::memchr(start, '\n', size_t(size - at)));
        const qsizetype length = newline ? qsizetype(newline - start) + 1 : size - at;
        qsizetype bound = 0;
        switch (m_state) {
        case State::Head:
        case State::Trailer:
            bound = m_maxHead - m_headBytes;
            break;
        case State::ChunkSize:
            bound = MaxChunkLine - m_line.size();
            break;
        default: // ChunkEnd: "\r\n"
            bound = 2 - m_line.size();
            break;
        }
        if (length > bound) {
            // The line breaks its bound: what fits is taken, then the request is refused.
            const qsizetype fits = std::max<qsizetype>(bound, 0) + 1;
            at += fits;
            m_bytes += fits;
            refuse(m_state == State::Head || m_state == State::Trailer ? 431 : 400);
            break;
        }
        // A header field is read as it comes, not kept whole.
        const bool fieldLine = m_state == State::Head && m_requestLineDone;
        const qsizetype text = newline ? length - 1 : length;
        if (fieldLine)
            fieldBytes(start, text);
        else
            m_line.append(start, text);
        at += length;
        m_bytes += length;
        if (m_state == State::Head || m_state == State::Trailer)
            m_headBytes += length;
        if (!newline)
            break;
        if (fieldLine) {
            fieldEnd();
            continue;
        }
        // The lines of chunks end with CRLF: the server's parser takes a
        // size line up to a CRLF and two bytes for the end of a chunk's
        // data or of the request, whatever they are.
        const QByteArray line = std::exchange(m_line, QByteArray());
        switch (m_state) {
        case State::Head:
            m_line = withoutCr(line);
            headLine();
            break;
        case State::ChunkSize:
            if (!line.endsWith('\r')) {
                refuse(400);
                break;
            }
            m_line = line.chopped(1);
            chunkSizeLine();
            break;
        case State::ChunkEnd:
            if (line == "\r")
                m_state = State::ChunkSize;
            else
                refuse(400);
            break;
        case State::Trailer:
            // Trailer fields are not taken (the server's parser would not
            // find the request's end where this one does).
            if (line == "\r")
                m_state = State::Complete;
            else
                refuse(400);
            break;
        default:
            break;
        }
    }
    return at;
}

void RequestFraming::headLine()
{
    const QByteArray line = std::exchange(m_line, QByteArray());
    // Empty lines before a request line are allowed.
    if (line.trimmed().isEmpty())
        return;
    const QList<QByteArray> parts = line.simplified().split(' ');
    m_method = parts.value(0);
    m_target = parts.value(1);
    m_http10 = parts.size() > 2 && parts.constLast() == "HTTP/1.0";
    m_requestLineDone = true;
}

void RequestFraming::fieldBytes(const char *data, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        switch (m_field) {
        case Field::Start:
            if (data[at] == ' ' || data[at] == '\t') {
                // A line folded onto the previous field: the server's parser
                // joins it to that field's value, while a name may seem to
                // start after the blank.
                m_badFraming = true;
                m_field = Field::Skip;
            } else if (data[at] == '\r') {
                m_field = Field::EndCr;
                ++at;
            } else {
                m_field = Field::Name;
            }
            break;
        case Field::Name: {
            const char c = data[at++];
            if (c == ':' && m_name.isEmpty()) {
                // An empty name (a line starting with its colon) is no
                // token either: the server's parser drops the headers too.
                m_badFraming = true;
                m_field = Field::Skip;
            } else if (c == ':') {
                m_field = Field::Value;
                m_keepValue = m_name == "content-length" || m_name == "transfer-encoding" || m_name == "expect";
            } else if (isTokenChar(c)) {
                if (m_name.size() < KeptNameBytes)
                    m_name.append(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
            } else {
                // Not a token, a blank before the colon among others: the
                // server's parser drops every header of the request then.
                m_badFraming = true;
                m_field = Field::Skip;
            }
            break;
        }
        case Field::EndCr:
            // After a CR that starts a line only its LF may come.
            m_badFraming = true;
            m_field = Field::Skip;
            break;
        case Field::Value:
            if (m_keepValue) {
                const qsizetype room = KeptValueBytes - m_value.size();
                m_valueTooLong = m_valueTooLong || size - at > room;
                m_value.append(data + at, std::min(size - at, room));
            }
            at = size;
            break;
        case Field::Skip:
            at = size;
            break;
        }
    }
}

void RequestFraming::fieldEnd()
{
    const Field ended = std::exchange(m_field, Field::Start);
    switch (ended) {
    case Field::Start: // "\n"
    case Field::EndCr: // "\r\n"
        headDone();
        break;
    case Field::Name: // no colon
        m_badFraming = true;
        break;
    case Field::Value:
        if (++m_fields > MaxFields)
            m_badFraming = true;
        else if (m_keepValue)
            field(withoutCr(m_value).trimmed());
        break;
    case Field::Skip:
        break;
    }
    m_name.clear();
    m_value.clear();
    m_keepValue = false;
    m_valueTooLong = false;
}

void RequestFraming::field(const QByteArray &value)
{
    if (m_name == "content-length") {
        bool ok = !m_valueTooLong && !value.isEmpty() && value.size() <= 18;
        for (const char c : value)
            ok = ok && c >= '0' && c <= '9';
        const qint64 length = ok ? value.toLongLong() : -1;
        if (!ok || (m_contentLength >= 0 && m_contentLength != length))
            m_badFraming = true;
        else
            m_contentLength = length;
    } else if (m_name == "transfer-encoding") {
        // One coding is followed, "chunked" once; the server's parser takes
        // any value naming it for that alone.
        m_transferEncoding = true;
        m_otherCoding = m_otherCoding || m_valueTooLong;
        for (const QByteArray &coding : value.split(',')) {
            const QByteArray name = coding.trimmed().toLower();
            if (name.isEmpty())
                continue;
            ++m_codings;
            m_otherCoding = m_otherCoding || name != "chunked";
        }
    } else if (m_name == "expect") {
        m_expectContinue = m_expectContinue || (!m_valueTooLong && value.toLower() == "100-continue");
    }
}

void RequestFraming::headDone()
{
    m_headEnd = m_bytes;
    // A client of HTTP/1.0 does not wait for "100 Continue".
    m_expectContinue = m_expectContinue && !m_http10;
    const bool chunked = m_transferEncoding && !m_otherCoding && m_codings == 1;
    if (m_badFraming || (m_transferEncoding && !chunked) || (chunked && m_contentLength >= 0)) {
        refuse(400);
        return;
    }
    if (!chunked && m_contentLength <= 0) {
        // No body: no cap to look up (most requests).
        m_state = State::Complete;
        return;
    }
    m_rule = m_rules && *m_rules ? (*m_rules)(m_method, m_target)
                                 : BodyRule{std::numeric_limits<qint64>::max(), ErrorStyle::Plain};
    if (chunked) {
        m_state = State::ChunkSize;
        return;
    }
    if (m_contentLength > m_rule.maxBody) {
        refuse(413);
        return;
    }
    m_state = State::Body;
    m_remaining = m_contentLength;
}

void RequestFraming::chunkSizeLine()
{
    const QByteArray line = std::exchange(m_line, QByteArray());
    const QByteArray digits = line.split(';').constFirst().trimmed();
    bool ok = !digits.isEmpty() && digits.size() <= 15;
    const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
    if (!ok || size < 0) {
        refuse(400);
        return;
    }
    if (size == 0) {
        m_state = State::Trailer;
        return;
    }
    m_bodyBytes += size;
    if (m_bodyBytes > m_rule.maxBody) {
        refuse(413);
        return;
    }
    m_state = State::ChunkData;
    m_remaining = size;
}
