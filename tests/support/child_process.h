#pragma once

// Programs a test starts (a shop server, the back-office sandbox) end with
// the test's process, however it ends: a test that crashes, aborts or is
// killed on a time-out leaves no server behind holding a port and a folder.
// On Linux the child asks the kernel for SIGKILL when its parent goes
// (PR_SET_PDEATHSIG), and ends at once when the parent went before it could
// ask. Call before QProcess::start, from the thread that keeps running while
// the child lives (the kernel watches the thread that started the child).

#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace TestSupport {

inline void endWithThisProcess(QProcess &process)
{
#ifdef Q_OS_LINUX
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: system calls only.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace TestSupport
