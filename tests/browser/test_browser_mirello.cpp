// One Facebook log-in in the real web view: Qt WebEngine under Xvfb against
// the local log-in of a real server process on loopback. A script in the
// page presses Allow; the card then shows with the chosen profile.
//
// It starts Xvfb and the server itself and stops both by their pids.
#include "FacebookClient.h"
#include "Mirello.h"
#include "contentloader.h"
#include "browser_fixture.h"
#include "device/services.h"
#include "fakes/fake_stores.h"
#include "host.h"
#include "stage.h"
#include "stage_widget.h"
#include "webengine_view.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

using browsertest::waitFor;

// The server is started with this id and the app is given the same one, so both ends of the log-in
// name one application.
const QString kAppId = "100000000000042";

}  // namespace

// One server process serves the whole class: initTestCase starts it, and a failed start there
// keeps the test function from running.
class BrowserMirelloTest : public QObject {
    Q_OBJECT

    browsertest::LocalServer server;

private slots:
    void initTestCase() {
        QVERIFY(server.start({"--facebook-app-id", kAppId}));
    }
    void cleanupTestCase() {
        server.stop();
    }

    void logsInAndShowsTheCard() {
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
        // Declared outside the block but reset inside it: the app is handed pointers to the views
        // and the Facebook client, which end with the block.
        std::shared_ptr<mirello::Mirello> app;
        {
            plat::StageWidget& window = plat::showWidgetWindow(host, {1024, 768}, "log-in");
            plat::WebEngineViews views(host.scheduler(), host.stage(), &window);
            fb::FacebookClient facebook(host.scheduler(), host.scope(), *host.services().web, plain, enc, host.trace(),
                                        fb::FacebookConfig{base, base + "/dialog/oauth", {}, 20000});
            app = mirello::startMirelloApp({&host, &views, &facebook, kAppId});
            // A parent means the button has been put on display, not just created; only then does
            // its global position make sense for the tap.
            QVERIFY(waitFor([&] { return app->createCardButton && app->createCardButton->parent(); }, 20000));
            const QPointF c = app->createCardButton->localToGlobal(QPointF(20, 20));
            host.stage().press(c);
            host.stage().release(c);

            QWebEngineView* view = nullptr;
            bool loaded = false;
            // The tap opens the view some time later, so each poll looks for it and connects to
            // loadFinished once, when it is first found. The path check keeps another page's load
            // from passing for the log-in dialog.
            QVERIFY(waitFor([&] {
                if (!view) {
                    view = window.findChild<QWebEngineView*>();
                    if (view) QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
                }
                return view && loaded && view->url().path() == "/dialog/oauth";
            }, 60000));
            // The stage of 1024 by 768 less 8 on each side: 1024 - 16 = 1008 and 768 - 16 = 752.
            QCOMPARE(view->geometry(), QRect(8, 8, 1008, 752));
            // runJavaScript returns before the click has taken effect, so the next line waits for
            // the profile.
            view->page()->runJavaScript("document.getElementById('allow').click();");
            QVERIFY(waitFor([&] { return app->profileContainer != nullptr; }, 30000));
            QCOMPARE(app->profileContainer->userNameTxt->text(), QString("Ploy Srisuk"));
            QCOMPARE(app->profileContainer->jobTxt->text(), QString("Product Designer"));
            QCOMPARE(app->profileContainer->profileImage->numChildren(), 1);
            // Checked before the trace, so that the search for the token there has a real value to
            // look for.
            QVERIFY(!enc.contents().value({fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey}).isEmpty());
            QVERIFY(!host.trace().contains(enc.contents().value({fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey})));
            host.stage().top()->removeChildren();
            app.reset();
        }
    }
};

// DISPLAY must be set and the web engine prepared before the QApplication exists, so
// runOnOwnDisplay builds it in place of QTEST_MAIN.
int main(int argc, char** argv) { return browsertest::runOnOwnDisplay<BrowserMirelloTest>(argc, argv); }

#include "test_browser_mirello.moc"
