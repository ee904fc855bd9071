#include "file_reply.h"

#include "connection_guard.h"

#include <QFile>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    // Never waits: opening a FIFO or a device put where a file was would
    // otherwise block until something writes to it (the file's type is
    // looked at once it is open).
    explicit Descriptor(const QByteArray &path)
        : fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
};

// Reads `size` bytes at `offset` into `into`; false when fewer came.
bool readWhole(int fd, char *into, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, into + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

std::function<void()> &beforePieceRead()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void FileBody::setBeforePieceReadForTesting(std::function<void()> hook)
{
    beforePieceRead() = std::move(hook);
}

FileBody::Identity FileBody::identityOf(const struct stat &info)
{
    return {quint64(info.st_dev),        quint64(info.st_ino),         qint64(info.st_size),
            qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec),
            qint64(info.st_ctim.tv_nsec)};
}

std::shared_ptr<const FileBody> FileBody::open(const QString &path, QByteArray *head, qsizetype headBytes)
{
    auto body = std::make_shared<FileBody>();
    body->m_path = QFile::encodeName(path);
    const Descriptor file(body->m_path);
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    body->m_size = qint64(info.st_size);
    body->m_identity = identityOf(info);
    if (head) {
        const qint64 wanted = std::min<qint64>(headBytes, body->m_size);
        QByteArray bytes(qsizetype(wanted), Qt::Uninitialized);
        if (!readWhole(file.fd, bytes.data(), wanted, 0))
            return nullptr;
        *head = bytes;
    }
    return body;
}

bool FileBody::isOpened(int fd) const
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && identityOf(info) == m_identity;
}

std::optional<QByteArray> FileBody::read(qint64 offset, qint64 bytes) const
{
    // Checked before the read (a file replaced by another opens as the
    // other) and after it: a file written to in between would give a piece
    // of its new bytes under the old one's head.
    const Descriptor file(m_path);
    if (file.fd < 0 || !isOpened(file.fd) || offset < 0 || bytes < 0 || offset + bytes > m_size)
        return std::nullopt;
    if (const auto &hook = beforePieceRead())
        hook();
    QByteArray piece(qsizetype(bytes), Qt::Uninitialized);
    if (!readWhole(file.fd, piece.data(), bytes, offset) || !isOpened(file.fd))
        return std::nullopt;
    return piece;
}

FileSender::FileSender(QTcpSocket *socket, std::shared_ptr<const FileBody> file, ConnectionGuard *guard,
                       std::function<void()> finished)
    : QObject(socket)
    , m_socket(socket)
    , m_file(std::move(file))
    , m_guard(guard)
    , m_finished(std::move(finished))
{
    connect(socket, &QIODevice::bytesWritten, this, &FileSender::pump);
    // Refused room, it waits for other replies' bytes to go out.
    if (guard)
        connect(guard, &ConnectionGuard::replyRoomFreed, this, &FileSender::pump);
    // The head written before is the socket's to send first: the first
    // piece follows once it has gone to the system.
    QMetaObject::invokeMethod(this, &FileSender::pump, Qt::QueuedConnection);
}

void FileSender::pump()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState || m_sent >= m_file->size())
        return;
    // The next piece is read only when the socket has handed over the last
    // one: a client that does not read holds one piece.
    if (m_socket->bytesToWrite() > 0)
        return;
    const qint64 piece = std::min(FileBody::PieceBytes, m_file->size() - m_sent);
    // Counted before it is read; without room now, it waits until unsent
    // bytes go down (replyRoomFreed).
    if (m_guard && !m_guard->takeReplyRoom(piece))
        return;
    const std::optional<QByteArray> bytes = m_file->read(m_sent, piece);
    if (!bytes) {
        if (m_guard)
            m_guard->abortReply();
        else
            ConnectionGuard::resetConnection(m_socket);
        return;
    }
    m_socket->write(*bytes);
    m_sent += piece;
    if (m_guard)
        m_guard->noteUnsent();
    if (m_sent < m_file->size())
        return;
    disconnect(m_socket, nullptr, this, nullptr);
    const auto finished = std::move(m_finished);
    deleteLater();
    if (finished)
        finished();
}
