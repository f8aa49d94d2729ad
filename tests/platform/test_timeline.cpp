// The timeline's entering and leaving rules, and the scheduler's scopes.
#include "harness.h"

using namespace plat;

// Checks on a four-frame timeline which objects are on the stage, which frame scripts have run and
// which callbacks still fire after a jump. Fixture supplies that timeline already entered at frame
// 1; its setters and scripts report into fields and a log that the tests read. Tests that need
// time move the harness's clock by hand, so tick counts are exact. closedScopesRunNothing joins
// the two halves: leaving a scene closes the scope that its delayed call, timer, frame step and
// load were given.
class TimelineTest : public QObject {
    Q_OBJECT

    // A small timeline: scene A (3 frames), scene B (1 frame).
    struct Fixture {
        testing::Harness h;
        std::shared_ptr<Timeline> tl = std::make_shared<Timeline>();
        ObjectPtr late, shared, onlyA1, onlyB;
        QStringList log;
        Fixture() {
            tl->addScene("A", 3);
            tl->addScene("B", 1);
            // Frame numbers here count within the scene, both ends included. The setter stores the
            // object when its span is entered, and the field is emptied when the timeline leaves
            // the span.
            tl->place("A", 2, 3, {"late", [] { return std::make_shared<Container>(); }, [this](const ObjectPtr& o) { late = o; }});
            tl->place("A", 1, 3, {"shared", [] { return std::make_shared<Container>(); }, [this](const ObjectPtr& o) { shared = o; }});
            tl->place("A", 1, 1, {"onlyA1", [] { return std::make_shared<Container>(); }, [this](const ObjectPtr& o) { onlyA1 = o; }});
            tl->place("B", 1, 1, {"onlyB", [] { return std::make_shared<Container>(); }, [this](const ObjectPtr& o) { onlyB = o; }});
            tl->setScript(1, [this] { log << "A1" + QString::number(tl->numChildren()); });
            tl->setScript(2, [this] { log << "A2"; });
            // Script numbers run on through the scenes, unlike those of place(): A has frames 1 to
            // 3, so B's only frame is 4.
            tl->setScript(4, [this] { log << "B1"; });
            h.stage().top()->addChild(tl);
            // Comes last because it enters frame 1 at once: objects are placed and the first
            // script logs before the constructor returns.
            tl->begin();
        }
    };

private slots:
    void entersFirstFrameOnly() {
        Fixture f;
        // "A1" followed by the child count: shared and onlyA1 make 2, while late waits for frame
        // 2.
        QCOMPARE(f.log, QStringList{"A12"});  // the script sees the placed objects
        QCOMPARE(f.tl->currentScene(), QString("A"));
        QVERIFY(f.shared && f.onlyA1 && !f.onlyB);
    }

    void sameObjectAcrossFramesAndFieldsEmptiedOnLeave() {
        Fixture f;
        auto first = f.shared;
        auto child = std::make_shared<Container>();
        as<Container>(first)->addChild(child);
        f.tl->gotoFrame(2);
        QCOMPARE(f.shared, first);
        QVERIFY(as<Container>(f.shared)->contains(child.get()));
        QVERIFY(!f.onlyA1);
        f.tl->gotoScene("B");
        QVERIFY(!f.shared);
        QVERIFY(f.onlyB);
        QVERIFY(!first->isOnStage());
        QCOMPARE(f.log.last(), QString("B1"));
    }

    void placedGoBeneathCodeMadeAndCodeHeldStay() {
        Fixture f;
        auto codeMade = std::make_shared<Container>();
        f.tl->addChild(codeMade);
        // A copy of the pointer, as the field follows the timeline and not this one object.
        auto held = f.onlyA1;
        f.tl->addChild(held);  // brought to the front: code holds it now
        f.tl->gotoScene("B");
        QVERIFY(held->isOnStage());
        QVERIFY(codeMade->isOnStage());
        QVERIFY(f.tl->indexOf(f.onlyB.get()) < f.tl->indexOf(codeMade.get()));
        QVERIFY(f.tl->indexOf(f.onlyB.get()) < f.tl->indexOf(held.get()));
        f.tl->gotoScene("A");  // a new object under the same name
        QVERIFY(f.onlyA1 && f.onlyA1 != held);
    }

