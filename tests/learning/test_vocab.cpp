// The vocabulary list: set-up, scrolling by the bar and the arrows, hold to
// repeat, the window, card taps and Back.
#include "app.h"
#include "harness.h"

using namespace learning;

// Exercises the vocabulary list by pressing, moving and waiting on a harness, then compares the
// scroll position with what is on the stage. Each test makes its own Fixture, which starts the
// app, settles the main menu and enters the list through the menu's handler. A position runs from
// 0 to 100 and shows in two places that must agree: the bar's frame and the height of the strip of
// cards. checkAt compares both, and so serves the bar, arrow, hold and revisit tests alike.
class VocabTest : public QObject {
    Q_OBJECT

    struct Fixture {
        testing::Harness h;
        std::shared_ptr<LearningApp> app;
        // Refers into the app, so it must be declared after it: members are initialised in this
        // order, and the constructor reads app->vocab.
        VocabList& v;
        // The main menu is settled in either case. With false, auto-settling is off before the
        // list is entered, so the list's pictures stay pending and a test can see it as first
        // built.
        explicit Fixture(bool settle = true) : app(startApp(h.host())), v(app->vocab) {
            h.settle();
            h.setAutoSettle(settle);
            app->menus.gotoWORD_Page(PointerEvent{});
            if (settle) h.settle();
        }
        QPointF onStage(const plat::ObjectPtr& o, QPointF local = {}) const { return o->localToGlobal(local); }
        QPointF arrow(const ContainerPtr& a) const { return onStage(a); }
        // A point on the bar at a fraction of the track's height.
        QPointF track(double fraction, double dx = 0) const {
            // area_mc is hidden, but it still gives the track its place and height. Fractions
            // below 0 or above 1 give points beyond its ends, and dx moves sideways from its
            // origin.
            auto area = v.scrallVocab_page->childByName("area_mc");
            return area->localToGlobal(QPointF(dx, fraction * area->height()));
        }
        void tapAt(QPointF p) { h.tap(p.x(), p.y()); }
        // The strip moves up as the position grows. With a start of 200 and a range of 1000,
        // position 35 puts it at 200 - 350 = -150.
        double expectedY(int p) const { return v.startVocab_Scrall - p * v.displayLength_vocab / 100; }
        void checkAt(int p) const {
            // Frames count from 1, so positions 0 to 100 use frames 1 to 101.
            QCOMPARE(v.scrallVocab_page->currentFrame(), p + 1);
            QCOMPARE(v.allCard->y(), expectedY(p));
        }
    };

private slots:
    void entryBuildsTheListAtPositionZero() {
        Fixture f(false);
        auto& v = f.v;
        QCOMPARE(f.app->currentScene(), QString("Vocab_Menu"));
        QVERIFY(!f.app->isPlaying());
        QCOMPARE(f.h.stage().scaleMode(), plat::ScaleMode::StretchToFit);
        QCOMPARE(v.scrallVocab_page->totalFrames(), 101);
        QCOMPARE(v.scrallVocab_page->currentFrame(), 1);
        QVERIFY(!v.scrallVocab_page->isPlaying());
        QVERIFY(!v.scrallVocab_page->childByName("area_mc")->visible());
        // The sign gives the direction, so one rule of adding the step can serve both arrows.
        QCOMPARE(v.up_mc->value("step").toDouble(), -5.0);
        QCOMPARE(v.down_mc->value("step").toDouble(), 5.0);

        QCOMPARE(int(v.thumbVocab.size()), 20);
        // Names and picture files count from 1, the vectors from 0: word_7 is thumbVocab[6].
        for (int i = 1; i <= 20; ++i) {
            const ContainerPtr& card = v.thumbVocab[i - 1];
            QCOMPARE(card->name(), QString("word_%1").arg(i));
            QCOMPARE(card->parent(), v.allCard.get());
            const LoaderPtr& l = v.thumbVocab_Loader[i - 1];
            QCOMPARE(l->parent(), card.get());
            QCOMPARE(l->request(), QString("Vocab_Menu/PIC_VOCAB/vocab%1.jpg").arg(i));
            QCOMPARE(QPointF(l->x(), l->y()), QPointF(-75, -75));
            QCOMPARE(l->scaleX(), 1.01);
        }
        QCOMPARE(v.LoadBg_Main_Vocab->parent(), v.bg_vocab.get());
        QCOMPARE(v.LoadBg_Main_Vocab->request(), QString("Vocab_Menu/PIC_BG_VOCAB/bg_MainVocab1.jpg"));
        QCOMPARE(QPointF(v.LoadBg_Main_Vocab->x(), v.LoadBg_Main_Vocab->y()), QPointF(-512, -384));

        // The start and the range come from the placed art, before any picture.
        QCOMPARE(v.startVocab_Scrall, v.allCard->y());
        // The range is the part of the strip that exceeds the mark's height: a strip of 1200 and a
        // mark of 500 give 700. It must be positive, or the list would not move up as the position
        // grows.
        QCOMPARE(v.displayLength_vocab, v.allCard->height() - v.markVocab->height());
        QVERIFY(v.displayLength_vocab > 0);
    }

