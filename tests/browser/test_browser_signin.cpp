// One sign-in in the real web view: Qt WebEngine under Xvfb (its offscreen
// platform is fragile), against the local sign-in service of a real server
// process on loopback. A script in the page presses Allow; the start screen
// then shows "@" and the screen name with the continue face.
//
// It starts Xvfb and the server itself and stops both by their pids.
#include "OrvixApp.h"
#include "browser_fixture.h"
#include "device/services.h"
#include "fakes/fake_stores.h"
#include "host.h"
#include "stage_widget.h"
#include "webengine_view.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using browsertest::waitFor;

}  // namespace

class BrowserSignInTest : public QObject {
    Q_OBJECT

    browsertest::LocalServer server;

private slots:
    void initTestCase() {
        QFile keys(server.dir.path() + "/keys");
        QVERIFY(keys.open(QIODevice::WriteOnly));
        keys.write("ck0123456789abcdefghij\ncs0123456789abcdefghijklmnopqrstuvwxyzABCDE\n");
        keys.close();
        QVERIFY(server.start({"--signin-keys", server.dir.path() + "/keys"}));
    }
    void cleanupTestCase() {
        server.stop();
    }

    void aPageThatFailsAndTheCloseButtonAreReported();

    void signsInAndShowsTheScreenName() {
        const QString base = server.base();
        plat::HostSettings hs;
        hs.scaleMode = plat::ScaleMode::NoScale;
        hs.align = plat::StageAlign::TopLeft;
        plat::Host host(hs);
        host.trace().setEcho(false);
        host.stage().setCpuArchitecture("x86");
        plat::installQtDeviceServices(host.services(), host.scheduler());
        testing::FakeLocalStore plain;
        testing::FakeEncryptedStore enc(host.scheduler());
        std::shared_ptr<peermap::OrvixApp> app;
        {
            plat::StageWidget& window = plat::showWidgetWindow(host, {1024, 768}, "sign-in");
            plat::WebEngineViews views(host.scheduler(), host.stage(), &window);
            peermap::OrvixContext ctx;
            ctx.host = &host;
            ctx.web = host.services().web.get();
            ctx.webViews = &views;
            ctx.localStore = &plain;
            ctx.encryptedStore = &enc;
            for (const char* k : {appcfg::key::SiteUrl, appcfg::key::PlaceServiceUrl, appcfg::key::TwitterBaseUrl})
                ctx.settings.set(k, base);
            ctx.settings.set(appcfg::key::TwitterConsumerKey, "ck0123456789abcdefghij");
            ctx.settings.set(appcfg::key::TwitterConsumerSecret, "cs0123456789abcdefghijklmnopqrstuvwxyzABCDE");
            peermap::startOrvixApp(ctx, [&](std::shared_ptr<peermap::OrvixApp> a) { app = a; });

            // The position page and the place name come from the server.
            QVERIFY(waitFor([&] { return app && app->loginButton && app->loginButton->visible(); }, 20000));
            QCOMPARE(app->txtUsername->text(), QString("Connect with Twitter..."));
            const QPointF c = app->loginButton->localToGlobal(QPointF(0, 0));
            QElapsedTimer tap;
            tap.start();
            host.stage().press(c);
            host.stage().release(c);

            QWebEngineView* view = nullptr;
            bool loaded = false;
            QVERIFY(waitFor([&] {
                if (!view) {
                    view = window.findChild<QWebEngineView*>();
                    if (view) QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
                }
                return view && loaded && view->url().path() == "/oauth/authorize";
            }, 60000));
            qInfo("from the sign-in tap to the authorise page shown: %lld ms", tap.elapsed());
            // The view sits inside the stage's window, over the stage less 8
            // units, with the bar over the page's top.
            QCOMPARE(view->geometry(), QRect(8, 8, 1008, 752));
            QWidget* bar = view->findChild<QWidget*>("webViewBar");
            QVERIFY(bar && bar->isVisible());
            QCOMPARE(bar->geometry(), QRect(0, 0, 1008, 48));
            QCOMPARE(view->window(), window.window());

            view->page()->runJavaScript("document.getElementById('allow').click();");
            QVERIFY(waitFor([&] { return app->txtUsername->text() == "@ploy_travels"; }, 30000));
            QCOMPARE(app->loginButton->currentFrame(), 2);
            QVERIFY(app->loginButton->visible());
            QVERIFY(!enc.contents().value({"-orvix7-app-", "token"}).isEmpty());
            host.stage().top()->removeChildren();
            app.reset();
        }
    }
};

// The real view's ways out: a page that does not load says so, with its
// address, and the close button on the frame asks to leave; the view stays
// open for its owner to close.
void BrowserSignInTest::aPageThatFailsAndTheCloseButtonAreReported() {
    plat::HostSettings hs;
    hs.scaleMode = plat::ScaleMode::NoScale;
    hs.align = plat::StageAlign::TopLeft;
    plat::Host host(hs);
    host.trace().setEcho(false);
    plat::StageWidget& window = plat::showWidgetWindow(host, {1024, 768}, "way out");
    plat::WebEngineViews views(host.scheduler(), host.stage(), &window);
    auto view = views.open(QRectF(8, 8, 1008, 752));
    QStringList seen;
    QUrl failedAt;
    view->listenFor<plat::WebLoadFailure>(plat::WebView::LOAD_FAILURE, host.scope(), [&](const plat::WebLoadFailure& e) {
        seen << "failure";
        failedAt = e.address();
        QVERIFY(!e.message().isEmpty());
    });
    view->listen(plat::WebView::CLOSE_REQUEST, host.scope(), [&](const plat::Event&) { seen << "close"; });

    // A loopback port that nobody listens on any more.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QUrl nowhere(QString("http://127.0.0.1:%1/oauth/authorize?oauth_token=t").arg(probe.serverPort()));
    probe.close();
    view->load(nowhere);
    QVERIFY(waitFor([&] { return seen.contains("failure"); }, 30000));
    QCOMPARE(failedAt, nowhere);

    QWidget* bar = window.findChild<QWidget*>("webViewBar");
    QVERIFY(bar && bar->isVisible());
    auto* close = bar->findChild<QPushButton*>("webViewClose");
    QVERIFY(close && close->isVisible());
    QCOMPARE(close->text(), QString("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(waitFor([&] { return seen.contains("close"); }, 5000));
    QVERIFY(view->isOpen());
    view->close();
    QVERIFY(!bar->isVisible());
}

int main(int argc, char** argv) { return browsertest::runOnOwnDisplay<BrowserSignInTest>(argc, argv); }

#include "test_browser_signin.moc"
