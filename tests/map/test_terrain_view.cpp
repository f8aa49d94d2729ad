// The map view: conversions at every attitude, what a frame shows (land where
// the data has land, sea where it has sea, tiles over the base), the start
// notices, markers, flights, zoom steps, the controls, gestures and unloading.
#include "host.h"
#include "map/terrain_view.h"
#include "map/terrain_views.h"
#include "fakes/fake_web_client.h"

#include <QBuffer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

using namespace plat;

namespace {

// Puts a terrain map view on a host with a manual clock and checks it by coordinates, by rendered
// pixels and by the notices it sends. Fixture builds the view, look() aims it and frame() moves
// the host on, while onStage() turns a position into a point that can be tapped or read from an
// image. A view becomes ready only on the stage and after a frame, so tests of the time before
// that build the Fixture with start set to false. Tiles come from a loopback server in one test
// and from a fake web client in the last, which also has to wait for a worker thread.
const LatLng kBangkok{13.7563, 100.5018};
const LatLng kUpperGulf{13.05, 100.55};  // the Bight of Bangkok, open water
const QPointF kViewAt(8, 8);             // where the view stands on the stage
const QSize kOut(1280, 800);

struct Fixture {
    Host host;
    std::shared_ptr<TerrainMapView> view;

    // With start false the view is built and sized but kept off the stage, so a test can add
    // listeners and markers before it becomes ready.
    explicit Fixture(TerrainViewSettings s = {}, bool start = true) : host(settings()) {
        host.trace().setEcho(false);
        host.stage().setOutputSize(kOut);
        // Only an empty name is replaced, so the test of a missing base can pass a path of its
        // own.
        if (s.baseFile.isEmpty()) s.baseFile = QStringLiteral(MAP_BUILD_DATA_DIR "/countries-50m.json");
        // The base is read without a worker thread, so the single frame below is enough to make
        // the view ready.
        s.loadInBackground = false;
        view = std::make_shared<TerrainMapView>(host, s);
        view->setPos(kViewAt.x(), kViewAt.y());
        // Leaves a margin of 8 on every side: the view covers 1264 x 784 and its middle falls on
        // stage point (640, 400). A point such as (2, 2) lies outside it.
        view->setSize(kOut.width() - 16, kOut.height() - 16);
        if (start) {
            host.stage().top()->addChild(view);
            frame();
        }
    }
    // Static because it is needed before the fixture's host exists, and because the last test
    // builds a host without a Fixture.
    static HostSettings settings() {
        HostSettings h;
        // Without scaling and with the origin at the top left, a stage point is also a pixel of
        // the rendered image. The tests rely on this when they pass onStage() to pixel().
        h.scaleMode = ScaleMode::NoScale;
        h.align = StageAlign::TopLeft;
        // Time moves only when a test advances the scheduler, so flights and double taps come out
        // the same on a slow machine.
        h.manualClock = true;
        return h;
    }
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // What a frame posts is delivered before the next one starts, so its effects can be
            // checked as soon as this returns.
            host.scheduler().nextFrame();
            host.scheduler().deliverPosted();
        }
    }
    QImage render() { return host.stage().renderImage(kOut); }
    // toView() answers in the view's own coordinates. Adding kViewAt is enough because the view
    // stands directly on the top container, unscaled.
    QPointF onStage(LatLng p) const { return view->toView(p) + kViewAt; }
    // Sets everything through one setOptions call, so the view never passes through a mix of the
    // old and the new aim.
    void look(LatLng at, double zoom, Attitude a, MapViewMode mode = MapViewMode::Orthogonal) {
        MapOptions o;
        o.centre = at;
        o.zoom = zoom;
        o.attitude = a;
        o.mode = mode;
        view->setOptions(o);
    }
};

