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
            // The view sits inside the stage's window, over the stage less 8 units.
            QCOMPARE(view->geometry(), QRect(8, 8, 1008, 752));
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

int main(int argc, char** argv) { return browsertest::runOnOwnDisplay<BrowserSignInTest>(argc, argv); }

#include "test_browser_signin.moc"
