// A stage-sized backdrop follows its size: its art is drawn again for a new
// size (and only then when it is kept per size), its resize hook runs once
// per real change, and it takes the pointer only when asked to.
#include "harness.h"

#include <QPainter>

using namespace plat;

namespace {
class Sky : public Backdrop {
public:
    explicit Sky(bool kept) {
        setKeptPerSize(kept);
        setTakesPointer(kept);
    }
    mutable int paints = 0;
    int resizes = 0;
    QColor colour = Qt::darkCyan;

protected:
    void paintBackdrop(QPainter& p) const override {
        ++paints;
        p.fillRect(QRectF(0, 0, backdropWidth(), backdropHeight()), colour);
    }
    void resized() override { ++resizes; }
};
}  // namespace

class BackdropTest : public QObject {
    Q_OBJECT
private slots:
    void followsItsSize_data() {
        QTest::addColumn<bool>("kept");
        QTest::newRow("painted each time") << false;
        QTest::newRow("kept per size") << true;
    }
    void followsItsSize() {
        QFETCH(bool, kept);
        testing::Harness h;
        auto sky = std::make_shared<Sky>(kept);
        sky->setWidth(600);
        sky->setHeight(400);
        QCOMPARE(sky->resizes, 2);
        h.stage().top()->addChild(sky);
        h.render();
        h.render();
        QCOMPARE(sky->paints, kept ? 1 : 2);
        QCOMPARE(h.pixel(590, 390), QColor(Qt::darkCyan).rgb());
        QVERIFY(h.pixel(700, 500) != QColor(Qt::darkCyan).rgb());

        // The same size again changes nothing; a new one is drawn afresh.
        sky->setWidth(600);
        sky->setHeight(400);
        QCOMPARE(sky->resizes, 2);
        sky->setWidth(900);
        sky->setHeight(700);
        QCOMPARE(sky->resizes, 4);
        const int before = sky->paints;
        QCOMPARE(h.pixel(890, 690), QColor(Qt::darkCyan).rgb());
        QCOMPARE(sky->paints, before + 1);

        QCOMPARE(h.hitAt(800, 600) == sky.get(), kept);
    }
};

QTEST_MAIN(BackdropTest)
#include "test_backdrop.moc"
