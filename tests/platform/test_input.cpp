// The tap and hit rules, stage listeners, the release order and dragging.
#include "harness.h"

using namespace plat;

namespace {
// Sends made-up presses, moves, releases and keys to a stage through testing::Harness and checks
// which handlers hear them, and in what order. Each test builds a small tree under the stage's top
// object, often from the one-coloured pictures this helper makes, and counts calls or notes their
// order in local variables. Points are given in stage coordinates, so the expected hits follow
// from each object's position and scale. The last two tests look at output instead: the view
// transform and the rendered pixels.
std::shared_ptr<Picture> pictureOf(int w, int h, QColor c = Qt::red) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return std::make_shared<Picture>(img);
}
}  // namespace

class InputTest : public QObject {
    Q_OBJECT
private slots:
    void tapGoesToTopmostAndNeverFallsThrough() {
        testing::Harness h;
        auto top = h.stage().top();
        int below = 0;
        auto button = std::make_shared<Container>();
        button->addChild(pictureOf(100, 100));
        // The container draws nothing itself; the picture in it covers 10 to 110 both ways, so the
        // tap at (50, 50) lands on that child and is handled by its parent.
        button->setPos(10, 10);
        button->onTap([&](const PointerEvent&) { ++below; });
        top->addChild(button);
        h.tap(50, 50);
        QCOMPARE(below, 1);

        // A full-screen picture without a handler shuts off what it covers.
        auto cover = pictureOf(1024, 768, Qt::blue);
        top->addChild(cover);
        h.tap(50, 50);
        QCOMPARE(below, 1);

        // Hidden objects are never hit; an empty holder is hit nowhere.
        cover->setVisible(false);
        auto emptyHolder = std::make_shared<Container>();
        int emptyTaps = 0;
        emptyHolder->onTap([&](const PointerEvent&) { ++emptyTaps; });
        top->addChild(emptyHolder);
        // The empty holder lies above the button but has no child to give it an area, so the tap
        // passes it and reaches the button again.
        h.tap(50, 50);
        QCOMPARE(below, 2);
        QCOMPARE(emptyTaps, 0);
    }

    void handlerOnNearestAncestorWithTargetAndScale() {
        testing::Harness h;
        auto outer = std::make_shared<Container>();
        auto inner = std::make_shared<Container>();
        auto pic = pictureOf(100, 50);
        inner->addChild(pic);
        outer->addChild(inner);
        outer->setPos(100, 100);
        outer->setScale(0.8);
        DisplayObject* target = nullptr;
        DisplayObject* hit = nullptr;
        outer->onTap([&](const PointerEvent& e) { target = e.target; hit = e.hit; });
        h.stage().top()->addChild(outer);
        // Taken back into the picture's own units this is (75, 35) / 0.8 = (93.75, 43.75), within
        // 100 x 50. The target is the object that holds the handler, the hit is the picture under
        // the pointer.
        h.tap(175, 135);  // inside 80 x 40 at (100, 100)
        QCOMPARE(target, outer.get());
        QCOMPARE(hit, pic.get());
        target = nullptr;
        // Here (85, 45) / 0.8 = (106.25, 56.25), past both edges. Clearing target first makes null
        // mean that the handler did not run.
        h.tap(185, 145);  // outside the scaled picture
        QCOMPARE(target, nullptr);
    }

    void drawingHitOverDrawnPartsOnly() {
        testing::Harness h;
        auto d = std::make_shared<Drawing>();
        d->lineStyle(10, Qt::black);
        d->moveTo(0, 0);
        d->lineTo(200, 0);
        d->setPos(100, 100);
        int taps = 0;
        d->onTap([&](const PointerEvent&) { ++taps; });
        h.stage().top()->addChild(d);
        // The line is 10 wide around y = 100 on the stage, so it reaches from 95 to 105: 103 hits
        // it and 150 does not.
        h.tap(150, 103);
        QCOMPARE(taps, 1);
        h.tap(150, 150);
        QCOMPARE(taps, 1);
    }

