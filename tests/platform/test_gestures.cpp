// The gesture recogniser on its own (touch frames in, pointer and gesture
// events out, and the desktop's stand-ins for two fingers), then on the
// stage: one finger taps, two make gestures on the object under them; keys
// pressed as well as released.
#include "harness.h"

#include <cmath>

using namespace plat;

namespace {
// Takes over both callbacks of the recogniser and keeps what they deliver. The lambdas hold this,
// so a Log must not be copied or moved while the recogniser may still call it.
struct Log {
    struct Ptr {
        PointerAction action;
        QPointF at;
    };
    std::vector<Ptr> pointer;
    std::vector<GestureEvent> gestures;

    explicit Log(GestureRecognizer& r) {
        r.onPointer = [this](PointerAction a, QPointF p) { pointer.push_back({a, p}); };
        r.onGesture = [this](const GestureEvent& e) { gestures.push_back(e); };
    }
    // Zoom, rotate and pan events may interleave in the record; picking out one kind in its order
    // lets each sequence be checked by itself.
    std::vector<GestureEvent> of(GestureKind k) const {
        std::vector<GestureEvent> v;
        for (const auto& e : gestures)
            if (e.kind == k) v.push_back(e);
        return v;
    }
};

// These three build the points of a touch frame. A frame lists just the fingers that changed: a
// test below lifts finger 2 without naming fingers 1 and 3, which are still down.
TouchPoint down(int id, double x, double y) { return {id, QPointF(x, y), TouchPoint::Pressed}; }
TouchPoint at(int id, double x, double y) { return {id, QPointF(x, y), TouchPoint::Moved}; }
TouchPoint up(int id, double x, double y) { return {id, QPointF(x, y), TouchPoint::Released}; }

// Begin first, then only updates, then one end; returns the updates.
std::vector<GestureEvent> wellFormed(const std::vector<GestureEvent>& seq) {
    std::vector<GestureEvent> updates;
    // Begin, one update and end are the least a sequence can hold. Every failure here returns an
    // empty list, so callers either check for that or use at(0), which throws on an empty vector.
    if (seq.size() < 3) {
        qWarning("sequence of %d events", int(seq.size()));
        return {};
    }
    if (seq.front().phase != GesturePhase::Begin || seq.back().phase != GesturePhase::End) return {};
    for (size_t i = 1; i + 1 < seq.size(); ++i) {
        if (seq[i].phase != GesturePhase::Update) return {};
        updates.push_back(seq[i]);
    }
    return updates;
}
}  // namespace

class GesturesTest : public QObject {
    Q_OBJECT
private slots:
    void oneFingerIsThePointer() {
        GestureRecognizer r;
        Log log(r);
        r.touch({down(7, 100, 100)});
        r.touch({at(7, 120, 110)});
        r.touch({at(7, 120, 110)});  // no movement: no pointer move
        r.touch({up(7, 125, 112)});
        // Four frames give three events. The release carries its own position, (125, 112), without
        // a move before it.
        QCOMPARE(log.pointer.size(), size_t(3));
        QCOMPARE(log.pointer[0].action, PointerAction::Press);
        QCOMPARE(log.pointer[0].at, QPointF(100, 100));
        QCOMPARE(log.pointer[1].action, PointerAction::Move);
        QCOMPARE(log.pointer[2].action, PointerAction::Release);
        QCOMPARE(log.pointer[2].at, QPointF(125, 112));
        QVERIFY(log.gestures.empty());
        QCOMPARE(r.fingersDown(), 0);
    }

