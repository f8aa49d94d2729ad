// The colouring book: views, swatches, strokes inside the canvas, saving to
// the photo library, leaving, and the stage settings it leaves behind.
#include "app.h"
#include "harness.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

using namespace learning;
using plat::ObjectPtr;

namespace {

// Picture N of the fixture: 400 x 300 in its own colour, with a black 20 x 20
// mark in its top-left corner, so where and how big it lands can be seen.
QColor pictureColour(int n) { return QColor::fromHsv((n * 35) % 360, 200, 230); }

// Makes the folder first, since QImage::save does not create one. The suffix of the path picks the
// format, so drawbg.jpg is written as JPEG and the rest as PNG. A failed save is recorded by
// QVERIFY, which returns from this helper only.
void writeImage(const QString& path, QSize size, QColor fill, bool corner = false) {
    QDir().mkpath(QFileInfo(path).path());
    QImage img(size, QImage::Format_RGB32);
    img.fill(fill);
    if (corner) {
        QPainter p(&img);
        p.fillRect(0, 0, 20, 20, Qt::black);
    }
    QVERIFY(img.save(path));
}

// A small asset tree with just what the colouring book reads.
QString fixtureTree() {
    // Built once per run and shared by each Harness this file makes, then deleted at exit. Tests
    // must leave it unchanged: whatever a test writes belongs in a folder of its own, as
    // Book::photos does.
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        const QString root = dir.path() + "/Painting_Menu";
        // One gallery picture and one thumbnail for each of thumb(1) to thumb(10). The hues run
        // from 35 to 350 in steps of 35, so no two pictures share a colour and a single pixel
        // tells which one is shown.
        for (int n = 1; n <= 10; ++n) {
            writeImage(root + QString("/Painting/PaintingGallery/fpic_%1.png").arg(n), {400, 300}, pictureColour(n), true);
            writeImage(root + QString("/Painting/PaintingThumb/pic_%1.png").arg(n), {230, 215}, pictureColour(n));
        }
        writeImage(root + "/Painting/BG/Painting1.png", {1024, 768}, QColor(0xEE, 0xDD, 0xAA));
        writeImage(root + "/Painting/BG/drawbg.jpg", {1024, 768}, QColor(0xAA, 0x88, 0xEE));
        writeImage(root + "/backPaint_btn.png", {120, 180}, QColor(0xFF, 0x88, 0x00));
    }
    return dir.path();
}

// Compares channel by channel, leaving alpha out, to allow for scaling and soft edges. With the
// default tolerance (231, 24, 24) still counts as kRed, while (230, 0, 0) does not.
bool near(QRgb a, QColor b, int tol = 24) {
    return std::abs(qRed(a) - b.red()) <= tol && std::abs(qGreen(a) - b.green()) <= tol && std::abs(qBlue(a) - b.blue()) <= tol;
}

const QColor kRed(0xFF, 0, 0), kWhite(0xFF, 0xFF, 0xFF), kBlack(0, 0, 0), kBlue(0, 0, 0xFF);

// The app on the colouring book's gallery view, saving into a folder of its own.
struct Book {
    // The order of these members matters: they are destroyed from the last to the first, so the
    // app goes before the harness it runs on, and the photo folder outlives both. `book` points
    // into `app` and owns nothing.
    QTemporaryDir photos;
    testing::Harness h{fixtureTree()};
    std::shared_ptr<LearningApp> app;
    ColouringBook* book = nullptr;

    Book() {
        // Set before the app starts, so that no save can land in any other folder.
        h.host().services().photos->setFolder(photos.path());
        app = startApp(h.host());
        book = &app->paint;
        app->menus.gotoPAINT_Page({});
        h.settle();
    }

