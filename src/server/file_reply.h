#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ConnectionGuard;
class QTcpSocket;
struct stat;

// A reply body read from a file as it goes out (a product picture, a logo):
// never held whole. The file is opened again for each piece, so a reply
// waiting for its client holds no descriptor.
class FileBody
{
public:
    // The bytes read from the file at once, and held for a client that has
    // not taken them.
    static constexpr qint64 PieceBytes = 64 * 1024;

    // The regular file at `path` as it is now; none when there is none, it
    // is not a regular file (a FIFO, a device: never waited on) or it
    // cannot be read. `head` gets up to `headBytes` of its first bytes.
    static std::shared_ptr<const FileBody> open(const QString &path, QByteArray *head = nullptr,
                                                qsizetype headBytes = 0);

    qint64 size() const { return m_size; }
    // `bytes` bytes from `offset`; none when the file is no longer the one
    // opened (replaced, written to, gone) or cannot be read whole.
    std::optional<QByteArray> read(qint64 offset, qint64 bytes) const;

    // Runs after a piece's file has been checked and before the piece is
    // read (tests change the file there); none by default.
    static void setBeforePieceReadForTesting(std::function<void()> hook);

private:
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSec = 0;
        qint64 modifiedNsec = 0;
        qint64 changedSec = 0;
        qint64 changedNsec = 0;
        bool operator==(const Identity &) const = default;
    };
    static Identity identityOf(const struct stat &info);
    // Whether the file open as `fd` is still the one opened first.
    bool isOpened(int fd) const;

    QByteArray m_path;
    qint64 m_size = 0;
    Identity m_identity;
};

// Writes a file body on a connection whose reply head has been written: a
// piece once the socket has handed everything before it to the system, its
// bytes counted against the server's reply room before they are read (when
// there is no room, it waits until other replies' bytes go out). A
// file that changes or vanishes meanwhile ends the connection with a reset
// (its client sees a broken reply, never one of the wrong length). A child
// of the socket; `finished` runs once the last piece has been written.
class FileSender : public QObject
{
public:
    FileSender(QTcpSocket *socket, std::shared_ptr<const FileBody> file, ConnectionGuard *guard,
               std::function<void()> finished);

private:
    void pump();

    QTcpSocket *m_socket;
    std::shared_ptr<const FileBody> m_file;
    QPointer<ConnectionGuard> m_guard;
    std::function<void()> m_finished;
    qint64 m_sent = 0;
};
