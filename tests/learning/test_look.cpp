// How the screens look, whatever came before: the spelled words of the word
// view are filled right through, and a visit to the colouring book (which
// sets the stage's low quality for good) changes no picture and no text on
// the other screens; only the strokes drawn there go without smoothing.
#include "app.h"
#include "glyph_holes.h"
#include "harness.h"

#include <QPainter>

using namespace learning;

namespace {

struct App {
    testing::Harness h;
    std::shared_ptr<LearningApp> app = startApp(h.host());
    App() { h.settle(); }

    // The colouring book's gallery and back to the main menu.
    void visitColouring() {
        app->menus.gotoPAINT_Page({});
        h.settle();
        h.frames(3);
        app->paint.gotoBackPaintMenu_Page({});
        h.settle();
    }
    // Shows a screen from the main menu and renders it in a window's size.
    QImage look(const QString& screen) {
        if (screen == "vocabulary list") {
            app->menus.gotoWORD_Page({});
        } else if (screen == "matching start page") {
            app->menus.gotoGAME_Page({});
            h.settle();
            app->menus.gotoMATCHING_Page({});
        }
        h.settle();
        h.frames(7);
        const QImage img = h.stage().renderImage(QSize(1280, 800));
        // Home again, the way a child goes.
        if (screen == "vocabulary list") app->vocab.goBackMainVocab({});
        if (screen == "matching start page") app->matching.gotoHome_Matching_StartPage({});
        h.settle();
        return img;
    }
};

}  // namespace

class TestLook : public QObject {
    Q_OBJECT
private slots:
    void spelledWordsHaveNoHoles_data() {
        QTest::addColumn<int>("word");
        for (int n : {5, 9, 19, 20}) QTest::addRow("word %d", n) << n;  // elephant, ice cream, watermelon, zebra
    }
    void spelledWordsHaveNoHoles() {
        QFETCH(int, word);
        App a;
        auto spelled = plat::as<plat::Container>(a.h.host().symbols().make(QStringLiteral("text%1").arg(word, 2, 10, QChar('0'))));
        QVERIFY(spelled);
        QFont font;
        font.setFamilies(a.h.stage().defaultFontFamilies());
        font.setBold(true);
        font.setPixelSize(100);
        const QString letters = QString(vocabWord(word).english).remove(' ');
        int index = 0;
        for (const auto& child : spelled->children()) {
            auto holder = plat::as<plat::Container>(child);
            if (!holder || holder->children().empty()) continue;
            const plat::DisplayObject& letter = *holder->children().front();
            // The letter alone, upright, at the size it is seen.
            const QRectF b = letter.localBounds();
            QImage img(QSize(int(b.width() * 4) + 20, int(b.height() * 4) + 20), QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            plat::drawInto(img, letter, QTransform::fromTranslate(10, 10).scale(4, 4).translate(-b.x(), -b.y()));
            QPainterPath glyph;
            glyph.addText(0, 0, font, letters.mid(index, 1));
            const auto holes = testing::holesInLetter(img, glyph, 3);
            QVERIFY2(holes.isEmpty(), qPrintable(QStringLiteral("letter %1 of %2: %3 pixels without fill")
                                                     .arg(index).arg(letters).arg(holes.size())));
            ++index;
        }
        QCOMPARE(index, letters.size());
    }

    void colouringVisitChangesNoOtherScreen_data() {
        QTest::addColumn<QString>("screen");
        for (const char* s : {"main menu", "vocabulary list", "matching start page"}) QTest::newRow(s) << QString(s);
    }
    void colouringVisitChangesNoOtherScreen() {
        QFETCH(QString, screen);
        App a;
        const QImage before = a.look(screen);
        a.visitColouring();
        QCOMPARE(a.h.stage().quality(), plat::Quality::Low);
        const QImage after = a.look(screen);
        int differ = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) differ += before.pixel(x, y) != after.pixel(x, y);
        if (differ) {
            before.save(QStringLiteral("look-before-%1.png").arg(screen).replace(' ', '-'));
            after.save(QStringLiteral("look-after-%1.png").arg(screen).replace(' ', '-'));
        }
        QCOMPARE(differ, 0);
    }

    void liveStrokesGoWithoutSmoothingInLowQuality() {
        App a;
        a.h.stage().setQuality(plat::Quality::Low);
        auto stroke = std::make_shared<plat::Drawing>();
        stroke->setLiveStrokes(true);
        stroke->lineStyle(9, QColor(0xFF, 0, 0));
        stroke->moveTo(100, 100);
        stroke->lineTo(600, 333);
        const QImage without = a.h.stage().renderImage(QSize(1280, 800));
        a.app->addChild(stroke);
        const QImage img = a.h.stage().renderImage(QSize(1280, 800));
        // Every pixel the stroke changes takes the stroke's colour: none is
        // blended with what lies beneath at its edge.
        int red = 0, blended = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                if (c == without.pixel(x, y)) continue;
                if (c == qRgb(0xFF, 0, 0)) ++red;
                else ++blended;
            }
        QVERIFY(red > 2000);
        QCOMPARE(blended, 0);
    }

    // The window paints again only what changed. Over a whole loop of the
    // main menu's owl (bob, blinks, both waves with their bubbles), painting
    // just that over the last frame gives the picture a full repaint gives;
    // and the frames in which nothing of it moves on screen paint nothing.
    void movingOwlRepaintsOnlyWhatChanged() {
        App a;
        plat::Stage& stage = a.h.stage();
        const QSize output(1280, 800);
        stage.setOutputSize(output);
        QImage shown = stage.renderImage(output);
        stage.takeDamage(nullptr);
        int still = 0;
        for (int frame = 0; frame < Menus::kMascotFrames + 5; ++frame) {
            a.h.frames(1);
            QRectF damage;
            if (stage.takeDamage(&damage)) {
                shown = stage.renderImage(output);
                continue;
            }
            if (damage.isEmpty()) {
                ++still;
            } else {
                QPainter p(&shown);
                p.setClipRect(stage.viewTransform().mapRect(damage).toAlignedRect().adjusted(-3, -3, 3, 3));
                stage.render(p, output);
            }
            const QImage expected = stage.renderImage(output);
            int stale = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x) stale += expected.pixel(x, y) != shown.pixel(x, y);
            if (stale) {
                shown.save(QStringLiteral("owl-partial.png"));
                expected.save(QStringLiteral("owl-full.png"));
            }
            QVERIFY2(stale == 0, qPrintable(QStringLiteral("frame %1: %2 pixels differ").arg(frame).arg(stale)));
        }
        QVERIFY(still > 20);
    }
};

QTEST_MAIN(TestLook)
#include "test_look.moc"
