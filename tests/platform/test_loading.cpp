// Loading pictures and lists from the asset tree.
#include "harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace plat;

// Loads pictures and lists from a temporary asset tree and checks what arrives, what is kept in
// the cache and what is refused. The shared tree is filled once in initTestCase and then only
// read; tests that change files make a tree of their own. Most requests go through a
// testing::Harness, which either settles all loads or, with auto-settle off, delivers them one by
// one in the order the test picks. The cache and the XML parser are also tested by themselves.
class LoadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Lies beside the asset tree, so that a path or a link can lead to a real file that must not
    // be loaded.
    QTemporaryDir outside;

    void write(const QString& rel, const QByteArray& data) {
        const QString path = dir.path() + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Encodes in memory a picture of one colour; the tests tell such pictures apart by their size
    // alone.
    QByteArray png(int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(Qt::green);
        QByteArray b;
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return b;
    }

private slots:
    void initTestCase() {
        write("a/one.png", png(30, 20));
        write("a/two.png", png(40, 10));
        const QByteArray whole = png(50, 50);
        // Half a PNG still begins with the right signature, so it is the decoding that fails and
        // not the recognition.
        write("bad/truncated.png", whole.left(whole.size() / 2));
        write("bad/text.jpg", "this is not a picture");
        // Holds a byte order mark, a line break between rows, and a tab and a double space between
        // attributes, for xmlWithBomAndFreeWhitespace.
        write("list.xml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><GALLERY><QUIZ Q=\"a\" P=\"x\"/>\n<QUIZ\tQ=\"b\"  P=\"y\"/></GALLERY>");
        QFile secret(outside.path() + "/secret.png");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        // A valid picture, so that a refusal can only be due to where it lies.
        secret.write(png(5, 5));
        secret.close();
        QVERIFY(QFile::link(outside.path() + "/secret.png", dir.path() + "/a/link.png"));
    }

    void picturesArriveInAnyOrderAndOvertakenLoadsAreDropped() {
        testing::Harness h(dir.path());
        // The test itself decides when each load arrives; settling on its own would leave no
        // chance to swap the order.
        h.setAutoSettle(false);
        auto l = std::make_shared<PictureLoader>(h.host().assets());
        h.stage().top()->addChild(l);
        l->load("a/one.png");
        l->load("a/two.png");
        QCOMPARE(h.pendingLoads(), (QStringList{"a/one.png", "a/two.png"}));
        QVERIFY(h.deliver("a/two.png"));
        QCOMPARE(l->width(), 40.0);
        QVERIFY(h.deliver("a/one.png"));  // late and overtaken: ignored, and not even decoded
        QCOMPARE(l->width(), 40.0);
        // Only a/two.png was decoded and kept.
        QCOMPARE(h.host().assets().pictureCache().count(), 1);
        l->unload();
        QVERIFY(!l->loaded());
        QCOMPARE(l->numChildren(), 0);
    }

    void badFilesAndPathsLeaveTheLoaderEmptyWithOneTraceLine_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "a/none.png";
        QTest::newRow("truncated png") << "bad/truncated.png";
        QTest::newRow("text named jpg") << "bad/text.jpg";
        QTest::newRow("dot dot") << "a/../../secret.png";
        QTest::newRow("absolute") << QString(outside.path() + "/secret.png");
        QTest::newRow("url") << "file:///etc/passwd";
        QTest::newRow("link leading out") << "a/link.png";
    }
    void badFilesAndPathsLeaveTheLoaderEmptyWithOneTraceLine() {
        QFETCH(QString, path);
        testing::Harness h(dir.path());
        auto l = std::make_shared<PictureLoader>(h.host().assets());
        h.stage().top()->addChild(l);
        l->load(path);
        h.settle();
        QVERIFY(!l->loaded());
        // One line for each failure, naming the path as it was asked for, whatever the reason was.
        QCOMPARE(h.trace().size(), 1);
        QVERIFY(h.trace().first().contains(path));
    }

    // Least recently used out first; nothing null or over the whole budget.
    void theCacheDropsTheLeastRecentlyUsedWithinItsBudget() {
        QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);  // 40 000 bytes
        // Room for two such images but not for three: 80 000 bytes fit, 120 000 do not.
        PictureCache cache(100000);
        cache.insert("a", img);
        cache.insert("b", img);
        // Finding counts as using. It makes "a" more recent than "b", so "b" is the one that goes
        // when "c" comes in.
        QVERIFY(cache.find("a"));
        cache.insert("c", img);
        QVERIFY(cache.find("a") && cache.find("c") && !cache.find("b"));
        QCOMPARE(cache.bytes(), 80000);
        cache.insert("a", img);  // again: counted once
        QCOMPARE(cache.bytes(), 80000);
        cache.insert("null", QImage());
        // 200 x 200 x 4 = 160 000 bytes is more than the whole budget. It is turned away without
        // pushing out the two that are there.
        cache.insert("huge", QImage(200, 200, QImage::Format_ARGB32_Premultiplied));
        QVERIFY(!cache.find("null") && !cache.find("huge"));
        QCOMPARE(cache.count(), 2);
    }

    // Two loads of one file decode it once; a failed file is tried again and
    // a replaced one read afresh.
    void theAssetsKeepPicturesButNeverFailuresNorStaleFiles() {
        QTemporaryDir tree;
        auto put = [&](const QByteArray& data) {
            QFile f(tree.path() + "/p.png");
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(data);
        };
        put("not yet a picture");
        testing::Harness h(tree.path());
        Assets& assets = h.host().assets();
        // Settles before it returns, because the callback writes into the local variable got.
        auto load = [&] {
            QImage got;
            assets.requestImage("p.png", Scope(), [&](const QImage& i) { got = i; });
            h.settle();
            return got;
        };
        QVERIFY(load().isNull());
        QVERIFY(assets.libraryImage("p.png").isNull());
        QCOMPARE(assets.pictureCache().count(), 0);
        put(png(30, 20));
        const QImage first = load();
        QCOMPARE(first.size(), QSize(30, 20));
        // Copies of a QImage that share their pixels have the same cache key; an image decoded
        // anew would have another.
        QCOMPARE(load().cacheKey(), first.cacheKey());  // the same pixels, not a second decode
        QCOMPARE(assets.libraryImage("p.png").cacheKey(), first.cacheKey());
        QFile::remove(tree.path() + "/p.png");
        put(png(40, 10));
        // Nobody cleared the cache: the changed file alone must keep the old 30 x 20 picture from
        // being served.
        QCOMPARE(load().size(), QSize(40, 10));
    }

    // A picture with more pixels than the stage can ever show keeps its size
    // on the stage and is drawn from fewer pixels, with a trace line.
    void aPictureLargerThanEverShownIsDecodedSmallerAtItsOwnSize_data() {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("PNG");
        QTest::newRow("jpeg") << QByteArray("JPEG");
    }
    void aPictureLargerThanEverShownIsDecodedSmallerAtItsOwnSize() {
        QFETCH(QByteArray, format);
        QTemporaryDir tree;
        QImage big(1200, 600, QImage::Format_RGB32);
        big.fill(Qt::blue);
        // The suffix says nothing about the format, so it has to be found from the content.
        QVERIFY(big.save(tree.path() + "/big.pic", format.constData()));
        plat::HostSettings s = testing::testSettings(tree.path());
        s.designSize = QSize(300, 200);
        testing::Harness h(s);
        h.stage().setOutputSize(QSize(600, 300));  // the stage shows with 450 x 300 pixels, at most 600 x 400
        // The output is 2 times the design width and 1.5 times its height. The larger factor sets
        // the limit: 300 x 200 times 2.
        QCOMPARE(h.host().assets().maxShown(), QSize(600, 400));
        auto l = std::make_shared<PictureLoader>(h.host().assets());
        h.stage().top()->addChild(l);
        l->load("big.pic");
        h.settle();
        QVERIFY(l->loaded());
        // 1200 x 600 is brought within 600 x 400 in proportion: halving fits the width and gives
        // 300 rows. The loader still reports the full size, so layout does not depend on the
        // decoding.
        QCOMPARE(l->content()->image().size(), QSize(600, 300));
        QCOMPARE(l->width(), 1200.0);
        QCOMPARE(l->height(), 600.0);
        QVERIFY(h.traced("picture big.pic is 1200 x 600 pixels, more than it is ever shown with: decoded at 600 x 300"));
        l->setScale(0.25);  // the whole of it on the stage
        const QImage shot = h.render();
        // The limits are loose because JPEG does not give back exact colours. At a quarter of its
        // size the picture is 300 x 150, so y = 140 lies inside it and 160 below it.
        auto blue = [&](int x, int y) {
            const QColor c = shot.pixelColor(x, y);
            return c.blue() > 200 && c.red() < 60 && c.green() < 60;
        };
        QVERIFY(blue(290, 140));
        QVERIFY(!blue(290, 160));
    }

    void xmlWithBomAndFreeWhitespace() {
        QFile f(dir.path() + "/list.xml");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString err;
        auto doc = parseXml(f.readAll(), &err);
        QVERIFY2(doc, qPrintable(err));
        auto rows = doc->select("QUIZ");
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows[1]->attribute("Q"), QString("b"));
    }

    void xmlRefusesDtdsAndEntities_data() {
        QTest::addColumn<QByteArray>("doc");
        // The declared entity is never used here: the DTD alone is reason enough to refuse.
        QTest::newRow("dtd") << QByteArray("<!DOCTYPE GALLERY [<!ENTITY x \"y\">]><GALLERY/>");
        QTest::newRow("external entity") << QByteArray("<!DOCTYPE g [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><g a=\"&e;\"/>");
        QTest::newRow("undefined entity") << QByteArray("<g>&e;</g>");
        QTest::newRow("not xml") << QByteArray("hello");
        QTest::newRow("empty") << QByteArray("");
    }
    void xmlRefusesDtdsAndEntities() {
        QFETCH(QByteArray, doc);
        QString err;
        QVERIFY(!parseXml(doc, &err));
        // Each refusal must come with a reason, even for an empty document.
        QVERIFY(!err.isEmpty());
    }
};

QTEST_MAIN(LoadingTest)
#include "test_loading.moc"
