// The map view's frame: 1280 x 800 (and 1920 x 1080), tilted, with 100
// markers standing on it, while a flight moves the camera every frame; and
// resident memory after 1000 pan steps across the world. With a file name as
// the first argument it also writes the last frame as a PNG.
#include "proc_stats.h"
#include "host.h"
#include "map/terrain_view.h"
#include "platform.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A card-like icon: what the peer map puts on the map.
plat::ObjectPtr icon(int i) {
    // The drawing is a rounded body whose lower edge lies at y = 58, with a triangular tip running
    // on down to (60, 70), the bottom centre of the 120 x 70 image. A change to the image size or
    // the tip has to be matched in the picture's offset below, or the markers stand beside their
    // positions.
    QImage img(120, 70, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The braces end the painter before the image is handed to the picture, so nothing is
        // still painting on it by then.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x00517C));
        p.setPen(QPen(Qt::white, 2));
        p.drawRoundedRect(QRectF(2, 2, 116, 56), 8, 8);
        // Steps of 37 degrees keep neighbouring icons apart in hue and wrap at 360: icon 9 gets
        // 333, icon 10 gets 10. No hue repeats within 100 icons.
        p.setBrush(QColor::fromHsv(i * 37 % 360, 120, 240));
        p.drawEllipse(QRectF(8, 8, 44, 44));
        p.setPen(Qt::white);
        p.drawText(QRectF(56, 10, 60, 40), Qt::AlignCenter, QStringLiteral("peer %1").arg(i));
        QPolygonF tip;
        tip << QPointF(52, 58) << QPointF(60, 70) << QPointF(68, 58);
        p.setBrush(QColor(0x00517C));
        p.setPen(Qt::NoPen);
        p.drawPolygon(tip);
    }
    auto c = std::make_shared<plat::Container>();
    auto pic = std::make_shared<plat::Picture>(img);
    pic->setPos(-60, -70);  // the tip stands on the position
    c->addChild(pic);
    return c;
}

using bench::residentKb;

// All three figures are in milliseconds.
struct Run {
    double mean, p95, max;
};

