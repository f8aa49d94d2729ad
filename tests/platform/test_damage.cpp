// The window paints again only the area that changed. Painting just that
// area over the last frame must give exactly the picture a full repaint gives,
// whatever changed.
#include "harness.h"

#include <QPainter>
#include <random>

using namespace plat;

namespace {
// With transparentCorner, the top left third each way is cleared: 20 by 10 pixels of a 60 by 30
// picture. What lies behind shows there, so a repaint has to bring that back as well.
QImage art(int w, int h, QColor c, bool transparentCorner) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    if (transparentCorner)
        for (int y = 0; y < h / 3; ++y)
            for (int x = 0; x < w / 3; ++x) img.setPixel(x, y, 0);
    return img;
}
// Pixels further apart than antialiasing under a clip can make them.
int staleArea(const QImage& a, const QImage& b) {
    // Counts pixels by their largest colour channel difference, leaving alpha out. Both images
    // must have the same size, since the loops go by a alone.
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                    std::abs(qBlue(pa[x]) - qBlue(pb[x]))});
            // Red 200 against 168 differs by 32 and still passes; 200 against 167 counts as stale.
            if (d > 32) ++n;
        }
    }
    return n;
}
}  // namespace

class DamageTest : public QObject {
    Q_OBJECT
private slots:
    void partialRepaintMatchesFullRepaint_data() {
        QTest::addColumn<QSize>("output");
        QTest::newRow("design size") << QSize(1024, 768);
        // Scales by 1.5625 across and about 1.17 down, so damage edges often fall between output
        // pixels.
        QTest::newRow("stretched") << QSize(1600, 900);
    }
    void partialRepaintMatchesFullRepaint() {
        QFETCH(QSize, output);
        testing::Harness h;
        Stage& stage = h.stage();
        stage.setScaleMode(ScaleMode::StretchToFit);
        stage.setOutputSize(output);
        // The fixed seed repeats the same changes on every run of a build, so a failing step
        // number can be reached again.
        std::mt19937 rng(7);
        // Both ends are included: rnd(0, 3) can give four values.
        auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };

        std::vector<ObjectPtr> all;
        std::vector<std::shared_ptr<Container>> containers{stage.top()};
        std::vector<std::shared_ptr<TextField>> texts;
        std::vector<std::shared_ptr<Drawing>> drawings;
        auto clip = std::make_shared<Clip>(4);
        auto dot = std::make_shared<Picture>(art(30, 30, Qt::darkGreen, false));
        clip->addChild(dot);
        // Changing frame moves the dot without any call on it from the test: frame 3 puts it at
        // 75, 30 inside the clip.
        clip->setFrameArt([dot](Clip&, int f) { dot->setPos(f * 25, f * 10); });
        clip->setPos(600, 500);
        stage.top()->addChild(clip);
        auto addSomething = [&] {
            // Chosen before a new container joins the list, so a container cannot be put into
            // itself.
            auto into = containers[rnd(0, int(containers.size()) - 1)];
            ObjectPtr o;
            switch (rnd(0, 3)) {
            case 0: o = std::make_shared<Picture>(art(rnd(20, 200), rnd(20, 200), QColor::fromHsv(rnd(0, 359), 200, 230), rnd(0, 1))); break;
            case 1: {
                auto t = std::make_shared<TextField>();
                TextFormat f;
                f.size = rnd(12, 60);
                f.color = Qt::darkBlue;
                t->setFormat(f);
                t->setBox(rnd(40, 200), rnd(20, 60));
                t->setText("Hello แมว");
                texts.push_back(t);
                o = t;
                break;
            }
            case 2: {
                auto d = std::make_shared<Drawing>();
                d->lineStyle(rnd(1, 20), Qt::red);
                d->moveTo(rnd(0, 100), rnd(0, 100));
                d->lineTo(rnd(0, 200), rnd(0, 200));
                drawings.push_back(d);
                if (rnd(0, 1)) d->setCached(true);
                o = d;
                break;
            }
            default: {
                auto c = std::make_shared<Container>();
                c->addChild(std::make_shared<Picture>(art(60, 40, Qt::magenta, false)));
                containers.push_back(c);
                o = c;
            }
            }
            o->setPos(rnd(-50, 1000), rnd(-50, 740));
            into->addChild(o);
            all.push_back(o);
        };
        for (int i = 0; i < 25; ++i) addSomething();

