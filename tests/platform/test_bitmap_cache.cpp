// Objects kept as bitmaps look as they do painted directly, are copied while
// only their place changes, and are painted again when what they show
// changes.
#include "harness.h"

#include <QPainter>

using namespace plat;

namespace {
// Counts how often its content is painted.
class Counting : public DisplayObject {
public:
    mutable int paints = 0;
    QColor colour = Qt::darkGreen;
    QRectF localBounds() const override { return QRectF(0, 0, 40, 30); }
    QRectF ownPaintBounds() const override { return localBounds(); }
    void paintContent(QPainter& p) const override {
        ++paints;
        p.fillRect(localBounds(), colour);
    }
    void recolour(QColor c) {
        willChange();
        colour = c;
    }
};

QImage gradient(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgba(x * 255 / w, y * 255 / h, 128, 255));
    return img;
}

// A little of everything: a picture, antialiased vector art with
// overlapping translucent fills, text, and a turned child.
std::shared_ptr<Container> scene() {
    auto c = std::make_shared<Container>();
    auto pic = std::make_shared<Picture>(gradient(60, 40));
    pic->setPos(5, 5);
    c->addChild(pic);
    auto d = std::make_shared<Drawing>();
    d->lineStyle(3, Qt::black);
    d->beginFill(QColor(0xF3, 0x9A, 0x3D));
    d->drawEllipse(20, 20, 80, 60);
    d->endFill();
    d->noLine();
    d->beginFill(QColor(0xFF, 0x7E, 0x9D), 0.55);
    d->drawCircle(70, 40, 25);
    d->endFill();
    d->lineStyle(5, Qt::blue, 0.7);
    d->moveTo(0, 90);
    d->lineTo(120, 70);
    c->addChild(d);
    auto t = std::make_shared<TextField>();
    TextFormat f;
    f.size = 18;
    f.bold = true;
    f.color = QColor(0x7A, 0x2E, 0xC4);
    t->setFormat(f);
    t->setText(QStringLiteral("Hello!"));
    t->setPos(10, 95);
    t->setName(QStringLiteral("label"));
    c->addChild(t);
    auto turned = std::make_shared<Picture>(gradient(30, 30));
    turned->setPos(110, 20);
    turned->setRotation(30);
    c->addChild(turned);
    return c;
}

int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                              std::abs(qBlue(pa) - qBlue(pb))});
        }
    return worst;
}
}  // namespace

class BitmapCacheTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsPaintedDirectly_data() {
        QTest::addColumn<QSize>("output");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("alpha");
        QTest::newRow("design size") << QSize(1024, 768) << 1.0 << 1.0;
        QTest::newRow("scaled object") << QSize(1024, 768) << 2.3 << 1.0;
        QTest::newRow("window at twice the design size") << QSize(2048, 1536) << 1.0 << 1.0;
        QTest::newRow("half transparent") << QSize(1024, 768) << 1.0 << 0.5;
    }
    void looksAsPaintedDirectly() {
        QFETCH(QSize, output);
        QFETCH(double, scale);
        QFETCH(double, alpha);
        testing::Harness h;
        // A backdrop, so that blending over something shows.
        auto back = std::make_shared<Drawing>();
        back->beginFill(QColor(0x87, 0xCE, 0xEB));
        back->drawRect(0, 0, 1024, 768);
        h.stage().top()->addChild(back);
        auto c = scene();
        // Bitmaps are drawn at whole device pixels: placed on them, they
        // look as painted directly.
        c->setPos(100, 60);
        c->setScale(scale);
        // Children that overlap would show through each other under a group
        // opacity; alone, a translucent object looks the same either way.
        if (alpha < 1) {
            c->removeChildren();
            auto pic = std::make_shared<Picture>(gradient(60, 40));
            c->addChild(pic);
        }
        c->setAlpha(alpha);
        h.stage().top()->addChild(c);
        const QImage direct = h.stage().renderImage(output);
        c->setCacheAsBitmap(true);
        const QImage cached = h.stage().renderImage(output);
        const QImage again = h.stage().renderImage(output);  // from the bitmap
        // Blending in a layer first rounds differently by a level at most.
        QVERIFY(largestDifference(direct, cached) <= 1);
        QVERIFY(largestDifference(direct, again) <= 1);
    }

    void copiedWhileMovedAndPaintedAgainOnChange() {
        testing::Harness h;
        auto holder = std::make_shared<Container>();
        auto inner = std::make_shared<Container>();
        auto counting = std::make_shared<Counting>();
        inner->addChild(counting);
        holder->addChild(inner);
        holder->setCacheAsBitmap(true);
        holder->setPos(100, 100);
        h.stage().top()->addChild(holder);
        h.render();
        QCOMPARE(counting->paints, 1);

        // Moved, faded or hidden and shown: the same bitmap, in its new place.
        holder->setPos(300, 200);
        holder->setAlpha(0.5);
        holder->setAlpha(1);
        holder->setVisible(false);
        holder->setVisible(true);
        QCOMPARE(h.pixel(310, 210), QColor(Qt::darkGreen).rgb());
        QCOMPARE(h.pixel(110, 110), qRgb(255, 255, 255));
        QCOMPARE(counting->paints, 1);

        struct Step {
            const char* what;
            std::function<void()> change;
            QPoint at;
            QColor want;
        };
        const std::vector<Step> steps{
            {"content of a child deep inside", [&] { counting->recolour(Qt::magenta); }, {310, 210}, Qt::magenta},
            {"a child moved", [&] { inner->setX(50); }, {360, 210}, Qt::magenta},
            {"a child added", [&] {
                 QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
                 img.fill(Qt::cyan);
                 auto p = std::make_shared<Picture>(img);
                 p->setName("dot");
                 inner->addChild(p);
             }, {355, 205}, Qt::cyan},
            {"a picture changed", [&] {
                 QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
                 img.fill(Qt::yellow);
                 as<Picture>(inner->childByName("dot"))->setImage(img);
             }, {355, 205}, Qt::yellow},
            {"a child removed", [&] { inner->removeChild(inner->childByName("dot")); }, {355, 205}, Qt::magenta},
            {"a child hidden", [&] { counting->setVisible(false); }, {360, 210}, Qt::white},
            {"a child shown", [&] { counting->setVisible(true); }, {360, 210}, Qt::magenta},
            {"tinted", [&] { holder->setTint(QColor(Qt::red)); }, {360, 210}, Qt::red},
        };
        int paints = counting->paints;
        for (const Step& s : steps) {
            s.change();
            QVERIFY2(h.pixel(s.at.x(), s.at.y()) == s.want.rgb(), s.what);
            h.render();  // nothing changed since: the bitmap is used again
            if (counting->visible()) {
                QVERIFY2(counting->paints == paints + 1, s.what);
                paints = counting->paints;
            }
        }
        // A change of scale paints it again, at the new scale.
        holder->setTint(std::nullopt);
        h.render();
        paints = counting->paints;
        holder->setScale(2);
        QCOMPARE(h.pixel(300 + 2 * 50 + 75, 200 + 55), QColor(Qt::magenta).rgb());
        QCOMPARE(counting->paints, paints + 1);
        // Off the stage too: a change made while away shows on return.
        holder->removeFromParent();
        counting->recolour(Qt::darkBlue);
        h.stage().top()->addChild(holder);
        QCOMPARE(h.pixel(310 + 100, 210), QColor(Qt::darkBlue).rgb());
    }

    // Turned back and forth through a few angles, it is painted once per
    // angle when it keeps that many bitmaps, and at every turn when not.
    void keepsABitmapPerAngle_data() {
        QTest::addColumn<int>("variants");
        QTest::addColumn<int>("paints");  // after three rounds through three angles
        QTest::newRow("one bitmap") << 1 << 9;
        QTest::newRow("two bitmaps for three angles") << 2 << 9;
        QTest::newRow("a bitmap per angle") << 3 << 3;
        QTest::newRow("more than needed") << 8 << 3;
    }
    void keepsABitmapPerAngle() {
        QFETCH(int, variants);
        QFETCH(int, paints);
        testing::Harness h;
        auto wing = std::make_shared<Counting>();
        wing->setCacheAsBitmap(true);
        wing->setBitmapVariants(variants);
        wing->setPos(200, 200);
        h.stage().top()->addChild(wing);
        const double angles[] = {0, 30, 60};
        std::vector<QImage> first;
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < 3; ++i) {
                wing->setRotation(angles[i]);
                const QImage img = h.render();
                if (round == 0)
                    first.push_back(img);
                else
                    QVERIFY(largestDifference(img, first[i]) == 0);
            }
        QCOMPARE(wing->paints, paints);

        // A change to what it shows drops every angle's bitmap.
        wing->recolour(Qt::magenta);
        for (double a : angles) {
            wing->setRotation(a);
            h.render();
        }
        QCOMPARE(wing->paints, paints + 3);
        wing->setRotation(0);
        QCOMPARE(h.pixel(210, 210), QColor(Qt::magenta).rgb());
    }
};

QTEST_MAIN(BitmapCacheTest)
#include "test_bitmap_cache.moc"
