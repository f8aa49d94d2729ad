// What the browser tests share: waiting on a condition with the event loop
// running, a real server process on loopback, and a main that gives the test
// an Xvfb display of its own. Whatever it starts it stops again by pid.
#pragma once

#include "webengine_view.h"
#include "local_server.h"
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

// The server with the data it serves.
class LocalServer : public testsupport::LocalServer {
public:
    bool start(const QStringList& args) {
        return testsupport::LocalServer::start(SERVER_BIN, args + QStringList{"--data", SERVER_DATA_DIR});
    }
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
