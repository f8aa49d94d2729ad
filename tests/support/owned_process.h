// A process a test starts must not outlive the test, however the test ends:
// a failed check, an abort in Qt or a sanitizer, a SIGKILL from a timeout.
// Destructors don't run then, so the child is told by the kernel instead:
// it gets SIGTERM when the thread that started it ends (PR_SET_PDEATHSIG).
//
// Start such a process from a thread that lives as long as the process
// should (tests start theirs from the main thread). What the child starts in
// turn is not covered: a child that forks its own (a daemon, a script's
// background jobs) has to watch its caller itself, as tools/keyring-session
// and tools/pulse-null-sink do. `ip netns exec` and `unshare` without
// --fork replace themselves with the command, which keeps the setting.
#pragma once

#include <QProcess>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

inline void endsWithUs(QProcess& p) {
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died between the fork and the line above.
        if (::getppid() != parent) ::_exit(1);
    });
}

}  // namespace testsupport
