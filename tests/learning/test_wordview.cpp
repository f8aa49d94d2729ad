// The word view: what shows at once and after the delay, Back and Home before
// and after it, one view at a time, fresh objects on every opening, and the
// forty word symbols.
#include "app.h"
#include "harness.h"

using namespace learning;

// Plays the application with simulated taps and a clock moved by hand, and reads the outcome from
// the display list, the clips and rendered images. Most tests build a Fixture, which leaves the
// word list on the screen, open a view by tapping a card and keep the Opening that current()
// returns. That kept pointer lets them examine the view's objects after it has closed. Order
// matters: loads finish through settling, while the two word symbols wait for the clock to reach
// 500. The last test starts no application and checks the library's symbols directly.
class WordViewTest : public QObject {
    Q_OBJECT

    struct Fixture {
        // Members are built in this order and destroyed in reverse: the application needs the
        // harness's host, and w refers into the application.
        testing::Harness h;
        std::shared_ptr<LearningApp> app;
        WordView& w;
        Fixture() : app(startApp(h.host())), w(app->wordView) {
            h.settle();
            app->menus.gotoWORD_Page(PointerEvent{});
            h.settle();
        }
        // Cards count from 1 and thumbVocab from 0, so card 12 is thumbVocab[11]. The point is
        // worked out at each call, so it is taken after any earlier move of the list.
        void tapCard(int n) {
            const QPointF p = app->vocab.thumbVocab[n - 1]->localToGlobal(QPointF(0, 0));
            h.tap(p.x(), p.y());
        }
        // With the Back holder at (25, -70) and no scaling of its own, the local point (60, 120)
        // lands at (85, 50) in its parent.
        void tapButton(const ContainerPtr& holder) {
            // The buttons hang from above the stage: their faces are low down.
            const QPointF p = holder->localToGlobal(QPointF(60, 120));
            h.tap(p.x(), p.y());
        }
        // Word symbols and view objects now on the root.
        int symbolsOnRoot() const {
            // Counts by name among the root's direct children only. A view with both symbols up
            // gives 2; the background and the buttons are left to gone().
            int n = 0;
            for (const auto& c : app->children())
                if (c->name().startsWith("vocab") || c->name().startsWith("text")) ++n;
            return n;
        }
        // Takes the kept Opening, since a closed view can no longer be asked for. All five
        // pointers must be set, even before the delay has run out, because each is dereferenced.
        static bool gone(const WordView::Opening& o) {
            for (const plat::ObjectPtr& x : {o.animation, o.spelled, plat::ObjectPtr(o.vocab_BG),
                                             plat::ObjectPtr(o.vocab_Back_btn), plat::ObjectPtr(o.vocab_Main_btn)})
                if (x->isOnStage()) return false;
            return true;
        }
    };

private slots:
    void backgroundAndButtonsAtOnceSymbolsAfterTheDelay() {
        Fixture f;
        // Marks the height of the list in the root's child order. Later children are drawn over
        // earlier ones, so the background must have a higher index to cover the list.
        const int listTop = f.app->indexOf(f.app->vocab.backVocabMain_btn.get());
        f.tapCard(12);
        auto o = f.w.current();
        QVERIFY(o);
        QCOMPARE(o->N, 12);
        f.h.settle();
        QVERIFY(testing::shows(o->vocab_BG_Loader->content()));
        QVERIFY(testing::shows(o->vocab_Back_btn_Loader->content()));
        QVERIFY(testing::shows(o->vocab_Main_btn_Loader->content()));
        QCOMPARE(QPointF(o->vocab_Back_btn->x(), o->vocab_Back_btn->y()), QPointF(25, -70));
        QCOMPARE(QPointF(o->vocab_Main_btn->x(), o->vocab_Main_btn->y()), QPointF(155, -70));
        QCOMPARE(o->vocab_BG_URL, QString("Vocab_Menu/PIC_BG_VOCAB/bg_MainVocab1.jpg"));
        QCOMPARE(o->vocab_Back_btn_URL, QString("Vocab_Menu/PIC_BUTTON/backVocab_btn.png"));
        QCOMPARE(o->vocab_Main_btn_URL, QString("Vocab_Menu/PIC_BUTTON/homeVocab_btn.png"));
        const int bg = f.app->indexOf(o->vocab_BG.get());
        QVERIFY(listTop < bg);
        QVERIFY(bg < f.app->indexOf(o->vocab_Back_btn.get()));
        QVERIFY(f.app->indexOf(o->vocab_Back_btn.get()) < f.app->indexOf(o->vocab_Main_btn.get()));

        // The two steps pin the delay from both sides: nothing at 499, both symbols at 500.
        f.h.advance(499);
        QCOMPARE(f.symbolsOnRoot(), 0);
        f.h.advance(1);
        auto anim = f.app->childByName("vocab12");
        auto text = f.app->childByName("text12");
        QVERIFY(anim && text);
        QCOMPARE(anim, o->animation);
        QCOMPARE(QPointF(anim->x(), anim->y()), QPointF(120, 220));
        QCOMPARE(anim->scaleX(), 2.8);
        QCOMPARE(anim->scaleY(), 2.8);
        QCOMPARE(QPointF(text->x(), text->y()), QPointF(650, 180));
        QCOMPARE(text->scaleX(), 3.0);
        // The text is the topmost child and the animation is right below it, so both lie over the
        // background and the buttons.
        QCOMPARE(f.app->indexOf(text.get()), f.app->numChildren() - 1);
        QCOMPARE(f.app->indexOf(anim.get()), f.app->numChildren() - 2);
        // Both play by themselves.
        const int a0 = plat::as<plat::Clip>(anim)->currentFrame(), t0 = plat::as<plat::Clip>(text)->currentFrame();
        // Nothing calls play here. The sums hold only if neither clip loops back to its start
        // within these three frames.
        f.h.frames(3);
        QCOMPARE(plat::as<plat::Clip>(anim)->currentFrame(), a0 + 3);
        QCOMPARE(plat::as<plat::Clip>(text)->currentFrame(), t0 + 3);
    }

