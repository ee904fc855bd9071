// Image downloads against a small HTTP server on 127.0.0.1: the company logo
// into <documents>/company_logos, product images into <documents>/items, and
// the rules every download follows (http/https only, status 200, size cap,
// deadline, safe file names that stay inside their folder).

#include "core/app_paths.h"
#include "media/image_download_service.h"

#include <QBuffer>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "await_task.h"
#include "log_text.h"

#include <chrono>

using namespace std::chrono_literals;

using TestSupport::logText;
using TestSupport::await;

namespace {

// A minimal HTTP/1.1 server: one answer per connection, routes by path,
// every request recorded.
class TinyHttpServer : public QObject
{
public:
    // Tests fill this by position, so the field order matters: {200, m_logo, {}, true, false}
    // means status, body, no extra headers, a declared length and no stall. A field added in the
    // middle would silently shift the values in those lists.
    struct Route {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool sendLength = true; // without it the body ends when the connection closes
        bool stall = false;     // read the request, never answer
    };
    struct Request {
        QString path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    // Listening on port 0 lets the system pick a free port, so runs side by side don't collide.
    // url() reads the chosen port back and is therefore only meaningful after this has returned
    // true.
    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &TinyHttpServer::accept);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &path) const
    {
        // The port goes in first and the path last. Percent escapes in a path, as in "%C3%B1", are
        // then never scanned by a later arg() call, which could take something like "%20" for a
        // place marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void setRoute(const QString &path, const Route &route) { m_routes.insert(path, route); }

    // Filled by answer() on the thread that owns this object, so a test can read it between
    // downloads without a lock. The server only makes progress while that thread's event loop
    // runs. Redirect targets and stalled requests are recorded too.
    QList<Request> requests;
    // Goes up when the peer drops a connection that was left unanswered, which is how a test can
    // see from the server side that a download was aborted.
    int stalledConnectionsClosed = 0;

private:
    void accept()
    {
        // One newConnection signal may stand for several waiting sockets, so the queue is drained
        // until nextPendingConnection() returns null.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // The buffer has to outlive this function and collect the bytes of one connection over
            // several readyRead signals. The lambda shares ownership of it, so it is released
            // together with the connection that holds the lambda.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // TCP may deliver the request in pieces. Nothing is answered until the blank line
                // that ends the headers has arrived; a GET carries no body, so the request is
                // complete at that point.
                if (!buffer->contains("\r\n\r\n"))
                    return;
                answer(socket, *buffer);
                buffer->clear();
            });
        }
    }

    void answer(QTcpSocket *socket, const QByteArray &head)
    {
        // Splitting at the line feed leaves a carriage return on the lines, which the trimmed()
        // calls below take off. The request line "GET /a.png HTTP/1.1" then gives "/a.png" as its
        // second word, and value() yields an empty path instead of failing if that word is absent.
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = QString::fromLatin1(first.value(1));
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        requests.append(request);

        // The query is cut off for the route lookup only; the recorded request keeps it.
        const QString path = request.path.section(QLatin1Char('?'), 0, 0);
        Route route;
        if (m_routes.contains(path)) {
            route = m_routes.value(path);
        } else {
            route.status = 404;
            route.body = "not found";
        }
        if (route.stall) {
            // The counter is hooked up before returning without an answer. The socket stays open
            // on this side, so the disconnect that is counted comes from the client giving up.
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++stalledConnectionsClosed; });
            return;
        }
        // The reason phrase "X" is a filler, since clients act on the number. "Connection: close"
        // matches the one answer per connection and, when no length is sent, makes the closing of
        // the connection the valid end of the body.
        QByteArray out = "HTTP/1.1 " + QByteArray::number(route.status) + " X\r\nConnection: close\r\n";
        if (route.sendLength)
            out += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        for (const auto &[name, value] : route.headers)
            out += name + ": " + value + "\r\n";
        out += "\r\n" + route.body;
        socket->write(out);
        // disconnectFromHost() waits until the pending bytes are written before closing, so a
        // large body is not cut short; abort() here would drop it.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
};

