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

// The field drawn at (20, 10 + dy) on a clear picture wider than its box.
QImage render(const plat::TextField& t, double dy = 0) {
    QImage img(240, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(20, 10 + dy);
    plat::paintObject(p, t);
    return img;
}

// The text in `px` type, unfitted in a box of `width`, on the baseline of
// the 12 px type.
QImage plain(const QString& text, int px, double width) {
    auto t = field(text, 0);
    plat::TextFormat f = t->format();
    f.size = px;
    t->setFormat(f);
    t->setBox(width, 20);
    QFont full = t->qfont(), small = t->qfont();
    full.setPixelSize(12);
    return render(*t, QFontMetricsF(full).ascent() - QFontMetricsF(small).ascent());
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
            << QStringLiteral("Thiruvananthapuram, India") << false;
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
        // In its full size type the text is wider than the box.
        QVERIFY(QFontMetricsF(field(text, 0)->qfont()).horizontalAdvance(text) > 143);
        QCOMPARE(fitted->text(), text);
        // Cut only when even the smallest type is too wide; else whole, in
        // the largest type that fits.
        QFont smallest = fitted->qfont();
        smallest.setPixelSize(10);
        QCOMPARE(QFontMetricsF(smallest).horizontalAdvance(text) > 143, cut);
        const QImage drawn = render(*fitted);
        if (!cut) {
            QVERIFY(drawn == plain(text, 11, 400) || drawn == plain(text, 10, 400));
        } else {
            // The smallest type, and not merely cut off by the box: its end
            // is the ellipsis.
            QCOMPARE(drawn.copy(0, 0, 120, 40), plain(text, 10, 400).copy(0, 0, 120, 40));
            QVERIFY(drawn != plain(text, 10, 147));
        }
        QVERIFY(fitted->ownPaintBounds().right() <= 147 + 12 * 0.25 + 2 + 1);
    }

    // Wrapped text fits by its lines: as many as the box holds are drawn as
    // they are; more take smaller type and stay inside the box's height.
    void wrappedTextFitsItsHeight() {
        const auto wrapped = [](const QString& text, double smallest) {
            auto t = field(text, smallest);
            t->setBox(142, 50);
            t->setWordWrap(true);
            return t;
        };
        const auto inkRows = [](const QImage& img) {
            int last = -1;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (qAlpha(img.pixel(x, y)) > 0) last = y;
            return last - 10;
        };
        const auto tall = [](const plat::TextField& t) {
            QImage img(240, 120, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            p.translate(20, 10);
            plat::paintObject(p, t);
            return img;
        };
        const QString two = QStringLiteral("San Juan Capistrano, United States");
        QCOMPARE(tall(*wrapped(two, 8)), tall(*wrapped(two, 0)));
        const QString many = QStringLiteral("Llanfairpwllgwyngyll gogerychwyrndrobwll llantysilio gogogoch, United Kingdom");
        QVERIFY(inkRows(tall(*wrapped(many, 0))) > 50);
        const auto fitted = wrapped(many, 8);
        QVERIFY2(inkRows(tall(*fitted)) < 50, qPrintable(QString::number(inkRows(tall(*fitted)))));
        QCOMPARE(fitted->text(), many);
    }
};

QTEST_MAIN(TextFieldTest)
#include "test_textfield.moc"
