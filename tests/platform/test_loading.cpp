// Loading pictures and lists from the asset tree.
#include "harness.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace plat;

class LoadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir outside;

    void write(const QString& rel, const QByteArray& data) {
        const QString path = dir.path() + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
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
        write("bad/truncated.png", whole.left(whole.size() / 2));
        write("bad/text.jpg", "this is not a picture");
        write("list.xml", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><GALLERY><QUIZ Q=\"a\" P=\"x\"/>\n<QUIZ\tQ=\"b\"  P=\"y\"/></GALLERY>");
        QFile secret(outside.path() + "/secret.png");
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(png(5, 5));
        secret.close();
        QVERIFY(QFile::link(outside.path() + "/secret.png", dir.path() + "/a/link.png"));
    }

    void picturesArriveInAnyOrderAndOvertakenLoadsAreDropped() {
        testing::Harness h(dir.path());
        h.setAutoSettle(false);
        auto l = std::make_shared<PictureLoader>(h.host().assets());
        h.stage().top()->addChild(l);
        l->load("a/one.png");
        l->load("a/two.png");
        QCOMPARE(h.pendingLoads(), (QStringList{"a/one.png", "a/two.png"}));
        QVERIFY(h.deliver("a/two.png"));
        QCOMPARE(l->width(), 40.0);
        QVERIFY(h.deliver("a/one.png"));  // late and overtaken: ignored
        QCOMPARE(l->width(), 40.0);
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
        QCOMPARE(h.trace().size(), 1);
        QVERIFY(h.trace().first().contains(path));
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
        QVERIFY(!err.isEmpty());
    }
};

QTEST_MAIN(LoadingTest)
#include "test_loading.moc"