QByteArray pngBytes(int width, int height, QColor colour = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both read as empty bytes. Comparing the result with
    // non-empty content therefore also proves that the file exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestImageDownload : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir *m_root = nullptr;
    TinyHttpServer *m_server = nullptr;
    // Made once for the whole test object and never changed, so the served body and the saved file
    // can be compared byte for byte in each test.
    QByteArray m_logo = pngBytes(40, 20);

    QString logosDir() const { return AppPaths::documentsDir() + QStringLiteral("/company_logos"); }
    QString itemsDir() const { return AppPaths::documentsDir() + QStringLiteral("/items"); }

private slots:
    // Gives each test function, and each data row, its own folder and server. The root has to be
    // set before the first use of logosDir() or itemsDir(), because both ask AppPaths anew at each
    // call.
    void init()
    {
        m_root = new QTemporaryDir;
        QVERIFY(m_root->isValid());
        AppPaths::setRoot(m_root->path());
        m_server = new TinyHttpServer;
        QVERIFY(m_server->start());
        m_server->setRoute(QStringLiteral("/storage/logos/acme.png"), {200, m_logo, {}, true, false});
        ImageDownloadService::setLimits({});
    }

    // Limits and root are static state that would leak into the next test. The root is reset
    // before its folder is deleted, so AppPaths doesn't keep pointing at a directory that is gone.
    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
        ImageDownloadService::setLimits({});
        AppPaths::resetRoot();
        delete m_root;
        m_root = nullptr;
    }

    void logoIsSavedUnderItsNameAndReplacedOnTheNextDownload()
    {
        QDir().mkpath(logosDir());
        QFile old(logosDir() + QStringLiteral("/acme.png"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("older logo");
        old.close();

        const auto path = await(ImageDownloadService::downloadAndSaveImage(
            m_server->url(QStringLiteral("/storage/logos/acme.png")), QStringLiteral("acme.png")));
        QVERIFY(path.has_value());
        // Canonical paths are compared because the temporary folder may itself be reached through
        // a symbolic link. A missing file would give an empty string on both sides, so it is the
        // content check after this that proves the save.
        QCOMPARE(QFileInfo(*path).canonicalFilePath(), QFileInfo(logosDir() + QStringLiteral("/acme.png")).canonicalFilePath());
        QCOMPARE(readFile(*path), m_logo);
        // A plain GET: the image host never sees the session token.
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(m_server->requests[0].path, QStringLiteral("/storage/logos/acme.png"));
        QVERIFY(!m_server->requests[0].headers.contains("authorization"));
        // Written whole, with no temporary file left beside it.
        QCOMPARE(QDir(logosDir()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("acme.png")});
    }

    // The older file holds the real logo while the served bodies are different or empty. An error
    // page written over it, or a file truncated by an empty 200, would show up in the comparison.
    void logoAnswersOtherThan200GiveNothingAndKeepTheOlderFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("404") << 404 << QByteArray("missing");
        QTest::newRow("500") << 500 << QByteArray("boom");
        QTest::newRow("204") << 204 << QByteArray();
        QTest::newRow("200 empty") << 200 << QByteArray();
    }
    void logoAnswersOtherThan200GiveNothingAndKeepTheOlderFile()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QDir().mkpath(logosDir());
        QFile old(logosDir() + QStringLiteral("/acme.png"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(m_logo);
        old.close();
        // Replaces the route that init() set for the same path, as insert() overwrites an existing
        // key.
        m_server->setRoute(QStringLiteral("/storage/logos/acme.png"), {status, body, {}, true, false});

        const auto path = await(ImageDownloadService::downloadAndSaveImage(
            m_server->url(QStringLiteral("/storage/logos/acme.png")), QStringLiteral("acme.png")));
        QVERIFY(!path.has_value());
        QCOMPARE(readFile(logosDir() + QStringLiteral("/acme.png")), m_logo);
        // Unlike a bad name or a forbidden scheme, an unsuccessful answer is not reported as an
        // error here: the caller just gets no path.
        QVERIFY(!logText().contains(QStringLiteral("Error al descargar y guardar imagen")));
    }

    void addressWithoutPathGivesNothingWithoutARequest_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("host only") << QStringLiteral("http://127.0.0.1:1");
        QTest::newRow("relative") << QStringLiteral("storage/logos/acme.png");
    }
    void addressWithoutPathGivesNothingWithoutARequest()
    {
        QFETCH(QString, address);
        QVERIFY(!await(ImageDownloadService::downloadAndSaveImage(address, QStringLiteral("acme.png"))).has_value());
        // A request to port 1 would not show up in this list, as that is not this server's port.
        // The log check below covers the row: a failed connection is logged, see
        // anUnreachableHostIsALoggedFailure().
        QVERIFY(m_server->requests.isEmpty());
        // The address is turned down before the target folder is created, so no empty folder is
        // left behind.
        QVERIFY(!QDir(logosDir()).exists());
        QVERIFY(!logText().contains(QStringLiteral("Error al descargar")));
    }

    // Names from outside data keep only [A-Za-z0-9._-] and never leave the folder.
    void fileNamesAreReducedToSafeCharacters_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("saved"); // empty: refused
        QTest::newRow("plain") << QStringLiteral("acme-1_b.png") << QStringLiteral("acme-1_b.png");
        // Only the separators are dropped and the dots stay: "../../evil.png" loses its two
        // slashes and becomes four dots followed by "evil.png". Without separators the dots no
        // longer climb, so the result is an ordinary name.
        QTest::newRow("parent path") << QStringLiteral("../../evil.png") << QStringLiteral("....evil.png");
        QTest::newRow("slashes and spaces") << QStringLiteral("a b/c\\d.png") << QStringLiteral("abcd.png");
        QTest::newRow("accents") << QStringLiteral("logó.png") << QStringLiteral("log.png");
        // Both dot rows consist of allowed characters, yet they name directories, so the character
        // filter alone is not enough and they have to be refused separately.
        QTest::newRow("dot dot") << QStringLiteral("..") << QString();
        QTest::newRow("dot") << QStringLiteral(".") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("only slashes") << QStringLiteral("//") << QString();
    }
    void fileNamesAreReducedToSafeCharacters()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, saved);
        const auto path = await(ImageDownloadService::downloadAndSaveImage(
            m_server->url(QStringLiteral("/storage/logos/acme.png")), fileName));
        if (saved.isEmpty()) {
            QVERIFY(!path.has_value());
            // The name is judged before anything is sent, so a refused name costs no request.
            QVERIFY(m_server->requests.isEmpty());
            QVERIFY(logText().contains(QStringLiteral("Error al descargar y guardar imagen: Nombre de archivo no válido")));
        } else {
            QVERIFY(path.has_value());
            QCOMPARE(QFileInfo(*path).fileName(), saved);
            QCOMPARE(QFileInfo(*path).dir().canonicalPath(), QDir(logosDir()).canonicalPath());
            QCOMPARE(readFile(*path), m_logo);
        }
        // Nothing was written next to the documents folder.
        QVERIFY(!QFile::exists(AppPaths::documentsDir() + QStringLiteral("/evil.png")));
        QVERIFY(!QFile::exists(m_root->path() + QStringLiteral("/evil.png")));
    }

    void aLinkOutOfTheFolderIsNeverWrittenThrough()
    {
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim.txt"));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        QDir().mkpath(logosDir());
        // The name "acme.png" passes the character rule, so only a look at where the path really
        // leads can stop this write. Opening the link for writing would otherwise overwrite the
        // file outside.
        QVERIFY(QFile::link(victim, logosDir() + QStringLiteral("/acme.png")));

        QVERIFY(!await(ImageDownloadService::downloadAndSaveImage(
                         m_server->url(QStringLiteral("/storage/logos/acme.png")), QStringLiteral("acme.png")))
                     .has_value());
        QCOMPARE(readFile(victim), QByteArray("keep me"));
        QVERIFY(logText().contains(QStringLiteral("Error al descargar y guardar imagen: La ruta del archivo sale de su carpeta")));
    }

    void onlyHttpAndHttpsAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/logo.png");
        QTest::newRow("data") << QStringLiteral("data:/image/png;base64,AAAA");
    }
    void onlyHttpAndHttpsAddressesAreFetched()
    {
        QFETCH(QString, address);
        // "hostname" is an acceptable file name, which leaves the scheme as the reason for the
        // refusal. The exact message checked below confirms it.
        QVERIFY(!await(ImageDownloadService::downloadAndSaveImage(address, QStringLiteral("hostname"))).has_value());
        QVERIFY(!QFile::exists(logosDir() + QStringLiteral("/hostname")));
        QVERIFY(logText().contains(QStringLiteral("Error al descargar y guardar imagen: Dirección no permitida")));
    }

    // The scheme rule has to hold for each hop and not just for the address passed in: the second
    // route starts as plain http and then points to a local file.
    void redirectsAreFollowedOnlyToHttpAddresses()
    {
        m_server->setRoute(QStringLiteral("/moved.png"),
                           {302, {}, {{"Location", m_server->url(QStringLiteral("/storage/logos/acme.png")).toLatin1()}}, true, false});
        m_server->setRoute(QStringLiteral("/to-file.png"), {302, {}, {{"Location", "file:///etc/hostname"}}, true, false});

        const auto followed = await(ImageDownloadService::downloadAndSaveImage(m_server->url(QStringLiteral("/moved.png")),
                                                                             QStringLiteral("moved.png")));
        QVERIFY(followed.has_value());
        QCOMPARE(readFile(*followed), m_logo);

        const auto refused = await(ImageDownloadService::downloadAndSaveImage(m_server->url(QStringLiteral("/to-file.png")),
                                                                            QStringLiteral("to-file.png")));
        QVERIFY(!refused.has_value());
        QVERIFY(!QFile::exists(logosDir() + QStringLiteral("/to-file.png")));
        // The three are /moved.png, the logo it points to, and /to-file.png. The refused redirect
        // caused no retry.
        QCOMPARE(m_server->requests.size(), 3);
    }

    void bodiesBeyondTheCapAreRefused_data()
    {
        QTest::addColumn<bool>("sendLength");
        QTest::newRow("declared length") << true;
        QTest::newRow("no declared length") << false;
    }
    // With a declared length the excess can be known from the headers; without one it only shows
    // while the body is read. Both ways must end in the same refusal, here with 65536 bytes
    // against a cap of 4096.
    void bodiesBeyondTheCapAreRefused()
    {
        QFETCH(bool, sendLength);
        ImageDownloadService::setLimits({4096, 5000ms});
        m_server->setRoute(QStringLiteral("/big.png"), {200, QByteArray(64 * 1024, 'x'), {}, sendLength, false});
        m_server->setRoute(QStringLiteral("/small.png"), {200, QByteArray(4096, 'y'), {}, sendLength, false});

        QVERIFY(!await(ImageDownloadService::downloadAndSaveImage(m_server->url(QStringLiteral("/big.png")),
                                                                QStringLiteral("big.png")))
                     .has_value());
        QVERIFY(!QFile::exists(logosDir() + QStringLiteral("/big.png")));
        QVERIFY(logText().contains(QStringLiteral("Error al descargar y guardar imagen: La imagen supera el tamaño máximo")));

        // Exactly at the cap is accepted.
        const auto small = await(ImageDownloadService::downloadAndSaveImage(m_server->url(QStringLiteral("/small.png")),
                                                                          QStringLiteral("small.png")));
        QVERIFY(small.has_value());
        QCOMPARE(QFileInfo(*small).size(), 4096);
    }

    void aSilentServerIsAbandonedAtTheDeadline()
    {
        // The cap is far above the size of the logo, so the 300 ms deadline is the only limit that
        // can end this download.
        ImageDownloadService::setLimits({1024 * 1024, 300ms});
        m_server->setRoute(QStringLiteral("/slow.png"), {200, m_logo, {}, true, true});

        QVERIFY(!await(ImageDownloadService::downloadAndSaveImage(m_server->url(QStringLiteral("/slow.png")),
                                                                QStringLiteral("slow.png")))
                     .has_value());
        QVERIFY(logText().contains(QStringLiteral("Error al descargar y guardar imagen: Tiempo de espera agotado")));
        QVERIFY(!QFile::exists(logosDir() + QStringLiteral("/slow.png")));
        // The request was aborted: the server sees its connection closed.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->stalledConnectionsClosed, 1, 3000);
    }

    void anUnreachableHostIsALoggedFailure()
    {
        QTcpServer closed;
        // Listening and closing again yields a port that was free a moment ago, so a connection to
        // it is refused at once and no deadline has to pass.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        QVERIFY(!await(ImageDownloadService::downloadAndSaveImage(
                         QStringLiteral("http://127.0.0.1:%1/logo.png").arg(port), QStringLiteral("logo.png")))
                     .has_value());
        // Only the prefix is compared; the reason that follows it is left open.
        QVERIFY(logText().contains(QStringLiteral("Error al descargar y guardar imagen: ")));
    }

    void itemImagesAreNamedAfterTheAddressAndFetchedOnce()
    {
        m_server->setRoute(QStringLiteral("/storage/items/cafe.jpg"), {200, m_logo, {}, true, false});
        const QString address = m_server->url(QStringLiteral("/storage/items/cafe.jpg"));

        const QString first = await(ImageDownloadService::downloadItemImage(address, 42));
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("cafe.jpg"));
        QCOMPARE(QFileInfo(first).dir().canonicalPath(), QDir(itemsDir()).canonicalPath());
        QCOMPARE(readFile(first), m_logo);

        // The file saved by the first call answers the second, which the unchanged request count
        // proves. A changed image at the same address would therefore not be noticed by this call.
        const QString second = await(ImageDownloadService::downloadItemImage(address, 42));
        QCOMPARE(second, first);
        QCOMPARE(m_server->requests.size(), 1);
    }

    void itemImageWithoutAUsableNameTakesTheId_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("trailing slash") << QStringLiteral("/storage/items/");
        // The escapes stand for two letters outside the allowed set. They must be decoded before
        // filtering: filtering the raw text would leave "C3B1C3B1" as a usable name, and the id
        // would not be used.
        QTest::newRow("nothing usable") << QStringLiteral("/storage/items/%C3%B1%C3%B1");
    }
    void itemImageWithoutAUsableNameTakesTheId()
    {
        QFETCH(QString, path);
        // The server looks routes up by the path as it stands in the request line, which is
        // percent-encoded, so the route is registered in that form too.
        m_server->setRoute(QUrl(m_server->url(path)).path(QUrl::FullyEncoded), {200, m_logo, {}, true, false});
        const QString saved = await(ImageDownloadService::downloadItemImage(m_server->url(path), 42));
        QCOMPARE(QFileInfo(saved).fileName(), QStringLiteral("42.png"));
        QCOMPARE(QFileInfo(saved).dir().canonicalPath(), QDir(itemsDir()).canonicalPath());
    }

    // The returned string has three forms that callers must tell apart: a local path after
    // success, the unchanged address after a failed fetch, and an empty string for an address that
    // is not allowed.
    void failedItemImageKeepsTheAddressOrGivesNothing()
    {
        // No route is set for this path, so the server answers with its default 404.
        const QString refused = m_server->url(QStringLiteral("/storage/items/gone.jpg"));
        QCOMPARE(await(ImageDownloadService::downloadItemImage(refused, 7)), refused);
        QVERIFY(logText().contains(QStringLiteral("Error descargando imagen del item 7: HTTP 404")));
        QVERIFY(!QFile::exists(itemsDir() + QStringLiteral("/gone.jpg")));

        // An address that may not be fetched is never kept as a local path.
        QCOMPARE(await(ImageDownloadService::downloadItemImage(QStringLiteral("file:///etc/hostname"), 8)), QString());
        QVERIFY(logText().contains(QStringLiteral("Error en el donwloadAndSaveImage: Dirección no permitida")));
    }

    void clearingRemovesTheDownloadedLogos()
    {
        // No folder yet: nothing happens, nothing is logged.
        ImageDownloadService::clearCachedLogos();
        QVERIFY(!logText().contains(QStringLiteral("Error al limpiar los logos")));

        QVERIFY(await(ImageDownloadService::downloadAndSaveImage(
                        m_server->url(QStringLiteral("/storage/logos/acme.png")), QStringLiteral("acme.png")))
                    .has_value());
        // Confirms the folder was there, so that its absence afterwards is the work of the
        // clearing call.
        QVERIFY(QDir(logosDir()).exists());
        ImageDownloadService::clearCachedLogos();
        QVERIFY(!QDir(logosDir()).exists());
        QVERIFY(!logText().contains(QStringLiteral("Error al limpiar los logos")));
    }
};

// Defines main(), so this file builds into a program of its own. The moc output is included after
// it because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestImageDownload)
#include "test_image_download.moc"