    void closingBeforeTheDelayShowsNothingLater_data() {
        QTest::addColumn<bool>("home");
        QTest::newRow("Back") << false;
        QTest::newRow("Home") << true;
    }
    void closingBeforeTheDelayShowsNothingLater() {
        QFETCH(bool, home);
        Fixture f;
        f.app->vocab.moveContent_Vocab(35);
        f.tapCard(7);
        auto o = f.w.current();
        QVERIFY(o);
        // This leaves 100 of the delay. The later 1000 carries the clock to 1400, so a delayed
        // call that survived the closing would have put its symbols up by then.
        f.h.advance(400);
        f.tapButton(home ? o->vocab_Main_btn : o->vocab_Back_btn);
        QVERIFY(!f.w.isOpen());
        QVERIFY(Fixture::gone(*o));
        f.h.advance(1000);
        QCOMPARE(f.symbolsOnRoot(), 0);
        QVERIFY(Fixture::gone(*o));
        if (home) {
            QCOMPARE(f.app->currentScene(), QString("Main_Menu"));
            QVERIFY(f.app->menus.MainMenu_BG && f.app->menus.MainMenu_BG->isOnStage());
        } else {
            QCOMPARE(f.app->currentScene(), QString("Vocab_Menu"));
            // The list was moved to 35 before the card was tapped, and closing must not reset it.
            QCOMPARE(f.app->vocab.position(), 35);
            // The list takes taps again.
            f.tapCard(5);
            QCOMPARE(f.w.current()->N, 5);
        }
    }

    void backAfterTheDelayLeavesTheListAsItWas() {
        Fixture f;
        f.app->vocab.moveContent_Vocab(20);
        // One frame runs before each of the two pictures, so both are taken with the list in the
        // same settled state.
        f.h.frames(1);
        const QImage before = f.h.render();
        f.tapCard(8);
        auto o = f.w.current();
        f.h.advance(700);
        auto anim = plat::as<plat::Clip>(o->animation);
        auto text = plat::as<plat::Clip>(o->spelled);
        QVERIFY(anim->isOnStage() && anim->isPlaying() && text->isPlaying());
        f.tapButton(o->vocab_Back_btn);
        // The test still holds both clips, so leaving the stage does not destroy them. They must
        // also have been stopped, or they could run on unseen.
        QVERIFY(!anim->isPlaying() && !text->isPlaying());
        QVERIFY(Fixture::gone(*o));
        QVERIFY(!o->vocab_BG_Loader->loaded() && !o->vocab_Back_btn_Loader->loaded());
        f.h.frames(1);
        // Comparing whole images also catches a leftover that the checks on single objects would
        // miss.
        QCOMPARE(f.h.render(), before);
        QCOMPARE(f.app->vocab.position(), 20);
    }

    void homeAfterTheDelayLeavesNothingOverTheMainMenu() {
        Fixture f;
        f.tapCard(1);
        auto o = f.w.current();
        f.h.advance(600);
        f.tapButton(o->vocab_Main_btn);
        QCOMPARE(f.app->currentScene(), QString("Main_Menu"));
        QVERIFY(Fixture::gone(*o));
        QVERIFY(!plat::as<plat::Clip>(o->animation)->isPlaying());
        QCOMPARE(f.symbolsOnRoot(), 0);
    }

    void everyOpeningMakesNewObjects() {
        Fixture f;
        f.tapCard(3);
        // Holding the first opening keeps its objects alive, so no new object can get an old
        // address and the pointer comparisons below mean what they say.
        auto first = f.w.current();
        f.h.advance(600);
        f.tapButton(first->vocab_Back_btn);
        f.tapCard(3);
        auto second = f.w.current();
        QVERIFY(second && second != first);
        f.h.advance(600);
        QVERIFY(second->animation != first->animation && second->spelled != first->spelled);
        QVERIFY(second->vocab_BG != first->vocab_BG && second->vocab_Back_btn_Loader != first->vocab_Back_btn_Loader);
        QVERIFY(second->animation->isOnStage() && !first->animation->isOnStage());
        // One animation and one text: only the second opening's pair may be there.
        QCOMPARE(f.symbolsOnRoot(), 2);
    }

