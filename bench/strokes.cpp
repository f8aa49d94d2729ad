// Colouring cost: the colouring book's drawing view at 1920 x 1080 while the
// child draws, with 10 and with 10 000 stroke segments already on the canvas.
// Each measured frame adds one segment through the stage's pointer input and
// paints the whole stage, as the app does on every frame beat while drawing.
//
// The strokes are scribbles of short segments, as a finger draws them: the 10
// segments cover a little patch, the 10 000 the whole canvas.
//
//   bench_strokes [asset dir] [frames]
#include "app.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

struct Result {
    double frameMs;
    double firstFrameMs;
    double saveMs;       // the save handler: snapshot and PNG
    double afterSaveMs;  // the frame after it
};

QPointF canvasPoint(double u, double v) { return QPointF(255 + u * 660, 105 + v * 490); }

Result measure(const QString& assets, int segments, int frames) {
    plat::HostSettings settings = learning::appSettings(assets);
    settings.manualClock = true;
    plat::Host host(settings);
    host.trace().setEcho(qEnvironmentVariableIsSet("TRACE"));
    host.random().seed(7);
    plat::Stage& stage = host.stage();
    stage.setOutputSize(QSize(1920, 1080));
    auto app = learning::startApp(host);
    auto deliver = [&host] {
        for (int i = 0; i < 50 && host.assets().deliverAll() > 0; ++i) host.scheduler().deliverPosted();
    };
    app->menus.gotoPAINT_Page({});
    deliver();
    app->paint.SelectGuide1({});
    deliver();
    learning::ColouringBook& book = app->paint;

    // The strokes already there: scribbles of 50 short segments each (a finger
    // moves a few units between two pointer moves), started all over the canvas.
    QPointF at = canvasPoint(0.5, 0.5);
    double heading = 0;
    auto step = [&] {
        heading += (host.random().next() - 0.5) * 1.6;
        const double len = 4 + 8 * host.random().next();
        at += QPointF(std::cos(heading) * len, std::sin(heading) * len);
        at.setX(std::clamp(at.x(), 255.0, 915.0));
        at.setY(std::clamp(at.y(), 105.0, 595.0));
        stage.move(at);
    };
    for (int done = 0; done < segments;) {
        at = canvasPoint(host.random().next(), host.random().next());
        heading = host.random().next() * 6.283;
        stage.press(at);
        for (int i = 0; i < 50 && done < segments; ++i, ++done) step();
        stage.release(at);
    }
    if (book.drawingLine->segmentCount() != segments)
        std::fprintf(stderr, "expected %d segments, have %d\n", segments, book.drawingLine->segmentCount());

    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        QPainter p(&target);
        stage.render(p, target.size());
    };
    QElapsedTimer t;
    t.start();
    frame();  // the first frame paints every segment once
    const double first = t.nsecsElapsed() / 1e6;
    for (int i = 0; i < 5; ++i) frame();

    // Drawing on: one new short segment per frame.
    stage.press(at);
    t.restart();
    for (int i = 0; i < frames; ++i) {
        step();
        frame();
    }
    const double ms = t.nsecsElapsed() / 1e6 / frames;
    stage.release(at);

    QTemporaryDir photos;
    host.services().photos->setFolder(photos.path());
    t.restart();
    book.saveToPhotoLibrary({});
    const double save = t.nsecsElapsed() / 1e6;
    host.scheduler().deliverPosted();
    t.restart();
    frame();
    const double after = t.nsecsElapsed() / 1e6;
    return {ms, first, save, after};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    QString assets = QStringLiteral(BENCH_ASSET_DIR);
    if (qEnvironmentVariableIsSet("LEARNING_ASSETS")) assets = QString::fromLocal8Bit(qgetenv("LEARNING_ASSETS"));
    if (argc > 1) assets = QString::fromLocal8Bit(argv[1]);
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;

    // The better of three alternating runs of each, as the machine may be busy.
    Result small{1e9, 0, 0, 0}, large{1e9, 0, 0, 0};
    for (int round = 0; round < 3; ++round) {
        const Result a = measure(assets, 10, frames);
        if (a.frameMs < small.frameMs) small = a;
        const Result b = measure(assets, 10000, frames);
        if (b.frameMs < large.frameMs) large = b;
    }
    std::printf("drawing view at 1920x1080, one new segment per frame (%d frames, best of 3):\n", frames);
    for (const auto& [n, r] : {std::pair{10, small}, std::pair{10000, large}})
        std::printf("  %6d segments: %.2f ms a frame (first frame %.2f ms; save %.2f ms, frame after it %.2f ms)\n", n,
                    r.frameMs, r.firstFrameMs, r.saveMs, r.afterSaveMs);
    std::printf("  ratio 10 000 / 10: %.2f\n", large.frameMs / small.frameMs);
    return 0;
}
