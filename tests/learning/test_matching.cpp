// The memory game on the manual clock: preview, clock, turns, finish,
// time-out, restart and every way out.
#include "app.h"
#include "harness.h"

#include <QFontMetricsF>

#include <numeric>
#include <set>

using learning::MatchingGame;
using plat::ObjectPtr;

namespace {

// Fixture for one run of the app. The member order matters: app is built on h's host and m refers
// to an object inside app, so h must be declared first, and destruction in reverse order takes the
// app down before its harness.
struct Game {
    testing::Harness h;
    std::shared_ptr<learning::LearningApp> app;
    MatchingGame& m;

    explicit Game(std::uint64_t seed = 7) : app(learning::startApp(h.host())), m(app->matching) {
        // Entering the matching page already deals the cards, so the seed has to be set before
        // enter(). Seeding after startApp also means that random draws made during start-up cannot
        // shift the deal.
        h.host().random().seed(seed);
        enter();
    }
    // The child's way in: the game picture of the main menu, then the
    // matching picture of the game menu.
    void enter() {
        // After a Home the app is on Main_Menu and needs both hops. After a Back it is on
        // Game_Menu already, so the first hop is skipped and the same helper serves a second
        // visit.
        if (app->currentScene() == "Main_Menu") app->menus.gotoGAME_Page({});
        app->menus.gotoMATCHING_Page({});
        h.settle();
    }
    void tapOn(const ObjectPtr& o) {
        // A failed QVERIFY returns from this helper only. The failure is recorded, but the calling
        // test runs on to its next statement.
        QVERIFY(o);
        // The tap goes to the centre of the object's bounds in stage coordinates, so cards are hit
        // wherever the shuffle has put them.
        const QPointF c = o->bounds(nullptr).center();
        h.tap(c.x(), c.y());
    }
    void start() { tapOn(m.startGame_btn); }
    void restart() { tapOn(m.restartGame_btn); }
    void toPlay() {
        start();
        // The preview takes 6 s on the manual clock: five one-second steps up to the ready sign,
        // then one more second before the cards turn face down.
        h.advance(6000);
    }
    // Cards 2p and 2p+1 form pair p.
    void turn(int a, int b) {
        // Either card may come first. The score is settled on the second tap, and the cards then
        // stay face up for a delay in which other taps are ignored: 1000 ms after a miss, 1200 ms
        // after a hit.
        tapOn(m.mcBack[a]);
        tapOn(m.mcBack[b]);
    }
    // Plays the pairs from..to-1, leaving out the pair numbered to. Waiting out the 1200 ms hit
    // delay each time lets the next tap count, so five pairs use up 6 s of the play clock.
    void findPairs(int from, int to) {
        for (int p = from; p < to; ++p) {
            turn(2 * p, 2 * p + 1);
            h.advance(1200);
        }
    }
    // Back and Home are tapped at fixed stage positions instead of through a button object,
    // because each page of the game has its own pair of buttons at the same place. The same call
    // therefore works on the start page, in the preview and during play, and it does nothing where
    // no button is shown.
    void back() { h.tap(85, 50); }
    void home() { h.tap(215, 50); }

    int backsShowing() const {
        int n = 0;
        for (auto& b : m.mcBack) n += testing::shows(b);
        return n;
    }
    int cardsShowing() const {
        int n = 0;
        for (auto& c : m.mc) n += testing::shows(c);
        return n;
    }
    // Everything code has added to the root for this visit so far.
    std::vector<ObjectPtr> codeMade() const {
        // These are shared pointers copied at the moment of the call. They keep the objects alive
        // after the game lets go of them or makes new ones, so a test can still ask later whether
        // the old ones are on stage.
        std::vector<ObjectPtr> v = {m.MatchingGame_START_BACKbtn,      m.MatchingGame_START_HOMEbtn,
                                    m.MatchingGame_InTimeCount_BACKbtn, m.MatchingGame_InTimeCount_HOMEbtn,
                                    m.MatchingGame_InGame_BACKbtn,      m.MatchingGame_InGame_HOMEbtn,
                                    m.timerMatching_txt,                m.scroceMatching,
                                    m.showTimeMatching_txt,             m.showScoreMatching_txt,
                                    m.txt_Time_ScoreMatching};
        // Buttons and texts are made page by page, so the fields of pages not reached yet are
        // still null and are dropped here.
        std::erase(v, nullptr);
        return v;
    }
    // The game traces one such line for each tick of the play clock. The count tells how many
    // seconds were played, 180 for a full game, and a count that no longer grows shows that the
    // clock has stopped.
    int clockLines() const { return h.trace().filter("time : ").size(); }
};

}  // namespace

