// The app as a whole: start-up, the two menus, their picture buttons, the
// order in which they are built and taken apart, and the clock text.
#include "app.h"
#include "harness.h"

#include <QImage>

#include <span>

using learning::LearningApp;
using plat::ContainerPtr;
using plat::LoaderPtr;

namespace {

// Runs the app on a test harness and checks its two menus through scene names, display order, hit
// tests and drawn pixels. A table row ties a menu picture to its holder and loader by member
// pointers, its asset path, its place on the stage and the scene it opens, so the tests can pick
// pictures by row number. App starts the program and keeps it together with its harness. A test
// then delivers, fails or settles the pending pictures, taps a point taken from the row, and reads
// what the app did. A picture has to be loaded before a tap on it counts.
struct Button {
    const char* name;
    ContainerPtr learning::Menus::*holder;
    LoaderPtr learning::Menus::*loader;
    const char* path;
    double x, y, scale;
    const char* opens;  // scene a tap leads to ("" for a background)
};

using M = learning::Menus;
// Rows follow the build order, bottom to top, and tests use their numbers: row 0 is the background
// and row 2 leads to the game menu. The owl has no row, so tests that look at the whole main menu
// add it themselves.
const Button kMain[] = {
    {"bg", &M::MainMenu_BG, &M::MainMenu_Loader, "MainMenu/bg_MainMenu.jpg", 0, 0, 1, ""},
    {"word", &M::MainMenu_WORD, &M::MainMenu_WORD_Loader, "MainMenu/word_menu.png", -20, 280, 1, "Vocab_Menu"},
    {"game", &M::MainMenu_GAME, &M::MainMenu_GAME_Loader, "MainMenu/game_menu.png", -20, 450, 1, "Game_Menu"},
    {"paint", &M::MainMenu_PAINT, &M::MainMenu_PAINT_Loader, "MainMenu/paint_menu.png", 720, 320, 1, "Paint_Menu"},
};
// Row 5 leads back to the main menu, and row 1 is the only one with a scale other than 1, which
// the size test relies on. The Back picture starts above the stage, so inside() clamps it: (25,
// -70) gives the point (75, 50).
const Button kGame[] = {
    {"bg", &M::GameMenu_BG, &M::GameMenu_Loader, "Game_Menu/bg_GameMenu.jpg", 0, 0, 1, ""},
    {"matching", &M::GameMenu_MATCHING, &M::GameMenu_MATCHING_Loader, "Game_Menu/matching_menu.png", 480, 470, 0.8,
     "Matching_Game"},
    {"fillword", &M::GameMenu_FILL_WORD, &M::GameMenu_FILL_WORD_Loader, "Game_Menu/fillword_menu.png", 80, 300, 1,
     "FillWord_Game"},
    {"question", &M::GameMenu_QUESTION, &M::GameMenu_QUESTION_Loader, "Game_Menu/question_menu.png", 500, 150, 1,
     "Question_Game"},
    {"jigsaw", &M::GameMenu_JIGSAW, &M::GameMenu_JIGSAW_Loader, "Game_Menu/jigsaw_menu.png", 250, 60, 1,
     "Jigsaw_Game"},
    {"back", &M::GameMenu_BACK, &M::GameMenu_BACK_Loader, "Game_Menu/PIC_BUTTON/backGame_btn.png", 25, -70, 1,
     "Main_Menu"},
};

// A point well inside a button's picture and on the stage, whether or not
// the picture has arrived (every menu picture is larger than 100 x 110).
QPointF inside(const Button& b) { return {std::max(b.x, 0.0) + 50, std::max(b.y, 0.0) + 50}; }

// The point where the owl's body is drawn.
const QPointF kOwl(409, 490);

// False when nothing was hit or the holder is null, so a negated check also passes where the point
// is empty or the menu was not built.
bool within(const plat::DisplayObject* hit, const ContainerPtr& c) { return hit && c && c->contains(hit); }

QImage assetImage(const char* path) { return QImage(testing::assetDir() + "/" + path); }

// The harness is declared before the app, so it is made first and destroyed last, and the app's
// host outlives this pointer to the app. Auto-settling is chosen before startApp, because start-up
// already requests the main menu's pictures; with false they stay pending until a test delivers
// them.
struct App {
    testing::Harness h;
    std::shared_ptr<LearningApp> app;
    explicit App(bool autoSettle = true) {
        h.setAutoSettle(autoSettle);
        app = learning::startApp(h.host());
    }
    M& menus() { return app->menus; }
    // The member is read again on each call, so after a menu has been rebuilt this gives the new
    // holder. Keep a copy of the pointer to look at the old one.
    ContainerPtr holder(const Button& b) { return menus().*(b.holder); }
    LoaderPtr loader(const Button& b) { return menus().*(b.loader); }
    void tap(QPointF p) { h.tap(p.x(), p.y()); }
    // Works only from the main menu. It settles first because the game picture must have arrived
    // before the tap at (50, 500) can open anything.
    void toGameMenu() {
        h.settle();
        tap(inside(kMain[2]));
        h.settle();
        QCOMPARE(app->currentScene(), QString("Game_Menu"));
    }
};

}  // namespace