    void rangeIsNotMeasuredAgainOnceMoved() {
        Fixture f(false);
        const double range = f.v.displayLength_vocab;
        f.h.settle();
        // A picture reaching far below its card does not change the range.
        QImage tall(10, 3000, QImage::Format_ARGB32);
        tall.fill(Qt::red);
        f.v.thumbVocab[19]->addChild(std::make_shared<plat::Picture>(tall));
        // Shows that measuring again would now give a clearly different range, so the unchanged
        // value below means it was kept.
        QVERIFY(f.v.allCard->height() > range + 2000);
        f.v.moveContent_Vocab(100);
        QCOMPARE(f.v.displayLength_vocab, range);
        QCOMPARE(f.v.allCard->y(), f.v.startVocab_Scrall - range);
    }

    // Rounding comes before clamping: 100.5 becomes 101 and is then held at 100. A half goes up
    // for negative values too, so -0.5 gives 0.
    void positionsRoundHalvesUpAndClamp_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("pos");
        QTest::newRow("12.5 up") << 12.5 << 13;
        QTest::newRow("12.49 down") << 12.49 << 12;
        QTest::newRow("30.75") << 30.75 << 31;
        QTest::newRow("-0.5 to 0") << -0.5 << 0;
        QTest::newRow("below 0") << -40.0 << 0;
        QTest::newRow("100.5 held") << 100.5 << 100;
        QTest::newRow("above 100") << 250.0 << 100;
    }
    void positionsRoundHalvesUpAndClamp() {
        QFETCH(double, p);
        QFETCH(int, pos);
        Fixture f;
        f.v.moveContent_Vocab(p);
        f.checkAt(pos);
        QCOMPARE(f.v.position(), pos);
    }

    void barPressGoesToThePressedPosition_data() {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("pos");
        QTest::newRow("30.75 %") << 0.3075 << 31;
        QTest::newRow("12.5 %") << 0.125 << 13;
        QTest::newRow("above the track") << -0.04 << 0;
        QTest::newRow("below the track") << 1.04 << 100;
    }
    void barPressGoesToThePressedPosition() {
        QFETCH(double, fraction);
        QFETCH(int, pos);
        Fixture f;
        // Starts in the middle so that the ends, 0 and 100, are reached by a real move.
        f.v.moveContent_Vocab(50);
        const QPointF p = f.track(fraction);
        // The press alone sets the position: a fraction of 0.3075 is 30.75, which rounds to 31.
        // Releasing at the same point must not change it.
        f.h.press(p.x(), p.y());
        f.checkAt(pos);
        f.h.release(p.x(), p.y());
        f.checkAt(pos);
    }

    void barFollowsThePointerAnywhereUntilRelease() {
        Fixture f;
        const QPointF start = f.track(0.2);
        f.h.press(start.x(), start.y());
        f.checkAt(20);
        // Far off the bar sideways, the list still follows.
        const QPointF aside = f.track(0.8, -700);
        f.h.move(aside.x(), aside.y());
        f.checkAt(80);
        // Three track heights down would be 300, so the position is held at 100.
        const QPointF below = f.track(3.0, -700);
        f.h.move(below.x(), below.y());
        f.checkAt(100);
        f.h.release(below.x(), below.y());
        // This point would mean position 10 if the drag were still on; staying at 100 shows that
        // the release ended it.
        const QPointF later = f.track(0.1);
        f.h.move(later.x(), later.y());
        f.checkAt(100);
        // A plain move without a press on the bar scrolls nothing either.
        f.h.press(10, 400);
        f.h.move(later.x(), later.y());
        f.h.release(later.x(), later.y());
        f.checkAt(100);
    }

    // A tap moves by 5 and is cut off at the ends: 97 + 5 gives 100, and 3 - 5 gives 0.
    void arrowTapsStepWithinTheEnds_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("down");
        QTest::addColumn<int>("to");
        QTest::newRow("down from 100") << 100 << true << 100;
        QTest::newRow("up from 3") << 3 << false << 0;
        QTest::newRow("down from 50") << 50 << true << 55;
        QTest::newRow("up from 50") << 50 << false << 45;
        QTest::newRow("down from 97") << 97 << true << 100;
    }
    void arrowTapsStepWithinTheEnds() {
        QFETCH(int, from);
        QFETCH(bool, down);
        QFETCH(int, to);
        Fixture f;
        f.v.moveContent_Vocab(from);
        f.tapAt(f.arrow(down ? f.v.down_mc : f.v.up_mc));
        f.checkAt(to);
    }

    // The first ten frames of a hold do nothing, and each later one steps by 5. Releasing over the
    // arrow adds the step of a tap, releasing beside it does not. So 14 frames give 4 x 5 = 20
    // beside and 25 over, while 40 frames would give 150 and stop at 100.
    void holdRepeatsAfterTenFrames_data() {
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("overArrow");
        QTest::addColumn<int>("pos");
        QTest::newRow("1 frame, over") << 1 << true << 5;
        QTest::newRow("10 frames, over") << 10 << true << 5;
        QTest::newRow("10 frames, beside") << 10 << false << 0;
        QTest::newRow("11 frames, over") << 11 << true << 10;
        QTest::newRow("14 frames, over") << 14 << true << 25;
        QTest::newRow("14 frames, beside") << 14 << false << 20;
        QTest::newRow("40 frames, beside: held at the end") << 40 << false << 100;
    }
    void holdRepeatsAfterTenFrames() {
        QFETCH(int, frames);
        QFETCH(bool, overArrow);
        QFETCH(int, pos);
        Fixture f;
        const QPointF a = f.arrow(f.v.down_mc);
        f.h.press(a.x(), a.y());
        f.h.frames(frames);
        const QPointF r = overArrow ? a : QPointF(a.x() - 300, a.y());
        f.h.release(r.x(), r.y());
        f.checkAt(pos);
        f.h.frames(20);  // the repeat has ended
        f.checkAt(pos);
    }

    void upArrowHoldUsesItsOwnStep() {
        Fixture f;
        f.v.moveContent_Vocab(60);
        const QPointF a = f.arrow(f.v.up_mc);
        f.h.press(a.x(), a.y());
        f.h.frames(13);
        f.h.release(a.x(), a.y());
        // Thirteen frames make three repeats, and the release over the arrow makes the fourth
        // step: 60 - 20 = 40.
        f.checkAt(60 - 5 * 4);
    }

    void windowShowsAndTakesTapsOnlyInside() {
        Fixture f;
        const QRectF win = VocabList::windowArea();
        // Card 9 (third row) reaches below the window at position 0.
        const auto& card9 = f.v.thumbVocab[8];
        const QRectF cardOnStage = card9->bounds(nullptr);
        // The outside point lies 8 below the window, so the card must reach more than 10 below it.
        // Otherwise the tap would miss the card anyway and show nothing about the window.
        QVERIFY(cardOnStage.bottom() > win.bottom() + 10);
        const QPointF inside(cardOnStage.center().x(), win.bottom() - 20);
        const QPointF outside(cardOnStage.center().x(), win.bottom() + 8);
        QVERIFY(f.h.hitAt(outside.x(), outside.y()) == nullptr ||
                !card9->contains(f.h.hitAt(outside.x(), outside.y())));
        // The outside tap comes first, while no word is open; the inside one opens a word.
        f.tapAt(outside);
        QVERIFY(!f.app->wordView.isOpen());
        f.tapAt(inside);
        QVERIFY(f.app->wordView.isOpen());
        QCOMPARE(f.app->wordView.current()->N, 9);
        // Nothing of the cards is drawn below the window.
        const QImage shot = f.h.render();
        // Hiding the strip and drawing again must leave this pixel as it was.
        f.app->vocab.allCard->setVisible(false);
        QCOMPARE(shot.pixel(outside.toPoint()), f.h.render().pixel(outside.toPoint()));
    }

    void cardOpensItsWordAndBackKeepsThePosition() {
        Fixture f;
        f.v.moveContent_Vocab(35);
        // Taken after scrolling, because the card's stage position moves with the strip.
        const QPointF c7 = f.v.thumbVocab[6]->localToGlobal(QPointF(0, 0));
        f.tapAt(c7);
        QVERIFY(f.app->wordView.isOpen());
        QCOMPARE(f.app->wordView.current()->N, 7);
        f.h.advance(600);
        auto back = f.app->wordView.current()->vocab_Back_btn;
        f.tapAt(back->localToGlobal(QPointF(60, 120)));
        QVERIFY(!f.app->wordView.isOpen());
        QCOMPARE(f.app->currentScene(), QString("Vocab_Menu"));
        f.checkAt(35);
    }

    void backLeadsHomeAndTheNextVisitStartsAfresh() {
        Fixture f;
        // Keeps the old bar alive after the list has dropped it, so it can be checked for having
        // left the stage and compared with the next visit's bar.
        auto oldBar = f.v.scrallVocab_page;
        f.v.moveContent_Vocab(40);
        const QPointF back = f.v.backVocabMain_btn->localToGlobal(QPointF(60, 62));
        f.tapAt(back);
        QCOMPARE(f.app->currentScene(), QString("Main_Menu"));
        QVERIFY(!f.v.allCard && !f.v.scrallVocab_page);
        QVERIFY(!oldBar->isOnStage());
        // The list's stage listeners act no more.
        f.h.press(500, 400);
        f.h.move(500, 700);
        f.h.frames(30);
        f.h.release(500, 700);
        QCOMPARE(f.app->currentScene(), QString("Main_Menu"));

        f.app->menus.gotoWORD_Page(PointerEvent{});
        f.h.settle();
        QVERIFY(f.v.scrallVocab_page && f.v.scrallVocab_page != oldBar);
        f.checkAt(0);
        QCOMPARE(f.v.allCard->y(), f.v.startVocab_Scrall);
        // One tap must move by exactly 5 on the second visit; an arrow handler left doubled by the
        // first would give 10.
        f.tapAt(f.arrow(f.v.down_mc));
        f.checkAt(5);
    }
};

QTEST_MAIN(VocabTest)
#include "test_vocab.moc"