// Qt Test runs each private slot as a test of its own. Every slot builds its own app and harness,
// so no cards, score or pending timers pass from one test to the next.
class MatchingTest : public QObject {
    Q_OBJECT

private slots:
    void startPageShowsOnlyItsControls() {
        Game g;
        QCOMPARE(g.app->currentScene(), QString("Matching_Game"));
        QVERIFY(testing::shows(g.m.StartGamePage));
        QVERIFY(testing::shows(g.m.startGame_btn));
        QVERIFY(!g.m.restartGame_btn->visible() && !g.m.RestartGamePage->visible());
        QVERIFY(!g.m.readyMatching->visible() && !g.m.txt_Time_ScoreMatching->visible());
        QCOMPARE(g.cardsShowing(), 0);
        QVERIFY(testing::shows(g.m.MatchingGame_START_BACKbtn) && testing::shows(g.m.MatchingGame_START_HOMEbtn));
        // Each panel receives its picture at the given place.
        auto loaderOf = [](const learning::ContainerPtr& c) { return plat::as<plat::PictureLoader>(c->childAt(0)); };
        QCOMPARE(loaderOf(g.m.StartGamePage)->request(), QString("Matching_Game/bgMatching2.jpg"));
        QCOMPARE(loaderOf(g.m.StartGamePage)->localTransform().map(QPointF(0, 0)), QPointF(-512, -384));
        QCOMPARE(loaderOf(g.m.restartGame_btn)->request(), QString("Game_Menu/PIC_BUTTON/restart_game.png"));
        QCOMPARE(loaderOf(g.m.startGame_btn)->localTransform().map(QPointF(0, 0)), QPointF(-140, -50));
    }

    void previewCountsDownThenTurnsTheCards() {
        Game g;
        g.start();
        QVERIFY(!g.m.StartGamePage->visible() && !g.m.startGame_btn->visible());
        QCOMPARE(g.cardsShowing(), 12);
        QCOMPARE(g.backsShowing(), 0);
        QVERIFY(!g.m.MatchingGame_START_BACKbtn_Loader->loaded() && !g.m.MatchingGame_START_HOMEbtn_Loader->loaded());
        QVERIFY(testing::shows(g.m.MatchingGame_InTimeCount_BACKbtn));
        // The first number appears only after a full second, so 5, 4, 3 and 2 stand at 1, 2, 3 and
        // 4 s after Start, and the fifth step brings the ready sign.
        const QString counts[] = {"5", "4", "3", "2"};
        for (const QString& c : counts) {
            g.h.advance(1000);
            QVERIFY(testing::shows(g.m.showCardMatching_txt));
            QCOMPARE(g.m.showCardMatching_txt->text(), c);
            QVERIFY(!g.m.readyMatching->visible());
            QCOMPARE(g.backsShowing(), 0);
        }
        g.h.advance(1000);  // 5 s: the ready sign, never "1"
        QVERIFY(!g.m.showCardMatching_txt->visible());
        QVERIFY(testing::shows(g.m.readyMatching));
        QCOMPARE(g.backsShowing(), 0);
        // The clock and score texts do not exist before play begins, so the pointer itself is null
        // here. Code that runs during a first preview must not rely on them.
        QVERIFY(!g.m.timerMatching_txt);
        g.h.advance(999);
        QCOMPARE(g.backsShowing(), 0);
        g.h.advance(1);  // 6 s: play
        QVERIFY(!g.m.readyMatching->visible());
        QCOMPARE(g.backsShowing(), 12);
        QCOMPARE(g.m.Board_TimeScore->y(), 20.0);
        // The clock reads 00:00 for the first second of play, and only the first tick sets it to
        // 02:59.
        QCOMPARE(g.m.timerMatching_txt->text(), QString("00:00"));
        QCOMPARE(g.m.scroceMatching->text(), QString("0"));
        QVERIFY(testing::shows(g.m.timerMatching_txt) && testing::shows(g.m.scroceMatching));
        QVERIFY(!testing::shows(g.m.MatchingGame_InTimeCount_BACKbtn));
        QVERIFY(testing::shows(g.m.MatchingGame_InGame_BACKbtn));
        QVERIFY(!g.m.showCardDisappear->running());
        g.h.advance(1000);
        QCOMPARE(g.m.timerMatching_txt->text(), QString("02:59"));
        QVERIFY(g.h.traced("time : 02:59 score :  0"));
    }