class SpineTest : public QObject {
    Q_OBJECT

private slots:
    void startUpShowsTheMainMenuOnly() {
        testing::Harness h;
        h.stage().setCpuArchitecture("ARM");
        auto app = learning::startApp(h.host());
        h.settle();
        // One script has run and the timeline stands still, so a later rise in this count means
        // that a tap led somewhere.
        QCOMPARE(app->scriptsRun(), 1);
        QCOMPARE(app->position(), 1);
        QVERIFY(!app->isPlaying());
        QCOMPARE(h.stage().scaleMode(), plat::ScaleMode::StretchToFit);
        // nothing else of the stage changes before the colouring book
        QCOMPARE(h.stage().align(), plat::StageAlign::Center);
        QCOMPARE(h.stage().quality(), plat::Quality::High);
        QCOMPARE(h.stage().displayState(), plat::DisplayState::Normal);

        // the five objects, bottom to top as built, the owl on top
        auto& m = app->menus;
        // The comparison is by pointer and position, so it proves both the stacking and that the
        // root holds no sixth child.
        const std::vector<plat::ObjectPtr> order = {m.MainMenu_BG, m.MainMenu_WORD, m.MainMenu_GAME, m.MainMenu_PAINT,
                                                    m.MainMenu_MASCOT};
        QCOMPARE(app->children(), order);
        for (const auto& o : order) QVERIFY(testing::shows(o));
        QVERIFY(m.MainMenu_MASCOT->isPlaying());
        QCOMPARE(m.MainMenu_MASCOT->currentFrame(), 1);
        QCOMPARE(m.MainMenu_MASCOT->scaleX(), 2.3);
        QCOMPARE(m.MainMenu_MASCOT->scaleY(), 2.3);
        QCOMPARE(QPointF(m.MainMenu_MASCOT->x(), m.MainMenu_MASCOT->y()), QPointF(200, 300));

        // the owl is drawn where it stands: its orange head and pale belly
        const auto near = [&](QPointF p, QColor want) {
            const QColor got(h.pixel(p.x(), p.y()));
            // The three channel differences are summed: 9 off in each gives 27 and passes, 10 off
            // in each gives 30 and does not. This leaves room for small differences in drawing.
            return std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                       std::abs(got.blue() - want.blue()) < 30;
        };
        QVERIFY(near({409, 406}, QColor(0xF3, 0x9A, 0x3D)));
        QVERIFY(near({409, 581}, QColor(0xFF, 0xD9, 0x9E)));

        // the owl stands in the way of what lies beneath, and a tap on it does
        // nothing: on its body, and where its drawing lies over a menu picture
        QPointF overPicture(-1, -1);
        const QRectF owl = m.MainMenu_MASCOT->bounds(nullptr);
        // Searches the owl's bounds in steps of 2 for a point that lies in a menu picture's
        // rectangle and still hits the owl. The hit test is needed because a point in the owl's
        // bounding box may miss its drawing. Once overPicture.x() is no longer negative, both
        // outer loops stop.
        for (double x = owl.left(); x < owl.right() && overPicture.x() < 0; x += 2)
            for (double y = owl.top(); y < owl.bottom() && overPicture.x() < 0; y += 2)
                for (const auto& pic : {m.MainMenu_WORD, m.MainMenu_GAME, m.MainMenu_PAINT})
                    if (pic->bounds(nullptr).contains(QPointF(x, y)) && within(h.hitAt(x, y), m.MainMenu_MASCOT))
                        overPicture = {x, y};
        QVERIFY2(overPicture.x() >= 0, "no point where the owl covers a menu picture and stands in its way");
        for (const QPointF p : {kOwl, overPicture}) {
            QVERIFY(within(h.hitAt(p.x(), p.y()), m.MainMenu_MASCOT));
            h.tap(p.x(), p.y());
            QCOMPARE(app->currentScene(), QString("Main_Menu"));
            QCOMPARE(app->scriptsRun(), 1);
            QCOMPARE(app->numChildren(), 5);
        }
        // The owl was still on frame 1 before this, so ten frames bring it to 11. Settling and
        // tapping have not moved it.
        h.frames(10);
        QCOMPARE(m.MainMenu_MASCOT->currentFrame(), 11);
    }

