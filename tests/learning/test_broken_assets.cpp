// The app with a broken asset tree: it shows what it can, never crashes and
// never reads outside the tree, and every fault leaves a trace line.
#include "app.h"
#include "monkey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QRgb kSecret = 0xFF123456;  // the colour of a picture outside the tree

void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(from).relativeFilePath(f);
        QDir().mkpath(QFileInfo(to + "/" + rel).path());
        QFile::copy(f, to + "/" + rel);
    }
}

void forEachFile(const QString& root, const QStringList& patterns, const std::function<void(const QString&)>& fn) {
    QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) fn(it.next());
}

void overwrite(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

QString listPath(const QString& root, bool quiz) {
    return root + (quiz ? "/Quiz_Game/quiz.xml" : "/FillWord_Game/fillword.xml");
}

// A list with every picture path replaced by `hostile`.
QByteArray hostileList(bool quiz, const QString& hostile) {
    QByteArray out = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<GALLERY>\n";
    const char* words[] = {"apple", "banana", "cat", "dog", "elephant", "fish", "grapes", "house", "ice cream", "kite", "lion", "monkey"};
    for (int i = 0; i < 12; ++i) {
        const QString w = words[i];
        if (quiz)
            out += QString("<QUIZ Q=\"%1\" A=\"0,%2,Zebra,Sun\" NAME=\"x\"/>\n").arg(hostile.toHtmlEscaped(), w).toUtf8();
        else
            out += QString("<QUIZ Q=\"%1\" P=\"%2\" NAME=\"x\"/>\n").arg(w, hostile.toHtmlEscaped()).toUtf8();
    }
    return out + "</GALLERY>\n";
}

}  // namespace

class BrokenAssetsTest : public QObject {
    Q_OBJECT

    QTemporaryDir outside;
    QString secretPath;

    // Opens every screen by its menu handlers, then lets the monkey loose on it.
    void exercise(const QString& root, int events, QStringList mustTrace = {}) {
        const QStringList games = {"gotoMATCHING_Page", "gotoFILL_WORD_Page", "gotoQUESTION_Page", "gotoJIGSAW_Page"};
        for (int screen = 0; screen < 7; ++screen) {
            testing::Harness h(root);
            auto app = learning::startApp(h.host());
            h.settle();
            const PointerEvent e;
            switch (screen) {
            case 0: app->menus.gotoWORD_Page(e); break;
            case 1: app->menus.gotoPAINT_Page(e); break;
            default:
                app->menus.gotoGAME_Page(e);
                h.settle();
                if (screen == 2) break;
                if (screen == 3) app->menus.gotoMATCHING_Page(e);
                if (screen == 4) app->menus.gotoFILL_WORD_Page(e);
                if (screen == 5) app->menus.gotoQUESTION_Page(e);
                if (screen == 6) app->menus.gotoJIGSAW_Page(e);
                break;
            }
            (void)games;
            const QString scene = app->currentScene();
            testing::Monkey monkey(h, *app, 1000 + screen);
            monkey.setFaultMarkers({"Error"});
            const auto r = monkey.run(events);
            QVERIFY2(r.ok, qPrintable(QString("%1, screen %2 (%3), event %4: %5").arg(root).arg(screen).arg(scene).arg(r.failedAt).arg(r.failure)));
            const QImage shot = h.render();
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4)
                    QVERIFY2(shot.pixel(x, y) != kSecret, "a picture from outside the asset tree shows");
            for (const QString& t : mustTrace)
                if (h.traced(t)) mustTrace.removeAll(t);
        }
        QVERIFY2(mustTrace.isEmpty(), qPrintable("no trace line of: " + mustTrace.join(", ")));
    }

    using PointerEvent = plat::PointerEvent;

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

    void brokenLists_data() {
        QTest::addColumn<QByteArray>("content");  // empty QByteArray(): the file is missing
        QTest::addColumn<bool>("missing");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("not xml") << QByteArray("apple, banana, cat\n") << false;
        QTest::newRow("no rows") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><GALLERY></GALLERY>") << false;
        QTest::newRow("rows without attributes") << QByteArray("<GALLERY><QUIZ/><QUIZ NAME=\"x\"/><QUIZ Q=\"\" P=\"\" A=\"\"/></GALLERY>") << false;
        QTest::newRow("dtd and entity")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE GALLERY [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><GALLERY><QUIZ Q=\"&x;\" P=\"&x;\" A=\"0,&x;,b,c\"/></GALLERY>")
            << false;
    }
    void brokenLists() {
        QFETCH(QByteArray, content);
        QFETCH(bool, missing);
        QTemporaryDir dir;
        copyTree(testing::assetDir(), dir.path());
        for (bool quiz : {false, true}) {
            if (missing)
                QFile::remove(listPath(dir.path(), quiz));
            else
                overwrite(listPath(dir.path(), quiz), content);
        }
        exercise(dir.path(), 600);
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