    void clockRunsOutAt186Seconds() {
        Game g;
        g.toPlay();
        // One millisecond short of 180 s the clock has ticked 179 times, and 180 - 179 leaves
        // 00:01. The last millisecond brings tick 180 and the time-out with it. With the 6 s of
        // preview that makes the 186 s of the test's name.
        g.h.advance(179999);
        QCOMPARE(g.m.timerMatching_txt->text(), QString("00:01"));
        QVERIFY(!g.m.RestartGamePage->visible());
        g.h.advance(1);
        QCOMPARE(g.clockLines(), 180);
        QCOMPARE(g.cardsShowing(), 0);
        QVERIFY(!g.m.timerMatching_txt->visible() && !g.m.scroceMatching->visible());
        QVERIFY(testing::shows(g.m.RestartGamePage) && testing::shows(g.m.restartGame_btn));
        QVERIFY(testing::shows(g.m.txt_Time_ScoreMatching));
        QCOMPARE(g.m.showTimeMatching_txt->text(), QString("Time Out"));
        QCOMPARE(g.m.showScoreMatching_txt->text(), QString("0"));
        QVERIFY(testing::shows(g.m.showTimeMatching_txt) && testing::shows(g.m.showScoreMatching_txt));
        // The words fit in their box, uncut.
        auto& t = *g.m.showTimeMatching_txt;
        QVERIFY(QFontMetricsF(t.qfont()).horizontalAdvance(t.text()) <= t.boxWidth() - 4);
        QCOMPARE(g.m.Board_TimeScore->y(), 20.0);
        g.h.advance(10000);
        QCOMPARE(g.clockLines(), 180);  // the clock has stopped
        // Back and Home stay on the time-out page.
        QVERIFY(testing::shows(g.m.MatchingGame_InGame_HOMEbtn));
        g.home();
        QCOMPARE(g.app->currentScene(), QString("Main_Menu"));
    }

    void scoreFollowsEverySecondTap() {
        Game g;
        g.toPlay();
        g.tapOn(g.m.mcBack[0]);
        QCOMPARE(g.m.scroceMatching->text(), QString("0"));
        // Cards 0 and 2 belong to pairs 0 and 1. A miss takes one point and a hit adds one, with
        // no floor at zero: three misses give -3, and the hit on 8 and 9 brings the score back to
        // -2.
        g.tapOn(g.m.mcBack[2]);  // a miss counts at once
        QCOMPARE(g.m.scroceMatching->text(), QString("-1"));
        g.h.advance(1000);
        QCOMPARE(g.backsShowing(), 12);  // both turned face down again
        g.turn(4, 6);
        g.h.advance(1000);
        g.turn(9, 11);
        g.h.advance(1000);
        QCOMPARE(g.m.scroceMatching->text(), QString("-3"));
        g.turn(8, 9);  // a hit
        QCOMPARE(g.m.scroceMatching->text(), QString("-2"));
        g.h.advance(1200);
        QVERIFY(!g.m.mc[8]->visible() && !g.m.mc[9]->visible());
        QCOMPARE(g.cardsShowing(), 10);
    }

    void tapsDuringADelayDoNothing() {
        for (bool hit : {true, false}) {
            Game g;
            g.toPlay();
            // Cards 0 and 1 are a pair, while 0 and 3 come from pairs 0 and 1. Both ways leave two
            // cards face up, so ten backs must remain through all the taps that follow.
            if (hit)
                g.turn(0, 1);
            else
                g.turn(0, 3);
            const QString score = g.m.scroceMatching->text();
            for (int i = 2; i < 12; ++i) g.tapOn(g.m.mcBack[i]);
            QCOMPARE(g.backsShowing(), 10);
            QCOMPARE(g.m.scroceMatching->text(), score);
            // The ignored taps must not be remembered as a first card either, or the first tap
            // after the delay would be scored as a second one.
            QVERIFY(!g.m.clicked1Time);
            g.h.advance(hit ? 1200 : 1000);
            g.tapOn(g.m.mcBack[4]);  // taps work again, and this is a first card
            QVERIFY(!g.m.mcBack[4]->visible());
            QVERIFY(g.m.clicked1Time);
            // A first card alone never changes the score, so the value from before the delay still
            // stands.
            QCOMPARE(g.m.scroceMatching->text(), score);
        }
    }

