// Self-update against an update host on 127.0.0.1: the check, the question,
// the download with its progress and its refusals, the archive's unpacking
// rules and the installer step (Linux: not available; the Windows layer
// with its process start and signature check replaced).

#include "await_task.h"

#include "core/app_paths.h"
#include "core/installation_settings.h"
#include "shell/update_archive.h"
#include "shell/update_installer.h"
#include "shell/update_service.h"

#include <QDir>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <zip.h>

#include <sys/stat.h>

namespace {

// One archive member for writeZip(). A name ending in a slash makes a directory and its data is
// ignored; with `symlink` set, the data is the link's target.
struct ZipEntry {
    QString name;
    QByteArray data;
    bool symlink = false;
};

} // namespace

// Lets QList<ZipEntry> be a test data column. The macro has to stand at global scope after the
// complete type, which is why the unnamed namespace is closed and opened again around it.
Q_DECLARE_METATYPE(ZipEntry)

namespace {

// Builds an archive with whatever names the caller gives, including ones an unpacker must refuse.
// Entries are added in list order, and false means that one of the steps failed.
bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const ZipEntry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.name.endsWith(u'/')) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads a source buffer when the archive is closed, not when the entry is
            // added, so each entry gets its own heap copy. The final argument 1 hands that copy to
            // libzip, which frees it. At least one byte is requested because malloc(0) may return
            // null.
            auto *copy = static_cast<char *>(malloc(size_t(qMax<qsizetype>(entry.data.size(), 1))));
            memcpy(copy, entry.data.constData(), size_t(entry.data.size()));
            zip_source_t *source = zip_source_buffer(archive, copy, zip_uint64_t(entry.data.size()), 1);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0)
            return false;
        // In a zip's external attributes the Unix mode sits in the upper 16 bits, hence the shift.
        // The file type bits S_IFLNK are what make the entry a link; its content stays ordinary
        // data.
        if (entry.symlink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16);
    }
    return zip_close(archive) == 0;
}

// The archive passes through a temporary directory that is gone when this returns. An empty array
// stands for failure.
QByteArray zipBytes(const QList<ZipEntry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    if (!writeZip(path, entries))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the signature check. It refuses until `answer` is set, and records each path in
// `asked`, so a test can tell a refusal from a check that was not made. `reason` may be null and
// is filled on refusal alone.
class RefusingVerifier : public InstallerSignatureVerifier
{
public:
    bool answer = false;
    QStringList asked;
    bool verify(const QString &path, QString *reason) override
    {
        asked << path;
        if (!answer && reason)
            *reason = QStringLiteral("firma de otro editor");
        return answer;
    }
};

} // namespace