    // Taps the object's middle; `settle` lets pictures and outcomes arrive.
    void tapOn(const ObjectPtr& o, bool settle = true) {
        // On a null object this fails the test and skips the tap, but returns only from tapOn; the
        // calling test runs on to its next line.
        QVERIFY(o);
        const QPointF c = o->bounds(nullptr).center();
        h.tap(c.x(), c.y());
        // Passing false keeps a save in flight after the tap, so a test can look at the state
        // before the outcome and then let it arrive with advance().
        if (settle) h.settle();
    }
    void choose(int n) { tapOn(book->thumb(n)); }
    // Presses on the first point, moves through the others and releases on the last, so `pts` must
    // not be empty. With all points inside the canvas, n points draw n - 1 segments: the release
    // repeats the last point and adds none.
    void stroke(const QList<QPointF>& pts) {
        h.press(pts.first().x(), pts.first().y());
        for (int i = 1; i < pts.size(); ++i) h.move(pts[i].x(), pts[i].y());
        h.release(pts.last().x(), pts.last().y());
    }
    // The code-made Back buttons of the gallery view now on the root.
    int backButtons() const {
        // Counts matching children of the root instead of looking at PaintMenu_BACK, because that
        // pointer names one button only: a Back left over from an earlier view, or added twice,
        // shows up here as a count other than expected.
        int n = 0;
        for (const auto& ch : app->children()) {
            auto c = plat::as<plat::Container>(ch);
            if (!c || c->numChildren() != 1) continue;
            auto l = plat::as<plat::PictureLoader>(c->childAt(0));
            if (l && l->request() == "Painting_Menu/backPaint_btn.png") ++n;
        }
        return n;
    }
    QStringList saved() const { return QDir(photos.path()).entryList({"*.png"}, QDir::Files, QDir::Name); }
    QImage savedImage(const QString& name) const { return QImage(photos.path() + "/" + name); }
};

}  // namespace

// Every test function starts an app of its own, through Book or directly, so the tests share
// nothing but the read-only fixture tree and can run in any order or alone.
class PaintTest : public QObject {
    Q_OBJECT

private slots:
    void opensOnTheGallery() {
        Book b;
        QCOMPARE(b.app->currentScene(), QString("Paint_Menu"));
        QCOMPARE(b.book->isChoose, 1.0);
        QCOMPARE(b.book->color, 0.0);
        QVERIFY(testing::shows(b.book->choose_mc));
        for (int n = 1; n <= 10; ++n) QVERIFY(testing::shows(b.book->thumb(n)));
        QCOMPARE(b.backButtons(), 1);
        QVERIFY(!testing::shows(b.book->save_success_mc));
        QCOMPARE(b.book->loadfull->request(), QString("Painting_Menu/Painting/PaintingGallery/fpic_1.png"));
        QCOMPARE(b.book->loadfull->scaleX(), 1.0);
        // Stacking: drawing layer above the placed objects, the notice above
        // it, the gallery's Back on top.
        const int layer = b.app->indexOf(b.book->drawingLine.get());
        // A child's index on the root is its place in the stack, and a higher index lies in front.
        // thumb(10) stands for the placed objects here.
        QVERIFY(layer > b.app->indexOf(b.book->thumb(10).get()));
        QVERIFY(b.app->indexOf(b.book->save_success_mc.get()) > layer);
        QCOMPARE(b.app->indexOf(b.book->PaintMenu_BACK.get()), b.app->numChildren() - 1);
    }

