// The jigsaw: the picture choice, the deal, dragging and dropping, the win,
// the clock, and the ways out and back in.
#include "app.h"
#include "harness.h"

#include <set>

using namespace learning;
using testing::shows;

namespace {

QPointF cellPoint(int j) { return {Jigsaw::kCellX[j - 1], Jigsaw::kCellY[j - 1]}; }
QPointF slotPoint(int s) { return {Jigsaw::kSlotX[s - 1], Jigsaw::kSlotY[s - 1]}; }

bool near(double a, double b, double eps = 0.01) { return std::abs(a - b) < eps; }
bool near(QPointF a, QPointF b) { return near(a.x(), b.x()) && near(a.y(), b.y()); }

// Clock ticks write their count to the trace: the number of such lines.
int tickLines(const QStringList& trace) {
    int n = 0;
    for (const auto& l : trace) {
        bool ok = false;
        l.toLongLong(&ok);
        n += ok;
    }
    return n;
}

struct Game {
    testing::Harness h;
    std::shared_ptr<LearningApp> app = startApp(h.host());
    Jigsaw& j = app->jigsaw;

    Game() { enter(); }
    // In by the menus, as a child comes: main menu, game menu, jigsaw.
    void enterNow() {
        if (app->currentScene() == "Main_Menu") app->menus.gotoGAME_Page({});
        if (app->currentScene() == "Game_Menu") app->menus.gotoJIGSAW_Page({});
        h.settle();
    }
    void enter() {
        enterNow();
        h.frames(1);  // the pieces take presses from the first frame on
    }
    // Taps choice picture n at its centre.
    void choose(int n) {
        const auto& c = j.thumbJigsaw.at(n - 1);
        h.tap(c->x(), c->y());
    }
    QPointF at(int k) const { return {j.piece(k)->x(), j.piece(k)->y()}; }
    bool inTray(int k) const {
        const auto p = j.piece(k);
        return near(at(k), QPointF(j.homeX(k), j.homeY(k))) && near(p->width(), 115) && near(p->height(), 86.2);
    }
    // Grabs piece k at its origin and lets go at `to`.
    void put(int k, QPointF to) { h.drag(at(k), to); }
    int cellsUnderMarker(int k) const {
        int n = 0;
        for (int c = 1; c <= 9; ++c) n += plat::overlaps(*j.marker(k), *j.cell(c));
        return n;
    }
    void solve() {
        for (int k = 1; k <= 9; ++k) put(k, cellPoint(k));
    }
    // Loaders on the stage showing `path` (a picture that has arrived).
    int showing(const QString& path) const {
        int n = 0;
        std::function<void(const plat::Container&)> walk = [&](const plat::Container& c) {
            for (const auto& o : c.children()) {
                if (auto l = plat::as<plat::PictureLoader>(o); l && l->request() == path && l->loaded() && shows(l)) ++n;
                if (auto sub = plat::as<plat::Container>(o)) walk(*sub);
            }
        };
        walk(*app);
        return n;
    }
    // The clock runs once: `ms` of time bring exactly that many ticks.
    int ticksDuring(plat::Ms ms) {
        const int before = tickLines(h.trace());
        h.advance(ms);
        return tickLines(h.trace()) - before;
    }
};

}  // namespace

