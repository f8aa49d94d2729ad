// Every screen, page and way out: after leaving, the root's children, the
// pending delayed calls and frame steps, and the stage's listeners are back
// to what they were on the menu before entering; and no walk through the
// screens writes a "cannot load" line.
#include "app.h"
#include "harness.h"

#include <functional>

using learning::LearningApp;

namespace {

// Snapshots of these totals are taken on a menu before a way is walked and again after each of its
// two walks. They hold how many children, pending calls and listeners there are, not which ones,
// so a screen may replace an object as long as the number comes out the same.
struct Counts {
    int children, pending, listeners;
    bool operator==(const Counts&) const = default;
};

using Step = std::function<void(LearningApp&, testing::Harness&)>;

// enterAndLeave runs twice on the same app, so it must start from the menu that fromGameMenu
// selects and finish on endsOn. A way from the main menu has to end there too: the game menu's
// counts are only taken when fromGameMenu is true and otherwise stay zero.
struct Way {
    const char* name;
    bool fromGameMenu;  // else from the main menu
    Step enterAndLeave;
    const char* endsOn;  // the menu the way leads back to
};

// The ways call the screens' handlers directly, and this empty event fills their parameter; only
// the held and dragged cases send real pointer input through the harness.
const plat::PointerEvent none{};

const Way kWays[] = {
    {"vocabulary, back", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoWORD_Page(none);
         h.advance(500);
         a.vocab.goBackMainVocab(none);
     }, "Main_Menu"},
    {"vocabulary, back with the bar still held", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoWORD_Page(none);
         h.advance(200);
         auto area = a.vocab.scrallVocab_page->childByName("area_mc");
         // The harness presses in stage coordinates, so the point a fifth of the way down the area
         // is converted from the area's own coordinates first.
         const QPointF bar = area->localToGlobal(QPointF(0, 0.2 * area->height()));
         h.press(bar.x(), bar.y());
         h.move(bar.x(), bar.y() + 40);
         // Proves that the 40-unit move really scrolled, since otherwise nothing would be held
         // when the screen is left. On failure QVERIFY returns from this lambda only, and the
         // calling test carries on.
         QVERIFY(a.vocab.position() > 20);
         a.vocab.goBackMainVocab(none);
         // The release arrives after the screen has gone, so whatever the drag was listening with
         // must already have been removed or must end here.
         h.release(bar.x(), bar.y() + 60);
     }, "Main_Menu"},
    {"vocabulary, back with an arrow still held", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoWORD_Page(none);
         h.advance(200);
         const QPointF down = a.vocab.down_mc->localToGlobal({0, 0});
         h.press(down.x(), down.y());
         h.advance(600);
         QVERIFY(a.vocab.position() > 0);  // repeating
         a.vocab.goBackMainVocab(none);
         h.release(down.x(), down.y());
     }, "Main_Menu"},
    {"word view, then back", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoWORD_Page(none);
         h.advance(200);
         a.wordView.loadAniVocab(3);
         h.advance(3000);
         a.vocab.goBackMainVocab(none);
     }, "Main_Menu"},
    {"game menu, back", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoGAME_Page(none);
         h.advance(200);
         a.menus.gotoBackGameMenu_Page(none);
     }, "Main_Menu"},
    {"colouring gallery, back", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoPAINT_Page(none);
         h.advance(200);
         a.paint.gotoBackPaintMenu_Page(none);
     }, "Main_Menu"},
    {"colouring drawing, gallery, home", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoPAINT_Page(none);
         h.advance(200);
         a.paint.SelectGuide1(none);
         h.drag({400, 300}, {500, 350});
         a.paint.gotoBack_Gallery(none);
         h.advance(200);
         a.paint.gotoHome_Gallery(none);
     }, "Main_Menu"},
    {"colouring, home with a finger still down", false, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoPAINT_Page(none);
         h.advance(200);
         a.paint.SelectGuide3(none);
         h.press(400, 300);
         h.move(450, 320);
         // The same handler also leaves from the gallery in the way above; here it is called
         // straight from the drawing, in the middle of a stroke.
         a.paint.gotoHome_Gallery(none);
         h.move(500, 340);
         h.release(500, 340);
     }, "Main_Menu"},
    {"matching start page, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoMATCHING_Page(none);
         h.advance(200);
         a.matching.gotoBack_Matching_StartPage(none);
     }, "Game_Menu"},
    {"matching start page, home", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoMATCHING_Page(none);
         h.advance(200);
         a.matching.gotoHome_Matching_StartPage(none);
     }, "Main_Menu"},
    {"matching while cards show, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoMATCHING_Page(none);
         a.matching.startGame(none);
         // Two seconds in, the cards are still showing and the InTimeCount handler is the way out;
         // the next way waits eight seconds and leaves through the InGame one.
         h.advance(2000);
         a.matching.gotoBack_Matching_InTimeCount(none);
     }, "Game_Menu"},
    {"matching in play, home", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoMATCHING_Page(none);
         a.matching.startGame(none);
         h.advance(8000);
         a.matching.gotoHome_Matching_InGame(none);
     }, "Main_Menu"},
    {"matching after a restart, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoMATCHING_Page(none);
         a.matching.startGame(none);
         h.advance(8000);
         a.matching.restartGame(none);
         // The restart shows the cards again, so after two seconds the way out is the InTimeCount
         // handler once more, although the game had already been in play.
         h.advance(2000);
         a.matching.gotoBack_Matching_InTimeCount(none);
     }, "Game_Menu"},
    {"fill-word start page, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoFILL_WORD_Page(none);
         h.advance(200);
         a.fillword.gotoBackSpell_GameMenu_Page(none);
     }, "Game_Menu"},
    {"fill-word in play, home", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoFILL_WORD_Page(none);
         a.fillword.ButtonAction1(none);
         h.advance(500);
         h.keyUp('A');
         h.advance(3000);
         a.fillword.gotoHomeSpell_F2_GameMenu_Page(none);
     }, "Main_Menu"},
    {"quiz start page, home", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoQUESTION_Page(none);
         h.advance(200);
         a.quiz.gotoHomeChoice_GameMenu_Page(none);
     }, "Main_Menu"},
    {"quiz in play, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoQUESTION_Page(none);
         a.quiz.gotoNextFrame_ChoiceExam(none);
         h.advance(1500);
         a.quiz.gotoBackChoice_F2_GameMenu_Page(none);
     }, "Game_Menu"},
    {"jigsaw choice, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoJIGSAW_Page(none);
         h.advance(200);
         a.jigsaw.gotoBackJigsaw_GameMenu(none);
     }, "Game_Menu"},
    {"jigsaw in play, home", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoJIGSAW_Page(none);
         a.jigsaw.picShow01_Jigsaw_click(none);
         // Long enough for the puzzle's clock to tick three times, so it is running when the
         // puzzle is left.
         h.advance(3000);
         a.jigsaw.gotoMainJigsaw(none);
     }, "Main_Menu"},
    {"jigsaw in play, back to the choice, back", true, [](LearningApp& a, testing::Harness& h) {
         a.menus.gotoJIGSAW_Page(none);
         a.jigsaw.picShow02_Jigsaw_click(none);
         h.advance(3000);
         // This step stays in the jigsaw's scene and only returns to the picture choice; the
         // second back reaches the game menu.
         a.jigsaw.gotoBackJigsaw(none);
         h.advance(200);
         a.jigsaw.gotoBackJigsaw_GameMenu(none);
     }, "Game_Menu"},
};

