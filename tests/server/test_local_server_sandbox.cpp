// The sandbox program: started as a real process on a free port of
// 127.0.0.1 over a temporary folder, spoken to over HTTP, stopped by signal.

#include "child_process.h"

#include "core/app_paths.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

#ifndef POS_LOCAL_SERVER_SANDBOX
#error "POS_LOCAL_SERVER_SANDBOX must name the sandbox program"
#endif
#ifndef POS_CRASHING_PARENT
#error "POS_CRASHING_PARENT must name the program that crashes while its child runs"
#endif

namespace {

// Listening on port 0 lets the system pick an unused loopback port. The probe closes on return,
// which is what lets the sandbox bind that number, so ask for it just before starting the program.
// Returns 0 when the probe cannot listen.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Both fields keep their defaults when there is nothing to fill them: status 0 matches no HTTP
// code, so a check for 200 or 401 fails on a request that got no answer.
struct Reply {
    int status = 0;
    QJsonObject json;
};

// Makes the asynchronous request look synchronous by running a local event loop until the reply
// finishes. Each call has its own network manager, so nothing carries over between requests except
// the token the caller passes.
Reply send(const QByteArray &method, const QString &url, const QByteArray &body = {}, const QString &token = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    if (!token.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), QStringLiteral("Bearer %1").arg(token).toUtf8());
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    // An HTTP error such as 401 also ends in finished(), so the expected failures come back as
    // quickly as the successes. The timer ends the wait after 10 seconds if the server never
    // answers.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    // Without response headers the attribute is an invalid QVariant and toInt() gives 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A body that is empty, not JSON or not an object becomes an empty object. Looking up a key in
    // it then gives an empty string or 0 instead of a crash.
    out.json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

// A running sandbox; stopped with SIGTERM when the test ends.
struct Sandbox {
    QProcess process;
    // Filled by start() from the program's output, and left empty when no credentials line is
    // printed. The value outlives stop(), so a later run on the same folder can sign in with it.
    QString email;
    QString password;
    quint16 port = 0;

    // Starts it and waits for "listening on"; false when it never says so.
    bool start(const QString &folder, bool seed)
    {
        // Chosen here rather than by the program, because url() needs the number and the readiness
        // line is compared with it.
        port = freePort();
        QStringList args{QStringLiteral("--data"), folder, QStringLiteral("--port"), QString::number(port)};
        if (seed)
            args << QStringLiteral("--seed");
        // Standard output is parsed line by line below, while standard error stays unread in its
        // own buffer for the tests to inspect afterwards.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        TestSupport::endWithThisProcess(process);
        process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX), args);
        if (!process.waitForStarted(5000))
            return false;
        // The line "usuario: ana clave: k3y" gives the captures "ana" and "k3y". Neither value may
        // contain a space, and the anchors reject a line with anything before or after.
        static const QRegularExpression credentials(QStringLiteral("^usuario: (\\S+) clave: (\\S+)$"));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            // Only whole lines are taken. A half-received one stays in the buffer until a later
            // pass completes it.
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                const auto match = credentials.match(line);
                if (match.hasMatch()) {
                    email = match.captured(1);
                    password = match.captured(2);
                } else if (line == QStringLiteral("listening on %1").arg(port)) {
                    // Reading stops here, so the credentials have to be printed before this line
                    // to be picked up.
                    return true;
                }
            }
            // A program that ends early fails the start at once instead of using up the 20
            // seconds.
            if (process.state() == QProcess::NotRunning)
                return false;
            // No event loop runs here, so this call is what moves output from the pipe into the
            // buffer. The short slice brings control back to the checks on state and time.
            process.waitForReadyRead(200);
        }
        return false;
    }

    // SIGTERM; the exit code, or -1 when it did not end cleanly in time.
    int stop()
    {
        // Makes a second call harmless: the destructor calls stop() again after a test has already
        // done so.
        if (process.state() == QProcess::NotRunning)
            return process.exitCode();
        process.terminate();
        // Ten seconds for an orderly end, then a forced kill with a short wait to collect the
        // process. A forced end counts as a failure, whatever code it leaves.
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(2000);
            return -1;
        }
        // An exit code means nothing after a crash, so the exit status is looked at first.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    Reply login(const QString &user, const QString &pass) const
    {
        const QJsonObject body{{QStringLiteral("username"), user}, {QStringLiteral("password"), pass}};
        return send("POST", url(QStringLiteral("/api/auth/login")), QJsonDocument(body).toJson());
    }

    // Runs on an early return too, so a failed QVERIFY still ends the server. The body executes
    // before the members are destroyed, while process is still usable.
    ~Sandbox() { stop(); }
};