class JigsawTest : public QObject {
    Q_OBJECT

private slots:
    void choiceThenPuzzleIsDealtAndStacked() {
        Game g;
        auto& j = g.j;
        QVERIFY(shows(j.bgMain_Jigsaw) && shows(j.backJigsaw_btn) && shows(j.homeJigsaw_btn));
        QCOMPARE(int(j.thumbJigsaw.size()), 5);
        for (int n = 1; n <= 5; ++n) QVERIFY(shows(j.thumbJigsaw[n - 1]));
        for (int k = 1; k <= 9; ++k) QVERIFY(!shows(j.piece(k)));
        QCOMPARE(j.JigsawClick, 0);

        g.h.setAutoSettle(false);
        g.choose(3);
        QCOMPARE(j.JigsawClick, 3);
        // Sized and placed before any picture has arrived.
        std::set<std::pair<double, double>> taken;
        for (int k = 1; k <= 9; ++k) {
            QVERIFY(shows(j.piece(k)));
            QVERIFY(g.inTray(k));
            taken.insert({g.at(k).x(), g.at(k).y()});
        }
        for (int s = 1; s <= 9; ++s) QVERIFY(taken.count({slotPoint(s).x(), slotPoint(s).y()}));
        QVERIFY(g.h.pendingLoads().contains("Jigsaw_Game/jigsawPic03/jigsawPic03_07.jpg"));
        g.h.settle();
        for (int k = 1; k <= 9; ++k) QVERIFY(g.inTray(k));

        // Bottom to top.
        auto& root = *g.app;
        std::vector<const plat::DisplayObject*> order{j.okTarg9.get(), j.Jigsaw_BG.get()};
        for (int k = 1; k <= 9; ++k) order.push_back(j.piece(k).get());
        for (auto* o : {j.JigsawImageFull.get(), j.Jigsaw_Main_btn.get(), j.Jigsaw_Back_btn.get(),
                        j.Jigsaw_Play_btn.get(), j.Jigsaw_New_btn.get()})
            order.push_back(o);
        order.push_back(j.jigsaw_time_board.get());
        order.push_back(j.timerJigsaw_txt.get());
        for (size_t i = 1; i < order.size(); ++i) QVERIFY(root.indexOf(order[i - 1]) < root.indexOf(order[i]));
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:00"));
        // The table now shuts off the picture choice.
        QVERIFY(j.Jigsaw_BG->contains(g.h.hitAt(j.picShow02_Jigsaw->x(), j.picShow02_Jigsaw->y())));
    }

    void dealPutsEveryPieceInEverySlot() {
        Game g;
        g.choose(1);
        auto& j = g.j;
        std::set<std::pair<int, int>> seen;  // (piece, slot)
        for (int round = 0; round < 300; ++round) {
            j.loadAllJigsaw(j.jigsawRan_1, j.jigsawRan_2, j.jigsawRan_3, j.jigsawRan_4, j.jigsawRan_5, j.jigsawRan_6,
                            j.jigsawRan_7, j.jigsawRan_8, j.jigsawRan_9, 1);
            QVERIFY(j.thumbArrayJigsaw.empty());
            for (int k = 1; k <= 9; ++k)
                for (int s = 1; s <= 9; ++s)
                    if (near(g.at(k), slotPoint(s))) seen.insert({k, s});
        }
        QCOMPARE(int(seen.size()), 81);
    }

    void piecesTakeNoPressBeforeTheFirstFrame() {
        Game g;
        g.h.tap(85, 50);  // the choice's Back
        QCOMPARE(g.app->currentScene(), QString("Game_Menu"));
        g.enterNow();
        g.choose(2);
        g.h.press(g.at(5).x(), g.at(5).y());
        QVERIFY(!g.h.stage().dragged());
        g.h.release(g.at(5).x(), g.at(5).y());
        g.h.frames(1);
        g.h.press(g.at(5).x(), g.at(5).y());
        QCOMPARE(g.h.stage().dragged(), ObjectPtr(g.j.piece(5)));
        g.h.release(g.at(5).x(), g.at(5).y());
    }