    // The canvas spans x 250 to 920 and y 100 to 600. Its left and top edges count as outside, its
    // right and bottom edges as inside, and the rows press exactly on them. A press outside traces
    // "OUT" and its position, and starts no stroke even when the drag then enters the canvas.
    void pressesAndStrokes_data() {
        QTest::addColumn<bool>("drawingView");
        QTest::addColumn<QPointF>("press");
        QTest::addColumn<QPointF>("dragTo");
        QTest::addColumn<int>("segments");
        QTest::addColumn<QString>("traced");
        QTest::newRow("left edge is outside") << true << QPointF(250, 300) << QPointF(600, 300) << 0 << "250 300";
        QTest::newRow("bottom-right corner is inside") << true << QPointF(920, 600) << QPointF(900, 580) << 2 << "";
        QTest::newRow("top edge is outside") << true << QPointF(500, 100) << QPointF(500, 300) << 0 << "500 100";
        QTest::newRow("dragged in from outside") << true << QPointF(100, 400) << QPointF(600, 400) << 0 << "100 400";
        QTest::newRow("gallery view draws nothing") << false << QPointF(600, 400) << QPointF(700, 450) << 0 << "600 400";
    }
    void pressesAndStrokes() {
        QFETCH(bool, drawingView);
        QFETCH(QPointF, press);
        QFETCH(QPointF, dragTo);
        QFETCH(int, segments);
        QFETCH(QString, traced);
        Book b;
        if (drawingView) b.choose(3);
        // Drops what choosing the picture may have traced, so that the comparison below sees this
        // one press, drag and release alone.
        b.h.host().trace().clear();
        b.h.press(press.x(), press.y());
        // A stop halfway makes two moves, hence two segments for a stroke that counts: (920, 600)
        // to (910, 590) to (900, 580).
        b.h.move((press.x() + dragTo.x()) / 2, (press.y() + dragTo.y()) / 2);
        b.h.move(dragTo.x(), dragTo.y());
        b.h.release(dragTo.x(), dragTo.y());
        QCOMPARE(b.book->drawingLine->segmentCount(), segments);
        const QStringList expected = traced.isEmpty() ? QStringList{} : QStringList{"OUT", traced};
        QCOMPARE(b.h.trace(), expected);
    }

    void strokeThatLeavesComesBackStraight() {
        Book b;
        b.choose(1);
        b.tapOn(b.book->c2);
        // x = 1000 lies beyond the canvas's right edge at 920, so that move draws nothing and the
        // pen waits at (600, 300). The next point inside is joined from there: one segment to
        // (600, 300), one to (900, 500), whose middle is the pixel (750, 400) looked at below.
        b.stroke({{300, 300}, {600, 300}, {1000, 300}, {900, 500}});
        QCOMPARE(b.book->drawingLine->segmentCount(), 2);
        QCOMPARE(b.book->drawingLine->pen(), QPointF(900, 500));
        b.h.move(700, 200);  // after the release nothing follows the pointer
        QCOMPARE(b.book->drawingLine->segmentCount(), 2);
        const QImage shot = b.h.render();
        QVERIFY(near(shot.pixel(750, 400), kRed));    // the straight way back in
        QVERIFY(!near(shot.pixel(850, 300), kRed));   // nothing drawn along the way out
        // 10 wide with round ends.
        QVERIFY(near(shot.pixel(296, 300), kRed));
        QVERIFY(near(shot.pixel(450, 304), kRed));
        // Half of the width of 10 is 5, so the line through y = 300 covers 304 but not 306. The
        // corner pixel (295, 295) is more than 5 away from the end point (300, 300), though a
        // square end would cover it.
        QVERIFY(!near(shot.pixel(450, 306), kRed));
        QVERIFY(!near(shot.pixel(295, 295), kRed));  // not a square end
    }

