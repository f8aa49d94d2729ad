// Two members on one local network and no rendezvous node: they find each
// other by the group's multicast address, and again after the network between
// them was cut. The network is two namespaces
// joined by a veth pair, made and removed here; the members are processes,
// one in each, stopped by pid. Where it can, the test runs inside a network
// of its own, so that a run cut short leaves no namespace on the machine.
#include "bridgenet.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

bool ip(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct MemberProcess {
    QProcess proc;
    QStringList lines;
    void start(const QString& ns) {
        proc.start(QStringLiteral("ip"),
                   {"netns", "exec", ns, QCoreApplication::applicationDirPath() + "/../bin/peer-member", "--url",
                    "rtmfp://10.213.0.99:4222/0123456789abcdef01234567-0123456789ab", "--bind", "any", "--lan"});
    }
    void read() {
        while (proc.canReadLine()) lines << QString::fromUtf8(proc.readLine()).trimmed();
    }
    QString find(const QString& prefix) {
        read();
        for (const auto& l : lines)
            if (l.startsWith(prefix)) return l;
        return {};
    }
    ~MemberProcess() {
        if (proc.state() == QProcess::NotRunning) return;
        ::kill(pid_t(proc.processId()), SIGTERM);
        if (!proc.waitForFinished(5000)) {
            ::kill(pid_t(proc.processId()), SIGKILL);
            proc.waitForFinished(5000);
        }
    }
};

}  // namespace

class LanTest : public QObject {
    Q_OBJECT
    QString nsA, nsB, va, vb;
    bool made = false;

private slots:
    void initTestCase() {
        if (geteuid() != 0) QSKIP("making network namespaces needs root");
        const QString tag = QString::number(getpid());
        nsA = "dhtlan-a-" + tag;
        nsB = "dhtlan-b-" + tag;
        va = "dla" + tag;
        vb = "dlb" + tag;
        if (!ip({"netns", "add", nsA})) QSKIP("no network namespaces here");
        made = true;
        QVERIFY(ip({"netns", "add", nsB}));
        QVERIFY(ip({"link", "add", va, "type", "veth", "peer", "name", vb}));
        QVERIFY(ip({"link", "set", va, "netns", nsA}));
        QVERIFY(ip({"link", "set", vb, "netns", nsB}));
        const QString nss[] = {nsA, nsB}, devs[] = {va, vb}, addrs[] = {"10.213.0.1/24", "10.213.0.2/24"};
        for (int i = 0; i < 2; ++i) {
            QVERIFY(ip({"-n", nss[i], "addr", "add", addrs[i], "dev", devs[i]}));
            QVERIFY(ip({"-n", nss[i], "link", "set", "lo", "up"}));
            QVERIFY(ip({"-n", nss[i], "link", "set", devs[i], "up"}));
            QVERIFY(ip({"-n", nss[i], "route", "add", "224.0.0.0/4", "dev", devs[i]}));
        }
    }

    void cleanupTestCase() {
        if (!made) return;
        ip({"netns", "del", nsA});  // takes the veth pair with it
        ip({"netns", "del", nsB});
    }

    void membersFindEachOtherWithoutRendezvous() {
        MemberProcess a, b;
        a.start(nsA);
        b.start(nsB);
        QVERIFY(a.proc.waitForStarted(5000) && b.proc.waitForStarted(5000));
        QVERIFY2(QTest::qWaitFor([&] { return !a.find("connected ").isEmpty() && !b.find("connected ").isEmpty(); }, 15000),
                 qPrintable((a.lines + b.lines).join('\n') + QString::fromUtf8(a.proc.readAllStandardError())));
        const QString idA = a.find("connected ").section(' ', 1), idB = b.find("connected ").section(' ', 1);
        QVERIFY(QTest::qWaitFor([&] { return !a.find("neighbor+ " + idB).isEmpty() && !b.find("neighbor+ " + idA).isEmpty(); }, 10000));
        a.proc.write("post over the wire\n");
        QVERIFY(QTest::qWaitFor([&] { return !b.find("posting " + idA).isEmpty(); }, 5000));

        // The cable is pulled: each loses the other once its records stop
        // coming, though no expiry can reach either. Plugged in again, both
        // find each other anew, and postings go both ways.
        QVERIFY(ip({"-n", nsA, "link", "set", va, "down"}));
        QVERIFY(QTest::qWaitFor([&] { return !a.find("neighbor- " + idB).isEmpty() && !b.find("neighbor- " + idA).isEmpty(); }, 30000));
        QVERIFY(ip({"-n", nsA, "link", "set", va, "up"}));
        QVERIFY(ip({"-n", nsA, "route", "add", "224.0.0.0/4", "dev", va}));
        auto count = [](MemberProcess& m, const QString& prefix) {
            m.read();
            return int(std::count_if(m.lines.begin(), m.lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
        };
        const auto both = [&] { return (a.lines + QStringList{"--"} + b.lines).join('\n'); };
        QVERIFY2(QTest::qWaitFor([&] { return count(a, "neighbor+ " + idB) == 2 && count(b, "neighbor+ " + idA) == 2; }, 45000),
                 qPrintable(both()));
        // As the presence list does, each posts every second.
        QVERIFY2(QTest::qWaitFor([&] {
            a.proc.write("post after the split\n");
            b.proc.write("post after the split\n");
            QTest::qWait(1000);
            return count(b, "posting " + idA) >= 2 && count(a, "posting " + idB) >= 1;
        }, 30000), qPrintable(both()));
        QVERIFY(a.find("closed").isEmpty() && b.find("closed").isEmpty());
    }
};

int main(int argc, char** argv) {
    bridgenet::reexecInPrivateNetwork(argc, argv, {QStringLiteral("ip")});
    QCoreApplication app(argc, argv);
    LanTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_lan.moc"