    // Two fingers moved in steps; each kind that passes its slop gives
    // begin, updates and end, and the updates add up to the whole movement.
    void twoFingerGestures_data() {
        QTest::addColumn<QPointF>("aEnd");
        QTest::addColumn<QPointF>("bEnd");
        QTest::addColumn<bool>("zoom");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<bool>("pan");
        // The fingers start at (400, 300) and (600, 300).
        QTest::newRow("spread") << QPointF(300, 300) << QPointF(700, 300) << true << false << false;
        // The distance goes from 200 to 100, a factor of 0.5. The centre stays at (500, 300), so
        // there is no pan.
        QTest::newRow("pinch") << QPointF(450, 300) << QPointF(550, 300) << true << false << false;
        // Screen y grows downwards, so a clockwise turn is positive: finger 1 goes from left of
        // the centre to above it, and the line from finger 1 to finger 2 ends at +90 degrees.
        QTest::newRow("turn 90 clockwise") << QPointF(500, 200) << QPointF(500, 400) << false << true << false;
        // Finger 1 ends near (413, 350) and finger 2 near (587, 250), so the line between them
        // ends at -30 degrees with its length still 200.
        QTest::newRow("turn 30 anticlockwise")
            << QPointF(500 - 100 * std::cos(M_PI / 6), 300 + 100 * std::sin(M_PI / 6))
            << QPointF(500 + 100 * std::cos(M_PI / 6), 300 - 100 * std::sin(M_PI / 6)) << false << true << false;
        // Both fingers move by (40, -40), which leaves their distance and angle alone.
        QTest::newRow("pan") << QPointF(440, 260) << QPointF(640, 260) << false << false << true;
        // The distance doubles to 400 and the centre moves from (500, 300) to (550, 350): two
        // kinds at once from one movement.
        QTest::newRow("spread and pan") << QPointF(350, 350) << QPointF(750, 350) << true << false << true;
        // The distance changes by about 5, the centre by less than 2 and the angle by about 0.3
        // degrees; all of these must stay within the slop.
        QTest::newRow("jitter") << QPointF(403, 302) << QPointF(598, 301) << false << false << false;
    }
    void twoFingerGestures() {
        QFETCH(QPointF, aEnd);
        QFETCH(QPointF, bEnd);
        QFETCH(bool, zoom);
        QFETCH(bool, rotate);
        QFETCH(bool, pan);
        const QPointF a0(400, 300), b0(600, 300);
        GestureRecognizer r;
        Log log(r);
        r.touch({down(1, a0.x(), a0.y())});
        r.touch({down(2, b0.x(), b0.y())});
        // Small steps let a gesture pass its slop partway through. The totals checked below cover
        // the way from the very start, so the part travelled before the begin has to be in the
        // updates too.
        const int steps = 12;
        QPointF a = a0, b = b0;
        for (int i = 1; i <= steps; ++i) {
            // Turning moves are made along the circle, so the distance stays.
            const double t = double(i) / steps;
            const double a0ang = std::atan2(a0.y() - 300, a0.x() - 500), aEndAng = std::atan2(aEnd.y() - 300, aEnd.x() - 500);
            if (rotate) {
                // Takes the short way round. Finger 1 starts at angle pi; for the 90 degree row it
                // ends at -pi/2, so d is -3pi/2 and becomes +pi/2. Without this the fingers would
                // turn 270 degrees the other way.
                double d = aEndAng - a0ang;
                if (d > M_PI) d -= 2 * M_PI;
                if (d < -M_PI) d += 2 * M_PI;
                const double ang = a0ang + d * t;
                a = QPointF(500 + 100 * std::cos(ang), 300 + 100 * std::sin(ang));
                // Finger 2 is finger 1 mirrored through (500, 300), which holds the centre still.
                // In straight lines the fingers would be only about 141 apart halfway through the
                // 90 degree turn, and a zoom could begin.
                b = QPointF(1000, 600) - a;
            } else {
                a = a0 + (aEnd - a0) * t;
                b = b0 + (bEnd - b0) * t;
            }
            r.touch({at(1, a.x(), a.y()), at(2, b.x(), b.y())});
        }
        // Finger 2 lifts first, which breaks up the pair; finger 1 remains the pointer until its
        // own release at a.
        r.touch({up(2, b.x(), b.y())});
        r.touch({up(1, a.x(), a.y())});

        // The pointer followed the first finger only.
        QCOMPARE(log.pointer.front().action, PointerAction::Press);
        QCOMPARE(log.pointer.back().action, PointerAction::Release);
        QCOMPARE(log.pointer.back().at, a);
        // No recorded pointer position may lie within a pixel of where finger 2 ended. The second
        // half excuses a row whose fingers would end in the same place.
        for (const auto& p : log.pointer) QVERIFY(QLineF(p.at, b).length() > 1 || QLineF(a, b).length() < 1);

        const auto zs = log.of(GestureKind::Zoom), rs = log.of(GestureKind::Rotate), ps = log.of(GestureKind::Pan);
        // Compared in both directions, so a kind that appears uninvited fails the row just as a
        // missing one does.
        QCOMPARE(!zs.empty(), zoom);
        QCOMPARE(!rs.empty(), rotate);
        QCOMPARE(!ps.empty(), pan);
        if (zoom) {
            const auto u = wellFormed(zs);
            QVERIFY(!u.empty());
            // Each update holds the factor since the one before, so they multiply up to end
            // distance over start distance: 400 / 200 = 2 for "spread".
            double product = 1;
            for (const auto& e : u) {
                product *= e.scaleX;
                QCOMPARE(e.scaleY, e.scaleX);
            }
            QVERIFY(std::abs(product - QLineF(aEnd, bEnd).length() / 200) < 1e-9);
        }
        if (rotate) {
            const auto u = wellFormed(rs);
            QVERIFY(!u.empty());
            double sum = 0;
            for (const auto& e : u) sum += e.rotation;
            // The line from finger 1 to finger 2 starts at angle 0, so its final angle is the
            // whole turn. The updates are in degrees and are added up.
            const double expected = std::atan2(bEnd.y() - aEnd.y(), bEnd.x() - aEnd.x()) * 180 / M_PI;
            QVERIFY2(std::abs(sum - expected) < 1e-6, qPrintable(QString::number(sum)));
        }
        if (pan) {
            const auto u = wellFormed(ps);
            QVERIFY(!u.empty());
            QPointF sum;
            for (const auto& e : u) sum += QPointF(e.offsetX, e.offsetY);
            // Pan follows the midpoint of the two fingers, so for "spread and pan" the offsets
            // must add up to (50, 50).
            const QPointF expected = (aEnd + bEnd) / 2 - (a0 + b0) / 2;
            QVERIFY(QLineF(sum, expected).length() < 1e-9);
        }
        // Ends come when the first finger of the pair lifts, after every update.
        if (!log.gestures.empty()) QCOMPARE(log.gestures.back().phase, GesturePhase::End);
    }