    void dropRules_data() {
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("cell");  // 0: back to the tray
        QTest::newRow("own cell") << cellPoint(4) << 4;
        QTest::newRow("near a cell") << cellPoint(6) + QPointF(-70, 50) << 6;
        QTest::newRow("just off the board's edge") << QPointF(399.1 - 20, 249) << 1;
        QTest::newRow("between cells 1 and 2") << QPointF(599.5, 249) << 1;
        QTest::newRow("between cells 5 and 8") << QPointF(700, 475.5) << 5;
        QTest::newRow("where four cells meet") << QPointF(800.5, 475.5) << 5;
        QTest::newRow("wrong cell") << cellPoint(9) << 9;
        QTest::newRow("on no cell") << QPointF(600, 720) << 0;
        QTest::newRow("off the stage") << QPointF(-300, 1000) << 0;
    }
    void dropRules() {
        QFETCH(QPointF, to);
        QFETCH(int, cell);
        Game g;
        g.choose(1);
        const int k = 4;
        g.put(k, to);
        QVERIFY(!g.h.stage().dragged());
        if (cell == 0) {
            QVERIFY(g.inTray(k));
        } else {
            QVERIFY(near(g.at(k), cellPoint(cell)));
            QVERIFY(near(g.j.piece(k)->scaleX(), 1.35) && near(g.j.piece(k)->scaleY(), 1.35));
            QCOMPARE(g.cellsUnderMarker(k), 1);
            // Off the board again: back to its tray slot at tray size.
            g.put(k, QPointF(512, 740));
            QVERIFY(g.inTray(k));
        }
        QCOMPARE(g.app->currentFrameInScene(), 1);
    }

    void aSnappedMarkerLiesOverItsCellOnly() {
        Game g;
        g.choose(5);
        for (int c = 1; c <= 9; ++c) {
            g.put(1, cellPoint(c) + QPointF(c % 2 ? 60 : -60, c % 3 ? -45 : 45));
            QVERIFY(near(g.at(1), cellPoint(c)));
            QCOMPARE(g.cellsUnderMarker(1), 1);
            QVERIFY(plat::overlaps(*g.j.marker(1), *g.j.cell(c)));
        }
    }

    void onlyEveryPieceInItsOwnCellWins() {
        Game g;
        g.choose(2);
        // A swapped pair with everything else right: no win.
        g.put(1, cellPoint(2));
        g.put(2, cellPoint(1));
        for (int k = 3; k <= 9; ++k) g.put(k, cellPoint(k));
        QCOMPARE(g.app->currentFrameInScene(), 1);
        // Two pieces on one cell both stay there, the higher-numbered on top.
        g.put(2, cellPoint(2));
        QVERIFY(near(g.at(1), cellPoint(2)) && near(g.at(2), cellPoint(2)));
        QVERIFY(g.app->indexOf(g.j.piece(1).get()) < g.app->indexOf(g.j.piece(2).get()));
        QCOMPARE(g.app->currentFrameInScene(), 1);
        // The piece above takes the grab; move it out of the way first.
        g.put(2, QPointF(300, 720));
        g.put(1, cellPoint(1));
        QCOMPARE(g.app->currentFrameInScene(), 1);
        g.put(2, cellPoint(2));
        QCOMPARE(g.app->currentFrameInScene(), 2);
    }

    void lastDropEndsTheGameWithTheClocksLastText() {
        Game g;
        g.choose(4);
        for (int k = 1; k <= 8; ++k) g.put(k, cellPoint(k));
        g.put(9, cellPoint(8));  // wrong cell: the game goes on
        g.h.advance(83500);
        QCOMPARE(g.j.timerJigsaw_txt->text(), QString("01:23"));
        g.put(9, cellPoint(9));
        auto& j = g.j;
        QCOMPARE(g.app->currentFrameInScene(), 2);
        QCOMPARE(j.TimeString_Jigsaw, QString("01:23"));
        QVERIFY(shows(j.showTimeJigsaw_txt));
        QCOMPARE(j.showTimeJigsaw_txt->text(), QString("01:23"));
        QVERIFY(shows(j.complete_jigsaw_page) && shows(j.showTime_Jigsaw));
        // Bottom to top: page, restart picture, final time, label.
        const auto& r = *g.app;
        QVERIFY(r.indexOf(j.complete_jigsaw_page.get()) < r.indexOf(j.JigsawGame_Compleatebtn_Loader.get()));
        QVERIFY(r.indexOf(j.JigsawGame_Compleatebtn_Loader.get()) < r.indexOf(j.showTimeJigsaw_txt.get()));
        QVERIFY(r.indexOf(j.showTimeJigsaw_txt.get()) < r.indexOf(j.showTime_Jigsaw.get()));
        for (int k = 1; k <= 9; ++k) QVERIFY(!shows(j.piece(k)));
        QVERIFY(!j.timerJigsaw_txt->isOnStage() && !j.jigsaw_time_board->isOnStage());
        QVERIFY(!shows(j.Jigsaw_BG) && !shows(j.JigsawImageFull) && !shows(j.Jigsaw_Play_btn));
        QCOMPARE(g.ticksDuring(5000), 0);
        QCOMPARE(j.showTimeJigsaw_txt->text(), QString("01:23"));
        // Restart is the page's control and is live.
        QCOMPARE(g.h.hitAt(490, 500)->parent(), j.JigsawGame_Compleatebtn_Loader.get());
    }

