// A picture loader takes web addresses through the host's web pictures and
// tells its done and error handlers, for either kind of address.
#include "device/picture_load_notices.h"
#include "fakes/fake_services.h"
#include "host.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace plat;

// Both tests read the folder filled once by initTestCase, but each builds its own host, fake
// services and loader, so no pending load or handler carries over from one to the other.
class PictureLoaderNoticesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase() {
        QImage img(12, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QVERIFY(img.save(dir.path() + "/local.png"));
    }

    void webAndTreeAddressesReportDoneOrError() {
        HostSettings settings;
        settings.manualClock = true;
        settings.assetRoot = dir.path();
        Host host(settings);
        testing::FakeServices fakes(host);
        auto loader = std::make_shared<PictureLoader>(host.assets());
        // Without web pictures a web address is not loaded at all.
        loader->load("http://127.0.0.1/me.png");
        // The address waits in the asset tree's queue like any other; delivering it leaves the
        // loader unloaded and the fake web pictures unasked.
        QCOMPARE(host.assets().pending(), QStringList{"http://127.0.0.1/me.png"});
        host.assets().deliverAll();
        host.scheduler().deliverPosted();
        QVERIFY(!loader->loaded());
        QVERIFY(fakes.webPictures->pending().isEmpty());
        // From here on the same address goes to the fake web pictures. The handlers are added only
        // after this, so the first, unsuccessful load leaves no entry in heard.
        host.assets().setWebPictures([&host] { return host.services().webPictures.get(); });

        QStringList heard;
        loader->notices().listenFor<PictureLoaded>(PictureLoaded::COMPLETE, host.scope(), [&](const PictureLoaded& e) {
            heard << QString("done %1 %2x%3").arg(e.address()).arg(e.picture().width()).arg(e.picture().height());
        });
        loader->notices().listenFor<PictureLoadError>(PictureLoadError::IO_ERROR, host.scope(),
                                                      [&](const PictureLoadError& e) { heard << "error " + e.address(); });
        // Run after each outcome and before the next load: a loader told to load again says
        // nothing more about the load before it, as the next test shows.
        auto settle = [&] { host.scheduler().deliverPosted(); };

        loader->load("http://127.0.0.1/me.png");
        QCOMPARE(fakes.webPictures->pending(), QStringList{"http://127.0.0.1/me.png"});
        // The web address went to one place only; the asset tree was not asked as well.
        QVERIFY(host.assets().pending().isEmpty());
        QImage face(60, 40, QImage::Format_RGB32);
        face.fill(Qt::red);
        fakes.webPictures->deliver("http://127.0.0.1/me.png", face);
        settle();
        QCOMPARE(loader->width(), 60.0);

        loader->load("https://127.0.0.1/missing.png");
        fakes.webPictures->fail("https://127.0.0.1/missing.png");
        settle();

        // Not a web address: the asset tree takes it, and refuses what leaves it.
        loader->load("file:///etc/hostname");
        // Settled both before and after the tree delivers, so the refusal is heard whether it is
        // posted at once or comes with the delivery.
        settle();
        host.assets().deliverAll();
        settle();
        loader->load("local.png");
        host.assets().deliverAll();
        settle();

        // One comparison of the whole list checks the order, the addresses and the sizes, and also
        // that each of the four loads gave exactly one notice: a second done or error would
        // lengthen the list.
        QCOMPARE(heard, (QStringList{"done http://127.0.0.1/me.png 60x40", "error https://127.0.0.1/missing.png",
                                     "error file:///etc/hostname", "done local.png 12x8"}));
        QVERIFY(fakes.webPictures->pending().isEmpty());
    }

    void anOvertakenLoadTellsNothing() {
        HostSettings settings;
        settings.manualClock = true;
        settings.assetRoot = dir.path();
        Host host(settings);
        testing::FakeServices fakes(host);
        host.assets().setWebPictures([&host] { return host.services().webPictures.get(); });
        auto loader = std::make_shared<PictureLoader>(host.assets());
        int notices = 0;
        // One counter serves both kinds of notice, so an error from the old load would count just
        // as a done would.
        for (const char* t : {PictureLoaded::COMPLETE, PictureLoadError::IO_ERROR})
            loader->notices().listen(t, host.scope(), [&](const Event&) { ++notices; });
        loader->load("http://127.0.0.1/old.png");
        loader->load("http://127.0.0.1/new.png");
        // The old load fails only after the new one has begun, and both outcomes are in before
        // anything posted is delivered. Had the old one been told too, the count would be 2; the
        // width of 5 shows that the new picture won.
        fakes.webPictures->fail("http://127.0.0.1/old.png");
        fakes.webPictures->deliver("http://127.0.0.1/new.png", QImage(5, 5, QImage::Format_RGB32));
        host.scheduler().deliverPosted();
        QCOMPARE(notices, 1);
        QCOMPARE(loader->width(), 5.0);
    }
};

QTEST_MAIN(PictureLoaderNoticesTest)
#include "test_picture_loader_notices.moc"
