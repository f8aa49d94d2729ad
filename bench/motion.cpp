// What the learning app costs in a real window while it runs: the CPU of the
// main menu with its owl moving, of a screen at rest (the vocabulary list),
// of dragging a jigsaw piece and of drawing a colouring stroke, and how long
// after a pointer move the screen shows it.
//
//   bench_motion [--seconds N] [--size WxH] [--assets DIR] [--only owl|rest|jigsaw|paint] [--widget]
//
// With --widget the app runs in the widget window of the peer map and the
// profile card app (the one that holds web views over the stage) instead of
// the plain window.
//
// CPU is the process's own (all its threads, user and system, from
// getrusage), so other work on a busy machine does not count; wall time only
// paces the phases. The pointer is driven by mouse events sent to the window
// at 60 a second, as a finger or mouse moves. Runs on the display that is
// set (Xvfb gives figures comparable to a desktop), else offscreen.
#include "app.h"
#include "host.h"
#include "stage_widget.h"
#include "window.h"

#include <QApplication>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/resource.h>

namespace {

struct Usage {
    double cpu = 0;      // seconds
    long switches = 0;   // voluntary and involuntary context switches
};

Usage usage() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    Usage u;
    u.cpu = r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
    u.switches = r.ru_nvcsw + r.ru_nivcsw;
    return u;
}

void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

struct Bench {
    plat::Host& host;
    QObject& window;  // gets the mouse events
    std::function<QPoint(QPointF)> toGlobal;
    int seconds;
    int paints = 0;
    // Pointer moves not yet on screen: when the first of them was sent.
    qint64 unpaintedSince = -1;
    std::vector<double> latencies;
    QElapsedTimer clock;

    void afterPaint() {
        ++paints;
        if (unpaintedSince >= 0) {
            latencies.push_back((clock.nsecsElapsed() - unpaintedSince) / 1e6);
            unpaintedSince = -1;
        }
    }

    QPointF toWindow(QPointF design) const { return host.stage().viewTransform().map(design); }

    void mouse(QEvent::Type type, QPointF design) {
        const QPointF w = toWindow(design);
        QMouseEvent e(type, w, toGlobal(w), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
        if (type == QEvent::MouseMove && unpaintedSince < 0) unpaintedSince = clock.nsecsElapsed();
    }

    // Measures `seconds` of the screen as it is, or with the pointer held
    // down at `from` and moved round a circle of `radius` about `centre`.
    void measure(const char* what, bool drag = false, QPointF from = {}, QPointF centre = {}, double radius = 0) {
        runFor(300);
        paints = 0;
        latencies.clear();
        unpaintedSince = -1;
        const std::uint64_t beats0 = host.scheduler().beatsDelivered();
        QTimer mover;
        mover.setTimerType(Qt::PreciseTimer);
        int step = 0;
        if (drag) {
            mouse(QEvent::MouseButtonPress, from);
            // First to the circle, then round it, a turn every two seconds.
            QObject::connect(&mover, &QTimer::timeout, [&] {
                const double a = 2 * M_PI * step / 120.0;
                const QPointF on = centre + QPointF(std::cos(a) * radius, std::sin(a) * radius);
                mouse(QEvent::MouseMove, step == 0 ? (from + on) / 2 : on);
                ++step;
            });
            mover.start(16);
        }
        const Usage u0 = usage();
        QElapsedTimer wall;
        wall.start();
        runFor(seconds * 1000);
        const Usage u1 = usage();
        const double secs = wall.nsecsElapsed() / 1e9;
        mover.stop();
        if (drag) mouse(QEvent::MouseButtonRelease, centre + QPointF(radius, 0));
        const double beats = double(host.scheduler().beatsDelivered() - beats0);
        std::printf("%-34s %6.2f%% of one core  %6.1f paints/s  %6.1f frame beats/s  %6.1f switches/s", what,
                    100.0 * (u1.cpu - u0.cpu) / secs, paints / secs, beats / secs, (u1.switches - u0.switches) / secs);
        if (drag)
            std::printf("  move to paint: median %.1f ms, 95%% %.1f ms", percentile(latencies, 0.5),
                        percentile(latencies, 0.95));
        std::printf("\n");
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (qEnvironmentVariableIsSet("POOL1")) QThreadPool::globalInstance()->setMaxThreadCount(qEnvironmentVariableIntValue("POOL1"));
    int seconds = 10;
    QSize size(1280, 800);
    QString assets = qEnvironmentVariableIsSet("LEARNING_ASSETS") ? qEnvironmentVariable("LEARNING_ASSETS")
                                                                  : QStringLiteral(BENCH_ASSET_DIR);
    QString only;
    bool widget = false;
    for (int i = 1; i < argc; ++i) widget = widget || !std::strcmp(argv[i], "--widget");
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds")) seconds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--assets")) assets = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--only")) only = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--size")) {
            int w = 0, h = 0;
            if (std::sscanf(argv[++i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) size = QSize(w, h);
        }
    }
    auto want = [&only](const char* phase) { return only.isEmpty() || only == QLatin1String(phase); };

    plat::Host host(learning::appSettings(assets));
    host.trace().setEcho(qEnvironmentVariableIsSet("TRACE"));
    host.loadBundledFonts();
    auto app = learning::startApp(host);
    QObject* window = nullptr;
    std::function<QPoint(QPointF)> toGlobal;
    if (widget) {
        plat::StageWidget& w = plat::showWidgetWindow(host, size, QStringLiteral("bench"));
        window = &w;
        toGlobal = [&w](QPointF p) { return w.mapToGlobal(p.toPoint()); };
    } else {
        plat::StageWindow& w = host.showWindow(size);
        window = &w;
        toGlobal = [&w](QPointF p) { return w.mapToGlobal(p).toPoint(); };
    }
    Bench b{host, *window, toGlobal, seconds};
    b.clock.start();
    host.surface()->setPaintHooks({}, [&b] { b.afterPaint(); });
    std::printf("%s %dx%d on %s, %d s a phase\n", widget ? "widget window" : "window", size.width(), size.height(),
                qPrintable(QGuiApplication::platformName()), seconds);
    runFor(1500);  // start-up and the menu's pictures

    if (want("owl")) b.measure("main menu, the owl moving");

    if (want("rest")) {
        app->menus.gotoWORD_Page({});
        runFor(1500);
        b.measure("vocabulary list at rest");
        app->vocab.goBackMainVocab({});
        runFor(500);
    }

    if (want("jigsaw")) {
        app->menus.gotoGAME_Page({});
        app->menus.gotoJIGSAW_Page({});
        runFor(1000);
        learning::Jigsaw& j = app->jigsaw;
        if (!j.thumbJigsaw.empty()) {
            const auto& c = j.thumbJigsaw.front();
            host.stage().press({c->x(), c->y()});
            host.stage().release({c->x(), c->y()});
        }
        runFor(4000);  // the pieces' pictures, also on a busy machine
        if (auto piece = j.piece(1))
            b.measure("dragging a jigsaw piece", true, {piece->x(), piece->y()}, {620, 400}, 150);
        else
            std::printf("dragging a jigsaw piece: no piece on the table\n");
        j.gotoHomeJigsaw_GameMenu({});
        runFor(500);
    }

    if (want("paint")) {
        app->menus.gotoPAINT_Page({});
        runFor(1000);
        app->paint.SelectGuide1({});
        runFor(1500);
        b.measure("drawing a colouring stroke", true, {585, 350}, {585, 350}, 180);
    }
    return 0;
}
