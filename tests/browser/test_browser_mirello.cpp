// One Facebook log-in in the real web view: Qt WebEngine under Xvfb against
// the local log-in of a real server process on loopback. A script in the
// page presses Allow; the card then shows with the chosen profile.
//
// It starts Xvfb and the server itself and stops both by their pids.
#include "FacebookClient.h"
#include "Mirello.h"
#include "contentloader.h"
#include "device/services.h"
#include "fakes/fake_stores.h"
#include "host.h"
#include "stage.h"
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

const QString kAppId = "100000000000042";

}  // namespace

class BrowserMirelloTest : public QObject {
    Q_OBJECT

    QProcess server;
    QTemporaryDir dir;
    int port = 0;

private slots:
    void initTestCase() {
        server.start(SERVER_BIN, {"--port", "0", "--port-file", dir.path() + "/port", "--facebook-app-id", kAppId, "--data",
                                  SERVER_DATA_DIR});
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

    void logsInAndShowsTheCard() {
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
        std::shared_ptr<mirello::Mirello> app;
        {
            plat::WidgetRun run(host, {1024, 768}, "log-in");
            plat::WebEngineViews views(host.scheduler(), host.stage(), &run.widget());
            fb::FacebookClient facebook(host.scheduler(), host.scope(), *host.services().web, plain, enc, host.trace(),
                                        fb::FacebookConfig{base, base + "/dialog/oauth", {}, 20000});
            app = mirello::startMirelloApp({&host, &views, &facebook, kAppId});
            QVERIFY(waitFor([&] { return app->createCardButton && app->createCardButton->parent(); }, 20000));
            const QPointF c = app->createCardButton->localToGlobal(QPointF(20, 20));
            host.stage().press(c);
            host.stage().release(c);

            QWebEngineView* view = nullptr;
            bool loaded = false;
            QVERIFY(waitFor([&] {
                if (!view) {
                    view = run.widget().findChild<QWebEngineView*>();
                    if (view) QObject::connect(view, &QWebEngineView::loadFinished, [&](bool ok) { loaded = ok; });
                }
                return view && loaded && view->url().path() == "/dialog/oauth";
            }, 60000));
            QCOMPARE(view->geometry(), QRect(8, 8, 1008, 752));
            view->page()->runJavaScript("document.getElementById('allow').click();");
            QVERIFY(waitFor([&] { return app->profileContainer != nullptr; }, 30000));
            QCOMPARE(app->profileContainer->userNameTxt->text(), QString("Ploy Srisuk"));
            QCOMPARE(app->profileContainer->jobTxt->text(), QString("Product Designer"));
            QCOMPARE(app->profileContainer->profileImage->numChildren(), 1);
            QVERIFY(!enc.contents().value({fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey}).isEmpty());
            QVERIFY(!host.trace().contains(enc.contents().value({fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey})));
            host.stage().top()->removeChildren();
            app.reset();
        }
    }
};

int main(int argc, char** argv) {
#ifdef UNDER_SANITIZERS
    std::fprintf(stderr, "sanitizer build: the browser test runs in the plain build only\n");
    return 0;
#endif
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
        BrowserMirelloTest t;
        rc = QTest::qExec(&t, argc, argv);
    }
    xvfb.terminate();
    if (!xvfb.waitForFinished(5000)) xvfb.kill();
    return rc;
}

#include "test_browser_mirello.moc"