    // The numbers are table rows in order of delivery. Each list names every row of its table
    // once, as the test takes the list's size for the number of rows. Row 0 last is the telling
    // case: a background added on arrival would cover the rest.
    void stackingIsTheBuildOrderWhateverTheArrivalOrder_data() {
        QTest::addColumn<bool>("game");
        QTest::addColumn<QList<int>>("arrival");
        QTest::newRow("main, reversed") << false << QList<int>{3, 2, 1, 0};
        QTest::newRow("main, background last") << false << QList<int>{2, 1, 3, 0};
        QTest::newRow("game, reversed") << true << QList<int>{5, 4, 3, 2, 1, 0};
        QTest::newRow("game, mixed") << true << QList<int>{2, 5, 0, 4, 1, 3};
    }
    void stackingIsTheBuildOrderWhateverTheArrivalOrder() {
        QFETCH(bool, game);
        QFETCH(QList<int>, arrival);
        App a(false);
        if (game) {
            // Nothing settles by itself here, so the main menu's pictures are delivered by hand.
            // The tap then leaves the game menu's own pictures pending for the chosen order.
            for (const auto& b : kMain) QVERIFY(a.h.deliver(b.path));
            a.tap(inside(kMain[2]));
        }
        const Button* table = game ? kGame : kMain;
        for (int i : arrival) QVERIFY(a.h.deliver(table[i].path));
        a.h.settle();
        // Compares neighbouring table rows, not neighbours in arrival, so the checks chain into
        // the full order. The hit test adds that each entry wins over the background at its own
        // point, even if the background came last.
        for (int i = 1; i < arrival.size(); ++i) {
            QVERIFY(a.app->indexOf(a.holder(table[i - 1]).get()) < a.app->indexOf(a.holder(table[i]).get()));
            QVERIFY(within(a.h.hitAt(inside(table[i]).x(), inside(table[i]).y()), a.holder(table[i])));
        }
        if (!game) QCOMPARE(a.app->childAt(a.app->numChildren() - 1), a.menus().MainMenu_MASCOT);
    }

    void aTapBeforeThePictureArrivedDoesNothing() {
        {
        App a(false);
        a.tap(inside(kMain[1]));  // nothing has arrived
        QVERIFY(a.h.deliver(kMain[0].path));
        // The background now covers this point, but it opens nothing, and the word entry cannot be
        // tapped until its own picture is there.
        a.tap(inside(kMain[1]));  // only the background has
        QCOMPARE(a.app->currentScene(), QString("Main_Menu"));
        QCOMPARE(a.app->scriptsRun(), 1);

        // the menu can be left as soon as one picture shows; the rest goes too
        QVERIFY(a.h.deliver(kMain[2].path));
        a.tap(inside(kMain[2]));
        QCOMPARE(a.app->currentScene(), QString("Game_Menu"));
        a.h.settle();  // the main menu's late pictures arrive off the stage
        for (const auto& b : kMain) QVERIFY(!a.holder(b)->isOnStage());
        QVERIFY(!a.menus().MainMenu_MASCOT->isOnStage());
        }
        // the game menu likewise, its unarrived pictures never show afterwards
        App g(false);
        for (const auto& b : kMain) QVERIFY(g.h.deliver(b.path));
        g.tap(inside(kMain[2]));
        QVERIFY(g.h.deliver(kGame[0].path));
        // At (300, 110) only the background has arrived, so the tap is without effect. The same
        // point leads on once row 4 is delivered.
        g.tap(inside(kGame[4]));
        QCOMPARE(g.app->currentScene(), QString("Game_Menu"));
        QVERIFY(g.h.deliver(kGame[4].path));
        g.tap(inside(kGame[4]));
        QCOMPARE(g.app->currentScene(), QString("Jigsaw_Game"));
        g.h.settle();
        // Leaving empties the loaders that had finished, rows 0 and 4, and settling must not fill
        // the other four. The loaders themselves still exist and can be asked.
        for (const auto& b : kGame) {
            QVERIFY(!g.loader(b)->loaded());
            QVERIFY(!testing::shows(g.holder(b)));
        }
    }