    void liftingAFingerEndsTheGesturesAndANewPairStartsAfresh() {
        GestureRecognizer r;
        Log log(r);
        r.touch({down(1, 100, 100), down(2, 300, 100)});
        // The distance goes from 200 to 300 while the centre stays at x 200, so zoom is the only
        // kind to begin.
        r.touch({at(1, 50, 100), at(2, 350, 100)});
        QCOMPARE(log.gestures.size(), size_t(2));  // zoom begin and update
        r.touch({down(3, 50, 400)});                // a third finger changes nothing
        QCOMPARE(log.gestures.size(), size_t(2));
        // The zoom must end at once, though two fingers are still on the screen.
        r.touch({up(2, 350, 100)});
        QCOMPARE(log.gestures.back().phase, GesturePhase::End);
        QCOMPARE(log.gestures.back().kind, GestureKind::Zoom);
        // Fingers 1 and 3 are the new pair, starting where they are now.
        log.gestures.clear();
        // The new pair starts 300 apart with its centre at (50, 250). Two pixels are within the
        // slop; had the old pair's start still counted, something would have begun here.
        r.touch({at(3, 50, 402)});
        QVERIFY(log.gestures.empty());
        // Measured from the start of the new pair: the distance goes from 300 to 600, a factor of
        // 2, and the centre from y 250 to 400, an offset of 150. The 2 pixels of the frame before
        // are included in both.
        r.touch({at(3, 50, 700)});
        QCOMPARE(log.gestures.size(), size_t(4));  // zoom and pan begin with an update each
        QCOMPARE(log.gestures[0].kind, GestureKind::Zoom);
        QCOMPARE(log.gestures[1].phase, GesturePhase::Update);
        QVERIFY(std::abs(log.gestures[1].scaleX - 2) < 1e-9);
        QCOMPARE(log.gestures[2].kind, GestureKind::Pan);
        QCOMPARE(log.gestures[3].offsetY, 150.0);
        QCOMPARE(log.gestures[3].position, QPointF(50, 400));
        // The pointer is still finger 1.
        QCOMPARE(log.pointer.size(), size_t(2));
        QCOMPARE(log.pointer[1].at, QPointF(50, 100));
        // Cancelling must close what is open: the pointer gets a Cancel instead of a Release, and
        // zoom and pan each get their end, which makes four events six.
        r.cancelTouch();
        QCOMPARE(log.pointer.back().action, PointerAction::Cancel);
        QCOMPARE(log.gestures.size(), size_t(6));
        QCOMPARE(log.gestures[4].phase, GesturePhase::End);
        QCOMPARE(log.gestures[5].phase, GesturePhase::End);
        QCOMPARE(r.fingersDown(), 0);
    }

