// The real peer network under network faults: 20 member processes (10 in
// the sanitizer build, which is several times slower) each in a network
// namespace of its own on one bridge with the rendezvous node, all posting
// as the presence list does (300 bytes every 2 s), with local-network
// discovery on as the app runs. Once they all know each other, the network
// splits into two halves of 10 (the rendezvous node on one side) and one
// member on each side is killed with SIGKILL: each side must come to see
// exactly its own living members, and go on seeing them, nobody coming and
// going. Healed, every living member must see exactly the living others
// again, and have heard a posting from each, within 30 s. Then 10 % of the
// frames are lost for 30 s: nobody may end, and within 30 s of the loss
// ending everyone must see and hear every other living member again.
//
// The whole network is made inside a network and mount namespace the test
// makes for itself (it runs itself again under unshare), so nothing touches
// the machine's own network, and whatever is left on a crash goes with it.
// Needs root and nft; skipped otherwise. What the faults cost (CPU, bytes on
// the cable per member and announce period, delivery times) is printed.
#include "bridgenet.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

using namespace bridgenet;

namespace {
#ifdef UNDER_SANITIZERS
constexpr int kMembers = 10;
#else
constexpr int kMembers = 20;
#endif
constexpr int kHealWithinMs = 30'000;

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}
}  // namespace

class FaultsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Network> net_;
    QSet<int> killed_;
    // PEER_FAULTS_LOSS=percent, PEER_FAULTS_SPLIT_LOSS=percent (loss during
    // the split and the heal too: the heal then comes within 30 s, but in
    // about one run of four a member still loses one of its own side for a
    // while during the split) for runs by hand; PEER_FAULTS_LOG=folder keeps
    // every member's lines.
    const int loss_ = qEnvironmentVariableIsSet("PEER_FAULTS_LOSS") ? qEnvironmentVariableIntValue("PEER_FAULTS_LOSS") : 10;
    const int lossDuringSplit_ = qEnvironmentVariableIntValue("PEER_FAULTS_SPLIT_LOSS");

    std::vector<std::unique_ptr<MemberProc>>& ms() { return net_->members(); }
    void readAll() {
        for (auto& m : ms()) m->read();
    }
    // The ids member `i` should see: the living others, on its side only
    // while split.
    QSet<QString> expected(int i, bool split) {
        QSet<QString> ids;
        for (int j = 0; j < int(ms().size()); ++j)
            if (j != i && !killed_.contains(j) && (!split || net_->sideB(i) == net_->sideB(j))) ids.insert(ms()[std::size_t(j)]->id);
        return ids;
    }
    bool everyoneSeesRight(bool split, bool heardToo = false) {
        readAll();
        for (int i = 0; i < int(ms().size()); ++i) {
            if (killed_.contains(i)) continue;
            const auto& m = *ms()[std::size_t(i)];
            const QSet<QString> want = expected(i, split);
            if (m.neighbours != want) return false;
            if (heardToo)
                for (const QString& id : want)
                    if (!m.postingsFrom.count(id)) return false;
        }
        return true;
    }
    // Who sees whom wrongly, for a failure message.
    QString report(bool split) {
        readAll();
        QString s;
        for (int i = 0; i < int(ms().size()); ++i) {
            if (killed_.contains(i)) continue;
            const auto& m = *ms()[std::size_t(i)];
            const QSet<QString> want = expected(i, split);
            const QSet<QString> missing = QSet<QString>(want).subtract(m.neighbours);
            const QSet<QString> extra = QSet<QString>(m.neighbours).subtract(want);
            int unheard = 0;
            for (const QString& id : want) unheard += m.postingsFrom.count(id) ? 0 : 1;
            if (missing.isEmpty() && extra.isEmpty() && !unheard) continue;
            s += QStringLiteral("member %1 (%2%3): %4 missing, %5 extra, %6 unheard; %7 trace lines%8\n")
                     .arg(i)
                     .arg(net_->sideB(i) ? 'B' : 'A')
                     .arg(m.running() ? "" : ", not running")
                     .arg(missing.size())
                     .arg(extra.size())
                     .arg(unheard)
                     .arg(m.traces.size())
                     .arg(m.traces.isEmpty() ? QString() : ", last: " + m.traces.last());
        }
        return s + net_->counters();
    }

    // What the group costs (10 s of it): CPU, bytes on the cable, delivery.
    // Printed, not checked: speed is for the benchmarks.
    void load(const QString& when) {
        readAll();
        for (auto& m : ms()) m->clearHeard();
        std::vector<double> cpu0;
        std::vector<qint64> bytes0;
        for (auto& m : ms()) {
            cpu0.push_back(m->running() ? cpuTicks(m->proc.processId()) : 0);
            bytes0.push_back(m->running() ? m->bytes() : 0);
        }
        QElapsedTimer window;
        window.start();
        QTest::qWait(10000);
        readAll();
        const double wall = double(window.elapsed()) / 1000.0;
        double cpu = 0, bytes = 0;
        std::vector<double> delivery;
        int living = 0;
        for (std::size_t i = 0; i < ms().size(); ++i) {
            if (killed_.contains(int(i))) continue;
            ++living;
            cpu += (cpuTicks(ms()[i]->proc.processId()) - cpu0[i]) / double(sysconf(_SC_CLK_TCK)) / wall;
            bytes += double(ms()[i]->bytes() - bytes0[i]);
            delivery.insert(delivery.end(), ms()[i]->postingMs.begin(), ms()[i]->postingMs.end());
        }
        std::printf("%s, %d members: %.2f %% of a core per member, %.0f kB per member per 2-s period on its cable, "
                    "postings %zu of %.0f, delivery median %.0f ms, p95 %.0f ms\n",
                    qPrintable(when), living, 100.0 * cpu / living, bytes / living / wall * 2.0 / 1000.0, delivery.size(),
                    double(living) * (living - 1) * wall / 2.0, percentile(delivery, 0.5), percentile(delivery, 0.95));
    }

