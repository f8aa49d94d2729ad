// The host: what it is given shows on its stage, and its scopes know it.
#include "host.h"

#include <QTest>

// Each test builds its own plat::Host with the manual clock on, so no state passes from one test
// to the next. The tests follow the tree of scopes that grows from host.scope(): every scope taken
// with child() leads back to the same host, and closing one closes those below it but not its
// parent. Close actions, display objects, scheduled work and listeners are all handed over
// together with a scope, and the tests check what is left of them after close().
class TestHost : public QObject {
    Q_OBJECT
private slots:
    void settingsReachTheStage() {
        plat::HostSettings s;
        s.scaleMode = plat::ScaleMode::NoScale;
        s.align = plat::StageAlign::TopLeft;
        s.manualClock = true;
        plat::Host host(s);
        QCOMPARE(host.stage().scaleMode(), plat::ScaleMode::NoScale);
        QCOMPARE(host.stage().align(), plat::StageAlign::TopLeft);
        QVERIFY(host.services().photos);
    }

    void scopesReachTheirHost() {
        plat::HostSettings s;
        s.manualClock = true;
        plat::Host host(s);
        const plat::Scope app = host.scope();
        QCOMPARE(app.host(), &host);
        plat::Scope visit = app.child();
        QCOMPARE(visit.child().host(), &host);
        // Closing goes downwards only: the parent app stays open, while a child taken from the
        // closed visit is closed from the start.
        visit.close();
        QVERIFY(app.isOpen());
        QVERIFY(!visit.child().isOpen());
        // A scope opened on its own belongs to no host, so it answers null.
        QCOMPARE(plat::Scope::open().host(), nullptr);
    }

    // What a visit adds goes when its scope closes: pages before the visit,
    // the latest first, each once; work given to a closed scope runs at once.
    void closingAScopeTakesAwayWhatItOwns() {
        plat::HostSettings s;
        s.manualClock = true;
        plat::Host host(s);
        QStringList log;
        plat::Scope visit = host.scope().child();
        plat::Scope page = visit.child();
        plat::Scope untouched = visit.child();
        visit.onClose([&] { log << "visit 1"; });
        page.onClose([&] { log << "page"; });
        visit.onClose([&] { log << "visit 2"; });
        auto root = host.stage().top();
        auto panel = std::make_shared<plat::Container>();
        plat::addUnder(*root, panel, page);
        auto moved = std::make_shared<plat::Container>();
        plat::addUnder(*root, moved, page);
        auto elsewhere = std::make_shared<plat::Container>();
        root->addChild(elsewhere);
        elsewhere->addChild(moved);  // moved on: no longer the page's to take
        // The two are panel and elsewhere: adding moved to elsewhere took it away from root.
        QCOMPARE(root->numChildren(), 2);

        visit.close();
        QCOMPARE(log, (QStringList{"page", "visit 2", "visit 1"}));
        QVERIFY(!panel->parent());
        QCOMPARE(moved->parent(), elsewhere.get());
        // Closing again must not run the actions a second time, so the log stays at three entries.
        page.close();
        visit.close();
        QCOMPARE(log.size(), 3);
        untouched.onClose([&] { log << "late"; });
        QCOMPARE(log.last(), QString("late"));
    }

    void countsSeeOnlyWhatMayStillRun() {
        plat::HostSettings s;
        s.manualClock = true;
        plat::Host host(s);
        plat::Scope page = host.scope().child();
        host.scheduler().after(100, page, [] {});
        host.scheduler().everyFrame(page, [] {});
        host.stage().listen(plat::StageEvent::Press, page, [](const plat::PointerEvent&) {});
        host.stage().listenKeys(host.scope(), [](const plat::KeyEvent&) {});
        QCOMPARE(host.scheduler().pendingCount(), 2);
        QCOMPARE(host.stage().listenerCount(), 2);
        page.close();
        QCOMPARE(host.scheduler().pendingCount(), 0);
        // The key listener was given to the host's own scope, so it outlives page.
        QCOMPARE(host.stage().listenerCount(), 1);
    }
};

QTEST_MAIN(TestHost)
#include "test_host.moc"
