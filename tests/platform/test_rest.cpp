// The frame beat at rest: what keeps it wanted, what wakes a resting driver,
// and that a beat back from a rest does not make up the beats it missed.
#include "drawing.h"
#include "host.h"

#include <QTest>

namespace {

struct Rig {
    plat::Host host{[] {
        plat::HostSettings s;
        s.manualClock = true;
        return s;
    }()};
    int wakes = 0;
    Rig() {
        host.scheduler().setWakeUp([this] { ++wakes; });
        // What a window does at each beat: paints what changed.
        host.scheduler().setFrameHandler([this] {
            host.stage().advancePlayingClips();
            host.stage().takeDamage(nullptr);
        });
        host.scheduler().nextFrame();  // the first paint
    }
    bool wanted() { return host.scheduler().beatWanted(); }
};

}  // namespace

class TestRest : public QObject {
    Q_OBJECT
private slots:
    void whatKeepsTheBeat() {
        Rig r;
        plat::Stage& stage = r.host.stage();
        QVERIFY(!r.wanted());  // a static stage, painted

        auto box = std::make_shared<plat::Drawing>();
        box->beginFill(Qt::red);
        box->drawRect(0, 0, 10, 10);
        stage.top()->addChild(box);
        QVERIFY(r.wanted());  // something to paint
        r.host.scheduler().nextFrame();
        QVERIFY(!r.wanted());

        auto clip = std::make_shared<plat::Clip>(5);
        stage.top()->addChild(clip);
        clip->play();
        r.host.scheduler().nextFrame();
        r.host.scheduler().nextFrame();
        QVERIFY(r.wanted());  // it plays
        clip->stop();
        r.host.scheduler().nextFrame();
        r.host.scheduler().nextFrame();
        QVERIFY(!r.wanted());

        // A playing clip taken off the stage moves nothing; put back, it plays on.
        clip->play();
        stage.top()->removeChild(clip);
        r.host.scheduler().nextFrame();
        r.host.scheduler().nextFrame();
        QVERIFY(!r.wanted());
        stage.top()->addChild(clip);
        const int at = clip->currentFrame();
        r.host.scheduler().nextFrame();
        QVERIFY(r.wanted());
        QVERIFY(clip->currentFrame() != at);
        clip->stop();
        stage.top()->removeChild(clip);
        r.host.scheduler().nextFrame();
        r.host.scheduler().nextFrame();
        QVERIFY(!r.wanted());

        plat::Scope visit = r.host.scope().child();
        r.host.scheduler().everyFrame(visit, [] {});
        QVERIFY(r.wanted());  // a per-frame step
        visit.close();
        QVERIFY(!r.wanted());
    }

    void newWorkAndInputWakeARestingDriver() {
        Rig r;
        plat::Stage& stage = r.host.stage();
        const std::vector<std::pair<const char*, std::function<void()>>> cases{
            {"a delayed call", [&] { r.host.scheduler().after(500, r.host.scope(), [] {}); }},
            {"a per-frame step", [&] { r.host.scheduler().everyFrame(r.host.scope(), [] {}); }},
            {"a press", [&] { stage.press({5, 5}); }},
            {"a move", [&] { stage.move({6, 6}); }},
            {"a release", [&] { stage.release({6, 6}); }},
            {"a key", [&] { stage.keyDown(plat::KeyEvent{}); }},
            {"a resize", [&] { stage.setOutputSize({800, 600}); }},
            {"a clip that starts", [&] {
                 auto clip = std::make_shared<plat::Clip>(3);
                 stage.top()->addChild(clip);
                 clip->play();
             }},
        };
        for (const auto& [what, act] : cases) {
            const int before = r.wakes;
            act();
            QVERIFY2(r.wakes > before, what);
        }
    }

    void aBeatBackFromRestGoesOnFromNow() {
        Rig r;
        plat::Scheduler& s = r.host.scheduler();
        const auto beats = s.beatsDelivered();
        // A second at rest, then woken: the next beat is the one after now.
        s.resumeBeat(1000);
        s.runUntil(1000);
        QCOMPARE(s.beatsDelivered(), beats);
        QCOMPARE(s.nextDue(), plat::Ms(1040));
        s.runUntil(1040);
        QCOMPARE(s.beatsDelivered(), beats + 1);
        // Woken before the next beat is due, nothing changes.
        s.resumeBeat(1050);
        QCOMPARE(s.nextDue(), plat::Ms(1080));
    }
};

QTEST_MAIN(TestRest)
#include "test_rest.moc"