    // Both numbers are table rows. The second must be a different row that opens a scene, so never
    // 0, since it proves that the remaining entries still work.
    void aMissingPictureLeavesOnlyItsEntryOut_data() {
        QTest::addColumn<bool>("game");
        QTest::addColumn<int>("missing");
        QTest::addColumn<int>("other");
        QTest::newRow("word") << false << 1 << 3;
        QTest::newRow("paint") << false << 3 << 1;
        QTest::newRow("matching") << true << 1 << 4;
        QTest::newRow("back") << true << 5 << 2;
        QTest::newRow("main background") << false << 0 << 2;
    }
    void aMissingPictureLeavesOnlyItsEntryOut() {
        QFETCH(bool, game);
        QFETCH(int, missing);
        QFETCH(int, other);
        App a(false);
        if (game) {
            a.h.settle();
            a.tap(inside(kMain[2]));
        }
        const Button* table = game ? kGame : kMain;
        // The failure has to come before settle(), which would otherwise deliver this picture with
        // the rest.
        QVERIFY(a.h.fail(table[missing].path));
        a.h.settle();
        const QPointF p = inside(table[missing]);
        QVERIFY(!a.loader(table[missing])->loaded());
        QVERIFY(!within(a.h.hitAt(p.x(), p.y()), a.holder(table[missing])));
        // Skipped when the background itself is missing. Otherwise stage and picture coordinates
        // agree, because row 0 stands at (0, 0) with scale 1: for the word entry both pixels are
        // read at (50, 330).
        if (missing != 0) {
            // what shows there is the background, untouched
            const QImage bg = assetImage(table[0].path);
            QCOMPARE(QColor(a.h.pixel(p.x(), p.y())), QColor(bg.pixel(p.x(), p.y())));
        }
        const QString here = a.app->currentScene();
        a.tap(p);
        QCOMPARE(a.app->currentScene(), here);
        a.tap(inside(table[other]));
        QCOMPARE(a.app->currentScene(), QString(table[other].opens));
    }

    void picturesStandAtTheirPlacesAndScales() {
        App a;
        a.h.settle();
        for (int menu = 0; menu < 2; ++menu) {
            if (menu == 1) a.toGameMenu();
            // The tables have four and six rows and so are different array types; spans give both
            // branches one type for the loop.
            for (const Button& b : menu ? std::span<const Button>(kGame) : std::span<const Button>(kMain)) {
                const QImage img = assetImage(b.path);
                QVERIFY2(!img.isNull(), b.path);
                const QRectF drawn = a.holder(b)->bounds(nullptr);
                // The holder's bounds must start exactly at the row's x and y and have the
                // picture's size times the scale. A picture 200 wide at scale 0.8 must measure
                // 160.
                QCOMPARE(drawn, QRectF(b.x, b.y, img.width() * b.scale, img.height() * b.scale));
            }
        }
        // the matching picture takes taps at its drawn size only
        const QRectF m = a.holder(kGame[1])->bounds(nullptr);
        const QPointF outside(m.right() + 20, m.bottom() - 10);
        // Makes sure the tapped point would lie on the picture at full size, or the miss would
        // prove nothing. With a drawn width of 160 the point is at 660, past the drawn edge at 640
        // but short of the full-size edge at 680.
        QVERIFY(m.right() + 20 < 480 + m.width() / 0.8);
        a.tap(outside);
        QCOMPARE(a.app->currentScene(), QString("Game_Menu"));
        a.tap(QPointF(m.right() - 10, m.bottom() - 10));
        QCOMPARE(a.app->currentScene(), QString("Matching_Game"));
    }

