// The host: what it is given shows on its stage, and its scopes know it.
#include "host.h"

#include <QTest>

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
        visit.close();
        QVERIFY(app.isOpen());
        QVERIFY(!visit.child().isOpen());
        QCOMPARE(plat::Scope::open().host(), nullptr);
    }
};

QTEST_MAIN(TestHost)
#include "test_host.moc"
