// A text field that shrinks its type to fit: text that fits is drawn exactly
// as without it, a longer one stays inside its box in smaller type and, past
// the smallest, ends in "…"; the text itself is never cut.
#include "display.h"

#include <QPainter>
#include <QTest>

namespace {

std::shared_ptr<plat::TextField> field(const QString& text, double smallest) {
    auto t = std::make_shared<plat::TextField>();
    plat::TextFormat f;
    f.size = 12;
    f.color = Qt::white;
    t->setFormat(f);
    t->setBox(147, 20);
    t->setShrinkToFit(smallest);
    t->setText(text);
    return t;
}

// The field drawn at (20, 10) on a clear picture wider than its box.
QImage render(const plat::TextField& t) {
    QImage img(240, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(20, 10);
    plat::paintObject(p, t);
    return img;
}

// Columns with ink, in the field's own coordinates.
std::pair<int, int> inkColumns(const QImage& img) {
    int first = img.width(), last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first - 20, last - 20};
}

}  // namespace

class TextFieldTest : public QObject {
    Q_OBJECT

private slots:
    void textThatFitsIsDrawnAsItIs() {
        const QString place = QStringLiteral("Bangkok, Thailand");
        QCOMPARE(render(*field(place, 10)), render(*field(place, 0)));
    }

    void longerTextStaysInsideItsBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        QTest::newRow("a little too long: smaller type")
            << QStringLiteral("Phra Nakhon Si Ayutthaya, Thailand") << false;
        QTest::newRow("far too long: ends in an ellipsis")
            << QStringLiteral("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch, United Kingdom") << true;
    }
    void longerTextStaysInsideItsBox() {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        const auto fitted = field(text, 10);
        const auto [first, last] = inkColumns(render(*fitted));
        QVERIFY2(first >= 0 && last < 147, qPrintable(QStringLiteral("ink from %1 to %2").arg(first).arg(last)));
        // It uses the room it has: no shrinking further than needed.
        QVERIFY2(last > 147 * 0.8, qPrintable(QStringLiteral("ink ends at %1").arg(last)));
        // Unfitted, the same text runs out of the box.
        QVERIFY(inkColumns(render(*field(text, 0))).second >= 147);
        QCOMPARE(fitted->text(), text);
        // Cut only when even the smallest type is too wide.
        QFont smallest = fitted->qfont();
        smallest.setPixelSize(10);
        QCOMPARE(QFontMetricsF(smallest).horizontalAdvance(text) > 143, cut);
        QVERIFY(fitted->ownPaintBounds().right() <= 147 + 12 * 0.25 + 2 + 1);
    }
};

QTEST_MAIN(TextFieldTest)
#include "test_textfield.moc"