    void sixPairsFinishTheGame() {
        Game g;
        g.toPlay();
        g.findPairs(0, 5);
        QVERIFY(!g.m.RestartGamePage->visible());
        g.h.advance(400);
        // The first five pairs and the wait put this turn 6.4 s into play, with the clock at
        // 02:54. The hit delay ends at 7.6 s, after the tick at 7 s, so the result must show
        // 02:53, the time at the end of the delay and not at the last tap.
        g.turn(10, 11);
        const QString shownLast = g.m.timerMatching_txt->text();
        g.h.advance(1199);
        QVERIFY(!g.m.RestartGamePage->visible());
        const QString shownBeforeFinish = g.m.timerMatching_txt->text();
        QVERIFY(shownBeforeFinish != shownLast);  // the clock ticked once in between
        g.h.advance(1);
        QCOMPARE(g.m.showScoreMatching_txt->text(), QString("6"));
        QCOMPARE(g.m.showTimeMatching_txt->text(), shownBeforeFinish);
        QVERIFY(testing::shows(g.m.showTimeMatching_txt) && testing::shows(g.m.showScoreMatching_txt));
        QVERIFY(testing::shows(g.m.RestartGamePage) && testing::shows(g.m.restartGame_btn));
        // A finish takes the running clock and score off the stage, and the result board moves to
        // the top of the root as its last child.
        QVERIFY(!g.m.timerMatching_txt->isOnStage() && !g.m.scroceMatching->isOnStage());
        QCOMPARE(g.app->childAt(g.app->numChildren() - 1), ObjectPtr(g.m.txt_Time_ScoreMatching));
        QVERIFY(g.app->isCodeHeld(g.m.txt_Time_ScoreMatching.get()));
        QCOMPARE(g.m.Board_TimeScore->y(), -100.0);
        QCOMPARE(g.cardsShowing(), 0);
        QVERIFY(!testing::shows(g.m.MatchingGame_InGame_BACKbtn));
        // If either button still answered, the scene would change to Game_Menu or Main_Menu, so
        // one check of the scene after both taps covers the two.
        g.back();  // no Back on the finish page
        g.home();
        QCOMPARE(g.app->currentScene(), QString("Matching_Game"));
        const int lines = g.clockLines();
        g.h.advance(5000);
        QCOMPARE(g.clockLines(), lines);

        // The result texts read through the board in front of them.
        const QImage with = g.h.render();
        // Hides one text at a time and compares with the full picture. A text completely covered
        // by the board would leave the picture the same when hidden. Each is shown again before
        // the next one is tried, so that only one is missing at a time.
        for (auto& t : {g.m.showTimeMatching_txt, g.m.showScoreMatching_txt}) {
            t->setVisible(false);
            QVERIFY(g.h.render() != with);
            t->setVisible(true);
        }
    }

    void sixthPairJustBeforeTheTimeOut() {
        Game g;
        g.toPlay();
        g.findPairs(0, 5);     // 6 s of play
        g.h.advance(173500);  // 185.5 s after Start
        g.turn(10, 11);
        // The time-out falls at 186 s, while the hit delay begun at 185.5 s runs on until 186.7 s.
        // The time-out does not cancel it, so the finish comes 700 ms later and replaces the
        // time-out page: the time changes to 00:00, the score to 6, and Back and Home go away.
        g.h.advance(500);
        QCOMPARE(g.m.showTimeMatching_txt->text(), QString("Time Out"));
        QVERIFY(testing::shows(g.m.MatchingGame_InGame_BACKbtn));
        g.h.advance(700);
        QCOMPARE(g.m.showTimeMatching_txt->text(), QString("00:00"));
        QCOMPARE(g.m.showScoreMatching_txt->text(), QString("6"));
        QCOMPARE(g.app->childAt(g.app->numChildren() - 1), ObjectPtr(g.m.txt_Time_ScoreMatching));
        QCOMPARE(g.m.Board_TimeScore->y(), -100.0);
        QVERIFY(!testing::shows(g.m.MatchingGame_InGame_BACKbtn));
        QVERIFY(!testing::shows(g.m.MatchingGame_InGame_HOMEbtn));
    }