    void aSecondCardTapStacksNoSecondView() {
        Fixture f;
        f.h.setAutoSettle(false);  // the background has not arrived yet
        f.tapCard(12);
        f.tapCard(5);
        f.tapCard(12);
        QCOMPARE(f.w.current()->N, 12);
        // N would also read 12 with two views of card 12 stacked. The count shows the difference:
        // 2 symbols for one view, 4 for two.
        f.h.advance(600);
        QCOMPARE(f.symbolsOnRoot(), 2);
        QVERIFY(f.app->childByName("vocab12") && !f.app->childByName("vocab05"));
    }

    void aViewLeftBehindByAJumpBlocksNoLaterOpening() {
        Fixture f;
        f.tapCard(2);
        auto o = f.w.current();
        f.h.advance(100);
        // The jump goes past the view's own buttons at 100 of the 500, while the symbols are still
        // due.
        f.app->gotoScene("Main_Menu");
        f.h.advance(1000);
        QCOMPARE(f.symbolsOnRoot(), 0);  // its delayed call went with the scene
        f.app->menus.removeAllMainChild();
        f.app->gotoScene("Vocab_Menu");
        f.h.settle();
        // The old opening must no longer count as open once the list is back, or the tap on card 6
        // would be ignored.
        QVERIFY(!f.w.isOpen());
        f.tapCard(6);
        QVERIFY(f.w.current() && f.w.current()->N == 6);
        QVERIFY(Fixture::gone(*o));
    }

    void listBackWithAViewWhoseButtonsNeverCameClosesIt() {
        Fixture f;
        // The three pictures must still be pending for fail() to turn them down by their URLs.
        f.h.setAutoSettle(false);
        f.tapCard(4);
        auto o = f.w.current();
        QVERIFY(f.h.fail(o->vocab_BG_URL) && f.h.fail(o->vocab_Back_btn_URL) && f.h.fail(o->vocab_Main_btn_URL));
        f.h.settle();
        f.h.advance(600);
        // The symbols do not depend on the three pictures: both appear although every one of those
        // loads failed.
        QCOMPARE(f.symbolsOnRoot(), 2);
        // Only the list's own Back is left to tap.
        const QPointF back = f.app->vocab.backVocabMain_btn->localToGlobal(QPointF(60, 62));
        f.h.tap(back.x(), back.y());
        QCOMPARE(f.app->currentScene(), QString("Main_Menu"));
        QVERIFY(Fixture::gone(*o));
        QCOMPARE(f.symbolsOnRoot(), 0);
    }

    void wordSymbolsFitTheStageOnEveryFrame() {
        testing::Harness h;
        defineLibrary(h.host());
        auto top = h.stage().top();
        const QRectF stage(0, 0, 1024, 768);
        for (int n = 1; n <= 20; ++n) {
            // Pads to two digits, so 3 becomes "03" and the names are "vocab03" and "text03".
            const QString num = QString("%1").arg(n, 2, 10, QChar('0'));
            auto anim = plat::as<plat::Clip>(h.host().symbols().make("vocab" + num));
            auto text = plat::as<plat::Clip>(h.host().symbols().make("text" + num));
            QVERIFY2(anim && text, qPrintable(num));
            QVERIFY(anim->isPlaying() && text->isPlaying());
            QVERIFY(anim->totalFrames() > 1 && text->totalFrames() > 1);
            // Positions and scales repeat those the first test reads from an open view. If the
            // view's layout changes, these must change with it.
            anim->setPos(120, 220);
            anim->setScale(2.8);
            text->setPos(650, 180);
            text->setScale(3);
            top->addChild(anim);
            top->addChild(text);
            bool textSeen = false;
            for (int i = 0; i < text->totalFrames(); ++i) {
                const QRectF a = anim->bounds(nullptr), t = text->bounds(nullptr);
                QVERIFY2(stage.contains(a), qPrintable(num));
                // A text may be empty on some frames, and an empty rectangle is contained in
                // nothing, so such frames are let through here and in the overlap check.
                QVERIFY2(t.isEmpty() || stage.contains(t), qPrintable(QString("text%1 frame %2").arg(num).arg(text->currentFrame())));
                QVERIFY2(!a.intersects(t) || t.isEmpty(), qPrintable(num));
                // Guards against a text that passes only by being empty throughout: on at least
                // one frame it must be wider than 150.
                textSeen = textSeen || t.width() > 150;
                h.frames(1);
            }
            QVERIFY2(textSeen, qPrintable(num));
            // Each pair leaves before the next comes, so the clips do not pile up on the stage
            // over the twenty rounds.
            top->removeChild(anim);
            top->removeChild(text);
        }
    }
};

QTEST_MAIN(WordViewTest)
#include "test_wordview.moc"