private slots:
    void initTestCase() {
        if (!inPrivateNetwork()) QSKIP("needs root, unshare and nft to make a network of its own");
        net_ = std::make_unique<Network>(kMembers);
        QString error;
        QVERIFY2(net_->make(&error), qPrintable(error));
        QVERIFY2(net_->startRendezvous(&error), qPrintable(error));
        // As the app runs: local-network discovery on, presence-sized postings.
        for (auto& m : ms()) m->start(net_->url(), {"--lan", "--post-every", "2000", "--post-bytes", "300"});
        for (auto& m : ms()) QVERIFY(m->proc.waitForStarted(5000));
    }

    void everyoneMeets() {
        QVERIFY2(QTest::qWaitFor([&] {
            readAll();
            return std::all_of(ms().begin(), ms().end(), [](const auto& m) { return m->joined; });
        }, 60000), qPrintable(report(false)));
        QElapsedTimer t;
        t.start();
        QVERIFY2(QTest::qWaitFor([&] { return everyoneSeesRight(false); }, 60000), qPrintable(report(false)));
        std::printf("all %d met\n", kMembers);
    }

    void splitAndKillsEachSideSeesItself() {
        QString error;
        if (lossDuringSplit_ > 0) QVERIFY2(net_->loss(lossDuringSplit_, &error), qPrintable(error));
        QVERIFY2(net_->split(&error), qPrintable(error));
        // One on each side dies without a word, the rendezvous node's side included.
        for (int i : {1, kMembers - 2}) {
            ms()[std::size_t(i)]->kill(SIGKILL);
            killed_.insert(i);
        }
        QElapsedTimer t;
        t.start();
        QVERIFY2(QTest::qWaitFor([&] { return everyoneSeesRight(true); }, 60000), qPrintable(report(true)));
        std::printf("split and killed: each side saw only its living members after %.1f s\n", double(t.elapsed()) / 1000.0);
        // A while longer apart, so that both sides' nodes give up on the
        // other; meanwhile nobody's view may change (a member that comes and
        // goes would be a card that comes and goes).
        QElapsedTimer apart;
        apart.start();
        while (apart.elapsed() < 10000) {
            QTest::qWait(100);
            QVERIFY2(everyoneSeesRight(true), qPrintable(QStringLiteral("after %1 s apart: ").arg(apart.elapsed() / 1000.0) +
                                                           report(true)));
        }
    }

    void healedEveryoneSeesAndHearsTheLivingWithin30s() {
        readAll();
        for (auto& m : ms()) m->clearHeard();
        QString error;
        QVERIFY2(net_->heal(&error), qPrintable(error));
        QElapsedTimer t;
        t.start();
        const int within = kHealWithinMs;
        const bool met = QTest::qWaitFor([&] { return everyoneSeesRight(false); }, within);
        const double metAfter = double(t.elapsed()) / 1000.0;
        const QString metReport = met ? QString() : report(false);
        const bool heard = QTest::qWaitFor([&] { return everyoneSeesRight(false, true); }, within);
        std::printf("healed: every living member saw every other one %.1f s after the heal%s, and had heard a posting from "
                    "each after %.1f s%s\n", metAfter, met ? "" : " (not within 30 s)", double(t.elapsed()) / 1000.0,
                    heard ? "" : " (not yet)");
        QVERIFY2(met, qPrintable(metReport));
        QVERIFY2(heard && t.elapsed() <= kHealWithinMs, qPrintable(report(false)));
        load(lossDuringSplit_ > 0 ? QStringLiteral("healed, under %1 % loss").arg(lossDuringSplit_) : QStringLiteral("healed"));
    }

    // 10 % of the frames lost for a while: nobody ends, and once the loss is
    // over everyone sees and hears every other living member again within 30 s.
    void underLossNobodyEndsAndAllRecover() {
        if (loss_ <= 0) QSKIP("no loss asked for");
        QString error;
        QVERIFY2(net_->dropRules("numgen", &error) && net_->loss(loss_, &error), qPrintable(error));
        load(QStringLiteral("under %1 % loss").arg(loss_));
        QTest::qWait(20000);
        int wrong = 0;
        readAll();
        for (int i = 0; i < int(ms().size()); ++i)
            if (!killed_.contains(i) && ms()[std::size_t(i)]->neighbours != expected(i, false)) ++wrong;
        std::printf("after 30 s of %d %% loss, %d of %d living members saw a wrong member set\n", loss_, wrong,
                    int(ms().size()) - int(killed_.size()));
        std::printf("fault rules: %s\n", qPrintable(net_->counters()));
        QVERIFY2(net_->heal(&error) && net_->dropRules("numgen", &error), qPrintable(error));
        readAll();
        for (auto& m : ms()) m->clearHeard();
        QElapsedTimer t;
        t.start();
        const bool ok = QTest::qWaitFor([&] { return everyoneSeesRight(false, true); }, kHealWithinMs);
        std::printf("loss over: everyone saw and heard every other living member again after %.1f s%s\n",
                    double(t.elapsed()) / 1000.0, ok ? "" : " (not within 30 s)");
        QVERIFY2(ok, qPrintable(report(false)));
        for (int i = 0; i < int(ms().size()); ++i)
            QVERIFY2(killed_.contains(i) || ms()[std::size_t(i)]->running(), qPrintable(QString::number(i)));
    }

    void nobodyCrashed() {
        readAll();
        for (int i = 0; i < int(ms().size()); ++i) {
            if (killed_.contains(i)) continue;
            auto& m = *ms()[std::size_t(i)];
            QVERIFY2(m.running(), qPrintable(QStringLiteral("member %1 ended: ").arg(i) + m.proc.readAllStandardError()));
            QVERIFY2(!m.lines.contains("closed") && !m.lines.contains("failed"), qPrintable(m.lines.join('\n')));
        }
        QVERIFY(net_->rendezvous().state() == QProcess::Running);
    }

    void cleanupTestCase() {
        // PEER_FAULTS_LOG=folder keeps every member's trace lines there.
        if (const QString dir = qEnvironmentVariable("PEER_FAULTS_LOG"); net_ && !dir.isEmpty()) {
            QDir().mkpath(dir);
            for (std::size_t i = 0; i < ms().size(); ++i) {
                QFile f(QStringLiteral("%1/member-%2.txt").arg(dir).arg(i));
                if (f.open(QIODevice::WriteOnly)) f.write((ms()[i]->id + '\n' + ms()[i]->log.join('\n')).toUtf8());
            }
        }
        if (net_) net_->destroy();
    }
};

int main(int argc, char** argv) {
    reexecInPrivateNetwork(argc, argv);
    QCoreApplication app(argc, argv);
    FaultsTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_faults.moc"
