// The peer map's demo as a newcomer runs it: `tools/run-peer-map --demo 2`
// starts the web services, the rendezvous node and two members side by side,
// each a person of its own (HOME, XDG folders, session bus, keyring). Both
// are signed in as different users of the local sign-in and go on to the
// map, where each shows the other's card with its call button. Closing both
// windows ends the script, and with it everything it started: nothing is
// left running in the test's own network. Screenshots in
// build/e2e-shots/peer_map_demo/.
//
// Here there is no window manager: both 720 by 720 windows stand at the top
// left of one display, and the one a person works with is raised.
#include "road.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
constexpr int kMembers = 2;

QString netNamespace(const QString& pid) { return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid)); }

// Processes in this test's network other than itself and `except`, as
// "pid command" (zombies not counted: they have ended, awaiting their reaper).
QStringList othersInThisNetwork(const QList<qint64>& except) {
    const QString mine = netNamespace(QStringLiteral("self"));
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        if (pid.toLongLong() == QCoreApplication::applicationPid() || except.contains(pid.toLongLong())) continue;
        if (netNamespace(pid) != mine) continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly) && status.readAll().contains("State:\tZ")) continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly)) continue;  // ended meanwhile
        found << pid + u' ' + QString::fromLocal8Bit(cmd.readAll().replace('\0', ' ')).trimmed();
    }
    return found;
}
}  // namespace

