// Rendering cost: one full stage frame at 1920 x 1080 with a full-screen
// picture and ten pictures on it, and the CPU a static screen uses over 60 s
// of real time (all threads, user and system) in a window.
//   bench_render [seconds]
#include "platform.h"
#include "host.h"
#include "window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {
QImage art(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(c);
    p.setPen(QPen(Qt::black, 6));
    p.drawRoundedRect(QRectF(4, 4, w - 8, h - 8), 30, 30);
    return img;
}
double cpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec / 1e6 + r.ru_stime.tv_sec + r.ru_stime.tv_usec / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    plat::HostSettings settings;
    settings.scaleMode = plat::ScaleMode::StretchToFit;
    plat::Host host(settings);
    plat::Stage& stage = host.stage();
    stage.setOutputSize(QSize(1920, 1080));
    auto bg = std::make_shared<plat::Picture>(art(1024, 768, QColor(0x9be7ff)));
    stage.top()->addChild(bg);
    for (int i = 0; i < 10; ++i) {
        auto p = std::make_shared<plat::Picture>(art(200, 150, QColor::fromHsv(i * 36, 160, 255)));
        p->setPos(40 + (i % 5) * 190, 150 + (i / 5) * 300);
        p->setScale(i % 2 ? 0.8 : 1.0);
        stage.top()->addChild(p);
    }
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const int frames = 200;
    for (int i = 0; i < 10; ++i) {  // warm up
        QPainter p(&target);
        stage.render(p, target.size());
    }
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < frames; ++i) {
        QPainter p(&target);
        stage.render(p, target.size());
    }
    const double ms = t.nsecsElapsed() / 1e6 / frames;
    std::printf("frame at 1920x1080, full-screen picture + 10 pictures: %.2f ms (%.1f%% of a 60 Hz frame)\n", ms,
                100.0 * ms / 16.667);

    // A static screen: nothing changes, nothing repaints, the frame beat rests.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    int repaints = 0;
    host.showWindow(QSize(1920, 1080)).setPaintHooks({}, [&repaints] { ++repaints; });
    QCoreApplication::processEvents();  // the first paint of the new window is not the screen at rest
    repaints = 0;
    const double c0 = cpuSeconds();
    QTimer::singleShot(seconds * 1000, &app, &QGuiApplication::quit);
    app.exec();
    const double used = cpuSeconds() - c0;
    std::printf("static screen for %d s: %.3f s CPU (%.2f%% of one core), %d repaints, %llu frame beats\n", seconds, used,
                100.0 * used / seconds, repaints, static_cast<unsigned long long>(host.scheduler().beatsDelivered()));
    return 0;
}