    void restartAfterTimeOutWithAGameHalfPlayed() {
        Game g;
        g.toPlay();
        g.findPairs(0, 5);
        g.tapOn(g.m.mcBack[10]);  // one card face up
        // Six seconds of play are already gone, so the time-out comes after 174 s of this wait and
        // the page then stands for another 6 s.
        g.h.advance(180000);
        QCOMPARE(g.m.showTimeMatching_txt->text(), QString("Time Out"));
        const auto oldTexts = g.codeMade();
        g.restart();
        QVERIFY(!testing::shows(g.m.MatchingGame_InGame_BACKbtn));
        QVERIFY(testing::shows(g.m.MatchingGame_InTimeCount_BACKbtn));
        QVERIFY(!g.m.RestartGamePage->visible() && !g.m.txt_Time_ScoreMatching->visible());
        QVERIFY(!testing::shows(g.m.showTimeMatching_txt) && !testing::shows(g.m.showScoreMatching_txt));
        QCOMPARE(g.cardsShowing(), 12);
        QCOMPARE(g.backsShowing(), 0);
        QVERIFY(testing::shows(g.m.showCardMatching_txt));
        // The number text still held the 2 of the first preview. It has to be emptied on restart,
        // or the old number would show for a second before the 5.
        QCOMPARE(g.m.showCardMatching_txt->text(), QString());
        g.h.advance(999);
        QCOMPARE(g.m.showCardMatching_txt->text(), QString());
        g.h.advance(1);
        QCOMPARE(g.m.showCardMatching_txt->text(), QString("5"));
        g.h.advance(5000);
        QCOMPARE(g.m.Board_TimeScore->y(), 20.0);
        QCOMPARE(g.m.timerMatching_txt->text(), QString("00:00"));
        QCOMPARE(g.m.scroceMatching->text(), QString("0"));
        // Of the texts from the first round, those still marked visible must have left the stage,
        // or they would be drawn over the new clock and score. Hidden ones may stay where they
        // are.
        for (auto& o : oldTexts)
            if (o->visible() && dynamic_cast<plat::TextField*>(o.get())) QVERIFY(!o->isOnStage());
        g.tapOn(g.m.mcBack[0]);
        // Card 10 was face up as a first card when time ran out. Had that been kept, this tap
        // would count as the second card of a turn and be scored as a miss.
        QVERIFY(g.m.clicked1Time);  // a first card
        g.tapOn(g.m.mcBack[1]);
        QCOMPARE(g.m.scroceMatching->text(), QString("1"));
        g.h.advance(1200);
        // With pair 0 this makes five pairs in the new round. If the five found before the
        // time-out still counted, the game would have ended with the first pair.
        g.findPairs(1, 5);
        QVERIFY(!g.m.RestartGamePage->visible());  // all six are needed again
        g.findPairs(5, 6);
        QCOMPARE(g.m.showScoreMatching_txt->text(), QString("6"));
    }

    void restartCancelsAMissCaughtByTheTimeOut() {
        Game g;
        g.toPlay();
        g.h.advance(179500);
        // The miss delay starts 500 ms before the time-out and is due 500 ms after it. The restart
        // comes 100 ms after the time-out, so without the cancel the delay would fire 400 ms into
        // the new preview and turn cards 0 and 2 face down.
        g.turn(0, 2);
        g.h.advance(500);
        QCOMPARE(g.m.showTimeMatching_txt->text(), QString("Time Out"));
        QCOMPARE(g.m.showScoreMatching_txt->text(), QString("-1"));
        QVERIFY(g.m.turnDelayPending());
        g.h.advance(100);
        g.restart();
        QVERIFY(!g.m.turnDelayPending());
        g.h.advance(2000);
        QCOMPARE(g.cardsShowing(), 12);
        QCOMPARE(g.backsShowing(), 0);  // every face still shows
    }

    void restartAfterAFinishKeepsTheBoardUntilPlay() {
        Game g;
        g.toPlay();
        g.findPairs(0, 6);
        g.restart();
        // After a finish the board waits at -100 through the whole preview and comes back to 20
        // only when play starts. After a time-out it has never left 20.
        QCOMPARE(g.m.Board_TimeScore->y(), -100.0);
        QVERIFY(!g.m.txt_Time_ScoreMatching->visible());
        g.h.advance(6000);
        QCOMPARE(g.m.Board_TimeScore->y(), 20.0);
        QCOMPARE(g.backsShowing(), 12);
        g.findPairs(0, 6);
        QCOMPARE(g.m.showScoreMatching_txt->text(), QString("6"));
    }

