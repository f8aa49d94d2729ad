// Tweens move on the scheduler's clock, end exactly on their targets with
// one end notice, and stop with their scope.
#include "harness.h"
#include "tween.h"

using namespace plat;

class TweenTest : public QObject {
    Q_OBJECT

private slots:
    void stepsWithTheClockAndEndsOnTheTargets() {
        testing::Harness h;
        auto o = std::make_shared<Container>();
        h.stage().top()->addChild(o);
        int ends = 0;
        Tween::start(h.clock(), Scope(), o, {0.0, 0.0, 0.0}, 300, Easing::EaseOut, [&] { ++ends; });
        h.advance(120);
        QVERIFY(o->scaleX() > 0 && o->scaleX() < 1);
        QCOMPARE(o->scaleX(), o->scaleY());
        QVERIFY(o->alpha() < 0.8);  // eased out: more than half the way at 40 %
        h.advance(200);
        QCOMPARE(o->scaleX(), 0.0);
        QCOMPARE(o->alpha(), 0.0);
        QCOMPARE(ends, 1);
        h.advance(500);
        QCOMPARE(ends, 1);
    }

    void stoppedOrClosedTweensStayWhereTheyAre() {
        testing::Harness h;
        auto a = std::make_shared<Container>(), b = std::make_shared<Container>();
        int ends = 0;
        auto ta = Tween::start(h.clock(), Scope(), a, {std::nullopt, std::nullopt, 0.0}, 200, Easing::Linear, [&] { ++ends; });
        Scope s = Scope::open();
        Tween::start(h.clock(), s, b, {2.0, 2.0, std::nullopt}, 200, Easing::Linear, [&] { ++ends; });
        h.advance(100);
        ta->stop();
        s.close();
        const double alpha = a->alpha(), scale = b->scaleX();
        h.advance(400);
        QCOMPARE(a->alpha(), alpha);
        QCOMPARE(a->scaleX(), 1.0);  // not asked for: untouched
        QCOMPARE(b->scaleX(), scale);
        QCOMPARE(ends, 0);
    }
};

QTEST_MAIN(TweenTest)
#include "test_tween.moc"
