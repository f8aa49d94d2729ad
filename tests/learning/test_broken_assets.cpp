// The app with a broken asset tree: missing and corrupt pictures, and lists
// whose picture paths try to leave the tree. It shows what it can, never
// crashes and never reads outside the tree, and every fault leaves a trace
// line. Broken word lists are tested beside these (test_broken_lists).
#include "broken_tree.h"

using namespace broken;

class BrokenAssetsTest : public QObject {
    Q_OBJECT

    QTemporaryDir outside;
    QString secretPath;

private slots:
    void initTestCase() {
        secretPath = outside.path() + "/secret.png";
        QImage img(600, 600, QImage::Format_ARGB32);
        img.fill(kSecret);
        QVERIFY(img.save(secretPath));
    }

    void emptyRoot() {
        QTemporaryDir dir;
        exercise(dir.path(), 300, {"cannot load picture"});
    }

    void everyPictureMissing() {
        QTemporaryDir dir;
        copyTree(testing::assetDir(), dir.path());
        forEachFile(dir.path(), {"*.png", "*.jpg"}, [](const QString& f) { QFile::remove(f); });
        exercise(dir.path(), 600, {"cannot load picture"});
    }

    void corruptPictures() {
        QTemporaryDir dir;
        copyTree(testing::assetDir(), dir.path());
        forEachFile(dir.path(), {"*.png"}, [](const QString& f) {
            QFile in(f);
            in.open(QIODevice::ReadOnly);
            const QByteArray half = in.readAll().left(200);
            in.close();
            overwrite(f, half);
        });
        forEachFile(dir.path(), {"*.jpg"}, [](const QString& f) { overwrite(f, "this is a text file, not a picture\n"); });
        exercise(dir.path(), 600, {"cannot load picture"});
    }

    void hostilePathsInTheLists_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << QString("../../../../../../../../..%1").arg(secretPath);
        QTest::newRow("absolute") << secretPath;
        QTest::newRow("file url") << QString("file://%1").arg(secretPath);
        QTest::newRow("web address") << QString("http://127.0.0.1:9/x.png");
    }
    void hostilePathsInTheLists() {
        QFETCH(QString, path);
        QTemporaryDir dir;
        copyTree(testing::assetDir(), dir.path());
        overwrite(listPath(dir.path(), false), hostileList(false, path));
        overwrite(listPath(dir.path(), true), hostileList(true, path));
        exercise(dir.path(), 600, {"outside the asset tree"});
    }
};

QTEST_MAIN(BrokenAssetsTest)
#include "test_broken_assets.moc"