    // A puzzle won before its clock's first tick shows the "00:00" its clock
    // showed, not the time of a puzzle played before it.
    void aWinBeforeTheFirstTickReadsZero() {
        Game g;
        g.choose(1);
        g.h.advance(5000);
        g.h.tap(87, 60);  // the puzzle's Back
        g.choose(4);
        g.solve();
        QCOMPARE(g.app->currentFrameInScene(), 2);
        QCOMPARE(g.j.showTimeJigsaw_txt->text(), QString("00:00"));
    }

    // Pieces placed before their pictures have arrived keep the size of where
    // they lie once the pictures come: board scale on the board, tray size in
    // the tray.
    void latePiecePicturesKeepWhereThePiecesLie() {
        Game g;
        auto& j = g.j;
        g.h.setAutoSettle(false);
        g.choose(2);
        g.put(1, cellPoint(1));
        g.put(2, cellPoint(6));
        g.put(3, QPointF(600, 720));  // on no cell: back to the tray
        QVERIFY(g.h.pendingLoads().contains(Jigsaw::pieceFile(2, 1)));
        g.h.settle();
        for (int k : {1, 2}) {
            QVERIFY(near(j.piece(k)->scaleX(), 1.35) && near(j.piece(k)->scaleY(), 1.35));
            QVERIFY(near(j.piece(k)->width(), 202.5) && near(j.piece(k)->height(), 151.875));
        }
        QVERIFY(near(g.at(1), cellPoint(1)) && near(g.at(2), cellPoint(6)));
        for (int k = 3; k <= 9; ++k) QVERIFY(g.inTray(k));
    }

    void theDragEndsOnAnyRelease() {
        Game g;
        g.choose(1);
        g.h.settle();
        auto& j = g.j;
        // Over the guide picture, which lies above the pieces.
        const int index = g.app->indexOf(j.piece(3).get());
        g.h.press(g.at(3).x(), g.at(3).y());
        g.h.move(200, 250);
        QCOMPARE(g.app->indexOf(j.piece(3).get()), index);  // keeps its place while dragged
        QVERIFY(j.JigsawImageFull->contains(g.h.hitAt(200, 250)));
        g.h.release(200, 250);
        QVERIFY(!g.h.stage().dragged());
        QVERIFY(g.inTray(3));
        g.h.move(650, 400);
        QVERIFY(g.inTray(3));

        // Over a higher-numbered piece lying on the board: the dragged piece
        // drops there, the other stays.
        g.put(9, cellPoint(5));
        g.put(2, cellPoint(5));
        QVERIFY(!g.h.stage().dragged());
        QVERIFY(near(g.at(2), cellPoint(5)) && near(g.j.piece(2)->scaleX(), 1.35));
        QVERIFY(near(g.at(9), cellPoint(5)));

        // The clock keeps counting during a drag.
        g.h.press(g.at(6).x(), g.at(6).y());
        g.h.advance(3000);
        g.h.move(cellPoint(6).x(), cellPoint(6).y());
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:03"));
        g.h.release(cellPoint(6).x(), cellPoint(6).y());
        QVERIFY(near(g.at(6), cellPoint(6)));
    }

