// The shared picture loader: one picture, one container, later; failures silent.
#include "contentloader.h"

#include "fakes/fake_services.h"
#include "host.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// The tests tell pictures apart by size alone, so each source uses its own: 37 by 21 for the file,
// 48 by 30 from the web.
QImage picture(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return img;
}

// A fresh host, fakes and asset folder for each test. Members are destroyed in reverse order, so
// the fakes go before the host they were built on, and the folder goes last.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<plat::Host> host;
    std::unique_ptr<testing::FakeServices> fakes;
    std::vector<plat::ContainerPtr> got;

    Fixture() {
        picture(37, 21).save(dir.filePath("face.png"));
        plat::HostSettings s;
        // Scheduler time moves only when settle() advances it, so a check made before settle()
        // can't race with a delivery.
        s.manualClock = true;
        s.assetRoot = dir.path();
        host = std::make_unique<plat::Host>(s);
        host->trace().setEcho(false);
        fakes = std::make_unique<testing::FakeServices>(*host);
    }
    // A loader the caller drops at once.
    void load(const QString& url) {
        auto l = std::make_shared<ContentLoader>(*host, [this](const plat::ContainerPtr& c) { got.push_back(c); });
        l->loadContent(url);
    }
    // Hands over the waiting asset loads, then steps the clock five times by 10, 50 in all, so
    // that work queued by one step still gets its turn in a later one.
    void settle() {
        host->assets().deliverAll();
        for (int i = 0; i < 5; ++i) host->scheduler().advance(10);
    }
};
}  // namespace

class TestContentLoader : public QObject {
    Q_OBJECT
private slots:
    void aWebPictureArrivesInANewContainerLater() {
        Fixture f;
        f.load("https://pictures.example/a.png");
        QCOMPARE(f.fakes->webPictures->pending(), QStringList{"https://pictures.example/a.png"});
        QVERIFY(f.fakes->webPictures->deliver("https://pictures.example/a.png", picture(48, 30)));
        QVERIFY(f.got.empty());  // from the event loop, not inside the delivery
        f.settle();
        QCOMPARE(f.got.size(), 1u);
        const plat::ContainerPtr& c = f.got[0];
        QCOMPARE(c->numChildren(), 1);
        auto pic = std::dynamic_pointer_cast<plat::Picture>(c->childAt(0));
        QVERIFY(pic);
        QCOMPARE(pic->image().size(), QSize(48, 30));
        QCOMPARE(pic->x(), 0.0);
        QCOMPARE(pic->y(), 0.0);
        // The container comes without a parent: placing it on display is left to whoever receives
        // it.
        QVERIFY(!c->parent());
    }

    void aPathInTheAssetTree() {
        Fixture f;
        f.load("face.png");
        QVERIFY(f.got.empty());
        f.settle();
        QCOMPARE(f.got.size(), 1u);
        auto pic = std::dynamic_pointer_cast<plat::Picture>(f.got[0]->childAt(0));
        // The size the fixture saved as face.png, so the relative path was resolved against
        // assetRoot.
        QCOMPARE(pic->image().size(), QSize(37, 21));
    }

    void failuresNeverCallBack_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("missing file") << "nothing.png";
        QTest::newRow("outside the tree") << "../face.png";
        QTest::newRow("file scheme") << "file:///etc/hostname";
        QTest::newRow("other scheme") << "ftp://pictures.example/a.png";
        QTest::newRow("empty") << "";
        QTest::newRow("web failure") << "https://pictures.example/missing.png";
    }
    void failuresNeverCallBack() {
        QFETCH(QString, url);
        Fixture f;
        f.load(url);
        // Runs for each row, but only "web failure" asked for this address.
        f.fakes->webPictures->fail("https://pictures.example/missing.png");
        f.settle();
        QVERIFY(f.got.empty());
        // A later load on another loader is not affected.
        f.load("face.png");
        f.settle();
        // Both loads report into the same list, so a late callback from the failed one would make
        // this 2.
        QCOMPARE(f.got.size(), 1u);
    }

    void eachLoaderCallsBackOnce() {
        Fixture f;
        int calls = 0;
        auto l = std::make_shared<ContentLoader>(*f.host, [&](const plat::ContainerPtr&) { ++calls; });
        // Watches the loader's lifetime without extending it: once the test's own pointer is
        // reset, only the running load can keep the loader alive.
        std::weak_ptr<ContentLoader> weak = l;
        l->loadContent("https://pictures.example/a.png");
        l.reset();
        QVERIFY(!weak.expired());  // the load keeps it
        f.fakes->webPictures->deliverAll(picture(5, 5));
        f.settle();
        QCOMPARE(calls, 1);
        QVERIFY(weak.expired());  // and lets go when it ends
    }
};

QTEST_MAIN(TestContentLoader)
#include "test_contentloader.moc"
