// The hand-driven stand-ins for the device services keep the promises of
// their interfaces that tests of the apps lean on: answers come through the
// scheduler, and nothing reaches a closed scope or a cancelled request.
#include "device/services.h"
#include "fakes/fake_services.h"

#include <QTest>

using namespace plat;
using namespace testing;

// The fakes that answer later share the test's Scheduler, and their callbacks run inside
// deliverPosted(). A check made before that call shows that nothing came early, one made after it
// shows what got through.
class FakesTest : public QObject {
    Q_OBJECT

private slots:
    void webAnswersComeLaterAndNotAfterCancelOrScopeClose() {
        Scheduler s;
        FakeWebClient web(s);
        Scope visit = Scope::open();
        QStringList got;
        // tag is captured by value because the parameter is gone once note returns; got is shared
        // by reference. A line reads "c 404 err": tag, status, and whether the error text is
        // empty.
        auto note = [&](const char* tag) { return [&got, tag](const WebResponse& r) { got << QString("%1 %2 %3").arg(tag).arg(r.status).arg(r.error.isEmpty() ? "ok" : "err"); }; };
        web.send(WebRequest::get(QUrl("http://127.0.0.1/a")), visit, note("a"));
        const auto b = web.send(WebRequest::get(QUrl("http://127.0.0.1/b")), visit, note("b"));
        web.send(WebRequest::get(QUrl("http://127.0.0.1/c")), Scope(), note("c"));
        // A file address is refused: it is not among the pending ones and is answered with status
        // 0 and an error. That answer is posted during send, so it is delivered ahead of "a" and
        // "c", which are posted by respond.
        web.send(WebRequest::get(QUrl("file:///etc/passwd")), Scope(), note("file"));
        QCOMPARE(web.pendingUrls(), (QStringList{"http://127.0.0.1/a", "http://127.0.0.1/b", "http://127.0.0.1/c"}));
        web.cancel(b);
        QVERIFY(web.respond("http://127.0.0.1/a", 200, "x"));
        QVERIFY(!web.respond("http://127.0.0.1/b", 200, "x"));
        QVERIFY(web.respond("http://127.0.0.1/c", 404, "gone"));
        QVERIFY(got.isEmpty());
        s.deliverPosted();
        QCOMPARE(got, (QStringList{"file 0 err", "a 200 ok", "c 404 err"}));

        web.send(WebRequest::get(QUrl("http://127.0.0.1/late")), visit, note("late"));
        web.respond("http://127.0.0.1/late", 200, "x");
        // The answer is already posted when the scope closes, so the scope has to be checked at
        // delivery and not just in respond.
        visit.close();
        s.deliverPosted();
        QCOMPARE(got.size(), 3);
    }

    void aHostHasRealServicesUntilATestSwapsThem() {
        plat::Host host(HostSettings{});
        // A reference into the host, so the swap made by FakeServices below shows through s.
        DeviceServices& s = host.services();
        QVERIFY(s.web && s.webPictures && s.sound && s.lifecycle && s.pageBridge && s.position && s.cameras && s.microphones);
        QVERIFY(!s.pageBridge->available());
        QCOMPARE(s.runtime, RuntimeKind::DesktopApp);
        FakeServices fakes(host);
        // The casts give both sides the same pointer type and compare the base class address the
        // host holds.
        QCOMPARE(s.web.get(), static_cast<WebClient*>(fakes.web.get()));
        QCOMPARE(s.lifecycle.get(), static_cast<Lifecycle*>(fakes.lifecycle.get()));
        QVERIFY(s.localStore && s.encryptedStore && s.webViews);
    }

    void positionsStopAtUnwatchEvenWhenAlreadyFed() {
        Scheduler s;
        FakePositionSensor gps(s);
        int n = 0;
        // The expected latitude adds 1 and any other adds 100, so a sum of 1 means exactly one
        // reading, and the right one.
        const auto id = gps.watch(Scope(), [&](const Position& p) { n += p.latitude == 52.5 ? 1 : 100; });
        gps.feed(52.5, 13.4);
        s.deliverPosted();
        QCOMPARE(n, 1);
        // Fed before unwatch, so the reading is already under way when the watcher leaves, and
        // must still be dropped.
        gps.feed(52.5, 13.4);
        gps.unwatch(id);
        s.deliverPosted();
        QCOMPARE(n, 1);
        // A sensor built with false gives its watcher nothing even when fed, so n stays 1.
        FakePositionSensor none(s, false);
        none.watch(Scope(), [&](const Position&) { ++n; });
        none.feed(1, 2);
        s.deliverPosted();
        QCOMPARE(n, 1);
    }

    void soundIsPulledByRequestWithItsPosition() {
        FakeSoundOutput out;
        std::vector<std::int64_t> asked;
        auto ch = out.play({}, Scope(), [&](const SampleRequest& r) {
            asked.push_back(r.position);
            // The buffer holds frames times channels values, while the return value counts frames.
            for (int i = 0; i < r.frames * r.channels; ++i) r.data[i] = 0.5f;
            return r.frames;
        });
        auto fake = out.channels().front();
        QCOMPARE(fake->pull().size(), std::size_t(8192 * 2));
        fake->pull();
        ch->stop();
        QVERIFY(fake->pull().empty());
        // One pull asks for 8192 frames of two channels, 16384 values. Position counts frames, so
        // the second request starts at 8192, and the pull after stop asks for nothing.
        QCOMPARE(asked, (std::vector<std::int64_t>{0, 8192}));
        out.hasDevice = false;
        QString why;
        QVERIFY(!out.play({}, Scope(), [](const SampleRequest&) { return 0; }, &why));
        QVERIFY(!why.isEmpty());
    }

    void webViewReportsAddressChangesUntilClosed() {
        Scheduler s;
        FakeWebViews views(s);
        auto view = views.open(QRectF(8, 8, 1008, 752));
        QList<QUrl> seen;
        view->listenFor<WebAddressChange>(WebView::ADDRESS_CHANGE, Scope(),
                                          [&](const WebAddressChange& e) { seen << e.address(); });
        view->load(QUrl("http://127.0.0.1/authorize"));
        // The load and the page's own move are both posted before delivery; each must be reported,
        // in that order, not just the last address.
        views.last()->navigate(QUrl("http://127.0.0.1/cb?oauth_verifier=1"));
        s.deliverPosted();
        QCOMPARE(seen, (QList<QUrl>{QUrl("http://127.0.0.1/authorize"), QUrl("http://127.0.0.1/cb?oauth_verifier=1")}));
        views.last()->navigate(QUrl("http://127.0.0.1/more"));
        // The change to "/more" is posted but not delivered when the view closes, so the list
        // stays at two.
        view->close();
        s.deliverPosted();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(views.openCount(), 0);
    }
};

QTEST_GUILESS_MAIN(FakesTest)
#include "test_fakes.moc"