// The margin of 30 keeps greys out: red 100 with blue 131 counts as sea, with blue 130 it does
// not.
bool seaLike(QRgb c) { return qBlue(c) > qRed(c) + 30; }
// Leaves room around the served tiles' colour (230, 20, 20) for changes made in drawing.
bool redTile(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

// The origin of the returned container is the middle of the square's lower edge. A point 10 above
// the marker's position is therefore the middle of the square, and the tests read and tap there.
ObjectPtr squareIcon(QColor c) {
    QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    auto pic = std::make_shared<Picture>(img);
    pic->setPos(-10, -20);  // stands on its position
    auto holder = std::make_shared<Container>();
    holder->addChild(pic);
    return holder;
}

// A loopback tile server: a red 256 x 256 PNG for every "/z/x/y.png", except
// the tiles it is told to refuse (404).
class TileServer : public QObject {
public:
    // Paths as requested, with the leading slash and without the query, such as "/6/49/29.png".
    QList<QString> refuse;
    // Refused requests count too, as the counter goes up before the path is looked up.
    int requests = 0;
    TileServer() {
        QImage red(256, 256, QImage::Format_RGB32);
        red.fill(QColor(230, 20, 20));
        QBuffer b(&png_);
        b.open(QIODevice::WriteOnly);
        red.save(&b, "PNG");
        // Port 0 lets the system pick a free port, so runs side by side do not collide; base()
        // reads the chosen one.
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray req = s->readAll();
                    // From "GET /6/50/29.png?key=k HTTP/1.1" the split takes the second word and
                    // section() drops the query, leaving "/6/50/29.png".
                    const QString path = QString::fromLatin1(req.split(' ').value(1)).section(QLatin1Char('?'), 0, 0);
                    ++requests;
                    if (refuse.contains(path)) {
                        s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    } else {
                        s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                                 QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
                    }
                    // Closes only after the written bytes have gone out. The disconnected signal
                    // then deletes the socket.
                    s->disconnectFromHost();
                });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    QTcpServer server_;
    QByteArray png_;
};

}  // namespace