    void everyChangeOfViewClears() {
        Book b;
        b.choose(1);
        QCOMPARE(b.backButtons(), 0);
        QVERIFY(!testing::shows(b.book->choose_mc));
        int picture = 1;
        // The two ways from the drawing view to the gallery must behave alike. Each is wrapped as
        // an ObjectPtr to give the list one element type.
        for (const ObjectPtr& control : {ObjectPtr(b.book->gallery_btn), ObjectPtr(b.book->backPaint_btn)}) {
            b.stroke({{400, 300}, {500, 350}});
            QCOMPARE(b.book->drawingLine->segmentCount(), 1);
            b.tapOn(control);
            QCOMPARE(b.book->drawingLine->segmentCount(), 0);
            QCOMPARE(b.book->isChoose, 1.0);
            QVERIFY(testing::shows(b.book->choose_mc));
            QCOMPARE(b.backButtons(), 1);
            QVERIFY(testing::shows(b.book->PaintMenu_BACK));
            // Goes to picture 5 and then 9, so each round has a colour not shown before and a
            // picture left from the last round cannot pass.
            picture += 4;
            b.choose(picture);
            QCOMPARE(b.book->isChoose, 0.0);
            QCOMPARE(b.backButtons(), 0);
            QCOMPARE(b.book->loadfull->scaleX(), 0.95);
            // The stroke of this round began at this very point, so the pixel shows both that the
            // new picture has come in and that the old stroke no longer covers it.
            QVERIFY(near(b.h.pixel(400, 300), pictureColour(picture)));
        }
        // A press elsewhere with the release over a thumbnail chooses too.
        b.tapOn(b.book->gallery_btn);
        const QPointF t = b.book->thumb(2)->bounds(nullptr).center();
        b.h.press(20, 20);
        b.h.release(t.x(), t.y());
        b.h.settle();
        QCOMPARE(b.book->isChoose, 0.0);
        QVERIFY(near(b.h.pixel(400, 300), pictureColour(2)));
    }

    void swatchesSetTheColour() {
        Book b;
        b.choose(1);
        b.tapOn(b.book->c7);
        QCOMPARE(b.book->color, double(0xFFFFFF));
        QCOMPARE(b.book->sc->tint(), std::optional<QColor>(kWhite));
        QVERIFY(!b.book->c7->tint());  // white keeps its own look
        // Drawn across the picture, which reaches down to y = 385 on the root, because a white
        // stroke would not stand out on the blank part of the canvas. The red one at y = 450 lies
        // below the picture.
        b.stroke({{400, 250}, {500, 250}});
        b.tapOn(b.book->c2);
        QCOMPARE(b.book->color, double(0xFF0000));
        QCOMPARE(b.book->sc->tint(), std::optional<QColor>(kRed));
        QCOMPARE(b.book->c4->tint(), std::optional<QColor>(kBlue));
        b.stroke({{400, 450}, {500, 450}});
        const QImage shot = b.h.render();
        QVERIFY(near(shot.pixel(450, 250), kWhite));  // earlier stroke keeps its colour
        QVERIFY(near(shot.pixel(450, 450), kRed));
    }

    void savesTheCanvasAndShowsTheNotice() {
        Book b;
        b.choose(1);
        b.tapOn(b.book->c4);
        b.stroke({{600, 450}, {915, 450}});  // its round end reaches past the canvas
        // Not settled, so the check that the notice is still hidden runs while the save is in
        // flight.
        b.tapOn(b.book->cap_btn, false);
        QVERIFY(b.h.traced("saved!!!!"));
        QVERIFY(!testing::shows(b.book->save_success_mc));  // not before the outcome
        b.h.advance(40);
        QVERIFY(testing::shows(b.book->ok_btn));
        QCOMPARE(b.book->ok_btn->parent(), b.book->save_success_mc.get());
        QCOMPARE(QPointF(b.book->ok_btn->x(), b.book->ok_btn->y()), QPointF(0, 50));
        QCOMPARE(b.book->savesInFlight(), 0);
        QVERIFY(b.book->bmp.isNull());

        QCOMPARE(b.saved().size(), 1);
        const QImage img = b.savedImage(b.saved().first());
        QCOMPARE(img.size(), QSize(670, 500));
        QVERIFY(near(img.pixel(1, 1), kBlack));                 // the picture's corner on the bitmap's
        // The 20 x 20 mark shrinks to 19 x 19 (20 x 0.95), so 17 is within it and 22 is clear of
        // it even with a blurred edge.
        QVERIFY(near(img.pixel(17, 17), kBlack));               // its mark at 0.95: 19 wide
        QVERIFY(near(img.pixel(22, 22), pictureColour(1)));
        QVERIFY(near(img.pixel(375, 280), pictureColour(1)));   // 400 x 300 at 0.95 ends at 380 x 285
        QVERIFY(near(img.pixel(386, 100), kWhite));
        QVERIFY(near(img.pixel(100, 290), kWhite));
        QVERIFY(near(img.pixel(669, 499), kWhite));
        QCOMPARE(qAlpha(img.pixel(669, 499)), 255);
        // The bitmap starts at the canvas's top-left corner (250, 100), so a root point loses that
        // much: (700, 450) becomes (450, 350).
        QVERIFY(near(img.pixel(450, 350), kBlue));               // root (700, 450)
        // x = 667 is 917 on the root, 2 past the stroke's last point at 915, so only the round end
        // can have coloured it.
        QVERIFY(near(img.pixel(667, 350), kBlue));               // its end, at the bitmap's edge

        // OK hides it; a second save shows it again and keeps the first file.
        b.tapOn(b.book->ok_btn);
        QVERIFY(!testing::shows(b.book->save_success_mc));
        b.h.press(585, 350);  // where the notice stood: paints again
        b.h.move(590, 355);
        b.h.release(590, 355);
        // The blue stroke from before the save is still there, and the short one just drawn makes
        // two: neither saving nor OK clears the drawing.
        QCOMPARE(b.book->drawingLine->segmentCount(), 2);
        b.tapOn(b.book->cap_btn, false);
        b.h.advance(40);
        QVERIFY(testing::shows(b.book->save_success_mc));
        QCOMPARE(b.saved().size(), 2);
        // A press on the shown notice is for the notice, not the page.
        b.stroke({{585, 420}, {590, 425}});
        QCOMPARE(b.book->drawingLine->segmentCount(), 2);
    }

