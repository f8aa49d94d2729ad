// Added-to-stage and removed-from-stage notices on display objects.
#include "harness.h"

using namespace plat;

class StageNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void sentToTheObjectAndEverythingInside() {
        testing::Harness h;
        QStringList log;
        auto outer = std::make_shared<Container>();
        auto inner = std::make_shared<Container>();
        auto leaf = std::make_shared<TextField>();
        inner->addChild(leaf);
        outer->addChild(inner);
        const std::vector<std::pair<const char*, DisplayObject*>> all{{"outer", outer.get()}, {"inner", inner.get()}, {"leaf", leaf.get()}};
        for (auto [who, o] : all) {
            o->onStageNotice(StageNotice::Added, [&log, who = who, o = o] { log << QStringLiteral("+%1 %2").arg(who).arg(o->isOnStage() ? "on" : "off"); });
            o->onStageNotice(StageNotice::Removed, [&log, who = who, o = o] { log << QStringLiteral("-%1 %2").arg(who).arg(o->isOnStage() ? "on" : "off"); });
        }
        auto holder = std::make_shared<Container>();
        holder->addChild(outer);  // not on the stage: nothing
        QVERIFY(log.isEmpty());
        h.stage().top()->addChild(holder);
        QCOMPARE(log, QStringList({"+outer on", "+inner on", "+leaf on"}));
        log.clear();
        holder->addChild(std::make_shared<Container>());
        holder->addChild(outer);  // to the top of the same container: it never left
        QVERIFY(log.isEmpty());
        // Moved between two containers on the stage: off, then on again.
        auto other = std::make_shared<Container>();
        h.stage().top()->addChild(other);
        other->addChild(inner);
        QCOMPARE(log, QStringList({"-inner on", "-leaf on", "+inner on", "+leaf on"}));
        log.clear();
        // Told before they go, while still on the stage.
        h.stage().top()->removeChildren();
        QCOMPARE(log, QStringList({"-outer on", "-inner on", "-leaf on"}));
    }

    void handlersThatStopThemselvesOrEndWithTheirScope() {
        testing::Harness h;
        auto root = std::make_shared<Container>();
        int starts = 0, destroys = 0, scoped = 0;
        HandlerId start = 0, destroy = 0;
        // Start-up runs once, on the first placing; the clean-up once, on the
        // first removal, and may take children off the stage as it runs.
        auto child = std::make_shared<Container>();
        root->addChild(child);
        start = root->onStageNotice(StageNotice::Added, [&] {
            ++starts;
            root->offStageNotice(start);
        });
        destroy = root->onStageNotice(StageNotice::Removed, [&] {
            ++destroys;
            root->offStageNotice(destroy);
            root->removeChild(child);
        });
        Scope visit = Scope::open();
        child->onStageNotice(StageNotice::Added, [&] { ++scoped; }, visit);
        for (int i = 0; i < 3; ++i) {
            h.stage().top()->addChild(root);
            if (i == 0) QCOMPARE(scoped, 1);
            visit.close();
            h.stage().top()->removeChild(root);
            root->addChild(child);
        }
        QCOMPARE(starts, 1);
        QCOMPARE(destroys, 1);
        QCOMPARE(scoped, 1);
        QVERIFY(!root->isOnStage());
        QCOMPARE(child->parent(), root.get());
    }
};

QTEST_MAIN(StageNoticesTest)
#include "test_stage_notices.moc"