    void placedObjectsStackInDeclaredOrder() {
        Fixture f;
        f.tl->gotoFrame(2);  // "late" is declared first, so it goes beneath "shared"
        QVERIFY(f.late);
        QVERIFY(f.tl->indexOf(f.late.get()) < f.tl->indexOf(f.shared.get()));
    }

    void jumpRunsScriptInsideTheJump() {
        Fixture f;
        QStringList order;
        f.tl->setScript(4, [&] { order << "script"; });
        f.tl->gotoScene("B");
        order << "after";
        QCOMPARE(order, (QStringList{"script", "after"}));
    }

    void playingRunsFramesAtTheFrameRate() {
        Fixture f;
        f.tl->play();
        f.h.frames(1);
        QCOMPARE(f.tl->currentFrameInScene(), 2);
        QCOMPARE(f.log.last(), QString("A2"));
    }

    void closedScopesRunNothing() {
        Fixture f;
        int delayed = 0, ticks = 0, steps = 0, loads = 0;
        const Scope page = f.tl->sceneScope();
        f.h.clock().after(500, page, [&] { ++delayed; });
        auto timer = std::make_unique<IntervalTimer>(100, page);
        timer->onTick([&] { ++ticks; });
        timer->start();
        f.h.clock().everyFrame(page, [&] { ++steps; });
        f.h.host().assets().requestBytes("FillWord_Game/fillword.xml", page, [&](const auto&) { ++loads; });
        // With automatic settling off, the explicit settle() comes only after the scope is closed,
        // so a load that was still under way has its chance to report then and must not.
        f.h.setAutoSettle(false);
        f.h.advance(250);
        QCOMPARE(ticks, 2);  // the first tick one period after the start
        QVERIFY(steps > 0);
        const int stepsBefore = steps;
        f.tl->gotoScene("B");  // closes the scene's scope
        f.h.settle();
        // Takes the clock from 250 to 1250, past the delayed call's 500 and ten more timer
        // periods.
        f.h.advance(1000);
        QCOMPARE(delayed, 0);
        QCOMPARE(ticks, 2);
        QCOMPARE(steps, stepsBefore);
        QCOMPARE(loads, 0);
    }

    void aStallDropsMissedBeatsButNotTimerTicks() {
        testing::Harness h;
        int beats = 0, ticks = 0;
        h.clock().everyFrame(Scope(), [&] { ++beats; });
        IntervalTimer t(1000, h.host().scope());
        t.onTick([&] { ++ticks; });
        t.start();
        h.clock().skipMissedBeats(10000);  // ten seconds went by unseen
        h.clock().runUntil(10000);
        QVERIFY(beats <= 1);
        // Ticks fall at 1000, 2000 and so on, the one at exactly 10000 included.
        QCOMPARE(ticks, 10);
        h.clock().runUntil(10000 + 5 * Scheduler::kFrameInterval);
        QVERIFY(beats >= 5);  // and the beat goes on from there
    }

    void timerStoppedInItsTickStaysStopped() {
        testing::Harness h;
        IntervalTimer t(1000, h.host().scope());
        int n = 0;
        // Seven more periods fit into the 10000 advanced; stopping from inside the callback must
        // prevent them, and the count stays readable afterwards.
        t.onTick([&] { if (++n == 3) t.stop(); });
        t.start();
        h.advance(10000);
        QCOMPARE(n, 3);
        QCOMPARE(t.currentCount(), 3);
    }
};

QTEST_MAIN(TimelineTest)
#include "test_timeline.moc"