    void tapNeedsPressAndReleaseOnTheSameObject() {
        testing::Harness h;
        int a = 0, b = 0;
        auto pa = pictureOf(100, 100), pb = pictureOf(100, 100);
        pb->setX(200);
        pa->onTap([&](const PointerEvent&) { ++a; });
        pb->onTap([&](const PointerEvent&) { ++b; });
        h.stage().top()->addChild(pa);
        h.stage().top()->addChild(pb);
        h.press(50, 50);
        h.release(250, 50);
        // The sum shows that neither the pressed object nor the one under the release took it for
        // a tap.
        QCOMPARE(a + b, 0);
    }

    void releaseOrderTargetThenStageThenTap() {
        testing::Harness h;
        QStringList order;
        auto p = pictureOf(100, 100);
        p->on(PointerKind::Release, [&](const PointerEvent&) { order << "target"; });
        p->onTap([&](const PointerEvent&) { order << "tap"; });
        h.stage().top()->addChild(p);
        h.stage().listen(StageEvent::Release, Scope(), [&](const PointerEvent&) { order << "stage"; });
        h.stage().listen(StageEvent::Press, Scope(), [&](const PointerEvent&) { order << "stage-press"; });
        h.tap(10, 10);
        QCOMPARE(order, (QStringList{"stage-press", "target", "stage", "tap"}));
        // A release elsewhere still reaches the stage.
        order.clear();
        h.tap(900, 700);
        QCOMPARE(order, (QStringList{"stage-press", "stage"}));
    }

    void listenerOfClosedScopeStopsActing() {
        testing::Harness h;
        Scope page = Scope::open();
        int n = 0;
        h.stage().listen(StageEvent::Press, page, [&](const PointerEvent&) { ++n; });
        h.stage().listenKeys(page, [&](const KeyEvent&) { ++n; });
        h.tap(1, 1);
        h.keyUp(65);
        page.close();
        h.tap(1, 1);
        h.keyUp(65);
        // One press and one key were heard before the scope closed, and nothing after it.
        QCOMPARE(n, 2);
    }

    void dragKeepsGrabOffsetAndOverlap() {
        testing::Harness h;
        auto p = pictureOf(100, 80);
        p->setPos(100, 100);
        h.stage().top()->addChild(p);
        // The grab point is (30, 20) from the picture's corner. Dragging keeps that distance, so
        // the pointer at (330, 420) puts the corner at (300, 400).
        h.press(130, 120);
        h.stage().startDrag(p);
        h.move(330, 420);
        QCOMPARE(p->x(), 300.0);
        QCOMPARE(p->y(), 400.0);
        h.stage().stopDrag();
        h.move(0, 0);
        QCOMPARE(p->x(), 300.0);
        auto q = pictureOf(10, 10);
        // p now covers 300 to 400 across and 400 to 480 down. From (395, 475) q reaches 5 units
        // into it both ways; from (401, 481) it starts beyond both edges.
        q->setPos(395, 475);
        h.stage().top()->addChild(q);
        QVERIFY(overlaps(*p, *q));
        q->setPos(401, 481);
        QVERIFY(!overlaps(*p, *q));
    }

    void stretchToFitMapsTheWholeStage() {
        testing::Harness h;
        h.stage().setScaleMode(ScaleMode::StretchToFit);
        h.stage().setOutputSize(QSize(2048, 768));
        // Each axis is stretched by itself: the far corner goes to twice its x and keeps its y, so
        // the proportions are not kept.
        const QPointF p = h.stage().viewTransform().map(QPointF(1024, 768));
        QCOMPARE(p, QPointF(2048, 768));
    }

    void tintColoursEveryVisiblePixelAndKeepsTransparency() {
        testing::Harness h;
        QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Only the upper ten rows are opaque. On the stage they are y 100 to 109, which is why 105
        // must show the tint and 115 the background.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) img.setPixelColor(x, y, QColor(10, 200, 30));
        auto pic = std::make_shared<Picture>(img);
        pic->setPos(100, 100);
        // The tint replaces the colour and does not multiply it: multiplied, (10, 200, 30) would
        // come out as (10, 0, 30).
        pic->setTint(QColor(0xFF, 0x00, 0xFF));
        h.stage().top()->addChild(pic);
        const QImage shot = h.render();
        QCOMPARE(QColor(shot.pixel(105, 105)), QColor(0xFF, 0x00, 0xFF));
        QCOMPARE(QColor(shot.pixel(105, 115)), QColor(Qt::white));  // transparent part: the stage shows
    }
};

QTEST_MAIN(InputTest)
#include "test_input.moc"
