// What the browser tests share: waiting on a condition with the event loop
// running, a real server process on loopback, and a main that gives the test
// an Xvfb display of its own. Whatever it starts it stops again by pid.
#pragma once

#include "webengine_view.h"
#include "xdisplay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

namespace browsertest {

using testsupport::waitFor;

// The server on a port of the system's choosing, which it writes to a file.
class LocalServer {
public:
    // Starts it with `args` after the port and before the data folder;
    // false when it did not come up.
    bool start(const QStringList& args) {
        const QString portFile = dir.path() + "/port";
        server_.start(SERVER_BIN, QStringList{"--port", "0", "--port-file", portFile} + args +
                                      QStringList{"--data", SERVER_DATA_DIR});
        if (!server_.waitForStarted(5000)) return false;
        if (!waitFor([&] { return QFile(portFile).size() > 0; }, 10000)) return false;
        QFile pf(portFile);
        if (!pf.open(QIODevice::ReadOnly)) return false;
        port = pf.readAll().trimmed().toInt();
        return port > 0;
    }
    void stop() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
    }
    QString base() const { return QString("http://127.0.0.1:%1").arg(port); }

    QTemporaryDir dir;  // also holds files the server is started with
    int port = 0;

private:
    QProcess server_;
};

// Runs test object T on a display of its own: Xvfb picks a free one and
// tells us its number. Skipped (passing) without Xvfb and in the sanitizer
// build, where Chromium's own processes and allocator don't run.
template <class T>
int runOnOwnDisplay(int argc, char** argv) {
#ifdef UNDER_SANITIZERS
    std::fprintf(stderr, "sanitizer build: the browser test runs in the plain build only\n");
    return 0;
#endif
    testsupport::XvfbDisplay display;
    if (!display.ok()) {
        std::fprintf(stderr, "no Xvfb: skipping the browser test\n");
        return 0;
    }
    qputenv("DISPLAY", display.name.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    plat::prepareWebEngine();
    int rc = 0;
    {
        QApplication app(argc, argv);
        T t;
        rc = QTest::qExec(&t, argc, argv);
    }
    return rc;
}

}  // namespace browsertest