    void wheelWithModifiers() {
        GestureRecognizer r;
        Log log(r);
        // Without a modifier the wheel is not a gesture, and false tells the caller that it was
        // not used. The first flag makes it a zoom, the second a turn.
        QVERIFY(!r.wheel(QPoint(0, 120), false, false, QPointF(5, 5)));
        QVERIFY(log.gestures.empty());
        QVERIFY(r.wheel(QPoint(0, 120), true, false, QPointF(5, 5)));
        // Two steps of 120 the other way, so the factor is one step's divided out twice: 1 / (1.1
        // * 1.1).
        QVERIFY(r.wheel(QPoint(0, -240), true, false, QPointF(5, 5)));
        // The whole turn arrives in x with y at zero, and must still count as one step of
        // rotation.
        QVERIFY(r.wheel(QPoint(120, 0), false, true, QPointF(5, 5)));  // Shift turned sideways
        // Each accepted wheel turn is a complete gesture of begin, update and end, so three turns
        // give nine events. The first six are zooms, which the checks below split in half.
        QCOMPARE(log.gestures.size(), size_t(9));
        const auto z = log.of(GestureKind::Zoom);
        QCOMPARE(wellFormed({z.begin(), z.begin() + 3}).at(0).scaleX, GestureRecognizer::kWheelZoom);
        QVERIFY(std::abs(wellFormed({z.begin() + 3, z.end()}).at(0).scaleX - 1 / (1.1 * 1.1)) < 1e-12);
        QCOMPARE(wellFormed(log.of(GestureKind::Rotate)).at(0).rotation, GestureRecognizer::kWheelRotate);
        QCOMPARE(log.gestures[0].position, QPointF(5, 5));
    }

    void trackpadSequence() {
        GestureRecognizer r;
        Log log(r);
        r.nativeBegin(QPointF(10, 10));
        // The trackpad reports a change, not a factor: 0.1 becomes a scale of 1.1, and -0.05 below
        // becomes 0.95.
        r.nativeZoom(0.1, QPointF(10, 10));
        // Comes between two zoom steps and must not break the zoom in two: each kind has one begin
        // and one end within the sequence.
        r.nativeRotate(3, QPointF(10, 10));
        r.nativeZoom(-0.05, QPointF(10, 10));
        r.nativeEnd(QPointF(10, 10));
        const auto z = wellFormed(log.of(GestureKind::Zoom));
        QCOMPARE(z.size(), size_t(2));
        QVERIFY(std::abs(z[0].scaleX - 1.1) < 1e-12);
        QVERIFY(std::abs(z[1].scaleX - 0.95) < 1e-12);
        QCOMPARE(wellFormed(log.of(GestureKind::Rotate)).at(0).rotation, 3.0);
        // A step without a sequence round it is a gesture of its own.
        log.gestures.clear();
        // With no nativeBegin before it, the begin and end have to be supplied round the single
        // update, or wellFormed would return nothing.
        r.nativeZoom(0.2, QPointF(1, 1));
        QCOMPARE(wellFormed(log.gestures).size(), size_t(1));
    }

    void oneFingerTapsAsTheMouseDoes() {
        testing::Harness h;
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        auto button = std::make_shared<Picture>(img);
        button->setPos(100, 100);
        int taps = 0, stageMoves = 0;
        button->onTap([&](const PointerEvent&) { ++taps; });
        h.stage().top()->addChild(button);
        h.stage().listen(StageEvent::Move, Scope(), [&](const PointerEvent&) { ++stageMoves; });
        h.stage().touch({down(3, 150, 150)});
        QVERIFY(h.stage().pointerDown());
        h.stage().touch({at(3, 155, 152)});
        h.stage().touch({up(3, 155, 152)});
        QCOMPARE(taps, 1);
        // The frame that moved the finger counts once; the release at the same place adds no
        // further move.
        QCOMPARE(stageMoves, 1);
        QVERIFY(!h.stage().pointerDown());
        // Lifted off the button: no tap, as with the mouse.
        h.stage().touch({down(4, 150, 150)});
        h.stage().touch({up(4, 400, 400)});
        QCOMPARE(taps, 1);
        // Dragging follows the finger.
        h.stage().touch({down(5, 150, 150)});
        // Called while the finger is down at (150, 150). The move to (250, 170) shifts the button
        // by (100, 20), from (100, 100) to (200, 120), so it keeps its place under the finger.
        h.stage().startDrag(button);
        h.stage().touch({at(5, 250, 170)});
        QCOMPARE(QPointF(button->x(), button->y()), QPointF(200, 120));
        h.stage().touch({up(5, 250, 170)});
        h.stage().stopDrag();
    }