    void twoSavesInFlightKeepTheirOwnSnapshots() {
        Book b;
        b.choose(1);
        b.tapOn(b.book->c2);
        b.stroke({{300, 200}, {400, 200}});
        b.tapOn(b.book->cap_btn, false);
        // Kept here because the next save puts another object in latestSave. None of the taps up
        // to the second save settles, or the first outcome would arrive too early.
        auto first = b.book->latestSave;
        b.tapOn(b.book->c4, false);
        b.stroke({{300, 300}, {400, 300}});
        b.tapOn(b.book->cap_btn, false);
        auto second = b.book->latestSave;
        QVERIFY(first && second && first != second);
        QCOMPARE(b.book->savesInFlight(), 2);
        // Bitmap (100, 200) is root (350, 300), the middle of the second stroke. The first
        // snapshot was taken before that stroke, so it must still show the bare picture there.
        QVERIFY(near(b.book->snapshotOf(first.get()).pixel(100, 200), pictureColour(1)));
        QVERIFY(near(b.book->snapshotOf(second.get()).pixel(100, 200), kBlue));

        // Calls the handler directly to fix the order of the outcomes. Only the snapshot of the
        // save passed in may go; `bmp` stays filled until no save is in flight.
        b.book->onAddComplete(*first);  // the first one's outcome, before the second's
        QCOMPARE(b.book->savesInFlight(), 1);
        QVERIFY(b.book->snapshotOf(first.get()).isNull());
        QVERIFY(near(b.book->snapshotOf(second.get()).pixel(100, 200), kBlue));
        QVERIFY(!b.book->bmp.isNull());
        b.h.advance(40);
        QCOMPARE(b.book->savesInFlight(), 0);
        QVERIFY(b.book->bmp.isNull());

        QCOMPARE(b.saved().size(), 2);
        QVERIFY(first->savedPath() != second->savedPath());
        const QImage a(first->savedPath()), c(second->savedPath());
        QVERIFY(near(a.pixel(100, 100), kRed) && near(a.pixel(100, 200), pictureColour(1)));
        QVERIFY(near(c.pixel(100, 100), kRed) && near(c.pixel(100, 200), kBlue));
    }

