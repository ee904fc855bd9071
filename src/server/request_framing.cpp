#include "request_framing.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Longest chunk-size line (size, extensions) followed.
constexpr qsizetype MaxChunkLine = 1024;

QByteArray withoutCr(const QByteArray &line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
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
        // A header line the framing does not need is counted, not kept.
        if (!m_skipLine)
            m_line.append(start, newline ? length - 1 : length);
        if (m_state == State::Head && m_requestLineDone && !m_skipLine && m_line.size() > 64) {
            const QByteArray name = m_line.left(18).toLower();
            m_skipLine = !name.startsWith("content-length") && !name.startsWith("transfer-encoding");
            if (m_skipLine)
                m_line.clear();
        }
        at += length;
        m_bytes += length;
        if (m_state == State::Head || m_state == State::Trailer)
            m_headBytes += length;
        if (!newline)
            break;
        if (std::exchange(m_skipLine, false))
            continue;
        const QByteArray line = withoutCr(m_line);
        m_line.clear();
        switch (m_state) {
        case State::Head:
            m_line = line;
            headLine();
            break;
        case State::ChunkSize:
            m_line = line;
            chunkSizeLine();
            break;
        case State::ChunkEnd:
            if (line.isEmpty())
                m_state = State::ChunkSize;
            else
                refuse(400);
            break;
        case State::Trailer:
            // Trailer fields are not taken (the server's parser would not
            // find the request's end where this one does).
            if (line.isEmpty())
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
    if (!m_requestLineDone) {
        // Empty lines before a request line are allowed.
        if (line.trimmed().isEmpty())
            return;
        const QList<QByteArray> parts = line.simplified().split(' ');
        m_method = parts.value(0);
        m_target = parts.value(1);
        m_http10 = parts.size() > 2 && parts.constLast() == "HTTP/1.0";
        m_requestLineDone = true;
        return;
    }
    if (line.isEmpty()) {
        headDone();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
        m_badFraming = true;
        return;
    }
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
        bool ok = !value.isEmpty() && value.size() <= 18;
        for (const char c : value)
            ok = ok && c >= '0' && c <= '9';
        const qint64 length = ok ? value.toLongLong() : -1;
        if (!ok || (m_contentLength >= 0 && m_contentLength != length))
            m_badFraming = true;
        else
            m_contentLength = length;
    } else if (name == "transfer-encoding") {
        // Only "chunked" is followed (last, as the codings' order wants).
        const QByteArray last = value.split(',').constLast().trimmed().toLower();
        if (last == "chunked")
            m_chunked = true;
        else
            m_badFraming = true;
    }
}

void RequestFraming::headDone()
{
    if (m_badFraming || (m_chunked && m_contentLength >= 0)) {
        refuse(400);
        return;
    }
    if (!m_chunked && m_contentLength <= 0) {
        // No body: no cap to look up (most requests).
        m_state = State::Complete;
        return;
    }
    m_rule = m_rules && *m_rules ? (*m_rules)(m_method, m_target)
                                 : BodyRule{std::numeric_limits<qint64>::max(), ErrorStyle::Plain};
    if (m_chunked) {
        m_state = State::ChunkSize;
        return;
    }
    if (m_contentLength > m_rule.maxBody) {
        refuse(413);
        return;
    }
    if (m_contentLength > 0) {
        m_state = State::Body;
        m_remaining = m_contentLength;
        return;
    }
    m_state = State::Complete;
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