    void twoFingersGestureOnTheObjectUnderThem() {
        testing::Harness h;
        QImage img(600, 500, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::green);
        auto map = std::make_shared<Container>();
        // The picture gives the container an area of 600 by 500 to be hit.
        map->addChild(std::make_shared<Picture>(img));
        auto marker = std::make_shared<Picture>(QImage(40, 40, QImage::Format_ARGB32_Premultiplied));
        marker->setPos(280, 230);
        int markerTaps = 0;
        marker->onTap([&](const PointerEvent&) { ++markerTaps; });
        map->addChild(marker);
        h.stage().top()->addChild(map);
        QStringList log;
        // Indexed by the enum values, so both lists must keep the order in which GestureKind and
        // GesturePhase are declared.
        const char* names[] = {"zoom", "rotate", "pan"};
        const char* phases[] = {"begin", "update", "end"};
        for (GestureKind k : {GestureKind::Zoom, GestureKind::Rotate, GestureKind::Pan})
            map->onGesture(k, [&, k](const GestureEvent& e) {
                const QString line = QStringLiteral("%1 %2").arg(names[int(k)], phases[int(e.phase)]);
                // Repeats of the same line are folded into one. Where zoom and pan updates
                // alternate no two neighbours are equal, so each step still shows.
                if (log.isEmpty() || log.back() != line) log << line;
            });
        // The first finger presses the marker, the second joins and both
        // spread, the centre drifting off the map; then they lift.
        h.stage().touch({down(1, 300, 250)});
        h.stage().touch({down(2, 340, 250)});
        // The first step takes the distance from 40 to 120 and the centre from x 320 to 340. From
        // step 5 on finger 2 is beyond the picture (340 + 300 = 640), yet the map must go on
        // receiving updates.
        for (int i = 1; i <= 10; ++i) h.stage().touch({at(1, 300 - 20 * i, 250), at(2, 340 + 60 * i, 250)});
        h.stage().touch({up(2, 940, 250)});
        h.stage().touch({up(1, 100, 250)});
        // Both pass their slop at the first step; every step updates both.
        QStringList want{"zoom begin", "zoom update", "pan begin", "pan update"};
        // The first step accounts for the four lines above, and each of the nine others for one
        // update of either kind.
        for (int i = 2; i <= 10; ++i) want << "zoom update" << "pan update";
        want << "zoom end" << "pan end";
        QCOMPARE(log, want);
        QCOMPARE(markerTaps, 0);  // a pinch is not a tap
        // A gesture beginning over nothing that takes it goes nowhere.
        log.clear();
        h.stage().touch({down(1, 900, 700), down(2, 950, 700)});
        // The distance grows from 50 to 110, enough for a zoom, but both fingers started outside
        // the 600 by 500 picture.
        h.stage().touch({at(2, 1010, 700)});
        h.stage().touch({up(1, 900, 700), up(2, 1010, 700)});
        QVERIFY(log.isEmpty());
        // The desktop's wheel goes the same way.
        QVERIFY(h.stage().gestureInput().wheel(QPoint(0, 120), true, false, QPointF(50, 50)));
        QCOMPARE(log, QStringList({"zoom begin", "zoom update", "zoom end"}));
    }

    void keysPressedAndReleased() {
        testing::Harness h;
        QStringList log;
        Scope visit = Scope::open();
        h.stage().listenKeyPresses(visit, [&](const KeyEvent& k) { log << QStringLiteral("down %1").arg(k.keyCode); });
        h.stage().listenKeys(visit, [&](const KeyEvent& k) { log << QStringLiteral("up %1").arg(k.keyCode); });
        KeyEvent a;
        a.keyCode = 65;
        h.stage().keyDown(a);
        h.stage().keyUp(a);
        visit.close();
        // Both key listeners belong to the closed scope, so this press must leave no third line.
        h.stage().keyDown(a);
        QCOMPARE(log, QStringList({"down 65", "up 65"}));
    }