    void leavingFromEveryPageStopsAndClearsEverything() {
        // One way out of the game: reach brings a fresh game to the page, home picks Home over
        // Back, and scene is where that button must lead. The page name is only the message of a
        // failed check.
        struct Case {
            const char* page;
            std::function<void(Game&)> reach;
            bool home;
            QString scene;
        };
        const std::vector<Case> cases = {
            {"start page", [](Game&) {}, false, "Game_Menu"},
            {"start page", [](Game&) {}, true, "Main_Menu"},
            {"preview", [](Game& g) { g.start(); g.h.advance(2500); }, false, "Game_Menu"},
            {"preview", [](Game& g) { g.start(); g.h.advance(5500); }, true, "Main_Menu"},
            {"play, miss delay", [](Game& g) { g.toPlay(); g.h.advance(3000); g.turn(0, 2); }, false, "Game_Menu"},
            {"play, hit delay", [](Game& g) { g.toPlay(); g.turn(4, 5); }, true, "Main_Menu"},
            {"time-out", [](Game& g) { g.toPlay(); g.h.advance(180000); }, false, "Game_Menu"},
            {"after a finish and restart",
             [](Game& g) { g.toPlay(); g.findPairs(0, 6); g.restart(); g.h.advance(500); },
             true, "Main_Menu"},
        };
        for (const Case& c : cases) {
            Game g;
            c.reach(g);
            const auto made = g.codeMade();
            // The cards are copied before leaving for the same reason as codeMade(): they have to
            // be asked about after the game may have dropped them.
            std::vector<ObjectPtr> cards(g.m.mc.begin(), g.m.mc.end());
            const int lines = g.clockLines();
            const int deals = g.h.trace().filter("array Random").size();
            c.home ? g.home() : g.back();
            QVERIFY2(g.app->currentScene() == c.scene, c.page);
            for (auto& o : made) QVERIFY2(!o->isOnStage(), c.page);
            for (auto& o : cards) QVERIFY2(!o->isOnStage(), c.page);
            QVERIFY2(!g.m.turnDelayPending(), c.page);
            // Longer than a whole game of 186 s, so a preview, clock or delay left running would
            // show itself by a tick, a new deal or a change of scene.
            g.h.advance(200000);
            QVERIFY2(g.clockLines() == lines, c.page);
            QVERIFY2(g.h.trace().filter("array Random").size() == deals, c.page);
            QVERIFY2(g.app->currentScene() == c.scene, c.page);

            // A fresh visit starts from its start page.
            g.enter();
            // The new visit must not inherit the found pairs, the score or a half-made turn of the
            // visit just left.
            QVERIFY2(testing::shows(g.m.StartGamePage), c.page);
            QVERIFY2(g.cardsShowing() == 0 && g.m.checkFinish == 0 && g.m.sumScrollMatching == 0, c.page);
            QVERIFY2(!g.m.clicked1Time && g.m.ShowTextScrollMatching.isEmpty(), c.page);
            g.h.advance(3000);
            QVERIFY2(testing::shows(g.m.StartGamePage) && g.clockLines() == lines, c.page);
        }
    }