    void saveThatCannotBeWritten() {
        Book b;
        b.choose(1);
        b.stroke({{300, 200}, {400, 200}});
        // A device without a photo library.
        b.h.host().services().photos->setSupported(false);
        // Without support no save is begun at all: only the trace tells of it, and the number in
        // flight stays at 0.
        b.tapOn(b.book->cap_btn, false);
        QVERIFY(b.h.traced("not support"));
        QVERIFY(!b.h.traced("saved!!!!"));
        QCOMPARE(b.book->savesInFlight(), 0);
        // A folder that cannot be made (its parent is a file).
        b.h.host().services().photos->setSupported(true);
        QFile blocker(b.photos.path() + "/blocker");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // No folder can be made below a plain file, so this save starts but fails. The failure
        // must clean up as a success does, without showing the notice.
        b.h.host().services().photos->setFolder(blocker.fileName() + "/album");
        b.tapOn(b.book->cap_btn, false);
        b.h.advance(40);
        QVERIFY(b.h.traced("photo library:"));
        QVERIFY(!testing::shows(b.book->save_success_mc));
        QCOMPARE(b.book->savesInFlight(), 0);
        QVERIFY(b.book->bmp.isNull());
        // Lists every file, not just *.png, so a half-written or oddly named leftover from either
        // attempt would be noticed.
        QCOMPARE(QDir(b.photos.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"blocker"});
    }

    void noticeOutlastsAChangeOfViewButNotTheVisit() {
        Book b;
        b.choose(2);
        b.tapOn(b.book->cap_btn, false);
        b.h.advance(40);
        QVERIFY(testing::shows(b.book->save_success_mc));
        // Either way between the views, it stays until OK.
        b.tapOn(b.book->gallery_btn);
        QVERIFY(testing::shows(b.book->save_success_mc));
        b.choose(1);
        QCOMPARE(b.book->isChoose, 0.0);
        QVERIFY(testing::shows(b.book->save_success_mc));
        QVERIFY(testing::shows(b.book->ok_btn));

        // A save still in flight when the child leaves and comes straight
        // back lands on the new visit: it shows nothing there.
        b.tapOn(b.book->ok_btn);
        b.tapOn(b.book->cap_btn, false);
        // Leaving and returning without settling keeps the save in flight across both steps, so
        // its outcome comes in during the new visit.
        b.tapOn(b.book->homePaint_btn, false);
        b.app->menus.gotoPAINT_Page({});
        b.h.advance(40);
        QCOMPARE(b.app->currentScene(), QString("Paint_Menu"));
        QVERIFY(!testing::shows(b.book->save_success_mc));
        QVERIFY(!testing::shows(b.book->ok_btn));
        QCOMPARE(b.book->savesInFlight(), 0);
        // Two files: the late save was still written, and only its notice was dropped.
        QCOMPARE(b.saved().size(), 2);
    }

    void leavingTakesTheVisitAway_data() {
        QTest::addColumn<bool>("home");
        QTest::newRow("gallery Back") << false;
        QTest::newRow("drawing view Home") << true;
    }
    void leavingTakesTheVisitAway() {
        QFETCH(bool, home);
        Book b;
        // Held from here on, like the layer and the notice below, so the objects of this visit can
        // be examined after leaving, whatever the book's own members then hold.
        auto back = b.book->PaintMenu_BACK;
        if (home) {
            b.choose(2);
            b.tapOn(b.book->cap_btn, false);
            b.h.advance(40);  // the notice shows
            b.stroke({{300, 300}, {500, 500}});
            b.tapOn(b.book->cap_btn, false);  // a save still in flight when leaving
        }
        auto layer = b.book->drawingLine;
        auto notice = b.book->save_success_mc;
        b.tapOn(home ? ObjectPtr(b.book->homePaint_btn) : ObjectPtr(b.book->PaintMenu_BACK));
        QCOMPARE(b.app->currentScene(), QString("Main_Menu"));
        QVERIFY(!layer->isOnStage());
        QCOMPARE(layer->segmentCount(), 0);
        QVERIFY(!back->isOnStage());
        QVERIFY(!testing::shows(notice));
        QCOMPARE(b.backButtons(), 0);

        // From here the trace shows whether the canvas still listens: a press that reached it
        // outside a drawing view would add "OUT".
        b.h.host().trace().clear();
        b.stroke({{400, 300}, {500, 400}, {600, 300}});
        b.h.advance(40);  // the late save lands
        QCOMPARE(layer->segmentCount(), 0);
        QVERIFY(!testing::shows(notice));
        QVERIFY(!b.h.traced("OUT"));
        QCOMPARE(b.book->savesInFlight(), 0);

        // Back again: as on the first visit, with one set of listeners.
        b.app->menus.gotoPAINT_Page({});
        b.h.settle();
        QCOMPARE(b.book->color, 0.0);
        QCOMPARE(b.book->isChoose, 1.0);
        QCOMPARE(b.book->loadfull->scaleX(), 1.0);
        QCOMPARE(b.backButtons(), 1);
        QVERIFY(!testing::shows(b.book->save_success_mc));
        b.h.host().trace().clear();
        b.h.tap(600, 400);
        // The exact list matters: a second set of listeners left from the first visit would trace
        // the pair twice.
        QCOMPARE(b.h.trace(), (QStringList{"OUT", "600 400"}));
    }