    // A touch pan on the map while the right button pans over nothing, and a
    // pinch on the map while the wheel zooms elsewhere: the map sees one
    // whole gesture of each kind, ended when the last source ends.
    void sourcesOfOneKindMakeOneGesture() {
        testing::Harness h;
        QImage img(600, 500, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::green);
        auto map = std::make_shared<Container>();
        map->addChild(std::make_shared<Picture>(img));
        h.stage().top()->addChild(map);
        QStringList log;
        const char* names[] = {"zoom", "rotate", "pan"};
        const char* phases[] = {"begin", "update", "end"};
        for (GestureKind k : {GestureKind::Zoom, GestureKind::Pan})
            map->onGesture(k, [&, k](const GestureEvent& e) {
                const QString line = QStringLiteral("%1 %2").arg(names[int(k)], phases[int(e.phase)]);
                if (log.isEmpty() || log.back() != line) log << line;
            });
        // The stage's own recogniser, the one its touch frames also go through, so fingers, right
        // button and wheel meet in one place.
        GestureRecognizer& pad = h.stage().gestureInput();
        h.stage().touch({down(1, 300, 250), down(2, 340, 250)});
        // Both fingers move by 20 and stay 40 apart, so this is a pan without a zoom.
        h.stage().touch({at(1, 320, 250), at(2, 360, 250)});
        pad.panPress(QPointF(900, 700));
        pad.panMove(QPointF(950, 700));
        // The fingers began the pan, but the right button still holds one open. The end must wait
        // for panRelease, and the button's own start must not have shown as a second begin.
        h.stage().touch({up(1, 320, 250), up(2, 360, 250)});
        QCOMPARE(log, QStringList({"pan begin", "pan update"}));
        pad.panRelease(QPointF(960, 700));
        QCOMPARE(log, QStringList({"pan begin", "pan update", "pan end"}));
        // The other way round: the source that began over nothing ends last.
        log.clear();
        pad.panPress(QPointF(900, 700));
        pad.panMove(QPointF(950, 700));
        // These fingers are on the map, but they join a pan that is already running and began over
        // nothing. The map missed its begin, so it must get no updates or end either.
        h.stage().touch({down(1, 300, 250), down(2, 340, 250)});
        h.stage().touch({at(1, 320, 250), at(2, 360, 250)});
        h.stage().touch({up(1, 320, 250), up(2, 360, 250)});
        pad.panRelease(QPointF(960, 700));
        QVERIFY(log.isEmpty());

        h.stage().touch({down(1, 300, 250), down(2, 340, 250)});
        h.stage().touch({at(1, 280, 250), at(2, 360, 250)});
        // The wheel turn is accepted while the pinch is open. Its own begin and end must be
        // swallowed, otherwise "zoom end" would be in the log before the fingers lift.
        QVERIFY(pad.wheel(QPoint(0, 120), true, false, QPointF(900, 700)));
        // The fingers move apart evenly about x 320, from 80 to 120, so no pan joins in and the
        // zoom carries on after the wheel.
        h.stage().touch({at(1, 260, 250), at(2, 380, 250)});
        QCOMPARE(log, QStringList({"zoom begin", "zoom update"}));
        h.stage().touch({up(1, 260, 250), up(2, 380, 250)});
        QCOMPARE(log, QStringList({"zoom begin", "zoom update", "zoom end"}));
        // Free again: the next wheel turn is a gesture of its own.
        log.clear();
        QVERIFY(pad.wheel(QPoint(0, 120), true, false, QPointF(50, 50)));
        QCOMPARE(log, QStringList({"zoom begin", "zoom update", "zoom end"}));
    }

    void rightButtonDragPans() {
        GestureRecognizer r;
        Log log(r);
        r.panPress(QPointF(100, 100));
        r.panRelease(QPointF(100, 100));  // a click without movement pans nothing
        QVERIFY(log.gestures.empty());
        r.panPress(QPointF(100, 100));
        r.panMove(QPointF(110, 95));
        r.panMove(QPointF(130, 90));
        // The release lies one pixel past the last move, and that remainder must arrive as a third
        // update, (1, 0), before the end.
        r.panRelease(QPointF(131, 90));
        const auto u = wellFormed(log.gestures);
        QCOMPARE(u.size(), size_t(3));
        // The first update carries the whole way from the press, (100, 100) to (110, 95), with
        // nothing lost to the begin.
        QCOMPARE(QPointF(u[0].offsetX, u[0].offsetY), QPointF(10, -5));
        QCOMPARE(QPointF(u[2].offsetX, u[2].offsetY), QPointF(1, 0));
        // A right button drag is a gesture alone and must not reach the pointer as a press or
        // move.
        QVERIFY(log.pointer.empty());
        r.panMove(QPointF(200, 200));  // no button held: nothing
        // One begin, three updates and one end make five; the late move must not start a new pan.
        QCOMPARE(log.gestures.size(), size_t(5));
    }
};

// A full application object instead of the guiless one of the other two test programs, since these
// tests build a stage and pictures.
QTEST_MAIN(GesturesTest)
#include "test_gestures.moc"