// One QHttpServer serves the whole run; its handlers read the m_check and m_download members at
// request time, so a test shapes the answer by setting them before it calls the service.
// checkForUpdates() returning true means that the application goes on, false that an accepted
// update took over. m_paths then shows which requests were made, and m_questions how often the
// user was asked.
class TestUpdateService : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    // Questions asked, and the answers the "user" gives (none left: no answer).
    int m_questions = 0;
    QList<bool> m_answers;
    QStringList m_paths;
    QStringList m_versions;
    int m_checkStatus = 200;
    QByteArray m_checkBody;
    int m_downloadStatus = 200;
    QByteArray m_downloadBody;
    QByteArray m_redirectTo;

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Creates a service with its dialogs attached and a scripted user. questionOpenChanged fires
    // on opening and on closing, and the early return makes sure that the opening alone is
    // counted. With m_answers = {false} the question opens, m_questions becomes 1, and false is
    // taken from the list and given; a further question would stay open.
    std::unique_ptr<UpdateService> makeService(std::shared_ptr<UpdateInstaller> installer = nullptr)
    {
        auto service = std::make_unique<UpdateService>(nullptr, std::move(installer));
        service->setDialogsAttached(true);
        UpdateService *raw = service.get();
        connect(raw, &UpdateService::questionOpenChanged, this, [this, raw] {
            if (!raw->questionOpen())
                return;
            ++m_questions;
            if (!m_answers.isEmpty())
                raw->answerQuestion(m_answers.takeFirst());
        });
        UpdateService::Timings timings;
        timings.errorDialog = std::chrono::milliseconds(5);
        timings.checkDeadline = std::chrono::milliseconds(20000);
        timings.downloadDeadline = std::chrono::milliseconds(20000);
        service->setTimings(timings);
        return service;
    }

    // The signal may have come before this call, and wait() reacts to new emissions only, hence
    // the look at the spy first.
    static void waitStopped(UpdateService &service, QSignalSpy &stopped)
    {
        if (stopped.isEmpty())
            QVERIFY(stopped.wait(20000));
        Q_UNUSED(service);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        m_server = std::make_unique<QHttpServer>();
        m_server->route(QString::fromLatin1(UpdateService::checkPath), [this](const QHttpServerRequest &request) {
            m_paths << request.url().path();
            m_versions << QUrlQuery(request.url()).queryItemValue(QStringLiteral("version"));
            return QHttpServerResponse("application/json", m_checkBody, QHttpServerResponse::StatusCode(m_checkStatus));
        });
        // A set m_redirectTo takes precedence over the status and body. Otherwise both come from
        // the members, so an error status can be paired with whatever content a test wants.
        m_server->route(QString::fromLatin1(UpdateService::downloadPath), [this](const QHttpServerRequest &request) {
            m_paths << request.url().path();
            if (!m_redirectTo.isEmpty()) {
                QHttpServerResponse response(QHttpServerResponse::StatusCode::Found);
                response.setHeader("Location", m_redirectTo);
                return response;
            }
            return QHttpServerResponse("application/zip", m_downloadBody, QHttpServerResponse::StatusCode(m_downloadStatus));
        });
        m_port = m_server->listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
    }

    void cleanupTestCase()
    {
        AppPaths::resetRoot();
    }

    // Restores a baseline in which an update exists and its download succeeds: a valid zip with a
    // 4096-byte setup.exe at the top level. Each test then changes just what it is about. The host
    // is set again because several tests replace it.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        AppPaths::setRoot(m_root->path());
        InstallationSettings::instance()->setUpdateHost(base());
        m_questions = 0;
        m_answers.clear();
        m_paths.clear();
        m_versions.clear();
        m_checkStatus = 200;
        m_checkBody = R"({"hasUpdate":true})";
        m_downloadStatus = 200;
        m_redirectTo.clear();
        m_downloadBody = zipBytes({{QStringLiteral("setup.exe"), QByteArray(4096, 'x')}});
    }

    // m_paths stays empty, which shows that neither case sent a request, and the result is true,
    // so a missing host does not hold up the start.
    void noHostSendsNothing()
    {
        InstallationSettings::instance()->setUpdateHost(QString());
        auto service = makeService();
        QVERIFY(TestSupport::await(service->checkForUpdates()));
        // An address that is not http or https counts as none.
        InstallationSettings::instance()->setUpdateHost(QStringLiteral("ftp://127.0.0.1:%1").arg(m_port));
        QVERIFY(TestSupport::await(service->checkForUpdates()));
        QVERIFY(m_paths.isEmpty());
        QCOMPARE(m_questions, 0);
    }

    // hasUpdate counts only as a JSON boolean: the text "true" is no update, nor is a bare array.
    // The last row has a body that would announce an update, but its status 500 rules it out.
    void answersWithoutAnUpdateGoOn_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("hasUpdate false") << 200 << QByteArray(R"({"hasUpdate":false})");
        QTest::newRow("hasUpdate as text") << 200 << QByteArray(R"({"hasUpdate":"true"})");
        QTest::newRow("not an object") << 200 << QByteArray(R"([true])");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>");
        QTest::newRow("server error") << 500 << QByteArray(R"({"hasUpdate":true})");
    }

    void answersWithoutAnUpdateGoOn()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_checkStatus = status;
        m_checkBody = body;
        auto service = makeService();
        QVERIFY(TestSupport::await(service->checkForUpdates()));
        // Exactly one request, so a bad answer is not tried again; the version sent is the
        // application version set in initTestCase().
        QCOMPARE(m_paths, QStringList{QString::fromLatin1(UpdateService::checkPath)});
        QCOMPARE(m_versions, QStringList{QStringLiteral("1.0.0")});
        QCOMPARE(m_questions, 0);
    }

    void unreachableHostGoesOn()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        InstallationSettings::instance()->setUpdateHost(QStringLiteral("http://127.0.0.1:%1").arg(port));
        auto service = makeService();
        QVERIFY(TestSupport::await(service->checkForUpdates()));
        QCOMPARE(m_questions, 0);
    }

    void laterDownloadsNothing()
    {
        m_answers = {false};
        auto service = makeService();
        QVERIFY(TestSupport::await(service->checkForUpdates()));
        QCOMPARE(m_questions, 1);
        QVERIFY(!service->questionOpen());
        QCOMPARE(m_paths.size(), 1);
        QVERIFY(!service->progressDialogOpen());
    }

    void questionWaitsForItsAnswer()
    {
        auto service = makeService();
        bool finished = false;
        bool result = false;
        // The lambda must stay in a named variable until the coroutine ends: its captures live in
        // the closure object, not in the coroutine frame. No answer is queued, so the task
        // suspends at the question and `finished` stays false until answerQuestion() is called.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await service->checkForUpdates();
            finished = true;
        };
        auto task = run();
        QTRY_VERIFY_WITH_TIMEOUT(service->questionOpen(), 20000);
        QVERIFY(!finished);
        service->answerQuestion(false);
        QTRY_VERIFY_WITH_TIMEOUT(finished, 20000);
        QVERIFY(result);
        QCOMPARE(m_paths.size(), 1);
    }

    // An available update without attached dialogs is passed over: the check is made, no question
    // opens and the start goes on.
    void withoutDialogsNobodyIsAsked()
    {
        auto service = makeService();
        service->setDialogsAttached(false);
        QVERIFY(TestSupport::await(service->checkForUpdates()));
        QCOMPARE(m_questions, 0);
        QCOMPARE(m_paths.size(), 1);
    }

    // Follows one update from the yes to an installer that declines. The result is false although
    // nothing gets installed, because the update was accepted; its end is reported by
    // updateStopped, and the downloaded archive stays in the temporary directory.
    void updateDownloadsWithProgressAndReportsNotAvailableHere()
    {
        m_answers = {true};
        auto service = makeService(std::make_shared<UnavailableUpdateInstaller>());
        QSignalSpy stopped(service.get(), &UpdateService::updateStopped);
        QStringList titles;
        QList<bool> dialog;
        connect(service.get(), &UpdateService::progressChanged, this,
                [&] { titles << service->progressTitle() + u'|' + service->progressText(); });
        connect(service.get(), &UpdateService::progressDialogOpenChanged, this,
                [&] { dialog << service->progressDialogOpen(); });
        QCOMPARE(service->progressTitle(), QStringLiteral("Preparando descarga"));
        QCOMPARE(service->progressText(), QStringLiteral("Iniciando descarga..."));

        QVERIFY(!TestSupport::await(service->checkForUpdates()));
        waitStopped(*service, stopped);

        QCOMPARE(m_paths, (QStringList{QString::fromLatin1(UpdateService::checkPath),
                                       QString::fromLatin1(UpdateService::downloadPath)}));
        QCOMPARE(dialog, (QList<bool>{true, false}));
        QVERIFY(!titles.isEmpty());
        QCOMPARE(titles.last(), QStringLiteral("Descargando actualización|100%"));
        QCOMPARE(service->progress(), 1.0);
        QFile archive(QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("update.zip")));
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QCOMPARE(archive.readAll(), m_downloadBody);
        QCOMPARE(service->errorMessage(), QStringLiteral("La actualización automática no está disponible en este sistema."));
        // The error dialog closes by itself.
        QTRY_VERIFY_WITH_TIMEOUT(service->errorMessage().isEmpty(), 5000);
    }

    // An empty `redirect` means a direct answer. The cap of 1 << 20 is 1048576 bytes and leaves
    // the small bodies alone; the size row sends 5000 bytes against 1000. An empty body has a
    // message of its own, while the other rows share the general download message.
    void failedDownloadsShowTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("redirect");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QString>("message");
        const QString download = QStringLiteral("Error al descargar la actualización");
        QTest::newRow("not found") << QByteArray() << 404 << QByteArray("no") << qint64(1 << 20) << download;
        QTest::newRow("empty body") << QByteArray() << 200 << QByteArray() << qint64(1 << 20)
                                    << QStringLiteral("La respuesta del servidor está vacía.");
        QTest::newRow("over the size cap") << QByteArray() << 200 << QByteArray(5000, 'z') << qint64(1000) << download;
        QTest::newRow("redirect to ftp") << QByteArray("ftp://127.0.0.1/update.zip") << 200 << QByteArray("x") << qint64(1 << 20)
                                         << download;
    }

    void failedDownloadsShowTheirMessage()
    {
        QFETCH(QByteArray, redirect);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, cap);
        QFETCH(QString, message);
        m_redirectTo = redirect;
        m_downloadStatus = status;
        m_downloadBody = body;
        // An installer layer whose process start always reports success. If a bad download got as
        // far as the installer, the message shown would be a different one.
        auto installer = std::make_shared<WindowsUpdateInstaller>(WindowsUpdateInstaller::Platform{
            std::make_shared<RefusingVerifier>(), [](const QString &, const QStringList &) { return true; },
            [](int) {}, QStringLiteral("/opt/pos"), std::chrono::milliseconds(0)});
        auto service = makeService(installer);
        UpdateService::Limits limits;
        limits.maxDownloadBytes = cap;
        service->setLimits(limits);
        QSignalSpy stopped(service.get(), &UpdateService::updateStopped);
        TestSupport::outcome(service->downloadAndInstallUpdate());
        waitStopped(*service, stopped);
        QCOMPARE(service->errorMessage(), message);
        QVERIFY(!service->progressDialogOpen());
        QVERIFY(!QFile::exists(QDir(AppPaths::temporaryDir()).filePath(QStringLiteral("update.zip"))));
    }

    // A plain TCP server: the body without a length (ends when the
    // connection closes), or no answer at all.
    void rawDownload_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no total size") << true;
        QTest::newRow("never answers") << false;
    }

    // Starts the download directly, without the check and the question. A hand-written server is
    // needed because QHttpServer sends a Content-Length by itself, and then the total would be
    // known.
    void rawDownload()
    {
        QFETCH(bool, answer);
        QTcpServer raw;
        QVERIFY(raw.listen(QHostAddress::LocalHost, 0));
        const QByteArray body = m_downloadBody;
        connect(&raw, &QTcpServer::newConnection, &raw, [&raw, answer, body] {
            QTcpSocket *socket = raw.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer, body] {
                socket->readAll();
                if (!answer)
                    return;
                // There is no Content-Length, and Connection: close tells the client that the body
                // ends with the connection. disconnectFromHost() first sends what is still waiting
                // to be written, so the body arrives whole.
                socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: application/zip\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
        InstallationSettings::instance()->setUpdateHost(QStringLiteral("http://127.0.0.1:%1").arg(raw.serverPort()));
        auto service = makeService(std::make_shared<UnavailableUpdateInstaller>());
        UpdateService::Timings timings;
        // The error dialog stays for a minute so that its message is still there to compare; in
        // the silent row a deadline of 50 ms ends the download.
        timings.errorDialog = std::chrono::milliseconds(60000);
        timings.downloadDeadline = std::chrono::milliseconds(answer ? 20000 : 50);
        service->setTimings(timings);
        QList<double> progress;
        connect(service.get(), &UpdateService::progressChanged, this, [&] { progress << service->progress(); });
        QSignalSpy stopped(service.get(), &UpdateService::updateStopped);
        TestSupport::outcome(service->downloadAndInstallUpdate());
        waitStopped(*service, stopped);
        QVERIFY(!service->progressDialogOpen());
        if (answer) {
            // Without a total the progress never moves from 0.
            QVERIFY(progress.isEmpty());
            QCOMPARE(service->progressText(), QStringLiteral("Iniciando descarga..."));
            QCOMPARE(service->errorMessage(), QString::fromUtf8(UnavailableUpdateInstaller::message));
        } else {
            QCOMPARE(service->errorMessage(), QStringLiteral("Error al descargar la actualización"));
        }
    }

    // Each row puts an ordinary setup.exe before the refused entry, so an unpacker that checks
    // entries one by one while writing would leave it behind and fail. The inner step a/../../x
    // goes down one level and up two, so it ends beside the target, as ../x does. The backslash
    // rows repeat this with the other separator.
    void unsafeArchivesAreRefusedWhole_data()
    {
        QTest::addColumn<QList<ZipEntry>>("entries");
        const ZipEntry good{QStringLiteral("setup.exe"), "MZ"};
        QTest::newRow("parent step") << QList<ZipEntry>{good, {QStringLiteral("../x"), "evil"}};
        QTest::newRow("inner parent step") << QList<ZipEntry>{good, {QStringLiteral("a/../../x"), "evil"}};
        QTest::newRow("absolute") << QList<ZipEntry>{good, {QStringLiteral("/abs"), "evil"}};
        QTest::newRow("backslash absolute") << QList<ZipEntry>{good, {QStringLiteral("\\abs"), "evil"}};
        QTest::newRow("backslash parent") << QList<ZipEntry>{good, {QStringLiteral("a\\..\\..\\x"), "evil"}};
        QTest::newRow("drive") << QList<ZipEntry>{good, {QStringLiteral("C:/Windows/x"), "evil"}};
        QTest::newRow("symlink") << QList<ZipEntry>{good, {QStringLiteral("link"), "/etc/passwd", true}};
    }

    void unsafeArchivesAreRefusedWhole()
    {
        QFETCH(QList<ZipEntry>, entries);
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("u.zip"));
        QVERIFY(writeZip(zip, entries));
        // Two levels deep, so an entry that climbed out would land in out/x or x inside the
        // temporary directory, where the last two checks look.
        const QString target = dir.filePath(QStringLiteral("out/inner"));
        QVERIFY(QDir().mkpath(target));
        QVERIFY_THROWS_EXCEPTION(UpdateArchiveError, UpdateArchive::unpack(zip, target));
        QVERIFY(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out/x"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x"))));
    }

    // The cap covers the sum: each member has 3000 bytes and fits alone, but together they make
    // 6000 against 5000. a.bin must be missing too, so a refusal leaves no first file on disk.
    void archiveOverTheCapIsRefused()
    {
        QTemporaryDir dir;
        const QString zip = dir.filePath(QStringLiteral("big.zip"));
        QVERIFY(writeZip(zip, {{QStringLiteral("a.bin"), QByteArray(3000, '\0')}, {QStringLiteral("b.bin"), QByteArray(3000, '\0')}}));
        QVERIFY_THROWS_EXCEPTION(UpdateArchiveError, UpdateArchive::unpack(zip, dir.path(), 5000));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.bin"))));
    }

    // Runs the same archive through three installers that differ in their verifier. The uppercase
    // .EXE name shows that the extension is matched without regard to case, and the old directory
    // is a leftover that must be cleared before unpacking.
    void windowsInstallerStartsOnlyAVerifiedInstaller()
    {
        const QString temp = AppPaths::temporaryDir();
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/update_extracted/old")));
        const QString zip = QDir(temp).filePath(QStringLiteral("update.zip"));
        QVERIFY(writeZip(zip, {{QStringLiteral("docs/"), {}},
                               {QStringLiteral("docs/leeme.txt"), "hola"},
                               {QStringLiteral("Setup-1.1.EXE"), "MZ installer"}}));

        struct Started {
            QString program;
            QStringList arguments;
        };
        QList<Started> started;
        QList<int> exits;
        auto verifier = std::make_shared<RefusingVerifier>();
        // The two lambdas capture `started` and `exits` by reference, so the three runs add to the
        // same lists; the final comparisons therefore also show that the two refusals neither
        // started a process nor exited.
        WindowsUpdateInstaller::Platform platform{verifier,
                                                  [&](const QString &program, const QStringList &arguments) {
                                                      started.append({program, arguments});
                                                      return true;
                                                  },
                                                  [&](int code) { exits << code; }, QStringLiteral("/opt/zorvane"),
                                                  std::chrono::milliseconds(0)};

        // A foreign signature: nothing is started.
        WindowsUpdateInstaller refusing(platform);
        QString outcome = TestSupport::outcome(refusing.install(zip, temp));
        QVERIFY2(outcome.contains(QStringLiteral("Firma del instalador no válida")), qPrintable(outcome));
        QVERIFY(started.isEmpty());
        // The leftover is gone and the new content is there: unpacking precedes the signature
        // check, so a refusal prevents the start and not the extraction.
        QVERIFY(!QFile::exists(temp + QStringLiteral("/update_extracted/old")));
        QVERIFY(QFile::exists(temp + QStringLiteral("/update_extracted/docs/leeme.txt")));

        // No verifier at all: refused as well (fail-closed).
        platform.verifier = nullptr;
        WindowsUpdateInstaller unverified(platform);
        outcome = TestSupport::outcome(unverified.install(zip, temp));
        QVERIFY(outcome != QStringLiteral("ok"));
        QVERIFY(started.isEmpty());

        // A valid signature: started with the silent switches, then exit 0.
        verifier->answer = true;
        platform.verifier = verifier;
        WindowsUpdateInstaller accepting(platform);
        QCOMPARE(TestSupport::outcome(accepting.install(zip, temp)), QStringLiteral("ok"));
        QCOMPARE(started.size(), 1);
        QVERIFY(started[0].program.endsWith(QStringLiteral("/update_extracted/Setup-1.1.EXE")));
        QCOMPARE(started[0].arguments,
                 (QStringList{"/SILENT", "/SP-", "/SUPPRESSMSGBOXES", "/CLOSEAPPLICATIONS", "/DIR=/opt/zorvane"}));
        QCOMPARE(exits, QList<int>{0});
    }

    void archiveWithoutInstallerStartsNothing()
    {
        const QString temp = AppPaths::temporaryDir();
        QVERIFY(QDir().mkpath(temp));
        const QString zip = QDir(temp).filePath(QStringLiteral("update.zip"));
        // An installer below the top level does not count.
        QVERIFY(writeZip(zip, {{QStringLiteral("bin/setup.exe"), "MZ"}, {QStringLiteral("leeme.txt"), "hola"}}));
        bool started = false;
        auto verifier = std::make_shared<RefusingVerifier>();
        // The verifier would agree, so the missing top-level installer is the one reason left for
        // not starting. The empty `asked` shows that the search fails before a signature is looked
        // at.
        verifier->answer = true;
        WindowsUpdateInstaller installer({verifier, [&](const QString &, const QStringList &) { return started = true; },
                                          [](int) {}, QStringLiteral("/opt/pos"), std::chrono::milliseconds(0)});
        const QString outcome = TestSupport::outcome(installer.install(zip, temp));
        QVERIFY2(outcome.contains(QStringLiteral("No se encontró el instalador (.exe) dentro del archivo ZIP.")),
                 qPrintable(outcome));
        QVERIFY(!started);
        QVERIFY(verifier->asked.isEmpty());
    }
};


QTEST_MAIN(TestUpdateService)
#include "test_update_service.moc"