// Calls step before the timer starts, so moving the camera or the clock is not counted, only the
// painting that follows from it. Needs frames of at least 1, since the mean divides by it and the
// maximum reads the last element.
Run measure(plat::Stage& stage, plat::TerrainMapView& view, QImage& target, int frames, const std::function<void(int)>& step) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        step(i);
        QElapsedTimer t;
        t.start();
        {
            // The painter's scope closes before the timer is read, so the work of ending the
            // painter is part of the figure.
            QPainter p(&target);
            stage.render(p, target.size());
        }
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double v : ms) sum += v;
    // The 95th percentile is picked by index from the sorted copy: 300 frames give index 285,
    // which leaves 14 slower or equal frames above it.
    return {sum / frames, sorted[size_t(frames * 0.95)], sorted.back()};
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString png = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    
    for (QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
        plat::HostSettings hs;
        hs.scaleMode = plat::ScaleMode::NoScale;
        hs.align = plat::StageAlign::TopLeft;
        hs.manualClock = true;
        plat::Host host(hs);
        plat::Stage& stage = host.stage();
        stage.setOutputSize(size);
        host.trace().setEcho(false);
        plat::TerrainViewSettings settings;
        settings.baseFile = QStringLiteral(MAP_BUILD_DATA_DIR "/countries-50m.json");
        settings.loadInBackground = false;
        auto view = std::make_shared<plat::TerrainMapView>(host, settings);
        view->setPos(8, 8);
        view->setSize(size.width() - 16, size.height() - 16);
        // Registered before the view joins the stage below, so the callback is in place when
        // initialisation starts. It captures the local view by reference and therefore must not
        // run after this pass of the loop.
        view->onPreinitialize(host.scope(), [&] {
            plat::MapOptions o;
            o.zoom = 4;
            o.centre = plat::LatLng{13.75, 100.5};
            o.mode = plat::MapViewMode::Orthogonal;
            o.attitude = {-30, 35, 0};
            o.doubleTap = plat::DoubleTapAction::None;
            view->setOptions(o);
        });
        stage.top()->addChild(view);
        host.scheduler().nextFrame();
        host.scheduler().deliverPosted();
        if (!view->isReady()) {
            std::fprintf(stderr, "map did not become ready\n");
            return 1;
        }
        // 100 markers over South-East Asia, India and China, cached.
        for (int i = 0; i < 100; ++i) {
            // Reseeding for each marker ties its place to its index alone, so both sizes and
            // repeated runs paint the same scene. Latitude takes the first draw and longitude the
            // second; draws of 0.5 would give 12 and 97.
            host.random().seed(42 + i);
            const double lat = -8 + host.random().next() * 40;
            const double lng = 72 + host.random().next() * 50;
            auto m = std::make_shared<plat::MapMarker>(plat::LatLng{lat, lng}, icon(i),
                                                       plat::MarkerOptions{false, false, true});
            m->setCached(true);
            view->addMarker(m);
        }
        QImage target(size, QImage::Format_ARGB32_Premultiplied);

        // While flying: a flight every 4 s of the clock, from zoom 4 down to
        // 12 and back, one frame beat (40 ms) per painted frame.
        const int frames = 300;
        // Raised before use, so the first flight is leg 1: to {28.6, 77.2} at zoom 12 with a first
        // attitude angle of -5. Leg 2 goes to {39.9, 116.4} at zoom 4 with 20.
        int leg = 0;
        const plat::LatLng legs[] = {{13.75, 100.5}, {28.6, 77.2}, {39.9, 116.4}, {1.35, 103.8}};
        const Run flying = measure(stage, *view, target, frames, [&](int i) {
            if (!view->flying()) {
                ++leg;
                view->flyTo(legs[leg % 4], leg % 2 ? 12 : 4, {leg * 25.0 - 30, 45, 0}, 4);
            }
            // Comes after the flight check, so a flight begun in this step already has a frame
            // beat behind it when the frame is painted.
            host.scheduler().nextFrame();
        });
        std::printf("%dx%d flying, 100 markers: mean %.2f ms, p95 %.2f ms, max %.2f ms\n", size.width(), size.height(),
                    flying.mean, flying.p95, flying.max);

        for (double zoom : {4.0, 12.0}) {
            // The 300 frames can end in the middle of a flight, which is dropped before the camera
            // is placed by hand.
            view->cancelFlight();
            view->setCentre({13.75, 100.5});
            view->setZoom(zoom);
            view->setAttitude({-30, 45, 0});
            const Run still = measure(stage, *view, target, 100, [&](int i) {
                // The first angle alternates between -30 and -29.5, so no frame has the same
                // attitude as the one before it.
                view->setAttitude({-30 + (i % 2) * 0.5, 45, 0});  // something moves every frame
            });
            std::printf("%dx%d tilted at zoom %.0f, 100 markers: mean %.2f ms, p95 %.2f ms\n", size.width(), size.height(),
                        zoom, still.mean, still.p95);
        }

        if (size == QSize(1280, 800)) {
            // Memory while panning across the world.
            view->setZoom(8);
            const long before = residentKb();
            for (int i = 0; i < 1000; ++i) {
                // Longitude runs once round from -180 to 179.64, while latitude swings between
                // about -60 and 60, one full wave taking some 628 steps.
                view->setCentre({std::sin(i * 0.01) * 60, -180 + i * 0.36});
                QPainter p(&target);
                stage.render(p, target.size());
            }
            std::printf("resident memory: %ld kB before, %ld kB after 1000 pan steps\n", before, residentKb());
            if (!png.isEmpty()) {
                // Three looks: the start (zoom 4, orthogonal), a card's flight
                // (zoom 12), and the perspective mode.
                struct Look {
                    const char* suffix;
                    double zoom;
                    plat::Attitude att;
                    plat::MapViewMode mode;
                    plat::LatLng at;
                };
                const Look looks[] = {{"", 4, {-30, 35, 0}, plat::MapViewMode::Orthogonal, {13.75, 100.5}},
                                      {"-z12", 12, {15, 45, 0}, plat::MapViewMode::Orthogonal, {13.75, 100.5}},
                                      {"-persp", 6, {-30, 55, 0}, plat::MapViewMode::Perspective, {13.75, 100.5}}};
                for (const Look& l : looks) {
                    plat::MapOptions o;
                    o.zoom = l.zoom;
                    o.centre = l.at;
                    o.attitude = l.att;
                    o.mode = l.mode;
                    view->setOptions(o);
                    QPainter p(&target);
                    stage.render(p, target.size());
                    // Ended explicitly because the painter would otherwise still be active on the
                    // image while it is saved.
                    p.end();
                    QString name = png;
                    // The suffix goes in before the last dot, so map.png becomes map-z12.png for
                    // the second look.
                    name.insert(name.lastIndexOf(QLatin1Char('.')), QLatin1String(l.suffix));
                    target.save(name);
                    std::printf("wrote %s\n", qPrintable(name));
                }
            }
        }
    }
    return 0;
}
