// One sign-in in the real web view: Qt WebEngine under Xvfb (its offscreen
// platform is fragile), against the local sign-in service of a real server
// process on loopback. A script in the page presses Allow; the start screen
// then shows "@" and the screen name with the continue face.
//
// It starts Xvfb and the server itself and stops both by their pids.
#include "OrvixApp.h"
#include "device/services.h"
#include "fakes/fake_stores.h"
#include "host.h"
#include "stage_widget.h"
#include "webengine_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

bool waitFor(const std::function<bool()>& cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace

class BrowserSignInTest : public QObject {
    Q_OBJECT

    QProcess server;
    QTemporaryDir dir;
    int port = 0;

private slots:
    void initTestCase() {
        QFile keys(dir.path() + "/keys");
        QVERIFY(keys.open(QIODevice::WriteOnly));
        keys.write("ck0123456789abcdefghij\ncs0123456789abcdefghijklmnopqrstuvwxyzABCDE\n");
        keys.close();
        server.start(SERVER_BIN, {"--port", "0", "--port-file", dir.path() + "/port", "--signin-keys", dir.path() + "/keys",
                                  "--data", SERVER_DATA_DIR});
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(waitFor([&] { return QFile(dir.path() + "/port").size() > 0; }, 10000));
        QFile pf(dir.path() + "/port");
        QVERIFY(pf.open(QIODevice::ReadOnly));
        port = pf.readAll().trimmed().toInt();
        QVERIFY(port > 0);
    }
    void cleanupTestCase() {
        server.terminate();
        if (!server.waitForFinished(5000)) server.kill();
    }

    void signsInAndShowsTheScreenName() {
        const QString base = QString("http://127.0.0.1:%1").arg(port);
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
            plat::WidgetRun run(host, {1024, 768}, "sign-in");
            plat::WebEngineViews views(host.scheduler(), host.stage(), &run.widget());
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
                    view = run.widget().findChild<QWebEngineView*>();
                    if (view) QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
                }
                return view && loaded && view->url().path() == "/oauth/authorize";
            }, 60000));
            qInfo("from the sign-in tap to the authorise page shown: %lld ms", tap.elapsed());
            // The view sits inside the stage's window, over the stage less 8 units.
            QCOMPARE(view->geometry(), QRect(8, 8, 1008, 752));
            QCOMPARE(view->window(), run.widget().window());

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

int main(int argc, char** argv) {
#ifdef UNDER_SANITIZERS
    // Chromium's own processes and allocator are not built for the
    // sanitizers; this test runs in the plain build.
    std::fprintf(stderr, "sanitizer build: the browser test runs in the plain build only\n");
    return 0;
#endif
    // A display of our own: Xvfb picks a free one and tells us its number.
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!xvfb.waitForStarted(5000) || !xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "no Xvfb: skipping the browser test\n");
        return 0;
    }
    const QByteArray display = xvfb.readAllStandardOutput().trimmed();
    qputenv("DISPLAY", ":" + display);
    qputenv("QT_QPA_PLATFORM", "xcb");
    plat::prepareWebEngine();
    int rc = 0;
    {
        QApplication app(argc, argv);
        BrowserSignInTest t;
        rc = QTest::qExec(&t, argc, argv);
    }
    xvfb.terminate();
    if (!xvfb.waitForFinished(5000)) xvfb.kill();
    return rc;
}

#include "test_browser_signin.moc"