Counts countsOf(LearningApp& a, testing::Harness& h) {
    // Pictures still on their way are let in first, so that the totals don't depend on when they
    // arrive. The values below must keep the order of the fields in Counts.
    h.settle();
    return {a.numChildren(), h.clock().pendingCount(), h.stage().listenerCount()};
}

}  // namespace

class LeavingTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row, here one per way.
    void leavingRestoresTheMenu_data() {
        QTest::addColumn<int>("way");
        for (int i = 0; i < int(std::size(kWays)); ++i) QTest::newRow(kWays[i].name) << i;
    }
    void leavingRestoresTheMenu() {
        QFETCH(int, way);
        const Way& w = kWays[way];
        // Each row gets its own harness and app. The app is built on the harness's host, so the
        // harness is declared first and destroyed last.
        testing::Harness h;
        auto app = learning::startApp(h.host());
        const Counts mainMenu = countsOf(*app, h);
        Counts gameMenu{};
        if (w.fromGameMenu) {
            app->menus.gotoGAME_Page(none);
            // Taken after coming in from the main menu, just as the ways themselves find the game
            // menu.
            gameMenu = countsOf(*app, h);
        }
        w.enterAndLeave(*app, h);
        // A second of time after leaving lets a delayed call that survived run and show its effect
        // before the totals are taken.
        h.advance(1000);
        QCOMPARE(app->currentScene(), QString(w.endsOn));
        // The menu a way ends on decides, not the one it starts from: "matching in play, home"
        // starts on the game menu but is held against the main menu's counts.
        const Counts expected = QString(w.endsOn) == "Main_Menu" ? mainMenu : gameMenu;
        const Counts now = countsOf(*app, h);
        QCOMPARE(now.children, expected.children);
        QCOMPARE(now.pending, expected.pending);
        QCOMPARE(now.listeners, expected.listeners);
        // and again: a second visit leaves nothing more behind
        if (w.fromGameMenu && QString(w.endsOn) == "Main_Menu") app->menus.gotoGAME_Page(none);
        w.enterAndLeave(*app, h);
        h.advance(1000);
        // Compared with the counts from before the first visit, so growth that only begins on
        // re-entry shows up here.
        const Counts again = countsOf(*app, h);
        QCOMPARE(again.children, expected.children);
        QCOMPARE(again.pending, expected.pending);
        QCOMPARE(again.listeners, expected.listeners);
        // The trace covers both visits, and a failure prints all of it.
        QVERIFY2(!h.traced("cannot load"), qPrintable(h.trace().join('\n')));
    }
};

// The test class is defined in this source file, so the code moc generates for its Q_OBJECT is
// included below.
QTEST_MAIN(LeavingTest)
#include "test_leaving.moc"
