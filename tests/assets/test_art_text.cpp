// The outlined labels of the generated buttons and titles: every letter is
// filled right through, also where the font builds it of overlapping parts
// (the bar of a "t", the diagonal of an "N", the joins of a "W").
#include "art.h"
#include "glyph_holes.h"
#include "harness.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QTest>

class TestArtText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        for (const char* f : {"Quicksand-Bold.ttf", "Andika-Bold.ttf"})
            QVERIFY(QFontDatabase::addApplicationFont(testing::assetDir() + "/Library/fonts/" + f) >= 0);
    }

    void lettersHaveNoHoles_data() {
        QTest::addColumn<int>("face");
        QTest::addColumn<QString>("word");
        for (const QString w : {"New", "Words", "Start", "Restart", "elephant", "watermelon", "Spell the Word"}) {
            QTest::addRow("rounded %s", qPrintable(w)) << int(art::Face::Rounded) << w;
            QTest::addRow("english %s", qPrintable(w)) << int(art::Face::English) << w;
        }
    }
    void lettersHaveNoHoles() {
        QFETCH(int, face);
        QFETCH(QString, word);
        const art::Face f = art::Face(face);
        QImage img(1000, 200, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter p(&img);
            art::setupPainter(p);
            art::TextStyle st;
            st.face = f;
            st.size = 110;
            st.fill = art::kWhite;
            st.outline = 5;
            art::text(p, QRectF(0, 0, img.width(), img.height()), word, st);
        }
        QPainterPath glyphs;
        glyphs.addText(0, 0, art::font(f, 110), word);
        const auto holes = testing::holesInLetter(img, glyphs);
        if (!holes.isEmpty()) img.save(QStringLiteral("holes-%1.png").arg(QString(QTest::currentDataTag()).replace(' ', '-')));
        QVERIFY2(holes.isEmpty(), qPrintable(QStringLiteral("%1 pixels inside the letters show no fill, first at (%2, %3)")
                                                 .arg(holes.size()).arg(holes.value(0).x()).arg(holes.value(0).y())));
    }
};

QTEST_MAIN(TestArtText)
#include "test_art_text.moc"
