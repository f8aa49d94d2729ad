// What every test with real windows or real processes needs: waiting on a
// condition, bounded, with the event loop running; and an X display of its
// own (Xvfb), started by pid and stopped again by pid, used only once it
// answers, and ended with the test however the test ends.
#pragma once

#include "owned_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QThread>

#include <functional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace testsupport {

// Polls `ready` every `pollMs` for up to `ms`; events (and with them a
// QProcess's output) are handled in between.
inline bool waitFor(const std::function<bool()>& ready, int ms, int pollMs = 20) {
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() >= ms) return false;
        if (QCoreApplication::instance())
            QTest::qWait(pollMs);
        else
            QThread::msleep(pollMs);
    }
    return true;
}

// Whether the X server of display `number` on this machine answers a
// connection's set-up with success, reached as clients reach it: through the
// abstract socket, or through the socket file when there is none to connect
// to. Listening is not enough: a server that has written its number may
// still die before it serves anybody.
inline bool displayAnswers(int number, int ms = 2000) {
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    for (const bool abstract : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const int off = abstract ? 1 : 0;  // an abstract name starts with a NUL
        std::memcpy(addr.sun_path + off, path.constData(), size_t(path.size()));
        const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + off + path.size());
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) != 0) {
            ::close(fd);
            continue;
        }
        // Little-endian set-up, protocol 11.0, no authorisation.
        const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        unsigned char status = 0;
        pollfd p{fd, POLLIN, 0};
        const bool ok = ::write(fd, setup, sizeof setup) == ssize_t(sizeof setup) && ::poll(&p, 1, ms) == 1 &&
                        ::read(fd, &status, 1) == 1 && status == 1;
        ::close(fd);
        return ok;  // a client that got through takes no other way either
    }
    return false;
}

// An Xvfb of its own. Xvfb picks a free display number and writes it; the
// display counts as started once the server answers a client. A server that
// dies before (a number taken at the same moment by a server in another
// network namespace, which shares the socket files but not the abstract
// sockets) is started again.
//
// -noreset: by default an X server resets itself whenever its last client
// leaves, and drops a client that connects while it does. The readiness
// check (displayAnswers) is such a last client, and so is every short tool
// (import, xdotool) between two others: without it the app that connects
// next fails with "could not connect to display" now and then.
// What the server says goes to the test's own error output: nobody would
// read a pipe of it, and a full pipe would stall the server.
class XvfbDisplay {
public:
    explicit XvfbDisplay(const QString& size = QStringLiteral("1024x768x24")) {
        xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        endsWithUs(xvfb_);
        for (int attempt = 0; attempt < 3 && name.isEmpty(); ++attempt) {
            xvfb_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), size, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                 QStringLiteral("-noreset")});
            if (!xvfb_.waitForStarted(5000)) return;  // no Xvfb here
            // The waits of QProcess itself: they work without an event loop
            // too (the browser tests make their display before the app).
            QByteArray line;
            waitFor([&] {
                if (xvfb_.waitForReadyRead(50)) line += xvfb_.readAllStandardOutput();
                return line.endsWith('\n') || !running();
            }, 20000, 1);
            bool isNumber = false;
            const int number = line.trimmed().toInt(&isNumber);
            if (isNumber && waitFor([&] { return !running() || displayAnswers(number); }, 20000, 50) && running())
                name = QStringLiteral(":") + QString::number(number);
            else
                stop();
        }
    }
    ~XvfbDisplay() { stop(); }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool ok() const { return !name.isEmpty(); }
    qint64 pid() const { return xvfb_.processId(); }
    QString name;  // ":N", empty when no display came up

private:
    bool running() { return xvfb_.state() == QProcess::Running && !xvfb_.waitForFinished(0); }
    void stop() {
        if (xvfb_.state() == QProcess::NotRunning) return;
        xvfb_.terminate();  // SIGTERM to its pid
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(2000);
        }
    }
    QProcess xvfb_;
};

}  // namespace testsupport
