// Memory over repeated visits: the learning app in a window on the real
// clock, walked 40 times through the matching game the way a child goes
// (main menu, game menu, matching picture, Start, Home), with the resident
// memory after start-up, after every tenth visit and at the end.
//
//   bench_memory [--visits N] [--dwell MS] [--assets DIR]
//
// Every step taps the centre of what a child would tap and then lets the app
// run for the dwell time (default 250 ms), so its pictures arrive from the
// decoding threads as they would on the device. The asset tree defaults to
// $LEARNING_ASSETS, else the build's own tree. Offscreen unless a display is
// set.
#include "proc_stats.h"
#include "app.h"
#include "host.h"
#include "window.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using bench::residentKb;

QString assetRoot(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--assets") == 0) return QString::fromLocal8Bit(argv[i + 1]);
    if (const char* env = std::getenv("LEARNING_ASSETS"); env && *env) return QString::fromLocal8Bit(env);
    return QStringLiteral(BENCH_ASSET_DIR);
}

int intArg(int argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::max(1, std::atoi(argv[i + 1]));
    return fallback;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    const int visits = intArg(argc, argv, "--visits", 40);
    const int dwell = intArg(argc, argv, "--dwell", 250);
    plat::Host host(learning::appSettings(assetRoot(argc, argv)));
    host.trace().setEcho(false);
    host.loadBundledFonts();
    auto app = learning::startApp(host);
    host.showWindow(QSize(1024, 768));

    bool lost = false;
    auto tapOn = [&](const plat::ObjectPtr& o) {
        if (!o || !o->isOnStage()) {
            lost = true;
            return;
        }
        const QPointF c = o->bounds(nullptr).center();
        host.stage().press(c);
        host.stage().release(c);
        runFor(dwell);
    };

    runFor(1000);
    const long startKb = residentKb();
    std::printf("asset tree: %s\n", qPrintable(host.assets().root()));
    std::printf("after start-up: %.1f MB resident\n", startKb / 1024.0);
    long peakKb = startKb;
    QElapsedTimer walk;
    walk.start();
    for (int v = 1; v <= visits && !lost; ++v) {
        tapOn(app->menus.MainMenu_GAME);
        tapOn(app->menus.GameMenu_MATCHING);
        tapOn(app->matching.startGame_btn);
        tapOn(app->matching.MatchingGame_InTimeCount_HOMEbtn);
        peakKb = std::max(peakKb, residentKb());
        if (v % 10 == 0) std::printf("after %d visits: %.1f MB resident\n", v, residentKb() / 1024.0);
    }
    if (lost) {
        std::printf("the walk lost its way (a control was not on the stage)\n");
        return 1;
    }
    runFor(1000);
    const long endKb = residentKb();
    std::printf("%d matching visits in %.1f s: %.1f MB resident at the end (%.1f MB at most; start %.1f MB; "
                "target: under 70 MB)\n",
                visits, walk.elapsed() / 1000.0, endKb / 1024.0, std::max(peakKb, endKb) / 1024.0, startKb / 1024.0);
    return 0;
}