    void everyDealHasSixDistinctPicturesOnTheirPairs() {
        Game g;
        // Holds the picture lists in the order drawn, so the same six pictures in another order
        // count as a different deal.
        std::set<std::vector<int>> deals;
        auto checkDeal = [&] {
            QCOMPARE(int(g.m.numPicRandom.size()), 6);
            std::set<int> seen(g.m.numPicRandom.begin(), g.m.numPicRandom.end());
            QCOMPARE(int(seen.size()), 6);
            QVERIFY(*seen.begin() >= 1 && *seen.rbegin() <= 20);
            deals.insert(g.m.numPicRandom);
            for (int k = 0; k < 6; ++k) {
                // Pair k owns cards 2k and 2k+1, and both show the picture drawn as number k. With
                // numPicRandom[2] equal to 17, cards 4 and 5 must both ask for vocab17.jpg.
                const QString want = QString("Vocab_Menu/PIC_VOCAB/vocab%1.jpg").arg(g.m.numPicRandom[k]);
                for (auto& face : {g.m.mcFront[2 * k], g.m.mcFront[2 * k + 1]}) {
                    auto l = plat::as<plat::PictureLoader>(face->childByName("face"));
                    QVERIFY(l && l->request() == want && l->loaded());
                    QCOMPARE(l->localTransform().map(QPointF(0, 0)), QPointF(-70, -70));
                    QCOMPARE(l->scaleX(), 0.9);
                }
            }
            // The shuffle only moves cards between the layout's places.
            std::set<std::pair<int, int>> places;
            for (auto& c : g.m.mc) places.insert({int(c->x()), int(c->y())});
            // A set drops duplicates, so twelve entries prove that no two cards lie on the same
            // place after the shuffle.
            QCOMPARE(int(places.size()), 12);
        };
        checkDeal();
        QVERIFY(g.h.traced(QString("array Random [0]  ::  %1").arg(g.m.numPicRandom[0])));
        g.toPlay();
        g.h.advance(180000);
        for (int i = 0; i < 40; ++i) {
            g.restart();
            // checkDeal demands that every face has loaded, so the loads started by the restart
            // must be done first.
            g.h.settle();
            checkDeal();
            // Runs the round through preview and play to its time-out, because the next turn of
            // the loop needs the restart button.
            g.h.advance(186000);
        }
        // There are 20*19*18*17*16*15 = 27907200 ordered draws, so 41 deals should hardly ever
        // repeat. A low count means the random stream is being reset between deals. The bound
        // leaves room for chance, and the fixed seed keeps the result the same on each run.
        QVERIFY(deals.size() > 30);
    }

    void buttonsAndTextsStandWhereTheyBelong() {
        Game g;
        struct Button {
            // The fields are given as pointers to members, so check() reads what the game holds at
            // the time of the call, when the buttons of that page have been made.
            const char* name;
            learning::ContainerPtr MatchingGame::*holder;
            learning::LoaderPtr MatchingGame::*loader;
            double x;
            QString path;
        };
        const QString back = "Game_Menu/PIC_BUTTON/backGame_btn.png", home = "Game_Menu/PIC_BUTTON/homeGame_btn.png";
        auto check = [&](std::initializer_list<Button> buttons) {
            for (const Button& b : buttons) {
                const auto& holder = g.m.*(b.holder);
                const auto& loader = g.m.*(b.loader);
                QVERIFY2(holder && loader && testing::shows(holder), b.name);
                QVERIFY2(holder->x() == b.x && holder->y() == -70 && holder->scaleX() == 1, b.name);
                QVERIFY2(holder->numChildren() == 1 && holder->childAt(0) == ObjectPtr(loader), b.name);
                QVERIFY2(loader->x() == 0 && loader->y() == 0 && loader->request() == b.path, b.name);
            }
        };
        check({{"start Back", &MatchingGame::MatchingGame_START_BACKbtn, &MatchingGame::MatchingGame_START_BACKbtn_Loader,
                25, back},
               {"start Home", &MatchingGame::MatchingGame_START_HOMEbtn, &MatchingGame::MatchingGame_START_HOMEbtn_Loader,
                155, home}});
        g.start();
        check({{"preview Back", &MatchingGame::MatchingGame_InTimeCount_BACKbtn,
                &MatchingGame::MatchingGame_InTimeCount_BACKbtn_Loader, 25, back},
               {"preview Home", &MatchingGame::MatchingGame_InTimeCount_HOMEbtn,
                &MatchingGame::MatchingGame_InTimeCount_HOMEbtn_Loader, 155, home}});
        g.h.advance(6000);
        check({{"play Back", &MatchingGame::MatchingGame_InGame_BACKbtn, &MatchingGame::MatchingGame_InGame_BACKbtn_Loader,
                25, back},
               {"play Home", &MatchingGame::MatchingGame_InGame_HOMEbtn, &MatchingGame::MatchingGame_InGame_HOMEbtn_Loader,
                155, home}});

        // The four texts, added in this order on top of what the frame holds.
        const struct {
            std::shared_ptr<plat::TextField> t;
            double size, w, h, x, y;
            QString text;
            bool shows;
        } texts[] = {
            {g.m.timerMatching_txt, 50, 250, 60, 500, 0, "00:00", true},
            {g.m.scroceMatching, 50, 150, 60, 500, 45, "0", true},
            {g.m.showTimeMatching_txt, 80, 300, 110, 510, 230, "", false},
            {g.m.showScoreMatching_txt, 80, 200, 110, 510, 350, "", false},
        };
        // The index is taken once and then raised by one for each text, so the four must follow
        // each other directly in the root with nothing between them. They start above the result
        // board, which a finish later lifts over them.
        int at = g.app->indexOf(g.m.timerMatching_txt.get());
        QVERIFY(at > g.app->indexOf(g.m.txt_Time_ScoreMatching.get()));
        for (const auto& c : texts) {
            QCOMPARE(g.app->indexOf(c.t.get()), at++);
            QCOMPARE(c.t->format().font, g.h.host().settings().displayFont);
            QCOMPARE(c.t->format().size, c.size);
            QCOMPARE(c.t->format().color, QColor::fromRgb(0x47BDCC));
            QCOMPARE(QSizeF(c.t->boxWidth(), c.t->boxHeight()), QSizeF(c.w, c.h));
            QCOMPARE(QPointF(c.t->x(), c.t->y()), QPointF(c.x, c.y));
            QCOMPARE(c.t->text(), c.text);
            QCOMPARE(testing::shows(c.t), c.shows);
        }
    }