// A sale note of one rice of the sample shop, for the customer of local id
// `customerId`, by the user of local id `userId`.
QByteArray walkInSale(qint64 customerId, qint64 userId)
{
    // The amounts have to agree: 1 unit at 4.5 makes a line total of 4.5, which the payment and
    // the sale total below repeat. Change them together.
    const QJsonObject line{{QStringLiteral("item_id"), 1},
                           {QStringLiteral("item"), QJsonObject{{QStringLiteral("id"), 1},
                                                                {QStringLiteral("description"),
                                                                 QStringLiteral("ARROZ COSTEÑO 1 KG")}}},
                           {QStringLiteral("quantity"), 1},
                           {QStringLiteral("unit_price"), 4.5},
                           {QStringLiteral("total"), 4.5},
                           {QStringLiteral("affectation_igv_type_id"), QStringLiteral("10")}};
    const QJsonObject payment{{QStringLiteral("payment_method_type_id"), QStringLiteral("01")},
                              {QStringLiteral("payment"), 4.5},
                              {QStringLiteral("status"), true}};
    const QJsonObject sale{{QStringLiteral("user_id"), userId},
                           {QStringLiteral("establishment_id"), 1},
                           {QStringLiteral("document_type_id"), QStringLiteral("80")},
                           {QStringLiteral("series"), QStringLiteral("NV01")},
                           {QStringLiteral("state_type_id"), QStringLiteral("01")},
                           {QStringLiteral("customer_id"), customerId},
                           {QStringLiteral("customer"), QStringLiteral("Clientes - Varios")},
                           {QStringLiteral("currency_type_id"), QStringLiteral("PEN")},
                           {QStringLiteral("time_of_issue"), QStringLiteral("10:00:00")},
                           {QStringLiteral("total"), 4.5},
                           {QStringLiteral("document_items"), QJsonArray{line}},
                           {QStringLiteral("document_payments"), QJsonArray{payment}}};
    return QJsonDocument(sale).toJson(QJsonDocument::Compact);
}

// Asks AppPaths for the location instead of spelling it out, so the test follows the program's own
// layout. The root is set through static calls, hence the reset before returning; the path is held
// in a local copy by then.
QString keyFilePathIn(const QString &folder)
{
    AppPaths::setRoot(folder);
    const QString path = AppPaths::signingKeyFile();
    AppPaths::resetRoot();
    return path;
}