class PeerMapDemo : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<road::Display> display_;
    QProcess demo_;
    QString log_;
    QStringList pids_;  // each member's app, by the pid its window names

    QString logText() const { return road::textOf(log_); }
    QString tail() const { return logText().right(3000); }
    void keep(int member, const QString& step) {
        display_->keep(QStringLiteral("peer_map_demo"), QString(QChar(u'a' + member)) + u'-' + step);
    }
    QByteArray xdotool(const QStringList& args) const {
        return road::run(QStringLiteral("xdotool"), args, display_->env(QProcessEnvironment::systemEnvironment())).trimmed();
    }
    // The apps' windows, by the pid each names. A window is made anew when
    // the app first shows a web page in it, so a member is known by its pid.
    QStringList windows(const QString& pid = {}) const {
        QStringList args{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Peer Map$")};
        if (!pid.isEmpty()) args = QStringList{QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"), pid} + args.mid(1);
        return QString::fromUtf8(xdotool(args)).split(u'\n', Qt::SkipEmptyParts);
    }
    bool raise(int member) {
        const QStringList ids = windows(pids_[member]);
        if (ids.size() != 1) return false;
        QProcess p;
        p.setProcessEnvironment(display_->env(QProcessEnvironment::systemEnvironment()));
        p.start(QStringLiteral("xdotool"), {QStringLiteral("windowraise"), ids.front()});
        const bool ok = p.waitForFinished(10000) && p.exitCode() == 0;
        QTest::qWait(500);  // the raised window has painted over the other
        return ok;
    }

private slots:
    void initTestCase() {
        if (const QString why = road::whyNotHere(); !why.isEmpty()) QSKIP(qPrintable(why));
        if (!road::inOwnNetwork())
            QSKIP("no network namespace of its own (unshare failed): the demo's services would use this machine's ports");
        dir_ = std::make_unique<QTemporaryDir>();
        display_ = std::make_unique<road::Display>(QStringLiteral("720x720x24"));
        QVERIFY2(display_->ok(), "Xvfb did not start");
    }

    void twoMembersStart() {
        // The newcomer's own corner: the script keeps its keys under the
        // config folder and its run folder under TMPDIR.
        const QString home = dir_->filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        QProcessEnvironment env = display_->env(QProcessEnvironment::systemEnvironment());
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("TMPDIR"), dir_->path());
        env.insert(QStringLiteral("BUILD_DIR"), road::buildDir());
        log_ = dir_->filePath(QStringLiteral("demo.log"));
        demo_.setProcessEnvironment(env);
        demo_.setProcessChannelMode(QProcess::MergedChannels);
        demo_.setStandardOutputFile(log_);
        // Ended with the test, the script's own clean-up stops what it started.
        testsupport::endsWithUs(demo_);
        demo_.start(QStringLiteral("bash"), {road::sourceDir() + QStringLiteral("/tools/run-peer-map"), QStringLiteral("--demo"),
                                             QString::number(kMembers), QStringLiteral("--trace")});
        QVERIFY(demo_.waitForStarted(5000));
        QVERIFY2(road::waitFor([&] { return logText().contains(QStringLiteral("2 members started")); }, 30000), qPrintable(tail()));
        QStringList ids;
        QVERIFY2(road::waitFor([&] { return (ids = windows()).size() == kMembers; }, 30000),
                 qPrintable(QStringLiteral("%1 windows\n").arg(ids.size()) + tail()));
        for (const QString& id : ids) pids_ << QString::fromUtf8(xdotool({QStringLiteral("getwindowpid"), id}));
        QVERIFY2(!pids_.contains(QString()) && pids_[0] != pids_[1], qPrintable(pids_.join(u' ')));
    }

    // Each signs in as another user and goes on to the map.
    void eachSignsInAsAnotherUser() {
        if (pids_.size() != kMembers) QSKIP("the demo did not start");
        for (int i = 0; i < kMembers; ++i) {
            QVERIFY(raise(i));
            QVERIFY2(road::signIn(*display_, i, [&](const QString& step) { keep(i, step); }), qPrintable(tail()));
            // Signed in: the continue button in place of the sign-in button.
            QRect button;
            QVERIFY2(road::waitFor([&] {
                         const QImage img = display_->shot();
                         button = road::buttonRect(img);
                         return !button.isNull() && road::findColour(img, QColor(0x3c, 0xc0, 0x4a), 10).count > 1500;
                     }, 20000),
                     qPrintable(tail()));
            keep(i, QStringLiteral("3-signed-in"));
            display_->click(button.center());
            QVERIFY2(road::waitFor([&] { return !road::startPanelShows(display_->shot()); }, 20000), qPrintable(tail()));
            keep(i, QStringLiteral("4-map"));
        }
        static const QRegularExpression at(QStringLiteral("^@\\w+$"), QRegularExpression::MultilineOption);
        QSet<QString> users;
        for (auto it = at.globalMatch(logText()); it.hasNext();) users.insert(it.next().captured(0));
        QCOMPARE(users.size(), kMembers);
    }

    // Each shows the other's card, with its call button.
    void eachShowsTheOther() {
        if (pids_.size() != kMembers) QSKIP("the demo did not start");
        for (int i = 0; i < kMembers; ++i) {
            QVERIFY(raise(i));
            QPoint callAt;
            const bool card = road::waitForButton(*display_, road::kCallFace, callAt, 20000);
            keep(i, QStringLiteral("5-card"));
            QVERIFY2(card, qPrintable(QString(QChar(u'a' + i)) + QStringLiteral(": no card with a call button\n") + tail()));
        }
        QCOMPARE(road::markerIds(logText()).size(), kMembers);  // each shows the other, not itself
    }

    // Both windows closed: the script ends and stops what it started.
    void closingTheWindowsEndsEverything() {
        if (pids_.size() != kMembers) QSKIP("the demo did not start");
        for (const QString& pid : pids_)
            for (const QString& w : windows(pid)) xdotool({QStringLiteral("windowkill"), w});
        QVERIFY2(demo_.waitForFinished(30000), qPrintable(tail()));
        QCOMPARE(demo_.exitStatus(), QProcess::NormalExit);
        QStringList left;
        const bool none = road::waitFor([&] { return (left = othersInThisNetwork({display_->pid()})).isEmpty(); }, 10000);
        QVERIFY2(none, qPrintable(QStringLiteral("still running: ") + left.join(QStringLiteral("; "))));
    }

    void cleanupTestCase() {
        road::stop(demo_);
        display_.reset();
    }
};

int main(int argc, char** argv) {
    road::enterOwnNetwork(argc, argv);
    QCoreApplication app(argc, argv);
    PeerMapDemo t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_peer_map_demo.moc"