        QImage shown = stage.renderImage(output);
        // Drops the damage from building the scene, which the picture above already shows. The
        // first step then reports its own changes alone.
        stage.takeDamage(nullptr);
        for (int step = 0; step < 300; ++step) {
            const int changes = rnd(1, 4);
            for (int c = 0; c < changes; ++c) {
                // Removed objects stay in this list, which keeps them alive, so later changes also
                // hit objects that are off the stage.
                ObjectPtr o = all.empty() ? nullptr : all[rnd(0, int(all.size()) - 1)];
                switch (rnd(0, 12)) {
                case 0: if (o) o->setPos(o->x() + rnd(-80, 80), o->y() + rnd(-80, 80)); break;
                case 1: if (o) o->setScale(rnd(5, 20) / 10.0); break;
                case 2: if (o) o->setRotation(rnd(-30, 30)); break;
                case 3: if (o) o->setAlpha(rnd(2, 10) / 10.0); break;
                case 4: if (o) o->setVisible(!o->visible()); break;
                case 5: if (o) o->setTint(rnd(0, 1) ? std::optional<QColor>(QColor(Qt::yellow)) : std::nullopt); break;
                case 6: addSomething(); break;
                case 7: if (o) o->removeFromParent(); break;
                case 8: if (!texts.empty()) texts[rnd(0, int(texts.size()) - 1)]->setText(QString(rnd(0, 30), QChar(u'W'))); break;
                case 9: if (!drawings.empty()) { auto d = drawings[rnd(0, int(drawings.size()) - 1)]; d->lineTo(rnd(-100, 300), rnd(-100, 300)); } break;
                case 10: if (!drawings.empty()) drawings[rnd(0, int(drawings.size()) - 1)]->clear(); break;
                case 11: clip->gotoAndStop(rnd(1, 4)); break;
                // Nothing moves here, but the stacking order changes, so overlapping parts look
                // different and need painting.
                default: if (o && o->parent()) o->parent()->addChild(o); break;  // to the top
                }
            }
            QRectF damage;
            // True means the whole picture must be painted. False with an empty rectangle leaves
            // shown as it was, so a change that failed to report its damage is caught by the
            // comparison below.
            const bool full = stage.takeDamage(&damage);
            if (full) {
                shown = stage.renderImage(output);
            } else if (!damage.isEmpty()) {
                QPainter p(&shown);
                // Damage is in stage units and the clip in output pixels. At a scale of 1.5625, an
                // area from 100 to 200 maps to 156.25 to 312.5, is rounded outward to 156 to 313,
                // and the margin makes it 153 to 316.
                p.setClipRect(stage.viewTransform().mapRect(damage).toAlignedRect().adjusted(-3, -3, 3, 3));
                stage.render(p, output);
            }
            const QImage expected = stage.renderImage(output);
            // One stale pixel is enough. QFAIL returns from the test, so the saved pictures show
            // the first step that went wrong.
            if (staleArea(shown, expected) > 0) {
                shown.save("/tmp/damage-partial.png");
                expected.save("/tmp/damage-full.png");
                QFAIL(qPrintable(QString("step %1: the partial repaint differs (see /tmp/damage-*.png)").arg(step)));
            }
            shown = expected;  // antialiasing rounding must not add up over the steps
        }
    }
};

// The scene draws text, and fonts need a GUI application, which this main creates.
QTEST_MAIN(DamageTest)
#include "test_damage.moc"