    void playDealsAfreshWithANewClock() {
        Game g;
        g.choose(3);
        auto& j = g.j;
        for (int k = 1; k <= 4; ++k) g.put(k, cellPoint(k == 4 ? 7 : k));
        g.h.advance(5000);
        const auto oldTable = j.Jigsaw_BG;
        g.h.tap(760, 720);  // Play
        QCOMPARE(j.JigsawClick, 3);
        QVERIFY(!oldTable->isOnStage());
        QVERIFY(shows(j.Jigsaw_BG) && j.Jigsaw_BG != oldTable);
        QCOMPARE(int(g.h.trace().count("loop thumbArrayJigsaw[iRun_Jigsaw] ")), 9);
        for (int k = 1; k <= 9; ++k) QVERIFY(g.inTray(k) && shows(j.piece(k)));
        for (const auto& c : j.thumbJigsaw) QVERIFY(!c->visible());
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:00"));
        QCOMPARE(g.ticksDuring(10000), 10);
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:10"));
        QCOMPARE(g.app->indexOf(j.jigsaw_time_board.get()) + 1, g.app->indexOf(j.timerJigsaw_txt.get()));
    }

    void backAndNewReturnToTheChoice_data() {
        QTest::addColumn<QPointF>("control");
        QTest::newRow("Back") << QPointF(87, 60);
        QTest::newRow("New") << QPointF(890, 720);
    }
    void backAndNewReturnToTheChoice() {
        QFETCH(QPointF, control);
        Game g;
        auto& j = g.j;
        g.choose(2);
        g.put(1, cellPoint(1));
        g.h.advance(3000);
        g.h.tap(control.x(), control.y());
        QCOMPARE(g.app->currentScene(), QString("Jigsaw_Game"));
        for (int n = 1; n <= 5; ++n) QVERIFY(shows(j.thumbJigsaw[n - 1]));
        for (int k = 1; k <= 9; ++k) QVERIFY(!shows(j.piece(k)));
        QVERIFY(!j.timerJigsaw_txt->isOnStage() && !j.jigsaw_time_board->isOnStage());
        QVERIFY(!shows(j.Jigsaw_BG) && !shows(j.Jigsaw_Main_btn) && !shows(j.Jigsaw_New_btn));
        QCOMPARE(g.ticksDuring(4000), 0);

        g.choose(4);
        QCOMPARE(j.JigsawClick, 4);
        QCOMPARE(j.LoaderImageJigsaw->request(), QString("Jigsaw_Game/jigsawPic04.jpg"));
        // Each piece holds one picture, the new one.
        for (int k = 1; k <= 9; ++k) {
            QStringList requests;
            for (const auto& c : j.piece(k)->children())
                if (auto l = plat::as<plat::PictureLoader>(c)) requests << l->request();
            QCOMPARE(requests, QStringList{Jigsaw::pieceFile(4, k)});
        }
        for (int k = 1; k <= 9; ++k) QVERIFY(g.inTray(k));
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:00"));
        QCOMPARE(g.ticksDuring(2000), 2);
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:02"));
    }

    void homeLeavesWithNothingBehind() {
        Game g;
        g.choose(1);
        g.h.advance(2000);
        g.h.tap(218, 60);  // Home
        QCOMPARE(g.app->currentScene(), QString("Main_Menu"));
        for (int k = 1; k <= 9; ++k) QVERIFY(!shows(g.j.piece(k)));
        QVERIFY(!shows(g.j.Jigsaw_BG) && !shows(g.j.JigsawImageFull) && !shows(g.j.timerJigsaw_txt));
        QCOMPARE(g.ticksDuring(3000), 0);
    }

