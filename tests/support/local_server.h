// The local web services (build/bin/server) for a test: started on loopback
// on a port of the system's choosing, which it writes to a file, and stopped
// again by its pid, or by the kernel when the test ends without doing so.
#pragma once

#include "owned_process.h"
#include "xdisplay.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

class LocalServer {
public:
    ~LocalServer() { stop(); }
    // Starts `program` with `args` (its other options); what it writes goes
    // to `logFile` when one is named. False when it did not come up.
    bool start(const QString& program, const QStringList& args, const QString& logFile = {}) {
        const QString portFile = dir.path() + QStringLiteral("/port");
        QFile::remove(portFile);
        if (!logFile.isEmpty()) {
            server_.setProcessChannelMode(QProcess::MergedChannels);
            server_.setStandardOutputFile(logFile, QIODevice::Append);
        }
        endsWithUs(server_);
        server_.start(program, QStringList{QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                           QStringLiteral("0"), QStringLiteral("--port-file"), portFile} +
                                   args);
        if (!server_.waitForStarted(5000)) return false;
        if (!waitFor([&] { return QFile(portFile).size() > 0 || server_.state() == QProcess::NotRunning; }, 10000)) return false;
        QFile pf(portFile);
        if (!pf.open(QIODevice::ReadOnly)) return false;
        port = pf.readAll().trimmed().toInt();
        return port > 0;
    }
    void stop() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();  // SIGTERM to its pid
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(2000);
        }
    }
    bool running() const { return server_.state() == QProcess::Running; }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    QTemporaryDir dir;  // its port file, and files a test starts it with
    int port = 0;

private:
    QProcess server_;
};

}  // namespace testsupport