    // A deal draws six pictures, then twelve swap partners, from the same
    // random stream; replaying the stream predicts it exactly.
    void aDealFollowsItsRandomDraws() {
        Game g;
        g.toPlay();
        g.h.advance(180000);
        for (std::uint64_t seed : {11u, 12u, 13u}) {
            std::vector<QPointF> before;
            // The shuffle starts from where the cards lie now, not from the first layout, so the
            // places have to be read before the restart moves them.
            for (auto& c : g.m.mc) before.push_back({c->x(), c->y()});
            g.h.host().random().seed(seed);
            std::vector<int> left(20), picks;
            std::iota(left.begin(), left.end(), 1);
            for (int k = 0; k < 6; ++k) {
                // Scales a draw to an index into the numbers still left, and taking the number out
                // keeps the six distinct. A draw of 0.5 with 20 left gives index 10, picture 11;
                // another 0.5 with 19 left gives int(9.5) = 9, picture 10.
                const int r = int(g.h.host().random().next() * left.size());
                picks.push_back(left[r]);
                left.erase(left.begin() + r);
            }
            std::vector<QPointF> after = before;
            // Goes through the cards in order and swaps each with a partner from all twelve,
            // itself included, in which case it stays. Swaps work on the result of the earlier
            // ones, so both the order and the number of draws must match the game's.
            for (int i = 0; i < 12; ++i) std::swap(after[i], after[int(g.h.host().random().next() * 12)]);

            // The prediction has used up 18 draws. Seeding again puts the stream back to its
            // start, so the restart draws the same values.
            g.h.host().random().seed(seed);
            g.restart();
            QCOMPARE(g.m.numPicRandom, picks);
            for (int i = 0; i < 12; ++i) QCOMPARE(QPointF(g.m.mc[i]->x(), g.m.mc[i]->y()), after[i]);
            g.h.advance(186000);
        }
    }

    void aFaceThatNeverArrivesStillBelongsToItsPair() {
        testing::Harness h;
        // Game is not used here because its start settles the loads. They must stay open until the
        // chosen picture has been failed, so this is switched off before the app starts.
        h.setAutoSettle(false);
        auto app = learning::startApp(h.host());
        h.host().random().seed(3);
        app->menus.gotoGAME_Page({});
        app->menus.gotoMATCHING_Page({});
        auto& m = app->matching;
        const QString missing = QString("Vocab_Menu/PIC_VOCAB/vocab%1.jpg").arg(m.numPicRandom[0]);
        // Both cards of pair 0 ask for the same picture, so the failing is repeated until fail()
        // finds nothing more to do. The other loads then settle as usual.
        while (h.fail(missing)) {
        }
        h.settle();
        const QPointF s = m.startGame_btn->bounds(nullptr).center();
        h.tap(s.x(), s.y());
        h.advance(6000);
        auto tapBack = [&](int i) {
            const QPointF c = m.mcBack[i]->bounds(nullptr).center();
            h.tap(c.x(), c.y());
        };
        tapBack(0);
        tapBack(1);
        // The pair is scored as a hit although neither face has a picture: a match goes by the
        // cards, not by what was loaded into them.
        QCOMPARE(m.scroceMatching->text(), QString("1"));
    }
};

QTEST_MAIN(MatchingTest)
#include "test_matching.moc"
