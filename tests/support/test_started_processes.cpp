// What the tests start for themselves: a display that serves every client,
// also one that comes right after another left, and processes that end with
// the test that started them even when it is killed outright.
#include "owned_process.h"
#include "xdisplay.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

bool gone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray s = stat.readAll();
    return s.mid(s.lastIndexOf(')') + 2, 1) == "Z";  // ended, not yet reaped
}

// The killed test: it starts a display and a process of its own, says
// which, and waits to be killed.
int starter() {
    testsupport::XvfbDisplay display;
    QProcess sleeper;
    testsupport::endsWithUs(sleeper);
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    if (!sleeper.waitForStarted(5000)) return 1;
    std::printf("%lld %lld\n", display.ok() ? display.pid() : 0, sleeper.processId());
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

class StartedProcessesTest : public QObject {
    Q_OBJECT
private slots:
    // A server that resets whenever its last client leaves drops a client
    // that connects meanwhile: of twenty clients one after the other, a few.
    void displayServesClientsOneAfterAnother() {
        testsupport::XvfbDisplay display;
        if (!display.ok()) QSKIP("no Xvfb");
        const int number = display.name.mid(1).toInt();
        int dropped = 0;
        for (int i = 0; i < 20; ++i) dropped += !testsupport::displayAnswers(number);
        QCOMPARE(dropped, 0);
    }

    void whatATestStartedEndsWhenItIsKilled() {
        QProcess test;
        test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--starter")});
        QVERIFY(test.waitForStarted(5000));
        QVERIFY(testsupport::waitFor([&] { return test.canReadLine() || (test.waitForReadyRead(50) && test.canReadLine()); }, 30000));
        const QList<QByteArray> said = test.readLine().trimmed().split(' ');
        QCOMPARE(said.size(), 2);
        const qint64 xvfb = said[0].toLongLong(), sleeper = said[1].toLongLong();  // no Xvfb: 0
        QVERIFY(sleeper > 0 && !gone(sleeper));
        if (xvfb) QVERIFY(!gone(xvfb));

        ::kill(pid_t(test.processId()), SIGKILL);
        QVERIFY(test.waitForFinished(5000));
        for (const qint64 pid : {sleeper, xvfb}) {
            if (!pid) continue;
            const bool ended = testsupport::waitFor([&] { return gone(pid); }, 5000);
            if (!ended) ::kill(pid_t(pid), SIGKILL);
            QVERIFY2(ended, pid == xvfb ? "the killed test's Xvfb still runs" : "the killed test's process still runs");
        }
    }
};

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], "--starter") == 0) return starter();
    QCoreApplication app(argc, argv);
    StartedProcessesTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_started_processes.moc"