    void stageSettingsHoldFromTheFirstVisit_data() {
        QTest::addColumn<QString>("cpu");
        QTest::newRow("ARM") << "ARM";
        QTest::newRow("x86") << "x86";
    }
    void stageSettingsHoldFromTheFirstVisit() {
        QFETCH(QString, cpu);
        testing::Harness h{fixtureTree()};
        plat::Stage& s = h.stage();
        s.setCpuArchitecture(cpu);
        s.setInDesktopWindow(true);
        auto app = startApp(h.host());
        // Taken as a baseline, since until the colouring book is first opened neither other
        // screens nor a resize may alter these settings or run its layout step.
        const auto align = s.align();
        const auto quality = s.quality();
        app->menus.gotoGAME_Page({});
        app->menus.gotoBackGameMenu_Page({});
        s.setOutputSize({800, 600});
        QCOMPARE(s.align(), align);
        QCOMPARE(s.quality(), quality);
        QCOMPARE(s.displayState(), plat::DisplayState::Normal);
        QCOMPARE(app->paint.layoutsRun(), 0);

        const auto full = cpu == "ARM" ? plat::DisplayState::FullScreen : plat::DisplayState::Normal;
        // The second visit checks that entering again changes nothing. In each, the settings are
        // read right after leaving (step 0), on the game page (step 1) and after going back from
        // it (step 2).
        for (int visit = 0; visit < 2; ++visit) {
            app->menus.gotoPAINT_Page({});
            app->paint.gotoHome_Gallery({});
            for (int step = 0; step < 3; ++step) {
                if (step == 1) app->menus.gotoGAME_Page({});
                if (step == 2) app->menus.gotoBackGameMenu_Page({});
                QCOMPARE(s.align(), plat::StageAlign::TopLeft);
                QCOMPARE(s.quality(), plat::Quality::Low);
                QCOMPARE(s.scaleMode(), plat::ScaleMode::StretchToFit);
                QCOMPARE(s.displayState(), full);
            }
        }
        // Every resize runs the layout step once, whatever screen shows.
        s.setDisplayState(plat::DisplayState::Normal);
        // Read after the display state is set back, so that only the resize below is counted. An
        // increase of exactly 1 after two visits also shows that the second visit added no second
        // listener.
        const int runs = app->paint.layoutsRun();
        s.setOutputSize({1280, 800});
        QCOMPARE(app->paint.layoutsRun(), runs + 1);
        // The layout step puts the display state back: on ARM the resize returns the stage to full
        // screen from the Normal set above, on x86 it stays Normal.
        QCOMPARE(s.displayState(), full);
    }
};

// Supplies main(), which runs the private slots in order, those with a _data partner once per row.
// The .moc include has to follow the class, because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(PaintTest)
#include "test_paint.moc"