class TestTerrainView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }  // tile caches stay out of the user's

    void positionsAndPixelsBothWays_data() {
        // The mode travels as an int and is cast back in the test. The rows mix whole and
        // fractional zooms, yaws beyond 180 and rolls of either sign.
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("yaw");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("roll");
        QTest::newRow("flat z4") << int(MapViewMode::Orthogonal) << 4.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("ortho start attitude z4") << int(MapViewMode::Orthogonal) << 4.0 << -30.0 << 35.0 << 0.0;
        QTest::newRow("ortho flight attitude z12") << int(MapViewMode::Orthogonal) << 12.0 << 15.0 << 45.0 << 0.0;
        QTest::newRow("ortho rolled z8.5") << int(MapViewMode::Orthogonal) << 8.5 << 200.0 << 60.0 << 25.0;
        QTest::newRow("persp z4") << int(MapViewMode::Perspective) << 4.0 << -30.0 << 35.0 << 0.0;
        QTest::newRow("persp steep z12") << int(MapViewMode::Perspective) << 12.0 << 90.0 << 70.0 << -40.0;
        QTest::newRow("persp z7.3") << int(MapViewMode::Perspective) << 7.3 << -170.0 << 45.0 << 10.0;
    }
    void positionsAndPixelsBothWays() {
        QFETCH(int, mode);
        QFETCH(double, zoom);
        QFETCH(double, yaw);
        QFETCH(double, pitch);
        QFETCH(double, roll);
        Fixture f;
        // Near the antimeridian too, where the world wraps.
        for (LatLng centre : {kBangkok, LatLng{-17.7, 178.9}, LatLng{64.1, -21.9}}) {
            f.look(centre, zoom, {yaw, pitch, roll}, MapViewMode(mode));
            const QSizeF s = f.view->size();
            const QPointF c = f.view->toView(centre);
            QVERIFY2(std::hypot(c.x() - s.width() / 2, c.y() - s.height() / 2) < 0.5, "the centre stands mid-view");
            // Twenty-five points, edges and corners included. Each must meet the ground, even at
            // the top of the steep perspective row.
            for (int i = 0; i <= 4; ++i)
                for (int j = 0; j <= 4; ++j) {
                    const QPointF v(s.width() * i / 4, s.height() * j / 4);
                    const auto p = f.view->toPosition(v);
                    QVERIFY(p);
                    const QPointF back = f.view->toView(*p);
                    // The comparison is made in pixels, where half a pixel is equally strict at
                    // every zoom. It also avoids comparing longitudes, which jump from 180 to -180
                    // inside the second centre's view.
                    QVERIFY2(std::hypot(back.x() - v.x(), back.y() - v.y()) < 0.5,
                             qPrintable(QStringLiteral("(%1,%2) came back at (%3,%4)").arg(v.x()).arg(v.y()).arg(back.x()).arg(back.y())));
                }
        }
    }

    void yawTurnsPitchTiltsRollTurnsThePicture() {
        Fixture f;
        const QPointF mid(f.view->size().width() / 2, f.view->size().height() / 2);
        // A point north of the centre: up the view at yaw 0; turned to the
        // right of the view when facing west (yaw -90); nearer the centre by
        // cos(pitch) in the orthogonal mode; left of it after a roll of 90.
        const LatLng north{kBangkok.lat + 1, kBangkok.lng};
        f.look(kBangkok, 7, {0, 0, 0});
        // The flat view gives the yardstick: the length of one degree of latitude on the screen.
        // The attitudes below are measured against it.
        const double up = mid.y() - f.view->toView(north).y();
        QVERIFY(up > 50);
        QVERIFY(std::abs(f.view->toView(north).x() - mid.x()) < 0.5);
        f.look(kBangkok, 7, {-90, 0, 0});
        QCOMPARE(qRound(f.view->toView(north).x() - mid.x()), qRound(up));
        f.look(kBangkok, 7, {0, 60, 0});
        // The cosine of 60 degrees is 0.5, so the point stands at half the flat distance.
        QVERIFY(std::abs((mid.y() - f.view->toView(north).y()) - up * 0.5) < 0.5);
        f.look(kBangkok, 7, {0, 0, 90});
        QVERIFY(std::abs((mid.x() - f.view->toView(north).x()) - up) < 0.5);
        // Perspective: the same distance looks shorter far away than near.
        f.look(kBangkok, 7, {0, 45, 0}, MapViewMode::Perspective);
        const LatLng south{kBangkok.lat - 1, kBangkok.lng};
        QVERIFY(mid.y() - f.view->toView(north).y() < f.view->toView(south).y() - mid.y());
    }

    void landWhereTheDataHasLandSeaWhereItHasSea() {
        Fixture f;
        QVERIFY(f.view->base());
        // The data is asked before any pixel is read, so a failure tells wrong data from wrong
        // drawing.
        QVERIFY(f.view->base()->isLand(kBangkok));
        QVERIFY(!f.view->base()->isLand(kUpperGulf));
        for (MapViewMode mode : {MapViewMode::Orthogonal, MapViewMode::Perspective}) {
            for (double zoom : {4.0, 8.0, 12.0}) {
                f.look(kBangkok, zoom, {-30, 35, 0}, mode);
                const QImage img = f.render();
                const QPointF land = f.onStage(kBangkok);
                QVERIFY2(!seaLike(img.pixel(land.toPoint())), qPrintable(QStringLiteral("zoom %1: Bangkok shows sea").arg(zoom)));
                if (zoom <= 8) {  // at 12 the gulf is out of the view
                    const QPointF sea = f.onStage(kUpperGulf);
                    QVERIFY2(seaLike(img.pixel(sea.toPoint())), qPrintable(QStringLiteral("zoom %1: the gulf shows land").arg(zoom)));
                }
            }
        }
    }

    void preinitialiseThenReadyOnceOnTheStage() {
        Fixture f({}, false);
        QStringList order;
        f.view->onPreinitialize(f.host.scope(), [&] {
            order << "pre";
            QVERIFY(!f.view->isReady());
            MapOptions o;
            o.zoom = 4;
            o.centre = LatLng{std::nan(""), 100};  // not a number: the default centre stays
            o.mode = MapViewMode::Orthogonal;
            o.attitude = {-30, 35, 0};
            f.view->setOptions(o);
        });
        // Registered and taken back before the view is ready. If offNotice() had no effect,
        // "dropped" would turn up in the order.
        const HandlerId dropped = f.view->onReady(f.host.scope(), [&] { order << "dropped"; });
        f.view->offNotice(dropped);
        f.view->onReady(f.host.scope(), [&] { order << "ready"; });
        f.frame(3);
        QVERIFY(order.isEmpty());  // not on the stage yet
        // Taken before the view goes on the stage, so it is the default centre.
        const LatLng before = f.view->centre();
        f.host.stage().top()->addChild(f.view);
        f.frame();
        QCOMPARE(order, (QStringList{"pre", "ready"}));
        QCOMPARE(f.view->mode(), MapViewMode::Orthogonal);
        QCOMPARE(f.view->attitude().pitch, 35.0);
        // The options gave longitude 100, a valid number beside a latitude that is none. A centre
        // is taken or refused as a whole, so the longitude must not have moved either.
        QCOMPARE(f.view->centre().lng, before.lng);
        f.frame(5);
        QCOMPARE(order.size(), 2);  // once
    }

    void missingBaseStillBecomesReadyWithSeaOnly() {
        TerrainViewSettings s;
        s.baseFile = QStringLiteral("/nonexistent/countries.json");
        Fixture f(s);
        // A base that cannot be read is reported in the trace but does not hold up the ready
        // notice.
        QVERIFY(f.view->isReady());
        QVERIFY(!f.view->base());
        QVERIFY(f.host.trace().contains(QStringLiteral("map: no offline base")));
        f.look(kBangkok, 6, {});
        // The data has land at Bangkok, so sea colour here shows that nothing was drawn from a
        // base.
        const QRgb at = f.render().pixel((f.onStage(kBangkok) + QPointF(30, 30)).toPoint());  // off the crosshairs
        QVERIFY2(seaLike(at), qPrintable(QString::number(at, 16)));
    }

    void markersStandOnTheirPositionsAndTakeTaps() {
        Fixture f({}, false);
        auto early = std::make_shared<MapMarker>(kBangkok, squareIcon(Qt::red));
        f.view->addMarker(early);  // before ready: kept, shown at ready
        f.host.stage().top()->addChild(f.view);
        f.frame();
        f.look(kBangkok, 8, {-30, 35, 0});
        const LatLng chiangMai{18.79, 98.98};
        auto tapped = std::make_shared<MapMarker>(chiangMai, squareIcon(Qt::blue));
        int taps = 0;
        tapped->icon()->onTap([&](const PointerEvent&) { ++taps; });
        f.view->addMarker(tapped);
        // Zooming after both markers are in makes the view place them again; the loop below would
        // catch one left at its old spot.
        f.view->setZoom(6);
        for (const auto& m : {early, tapped}) {
            QVERIFY(m->icon()->isOnStage());
            const QPointF at = m->icon()->localToGlobal(QPointF(0, 0));
            const QPointF want = f.onStage(m->position());
            QVERIFY(std::hypot(at.x() - want.x(), at.y() - want.y()) < 0.5);
        }
        const QPointF above = f.onStage(chiangMai) - QPointF(0, 10);  // the icon rises above its position
        QCOMPARE(f.render().pixel(above.toPoint()), QColor(Qt::blue).rgb());
        // A press and a release at the same point make the tap. It has to reach the icon rather
        // than the map under it.
        f.host.stage().press(above);
        f.host.stage().release(above);
        QCOMPARE(taps, 1);

        const LatLng hatYai{7.0, 100.47};
        auto deaf = std::make_shared<MapMarker>(hatYai, squareIcon(Qt::green), MarkerOptions{false, false, false});
        f.view->addMarker(deaf);
        const QPointF onDeaf = f.onStage(hatYai) - QPointF(0, 10);
        // With its options off the marker is drawn but cannot be hit, so the map itself is found
        // at that point.
        QCOMPARE(hitTest(*f.host.stage().top(), onDeaf), static_cast<DisplayObject*>(f.view.get()));

        f.view->removeMarker(tapped);
        QVERIFY(!tapped->icon()->isOnStage());
        // The early marker and the deaf one remain.
        QCOMPARE(f.view->markers().size(), size_t(2));
        f.view->removeAllMarkers();
        QVERIFY(f.view->markers().empty());
        QVERIFY(!early->icon()->isOnStage());
        QVERIFY(seaLike(f.render().pixel(above.toPoint())) || !redTile(f.render().pixel(above.toPoint())));
    }

    void aCachedMarkerFollowsTheFlightAndShowsItsChanges() {
        Fixture f;
        f.look(kBangkok, 6, {-30, 35, 0});
        auto icon = squareIcon(Qt::red);
        auto m = std::make_shared<MapMarker>(kBangkok, icon);
        m->setCached(true);
        f.view->addMarker(m);
        f.view->flyTo({18.79, 98.98}, 7, {10, 40, 0}, 1);
        // The view puts the icon into a holder of its own, and it is the holder that is kept as a
        // bitmap.
        DisplayObject* holder = icon->parent();
        QVERIFY(holder && holder->cacheAsBitmap());
        // The flight of one second must end within these frames. Rendering each one draws the
        // cached bitmap at every step of the way.
        for (int i = 0; i < 30; ++i) {
            f.frame();
            f.render();
        }
        QVERIFY(!f.view->flying());
        // What the marker shows changes: the bitmap shows it.
        as<Container>(icon)->childAt(0)->setTint(QColor(Qt::yellow));
        f.render();
        f.view->setCentre(kBangkok);
        f.render();
        // The marker is back at mid-view and this is the middle of its square, so the pixel shows
        // whether the bitmap was renewed after the tint.
        const QPointF above = f.onStage(kBangkok) - QPointF(0, 10);
        QCOMPARE(f.render().pixel(above.toPoint()), QColor(Qt::yellow).rgb());
    }

    void flightsAreEasedTimedInSecondsAndCancellable() {
        Fixture f;
        f.look(kBangkok, 4, {-30, 35, 0});
        const LatLng to{18.79, 98.98};
        f.view->flyTo(to, 12, {15, 45, 0}, 2);  // two seconds
        QVERIFY(f.view->flying());
        // About 5.03 degrees of latitude. Progress is read as a share of it: 0 at the start, 1 on
        // arrival.
        const double total = to.lat - kBangkok.lat;
        f.host.scheduler().advance(500);  // a quarter of the time: eased, less than a quarter of the way
        const double early = (f.view->centre().lat - kBangkok.lat) / total;
        QVERIFY(early > 0 && early < 0.25);
        f.host.scheduler().advance(500);
        // The easing is even on both sides, so half the time is half the way.
        QVERIFY(std::abs((f.view->centre().lat - kBangkok.lat) / total - 0.5) < 0.02);
        f.host.scheduler().advance(1000);
        QVERIFY(!f.view->flying());
        // The flight must end on its target itself, not on the last step before it.
        QVERIFY(std::abs(f.view->centre().lat - to.lat) < 1e-9);
        QVERIFY(std::abs(f.view->centre().lng - to.lng) < 1e-9);
        QCOMPARE(f.view->zoom(), 12.0);
        QCOMPARE(f.view->attitude().yaw, 15.0);
        QCOMPARE(f.view->attitude().pitch, 45.0);

        // Cancelled: it stays where it was.
        f.view->flyTo(kBangkok, 4, {0, 45, 0}, 10);
        f.host.scheduler().advance(3000);
        f.view->cancelFlight();
        const LatLng stopped = f.view->centre();
        // The clock now stands 13 seconds after the start of a ten-second flight, so a flight that
        // was still alive would have reached Bangkok.
        f.host.scheduler().advance(10000);
        QCOMPARE(f.view->centre().lat, stopped.lat);
        QVERIFY(stopped.lat < to.lat && stopped.lat > kBangkok.lat);
        // A direct change ends a flight too.
        f.view->flyTo(kBangkok, 4, {0, 45, 0}, 10);
        f.view->setCentre(to);
        // Longer than the whole flight, so a flight that setCentre() had not ended would have
        // pulled the centre away.
        f.host.scheduler().advance(11000);
        QCOMPARE(f.view->centre().lat, to.lat);
        // A flight across the antimeridian goes the short way.
        f.view->setCentre({-17.7, 178.0});
        f.view->flyTo({-14.3, -170.7}, 6, {}, 1);
        f.host.scheduler().advance(500);
        // From 178 to -170.7 the short way is 11.3 degrees, with its middle at 183.65, that is
        // -176.35. The long way would have its middle near 3.65.
        QVERIFY(std::abs(f.view->centre().lng) > 170);
    }

    void zoomStepsStayWithinFourToTwelve() {
        Fixture f;
        // Without continuous zoom a step takes effect at once, and the zoom can be read without
        // moving the clock.
        f.view->setControl(MapControl::ContinuousZoom, false);
        f.view->setZoom(4);
        f.view->zoomOut();
        QCOMPARE(f.view->zoom(), 4.0);
        f.view->zoomIn();
        QCOMPARE(f.view->zoom(), 5.0);
        f.view->setZoom(12);
        f.view->zoomIn();
        QCOMPARE(f.view->zoom(), 12.0);
        f.view->setZoom(20);
        QCOMPARE(f.view->zoom(), 12.0);
        f.view->setZoom(6.4);
        f.view->zoomOut();
        // From a fraction the step goes to the next whole level, 6, and not down by a full level
        // to 5.4.
        QCOMPARE(f.view->zoom(), 6.0);
        // Continuous zoom: the step is flown.
        f.view->setControl(MapControl::ContinuousZoom, true);
        f.view->zoomIn();
        QVERIFY(f.view->flying());
        // The step from 6 to 7 must be over within these 400 ms, ending on the whole level.
        f.host.scheduler().advance(400);
        QCOMPARE(f.view->zoom(), 7.0);
    }

    void draggingKeysAndDoubleTapFollowTheirControls() {
        Fixture f;
        f.look(kBangkok, 8, {-30, 35, 0});
        const QPointF from = kViewAt + QPointF(600, 400);
        // The ground under the finger has to be noted before the drag, since the drag changes what
        // lies there.
        const auto grabbed = f.view->toPosition(from - kViewAt);
        QVERIFY(grabbed);
        // The finger moves in two steps, so an error that adds up from move to move would show in
        // the end position.
        auto drag = [&](QPointF by) {
            f.host.stage().press(from);
            f.host.stage().move(from + by / 2);
            f.host.stage().move(from + by);
            f.host.stage().release(from + by);
        };
        drag({120, -40});
        // The finger went from (608, 408) to (728, 368), and the grabbed ground must have come
        // along.
        const QPointF now = f.onStage(*grabbed);
        QVERIFY(std::hypot(now.x() - (from.x() + 120), now.y() - (from.y() - 40)) < 0.5);  // the ground follows the finger
        f.view->setControl(MapControl::Dragging, false);
        const LatLng still = f.view->centre();
        drag({-200, 0});
        QCOMPARE(f.view->centre().lng, still.lng);

        f.view->setControl(MapControl::ContinuousZoom, false);
        auto tapTwice = [&] {
            f.host.stage().press(from);
            f.host.stage().release(from);
            // A gap of 120 ms joins the two taps into a double tap. The second's wait afterwards
            // keeps the next pair from joining with this one.
            f.host.scheduler().advance(120);
            f.host.stage().press(from);
            f.host.stage().release(from);
            f.host.scheduler().advance(1000);
        };
        tapTwice();
        QCOMPARE(f.view->zoom(), 9.0);
        f.view->setControl(MapControl::DoubleClick, false);
        tapTwice();
        QCOMPARE(f.view->zoom(), 9.0);
        f.view->setControl(MapControl::DoubleClick, true);
        MapOptions o;
        o.zoom = 9;
        // The control is on again but the action is None, and both must allow a double tap to
        // zoom. The options repeat zoom 9, so the check still starts from there.
        o.doubleTap = DoubleTapAction::None;
        f.view->setOptions(o);
        tapTwice();
        QCOMPARE(f.view->zoom(), 9.0);

        const LatLng beforeKey = f.view->centre();
        // The view acts on the release of the key; no press is sent.
        f.host.stage().keyUp(KeyEvent{Qt::Key_Right, false, {}});
        QVERIFY(f.view->centre().lng != beforeKey.lng);
        f.view->setControl(MapControl::Keyboard, false);
        const LatLng afterKey = f.view->centre();
        f.host.stage().keyUp(KeyEvent{Qt::Key_Right, false, {}});
        QCOMPARE(f.view->centre().lng, afterKey.lng);
    }

    void gesturesReachTheirListenersOnceReady() {
        Fixture f({}, false);
        QList<GestureKind> got;
        f.view->onGesture(GestureKind::Zoom, f.host.scope(), [&](const GestureEvent& e) { got << e.kind; });
        f.view->onGesture(GestureKind::Pan, f.host.scope(), [&](const GestureEvent& e) { got << e.kind; });
        GestureEvent zoom;
        zoom.kind = GestureKind::Zoom;
        f.view->gesture(zoom);
        QVERIFY(got.isEmpty());  // not ready yet
        f.host.stage().top()->addChild(f.view);
        f.frame();
        f.view->gesture(zoom);
        GestureEvent rotate;
        rotate.kind = GestureKind::Rotate;
        f.view->gesture(rotate);
        GestureEvent pan;
        pan.kind = GestureKind::Pan;
        f.view->gesture(pan);
        // One Zoom only: the gesture sent before the view was ready is dropped, not kept for
        // later. Rotate has no listener and so leaves no trace.
        QCOMPARE(got, (QList<GestureKind>{GestureKind::Zoom, GestureKind::Pan}));
    }

    void stageGesturesAndTheWheelReachTheView() {
        Fixture f;
        f.look(kBangkok, 6, {});
        QList<GesturePhase> got;
        f.view->onGesture(GestureKind::Zoom, f.host.scope(), [&](const GestureEvent& e) { got << e.phase; });
        // Ctrl+wheel over the view is a zoom gesture of the stage's.
        const QPointF over = kViewAt + QPointF(300, 300);
        QVERIFY(f.host.stage().gestureInput().wheel(QPoint(0, 120), true, false, over));
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.first(), GesturePhase::Begin);

        // A plain wheel turn zooms by the view's own control, a level a
        // notch, only over the view and only while the control is on.
        f.view->setControl(MapControl::ContinuousZoom, false);
        // A notch is 120. The first half notch changes nothing and is remembered, and the second
        // completes it. The zoom still reads 6 after the first, so the Ctrl+wheel gesture above
        // only told the listener.
        f.host.stage().wheel(QPoint(0, 60), over);
        QCOMPARE(f.view->zoom(), 6.0);
        f.host.stage().wheel(QPoint(0, 60), over);
        QCOMPARE(f.view->zoom(), 7.0);
        f.host.stage().wheel(QPoint(0, -120), over);
        QCOMPARE(f.view->zoom(), 6.0);
        // The point (2, 2) is in the margin beside the view, which starts at (8, 8).
        f.host.stage().wheel(QPoint(0, 120), QPointF(2, 2));
        QCOMPARE(f.view->zoom(), 6.0);
        f.view->setControl(MapControl::WheelZoom, false);
        f.host.stage().wheel(QPoint(0, 120), over);
        QCOMPARE(f.view->zoom(), 6.0);
    }

    void unloadedItDrawsAndReportsNothing() {
        Fixture f;
        f.look(kBangkok, 6, {});
        auto m = std::make_shared<MapMarker>(kBangkok, squareIcon(Qt::red));
        f.view->addMarker(m);
        int gestures = 0;
        f.view->onGesture(GestureKind::Zoom, f.host.scope(), [&](const GestureEvent&) { ++gestures; });
        // Leaves a flight under way, so that unload() has something to end.
        f.view->flyTo({0, 0}, 4, {}, 5);
        f.view->unload();
        QVERIFY(f.view->markers().empty());
        QVERIFY(!m->icon()->isOnStage());
        QVERIFY(!f.view->flying());
        f.view->gesture(GestureEvent{});
        // After unloading, a marker is turned away rather than kept, as the empty list below
        // confirms.
        f.view->addMarker(m);
        f.frame(3);
        QCOMPARE(gestures, 0);
        QVERIFY(f.view->markers().empty());
        const QImage img = f.render();
        const QRgb sea = BaseMap::seaColour().rgb();
        // The point is the middle of the view, where even a view without land would show sea.
        QVERIFY(img.pixel(640, 400) != sea);
        QVERIFY(!f.view->hitContent(QPointF(100, 100)));
    }

    void tilesReplaceTheBaseWhereTheyArriveAndAFailedTileLeavesIt() {
        TileServer server;
        // The server, the network manager and the disk folder are declared before the fixture and
        // so outlive the view, whose fetch function refers to the manager.
        QNetworkAccessManager net;
        const int z = 6;
        const QPointF uv = mercator::project(kBangkok);
        // On the usual Web Mercator grid Bangkok lies near (0.779, 0.461). Times 64 that is
        // (49.87, 29.53), so its tile is 49, 29.
        const int bx = int(uv.x() * (1 << z)), by = int(uv.y() * (1 << z));
        server.refuse << QStringLiteral("/%1/%2/%3.png").arg(z).arg(bx).arg(by);
        QTemporaryDir disk;
        TerrainViewSettings s;
        s.tiles.urlTemplate = server.base() + QStringLiteral("/{z}/{x}/{y}.png?key={key}");
        // The ampersand would split the query in two if it went in as it is; in the address it has
        // to become %26.
        s.tiles.apiKey = QStringLiteral("k&y");
        s.tiles.attribution = QStringLiteral("Tiles: test server");
        s.tileDiskCache = disk.path();
        // Each request answers once: with the bytes, or with nullopt on any network error,
        // including the server's 404.
        s.fetch = [&net](const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
            QNetworkReply* r = net.get(QNetworkRequest(url));
            QObject::connect(r, &QNetworkReply::finished, r, [r, done] {
                // The reply is still sending its signal here, so it may only be deleted later.
                r->deleteLater();
                if (r->error() != QNetworkReply::NoError) return done(std::nullopt);
                done(r->readAll());
            });
        };
        Fixture f(s);
        QCOMPARE(f.view->tiles()->urlFor({1, 2, 3}).query(), QStringLiteral("key=k%26y"));
        f.look(kBangkok, z, {0, 0, 0});
        f.render();  // asks for the tiles in view
        // The server and the network manager run on this thread, so the wait has to keep the event
        // loop turning.
        QTRY_VERIFY_WITH_TIMEOUT(f.view->tiles()->inFlight() == 0, 10000);
        QVERIFY(f.view->tiles()->inMemory() > 4);
        QVERIFY(f.view->tiles()->failed({z, bx, by}));
        const QImage img = f.render();
        // Bangkok's tile failed: the base shows there; the next tile to the
        // east came and covers the base.
        QVERIFY(!redTile(img.pixel(f.onStage(kBangkok).toPoint())));
        // The middle of the tile to the east: (50.5 / 64, 29.5 / 64), as shares of the world's
        // width and height.
        const QPointF east = f.view->camera().uvToView(QPointF((bx + 1.5) / (1 << z), (by + 0.5) / (1 << z))) + kViewAt;
        QVERIFY(redTile(img.pixel(east.toPoint())));
        // The tiles were kept on disk: a cache without a source reaches them.
        TileCache offline(s.tiles, nullptr, disk.path());
        QVERIFY(offline.tile({z, bx + 1, by}));
        // The refused tile has left nothing on disk that could later pass for a picture.
        QVERIFY(!offline.tile({z, bx, by}));
        // Memory stays bounded however far the view goes.
        const int before = server.requests;
        // Forty centres 9 degrees apart, from -180 to 171, take the view once round the world.
        for (int i = 0; i < 40; ++i) {
            f.view->setCentre({kBangkok.lat, -180 + i * 9.0});
            f.render();
        }
        QTRY_VERIFY_WITH_TIMEOUT(f.view->tiles()->inFlight() == 0, 20000);
        // New tiles really were asked for, so the limit below was put to the test.
        QVERIFY(server.requests > before);
        QVERIFY(f.view->tiles()->inMemory() <= s.tileMemory);
    }

    void theHostsMakerFetchesTilesThroughItsWebRequests() {
        // The disk cache outlives a run (CI runs the suite twice): start
        // without the tiles an earlier run kept.
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles")).removeRecursively();
        Host host(Fixture::settings());
        host.trace().setEcho(false);
        auto web = std::make_shared<testing::FakeWebClient>(host.scheduler());
        // The fake client takes the place of the host's web service before the maker is built, so
        // the requests end up in its pending list.
        host.services().web = web;
        TerrainMapViews maker(host);
        MapViewConfig c;
        c.tileUrl = QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png?k={key}");
        c.apiKey = QStringLiteral("abc");
        auto made = maker.create(c);
        // The maker returns the general view type; the checks below need the tile cache of the
        // concrete one.
        auto view = std::dynamic_pointer_cast<TerrainMapView>(made);
        QVERIFY(view && view->tiles());
        // The configuration names no attribution, so the text is formed from the host in the tile
        // address.
        QCOMPARE(view->tiles()->source().attribution, QStringLiteral("Map tiles: 127.0.0.1"));
        host.stage().setOutputSize(kOut);
        view->setSize(400, 300);
        host.stage().top()->addChild(view);
        host.scheduler().nextFrame();
        // The maker reads the base on a worker thread.
        QTRY_VERIFY_WITH_TIMEOUT((host.scheduler().deliverPosted(), view->isReady()), 20000);
        view->setCentre(kBangkok);
        view->setZoom(6);
        // Drawing is what asks for the tiles in view; without it nothing would be pending.
        host.stage().renderImage(kOut);
        QVERIFY(!web->pending().empty());
        // Any of the waiting tiles will do. The ending shows that the key was filled in.
        const QString first = web->pending().front().request.url.toString();
        QVERIFY(first.endsWith(QStringLiteral("?k=abc")));
        QImage red(256, 256, QImage::Format_RGB32);
        red.fill(QColor(230, 20, 20));
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        red.save(&b, "PNG");
        const int before = view->tiles()->inMemory();
        QVERIFY(web->respond(first, 200, png));
        // The answer reaches the tile cache through posted work, so it is delivered before
        // counting.
        host.scheduler().deliverPosted();
        // One answer adds exactly one tile; the others are still waiting.
        QCOMPARE(view->tiles()->inMemory(), before + 1);
    }
};

QTEST_MAIN(TestTerrainView)
#include "test_terrain_view.moc"