    // Every menu entry opens its scene. The main menu is gone before the
    // target's script runs; the game menu is still whole then, and its six
    // holders are empty once the handler returns.
    void menusLeaveInTheirOrder_data() {
        QTest::addColumn<bool>("game");
        QTest::addColumn<int>("entry");
        // Starts at 1 because row 0 is the background and opens no scene.
        for (int i = 1; i <= 3; ++i) QTest::newRow(kMain[i].opens) << false << i;
        for (int i = 1; i <= 5; ++i) QTest::newRow(kGame[i].name) << true << i;
    }
    void menusLeaveInTheirOrder() {
        QFETCH(bool, game);
        QFETCH(int, entry);
        App a;
        a.h.settle();
        if (game) a.toGameMenu();
        const Button& b = (game ? kGame : kMain)[entry];
        const int target = a.app->positionOf(b.opens, 1);
        auto& m = a.menus();
        // the target's script, run by the app, with a look at the menu first
        std::map<int, std::function<void()>> scripts = {
            {1, [&] { m.mainMenuScript(); }},
            {2, [&] { a.app->vocab.script(); }},
            {3, [&] { m.gameMenuScript(); }},
            {4, [&] { a.app->paint.script(); }},
            {5, [&] { a.app->matching.script(); }},
            {6, [&] { a.app->fillword.scriptF1(); }},
            {9, [&] { a.app->quiz.scriptF1(); }},
            {33, [&] { a.app->jigsaw.scriptF1(); }},
        };
        QVERIFY(scripts.count(target));
        // -1 means the replaced script never ran. Without it, the expected 0 main menu objects
        // could not be told from a script that was skipped.
        int whole = -1, onRoot = -1;
        std::vector<ContainerPtr> gameHolders;
        for (const auto& g : kGame) gameHolders.push_back(a.holder(g));
        // Replaces the target's script with one that counts first and then runs the real one, so
        // the scene is still set up. It holds references to locals of this test and must not run
        // after it returns.
        a.app->setScript(target, [&] {
            whole = 0;
            onRoot = 0;
            // Counts game pictures that are loaded and on the stage; a full menu gives 6. The
            // loader is tested for null first, since on the way from the main menu the game menu
            // may not have been built.
            for (const auto& g : kGame) whole += a.loader(g) && a.loader(g)->loaded() && a.holder(g)->isOnStage();
            for (const auto& mb : kMain) onRoot += a.holder(mb)->isOnStage();
            onRoot += m.MainMenu_MASCOT->isOnStage();
            scripts[target]();
        });
        a.tap(inside(b));
        QCOMPARE(a.app->currentScene(), QString(b.opens));
        QCOMPARE(a.app->currentFrameInScene(), 1);
        if (game) {
            QCOMPARE(whole, 6);
            // Uses the pointers saved before the tap, so the old holders are examined whatever the
            // members hold by now.
            for (size_t i = 0; i < gameHolders.size(); ++i) {
                QCOMPARE(gameHolders[i]->numChildren(), 0);
                QVERIFY(!testing::shows(gameHolders[i]) || gameHolders[i]->bounds(nullptr).isEmpty());
            }
        } else {
            QCOMPARE(onRoot, 0);
        }
        for (const auto& g : kGame)
            if (auto h = a.holder(g)) QVERIFY(!within(a.h.hitAt(inside(g).x(), inside(g).y()), h));
    }

    void aSecondVisitLooksLikeTheFirst() {
        App a;
        a.h.settle();
        auto& m = a.menus();
        const QImage first = a.h.render();
        // Holding these pointers keeps the old objects alive, so a new object cannot get the same
        // address and the later inequality is meaningful.
        const auto firstOwl = m.MainMenu_MASCOT;
        const auto firstWord = m.MainMenu_WORD;
        const int children = a.app->numChildren();
        // Moves the old owl on to frame 31. Finding the owl on frame 1 after the return then shows
        // a fresh start, and the picture can match the first one, which was also taken on frame 1.
        a.h.frames(30);
        QCOMPARE(firstOwl->currentFrame(), 31);

        a.tap(inside(kMain[2]));
        a.h.settle();
        a.tap(inside(kGame[5]));  // Back
        QCOMPARE(a.app->currentScene(), QString("Main_Menu"));
        a.h.settle();

        QVERIFY(m.MainMenu_MASCOT != firstOwl);
        QVERIFY(m.MainMenu_WORD != firstWord);
        QVERIFY(!firstOwl->isOnStage());
        QCOMPARE(m.MainMenu_MASCOT->currentFrame(), 1);
        QVERIFY(m.MainMenu_MASCOT->isPlaying());
        QCOMPARE(a.app->numChildren(), children);
        QCOMPARE(a.h.render(), first);

        // and the whole round again leaves nothing behind
        a.tap(inside(kMain[2]));
        a.h.settle();
        a.tap(inside(kGame[5]));
        a.h.settle();
        QCOMPARE(a.app->numChildren(), children);
        QCOMPARE(a.h.render(), first);
    }

    // Part seconds are dropped and minutes wrap at 60 with no hour shown: 3661000 ms is 3661 s, or
    // 61 min 1 s, which reads 01:01.
    void toTimeCodeTable_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under a second") << qint64(999) << "00:00";
        QTest::newRow("last of a minute") << qint64(59999) << "00:59";
        QTest::newRow("one minute") << qint64(60000) << "01:00";
        QTest::newRow("1:05") << qint64(65000) << "01:05";
        QTest::newRow("2:59") << qint64(179000) << "02:59";
        QTest::newRow("three minutes") << qint64(180000) << "03:00";
        QTest::newRow("last of an hour") << qint64(3599999) << "59:59";
        QTest::newRow("an hour wraps") << qint64(3600000) << "00:00";
        QTest::newRow("hour and a bit") << qint64(3661000) << "01:01";
    }
    void toTimeCodeTable() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(learning::toTimeCode(ms), text);
    }
};

QTEST_MAIN(SpineTest)
#include "test_spine.moc"
