// A person let loose on the profile card app, with the outside world just as
// unruly: random taps, drags and keys (the learning app's monkey), and
// between them log-in pages that end at random addresses (the right state or
// not, a token or an error) or fail to load, Graph answers that are good,
// broken, refused, failed or never come, pictures that arrive or fail, and
// the window resized. After every step:
//  - the button and the card never show together;
//  - at most one log-in page is open, and none while the card shows;
//  - no access token is in the trace.
//
// MONKEY_EVENTS sets the number of events (20 000 by default), MONKEY_SEED the
// seed; a failure prints both, with the event number.
#include "FacebookClient.h"
#include "Mirello.h"

#include "fakes/fake_services.h"
#include "monkey.h"

#include <QUrlQuery>
#include <QtTest>

namespace {
const QString kGraph = QStringLiteral("http://127.0.0.1:8642");
const QString kTokenPrefix = QStringLiteral("EAAmonkey");

plat::HostSettings manual() {
    plat::HostSettings s = testing::testSettings();
    s.scaleMode = plat::ScaleMode::NoScale;
    s.align = plat::StageAlign::TopLeft;
    return s;
}
}  // namespace

class MirelloMonkey : public QObject {
    Q_OBJECT
private slots:
    void noSequenceOfEventsBreaksTheApp() {
        const quint64 seed = testing::Monkey::seedFromEnv(20261226);
        const int events = testing::Monkey::eventsFromEnv(20000);
        std::mt19937_64 rng(seed);
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };

        testing::Harness h(manual());
        h.stage().setInDesktopWindow(true);
        h.stage().setOutputSize({1024, 768});
        testing::FakeServices fakes{h.host()};
        fb::FacebookClient facebook(h.host().scheduler(), h.host().scope(), *fakes.web, *fakes.localStore,
                                    *fakes.encryptedStore, h.host().trace(),
                                    fb::FacebookConfig{kGraph, kGraph + QStringLiteral("/dialog/oauth"), {}, 20000});
        if (pick(2)) {  // half the runs start with a stored session
            fakes.encryptedStore->contents()[{fb::FacebookClient::kStore, fb::FacebookClient::kTokenKey}] = kTokenPrefix + "0";
            fakes.localStore->setValue(fb::FacebookClient::kStore, fb::FacebookClient::kUidKey, QStringLiteral("1001"));
        }
        auto app = mirello::startMirelloApp({&h.host(), fakes.webViews.get(), &facebook, QStringLiteral("100000000000042")});
        testing::Monkey monkey(h, *app, seed);
        QImage face(40, 36, QImage::Format_ARGB32);
        face.fill(Qt::darkCyan);
        int tokens = 0;
        std::map<QString, int> seen;  // what showed, step by step

        static const QByteArray answers[] = {
            R"({"id":"1001","first_name":"Ploy","last_name":"Srisuk","work":[{"employer":{"name":"Blue Kite"}}]})",
            R"({"id":"1002","first_name":"<b>Jonas</b>","last_name":"Berg\nX"})",
            R"({"id":"","first_name":"Nobody"})",
            R"({"id":"1003")",
            "[]",
        };
        for (int i = 0; i < events; ++i) {
            const int kind = pick(100);
            QString did = QStringLiteral("monkey");
            if (kind < 60) {
                const auto r = monkey.run(1);
                QVERIFY2(r.ok, qPrintable(QStringLiteral("seed %1, event %2: %3").arg(seed).arg(i).arg(r.failure)));
            } else if (kind < 72) {
                did = QStringLiteral("log-in page ends");
                if (auto view = fakes.webViews->last(); view && view->isOpen()) {
                    const QString state = view->loads.empty()
                                              ? QString()
                                              : QUrlQuery(view->loads.front()).queryItemValue(QStringLiteral("state"));
                    const QString base = pick(5) ? kGraph + QStringLiteral("/connect/login_success.html")
                                                 : QStringLiteral("http://127.0.0.1:9/connect/login_success.html");
                    switch (pick(4)) {
                    case 0:
                        view->navigate(QUrl(base + QStringLiteral("#access_token=") + kTokenPrefix +
                                            QString::number(++tokens) + QStringLiteral("&state=") + state));
                        break;
                    case 1:
                        view->navigate(QUrl(base + QStringLiteral("#access_token=") + kTokenPrefix +
                                            QString::number(++tokens) + QStringLiteral("&state=0000")));
                        break;
                    case 2:
                        view->navigate(QUrl(base + QStringLiteral("?error=access_denied&state=") + state));
                        break;
                    case 3:
                        view->navigate(QUrl(kGraph + QStringLiteral("/dialog/other")));
                        break;
                    }
                }
            } else if (kind < 75) {
                did = QStringLiteral("page fails");  // as the web engine shows a page it could not load
                if (auto view = fakes.webViews->last(); view && view->isOpen())
                    view->navigate(QUrl(QStringLiteral("chrome-error://chromewebdata/")));
            } else if (kind < 88) {
                did = QStringLiteral("graph answer");
                switch (pick(5)) {
                case 0:
                case 1:
                    fakes.web->respond(kGraph, 200, answers[pick(int(std::size(answers)))]);
                    break;
                case 2:
                    fakes.web->respond(kGraph, 500 + pick(4), "{}");
                    break;
                case 3:
                    fakes.web->fail(kGraph);
                    break;
                case 4:
                    h.advance(21000);  // past the time-out
                    break;
                }
            } else if (kind < 96) {
                did = QStringLiteral("picture");
                if (pick(3)) fakes.webPictures->deliverAll(face);
                else
                    for (const QString& a : fakes.webPictures->pending()) fakes.webPictures->fail(a);
            } else {
                did = QStringLiteral("resize");
                static const QSize sizes[] = {{1024, 768}, {1280, 800}, {800, 1280}, {320, 240}, {2560, 1440}};
                h.stage().setOutputSize(sizes[pick(int(std::size(sizes)))]);
            }
            h.settle();
            h.advance(10);

            const bool button = app->createCardButton && app->createCardButton->parent() == app.get() &&
                                testing::shows(app->createCardButton);
            const bool card = app->profileContainer && app->profileContainer->parent() == app.get() &&
                              testing::shows(app->profileContainer);
            int open = 0;
            for (const auto& v : fakes.webViews->views) open += v->isOpen();
            const QString where = QStringLiteral("seed %1, event %2 (%3): ").arg(seed).arg(i).arg(did);
            QVERIFY2(!(button && card), qPrintable(where + "the button and the card both show"));
            QVERIFY2(open <= 1, qPrintable(where + QString::number(open) + " log-in pages open"));
            QVERIFY2(!(card && open), qPrintable(where + "a log-in page is open over the card"));
            QVERIFY2(!h.traced(kTokenPrefix), qPrintable(where + "a token in the trace"));
            ++seen[card ? QStringLiteral("card") : button ? QStringLiteral("button") : open ? QStringLiteral("log-in page") : QStringLiteral("nothing")];
        }
        QStringList shown;
        for (const auto& [what, n] : seen) shown << QStringLiteral("%1 %2").arg(what).arg(n);
        qInfo("seed %llu: %d events; steps showing: %s; log-in pages opened: %zu", seed, events, qPrintable(shown.join(", ")),
              fakes.webViews->views.size());
        h.stage().top()->removeChildren();
        app.reset();
    }
};

QTEST_MAIN(MirelloMonkey)
#include "test_monkey.moc"
