// Two learning apps in one process, each on a host of its own with its own
// manual clock: taps, timers, loads and trace lines of one never reach the
// other.
#include "app.h"
#include "harness.h"

using learning::LearningApp;

class TwoHostsTest : public QObject {
    Q_OBJECT
private slots:
    void twoAppsRunSideBySide() {
        testing::Harness a, b;
        a.setAutoSettle(false);
        b.setAutoSettle(false);
        auto appA = learning::startApp(a.host());
        auto appB = learning::startApp(b.host());
        QVERIFY(&a.stage() != &b.stage());
        QCOMPARE(appA->stage(), &a.stage());
        QCOMPARE(appB->stage(), &b.stage());

        // Loads: each host holds its own; delivering A's leaves B's waiting.
        const QStringList waitingB = b.pendingLoads();
        QVERIFY(!waitingB.isEmpty());
        QCOMPARE(a.pendingLoads(), waitingB);
        QVERIFY(a.settle() > 0);
        QVERIFY(appA->menus.MainMenu_GAME_Loader->loaded());
        QCOMPARE(b.pendingLoads(), waitingB);
        QVERIFY(!appB->menus.MainMenu_GAME_Loader->loaded());
        b.settle();

        // Taps: the game picture of A's menu leads A on, B stays.
        a.tap(70, 500);
        a.settle();
        QCOMPARE(appA->currentScene(), QString("Game_Menu"));
        QCOMPARE(appB->currentScene(), QString("Main_Menu"));

        // Timers and frame beats: A's matching game runs for a while on A's
        // clock; B's clock and its owl stay where they were.
        a.setAutoSettle(true);
        appA->menus.gotoMATCHING_Page({});
        appA->matching.startGame({});
        a.advance(9000);
        QCOMPARE(a.clock().now(), 9000);
        QVERIFY(appA->matching.timerMatching && appA->matching.timerMatching->currentCount() > 0);
        QCOMPARE(b.clock().now(), 0);
        QCOMPARE(b.clock().frameCount(), 0u);
        const int owlFrame = appB->menus.MainMenu_MASCOT->currentFrame();
        b.frames(3);
        QVERIFY(appB->menus.MainMenu_MASCOT->currentFrame() != owlFrame || appB->menus.MainMenu_MASCOT->totalFrames() == 1);
        QCOMPARE(a.clock().now(), 9000);

        // Traces: a load that fails in B is written to B's trace only.
        appB->menus.gotoGAME_Page({});
        QVERIFY(b.fail("Game_Menu/bg_GameMenu.jpg"));
        QVERIFY(b.traced("cannot load picture Game_Menu/bg_GameMenu.jpg"));
        QVERIFY(!a.traced("cannot load picture Game_Menu/bg_GameMenu.jpg"));
        QCOMPARE(appA->currentScene(), QString("Matching_Game"));
    }

    void randomDrawsOfOneHostLeaveTheOtherAlone() {
        testing::Harness a, b;
        a.host().random().seed(5);
        b.host().random().seed(5);
        const double first = a.host().random().next();
        for (int i = 0; i < 10; ++i) a.host().random().next();
        QCOMPARE(b.host().random().next(), first);
    }
};

QTEST_MAIN(TwoHostsTest)
#include "test_two_hosts.moc"
