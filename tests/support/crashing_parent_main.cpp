// A test's process that crashes while a program it started still runs:
//
//   crashing-parent <ready text> <program> [arguments...]
//
// starts the program as tests start their children
// (TestSupport::endWithThisProcess), prints "child <pid>" once the program
// printed a line holding the ready text (after which it writes nothing more
// to its standard output, that would end it when the pipe closes), and aborts (SIGABRT, as a failed assertion does)
// when a line arrives on its own standard input. Whoever started it then
// checks that the program went with it.

#include "child_process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "Uso: crashing-parent <texto de listo> <programa> [argumentos...]\n");
        return 2;
    }
#ifdef Q_OS_UNIX
    // The crash is on purpose: no core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif

    const QByteArray ready = args.takeFirst().toUtf8();
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    TestSupport::endWithThisProcess(child);
    child.start(args.takeFirst(), args);
    if (!child.waitForStarted(30000))
        return 1;
    for (bool started = false; !started;) {
        while (child.canReadLine())
            started = started || child.readLine().contains(ready);
        if (!started && (child.state() == QProcess::NotRunning || !child.waitForReadyRead(60000)))
            return 1;
    }
    std::printf("child %lld\n", static_cast<long long>(child.processId()));
    std::fflush(stdout);

    std::string line;
    std::getline(std::cin, line);
    std::abort();
}