    // Every way back to the picture choice gives the first visit's choice, and
    // one tap one puzzle with one running clock.
    void oneTapOnePuzzleOneClock_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("first visit, quick double tap") << "double";
        QTest::newRow("restart after a win") << "win";
        QTest::newRow("restart after Play and a win") << "play-win";
        QTest::newRow("back to the game menu and in again") << "reenter";
    }
    void oneTapOnePuzzleOneClock() {
        QFETCH(QString, way);
        Game g;
        auto& j = g.j;
        std::vector<ContainerPtr> oldPieces;
        if (way != "double") {
            g.choose(5);
            if (way == "play-win") g.h.tap(760, 720);
            for (int k = 1; k <= 9; ++k) oldPieces.push_back(j.piece(k));
            if (way == "reenter") {
                g.h.tap(87, 60);        // the puzzle's Back
                g.h.tap(85, 50);        // the choice's Back
                QCOMPARE(g.app->currentScene(), QString("Game_Menu"));
                g.enter();
            } else {
                g.solve();
                QCOMPARE(g.app->currentFrameInScene(), 2);
                const auto page = j.complete_jigsaw_page;
                const auto restart = j.JigsawGame_Compleatebtn_Loader;
                g.h.settle();
                g.h.tap(490, 500);
                QCOMPARE(g.app->currentFrameInScene(), 1);
                QVERIFY(!shows(page) && !shows(j.showTime_Jigsaw) && !restart->isOnStage());
                QVERIFY(!j.showTimeJigsaw_txt->isOnStage());
                g.h.frames(1);
            }
        }
        QVERIFY(shows(j.bgMain_Jigsaw));
        for (int n = 1; n <= 5; ++n) QVERIFY(shows(j.thumbJigsaw[n - 1]));
        QCOMPARE(j.JigsawClick, 0);
        for (int k = 1; k <= 9; ++k) QCOMPARE(j.homeX(k) + j.homeY(k), 0.0);

        g.h.setAutoSettle(false);
        g.choose(2);
        g.choose(2);  // the table has not arrived yet
        g.h.setAutoSettle(true);
        g.h.settle();
        QCOMPARE(g.showing("Jigsaw_Game/bgJigsawTable.jpg"), 1);
        QCOMPARE(g.showing("Jigsaw_Game/jigsawPic02.jpg"), 2);  // the choice picture and the guide
        QCOMPARE(g.ticksDuring(3000), 3);
        QCOMPARE(j.timerJigsaw_txt->text(), QString("00:03"));
        for (const auto& p : oldPieces) QVERIFY(!p->isOnStage());
        // The new puzzle plays.
        g.put(7, cellPoint(7));
        QVERIFY(near(g.at(7), cellPoint(7)));
    }

    // Before the table has arrived the choice's own Back and Home still show;
    // leaving by them takes the puzzle along.
    void leavingByTheChoiceControlsTakesThePuzzleAlong() {
        Game g;
        g.h.setAutoSettle(false);
        g.choose(3);
        g.h.tap(85, 50);
        QCOMPARE(g.app->currentScene(), QString("Game_Menu"));
        g.h.setAutoSettle(true);
        g.h.settle();
        for (int k = 1; k <= 9; ++k) QVERIFY(!shows(g.j.piece(k)));
        QVERIFY(!g.j.Jigsaw_BG->isOnStage() && !g.j.JigsawImageFull->isOnStage() && !g.j.Jigsaw_New_btn->isOnStage());
        QVERIFY(!g.j.timerJigsaw_txt->isOnStage() && !g.j.jigsaw_time_board->isOnStage());
        QCOMPARE(g.ticksDuring(3000), 0);
    }

    void lateTicksOfALeftPuzzleChangeNothing() {
        Game g;
        g.choose(1);
        g.h.advance(1500);
        g.app->gotoScene("Main_Menu");  // left without its handlers
        const QString shown = g.j.TimeString_Jigsaw;
        QCOMPARE(g.ticksDuring(5000), 0);
        QCOMPARE(g.j.TimeString_Jigsaw, shown);
    }
};

QTEST_MAIN(JigsawTest)
#include "test_jigsaw.moc"