// A missing or unreadable file gives an empty array, which the size check in the test tells apart
// from a real key.
QByteArray keyFileIn(const QString &folder)
{
    QFile file(keyFilePathIn(folder));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether process `pid` is a sandbox that still runs (one that ended but
// was not reaped yet has ended).
bool sandboxRuns(qint64 pid)
{
    // This entry disappears once the process has ended and been reaped, so failing to open it
    // means it is not running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The state letter follows the program name, which is in parentheses and may itself contain
    // spaces or parentheses, so the search is for the last one. In "4321 (local-server-sa) S 4300"
    // the letter S is two places after it. Z is a zombie and X a dead process.
    const qsizetype name = fields.lastIndexOf(')');
    if (name < 0 || name + 2 >= fields.size() || fields.at(name + 2) == 'Z' || fields.at(name + 2) == 'X')
        return false;
    // A pid can be given to another program after its owner ends, so the command line must also
    // name the sandbox.
    QFile command(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return command.open(QIODevice::ReadOnly) && command.readAll().contains("local-server-sandbox");
}

} // namespace

class TestLocalServerSandbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Takes one folder through three runs: seeded, started again without seeding, and a second
    // seeding that must be refused. The inner block ends both sandboxes before the third run,
    // while the folder outlives them all.
    void seededRunServesLoginAndHealthAndKeepsItsKey()
    {
        QTemporaryDir dir;
        QByteArray key;
        {
            Sandbox sandbox;
            if (!sandbox.start(dir.path(), true))
                QFAIL(sandbox.process.readAllStandardError().constData());
            QVERIFY(!sandbox.email.isEmpty());
            QVERIFY(sandbox.password.size() >= 12);

            const Reply login = sandbox.login(sandbox.email, sandbox.password);
            QCOMPARE(login.status, 200);
            QVERIFY(!login.json.value(QStringLiteral("token")).toString().isEmpty());
            // The right user with one character added to the password shows that the password
            // itself is checked.
            QCOMPARE(sandbox.login(sandbox.email, sandbox.password + QStringLiteral("x")).status, 401);

            // The administrator holds every module of the menu, and the shop its settings.
            const QString token = login.json.value(QStringLiteral("token")).toString();
            const qint64 userId = login.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toInteger();
            const Reply modules = send("GET", sandbox.url(QStringLiteral("/api/users/%1/module-values").arg(userId)), {}, token);
            QCOMPARE(modules.status, 200);
            QStringList values;
            for (const QJsonValue &v : modules.json.value(QStringLiteral("values")).toArray())
                values << v.toString();
            // Sorting removes the reply's order from the comparison. The lists must still match
            // exactly, so an extra module fails as much as a missing one.
            values.sort();
            QCOMPARE(values, (QStringList{"cash", "configuration", "documents", "items", "pos"}));

            // Sent without a token: the health check must answer callers that have not signed in.
            QCOMPARE(send("GET", sandbox.url(QStringLiteral("/api/health"))).status, 200);

            // The walk-in customer is the sample back office's, under its
            // back-office id 1, as a client device asks for it; a sale made
            // for it is read back naming it.
            const Reply walkIn = send("GET", sandbox.url(QStringLiteral("/api/persons/customers/remote/1")), {}, token);
            QCOMPARE(walkIn.status, 200);
            const QJsonObject person = walkIn.json.value(QStringLiteral("data")).toObject();
            QCOMPARE(person.value(QStringLiteral("name")).toString(), QStringLiteral("Clientes - Varios"));
            QCOMPARE(person.value(QStringLiteral("number")).toString(), QStringLiteral("99999999"));
            // The seller's cash session first: a sale needs it.
            const QJsonObject session{{QStringLiteral("user_id"), userId},
                                      {QStringLiteral("date_opening"), QStringLiteral("2026-12-14T08:00:00.000")},
                                      {QStringLiteral("time_opening"), QStringLiteral("08:00:00")},
                                      {QStringLiteral("state"), true}};
            QCOMPARE(send("POST", sandbox.url(QStringLiteral("/api/cash")),
                          QJsonDocument(session).toJson(QJsonDocument::Compact), token)
                         .status,
                     200);
            // The sale takes the local id from the reply above, not the back-office id 1 used to
            // look the customer up.
            const Reply sale = send("POST", sandbox.url(QStringLiteral("/api/documents")),
                                    walkInSale(person.value(QStringLiteral("id")).toInteger(), userId), token);
            QCOMPARE(sale.status, 200);
            const qint64 saleId = sale.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("id")).toInteger();
            const Reply read = send("GET", sandbox.url(QStringLiteral("/api/documents/%1").arg(saleId)), {}, token);
            QCOMPARE(read.status, 200);
            // The request held only a customer id and a name, so this object, with its remote_id,
            // has to come from the server's own record.
            const QJsonObject customer =
                read.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("customer_navigation")).toObject();
            QCOMPARE(customer.value(QStringLiteral("name")).toString(), QStringLiteral("Clientes - Varios"));
            QCOMPARE(customer.value(QStringLiteral("remote_id")).toInteger(), 1);

            // SIGTERM ends it cleanly; its log never shows the password.
            QCOMPARE(sandbox.stop(), 0);
            // Checked after the stop, when the log is complete; start() never reads this channel,
            // so the buffer holds it from the first line. The password does appear on standard
            // output, where start() found it.
            QVERIFY(!sandbox.process.readAllStandardError().contains(sandbox.password.toUtf8()));
            key = keyFileIn(dir.path());
            QCOMPARE(key.size(), 28);
            // Only group and other access is masked in. Mode 0600 leaves nothing and passes, while
            // 0644 leaves two read bits and fails.
            const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther;
            QCOMPARE(QFile::permissions(keyFilePathIn(dir.path())) & others, QFileDevice::Permissions());

            // The same folder again: the seeded user signs in, the key is the same.
            Sandbox again;
            QVERIFY(again.start(dir.path(), false));
            QVERIFY(again.email.isEmpty()); // no credentials without --seed
            QCOMPARE(again.login(sandbox.email, sandbox.password).status, 200);
            QCOMPARE(again.stop(), 0);
            QCOMPARE(keyFileIn(dir.path()), key);
        }
        // Seeding refuses a folder that already holds a shop.
        QProcess reseed;
        // Uses a plain QProcess because Sandbox::start() waits for a server that comes up, and
        // this one must not.
        reseed.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX),
                     {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"), QString::number(freePort()),
                      QStringLiteral("--seed")});
        // A program that wrongly began serving would not finish, so it fails here, and the
        // QProcess destructor then kills it.
        QVERIFY(reseed.waitForFinished(20000));
        QCOMPARE(reseed.exitCode(), 1);
        QVERIFY(!reseed.readAllStandardOutput().contains("listening on"));
    }

    // On a port already taken it says so and ends with status 1, never
    // "listening on": a script that waits for either is not left waiting.
    void aTakenPortEndsTheProgram()
    {
        // Must keep listening for the whole test, as it is what makes the port taken.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
        QTemporaryDir dir;
        QProcess process;
        TestSupport::endWithThisProcess(process);
        process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX),
                      {QStringLiteral("--data"), dir.path(), QStringLiteral("--port"),
                       QString::number(holder.serverPort())});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QByteArray said = process.readAllStandardError();
        // The newline closes the port number, so a message about port 50001 cannot pass for one
        // about 5000. On failure the program's actual words are shown.
        QVERIFY2(said.contains(QStringLiteral("No se pudo iniciar el servidor en 127.0.0.1:%1\n")
                                   .arg(holder.serverPort())
                                   .toUtf8()),
                 said.constData());
        QVERIFY(!process.readAllStandardOutput().contains("listening on"));
    }

    // A test that crashes leaves no server behind: the sandbox it started
    // goes with its process.
    void aSandboxEndsWithTheTestThatCrashed()
    {
#ifdef Q_OS_LINUX
        QTemporaryDir dir;
        QProcess test;
        // Its standard error and the sandbox's are this test's: one closed
        // early would end a sandbox that writes to it.
        test.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The first argument is the text to wait for, followed by the program to run and its
        // arguments. With port 0 the number is not known here, so the text stops before it.
        test.start(QStringLiteral(POS_CRASHING_PARENT),
                   {QStringLiteral("listening on"), QStringLiteral(POS_LOCAL_SERVER_SANDBOX), QStringLiteral("--data"),
                    dir.path(), QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed")});
        QVERIFY(test.waitForStarted(10000));
        // Also stops waiting when the parent ends early. The line is then empty and the next check
        // fails at once, not after a minute.
        QTRY_VERIFY_WITH_TIMEOUT(test.canReadLine() || test.state() == QProcess::NotRunning, 60000);
        const QByteArray line = test.readLine().trimmed();
        QVERIFY2(line.startsWith("child "), line.constData());
        // Skips the 6 characters of "child ", so "child 4321" gives 4321. Text that is no number
        // gives 0, which the next check rejects; this matters because kill() treats 0 and negative
        // values as process groups.
        const qint64 pid = line.mid(6).toLongLong();
        QVERIFY(pid > 0);
        // A sandbox left behind by a failure is not left running.
        const auto leftBehind = qScopeGuard([pid] {
            // Looks again at the moment of leaving, so a pid that now belongs to some other
            // program is not killed.
            if (sandboxRuns(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        // Without this check, a sandbox that never ran would satisfy the final one.
        QVERIFY(sandboxRuns(pid));

        // The newline is the parent's cue to crash. The crash status below rules out an orderly
        // exit in which the parent might have stopped its child itself.
        test.write("\n");
        QVERIFY(test.waitForFinished(10000));
        QCOMPARE(test.exitStatus(), QProcess::CrashExit);
        // Polled, because the child's end is not tied to the moment the parent is seen to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!sandboxRuns(pid), 20000);
#else
        QSKIP("the child's end with its parent is asked of the Linux kernel");
#endif
    }

    void badArgumentsExitWithUsage_data()
    {
        // The column's name and type must match the QFETCH in the test.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("sin --data") << QStringList{QStringLiteral("--port"), QStringLiteral("8080")};
        QTest::newRow("sin --port") << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x")};
        QTest::newRow("puerto no numérico")
            << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"),
                           QStringLiteral("abc")};
        // A port has 16 bits, so 65535 is the highest; 70000 is a valid number but not a valid
        // port.
        QTest::newRow("puerto fuera de rango")
            << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"),
                           QStringLiteral("70000")};
        // The option is put last so that nothing follows it to be read as its value.
        QTest::newRow("--data sin valor") << QStringList{QStringLiteral("--port"), QStringLiteral("1"),
                                                         QStringLiteral("--data")};
        QTest::newRow("argumento desconocido")
            << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"),
                           QStringLiteral("1"), QStringLiteral("--verbose")};
        QTest::newRow("--items sin --seed")
            << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"),
                           QStringLiteral("1"), QStringLiteral("--items"), QStringLiteral("5")};
    }

    void badArgumentsExitWithUsage()
    {
        QFETCH(QStringList, args);
        QProcess process;
        process.start(QStringLiteral(POS_LOCAL_SERVER_SANDBOX), args);
        // If bad arguments were accepted, the server would keep running and this wait would fail.
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Status 2 is kept apart from the 1 expected above for a taken port or a refused seeding,
        // so a caller can tell a wrong command line from a failed start.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("Uso: local-server-sandbox"));
        QVERIFY(process.readAllStandardOutput().isEmpty());
    }
};

// Runs the tests under a QCoreApplication: enough for the event loops, network and processes used
// here, with no display needed.
QTEST_GUILESS_MAIN(TestLocalServerSandbox)
#include "test_local_server_sandbox.moc"
