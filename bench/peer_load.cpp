// Load on the real peer network: groups of 3, 10 and 50 members, one process
// each (build/bin/peer-member), through one rendezvous node on loopback,
// every member posting a 300-byte signed posting every 2 s as the presence
// list does. For each size: the delivery time of postings (median and 95th
// percentile, from the sender's clock to the receiver's, one machine so one
// clock), how many arrived of those expected, and per member the share of one
// core and the resident memory.
//
//   bench_peer_load [--sizes 3,10,50] [--seconds 20]
//
// Everything it starts it stops again by pid.
#include "proc_stats.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <map>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");

struct Proc {
    QProcess p;
    QStringList lines;
    int neighbours = 0;
    bool joined = false;
    void read() {
        while (p.canReadLine()) {
            const QString l = QString::fromUtf8(p.readLine()).trimmed();
            if (l.startsWith("neighbor+ ")) ++neighbours;
            else if (l.startsWith("neighbor- ")) --neighbours;
            else if (l == "joined") joined = true;
            lines << l;
        }
    }
    void stop() {
        if (p.state() == QProcess::NotRunning) return;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(5000)) {
            ::kill(pid_t(p.processId()), SIGKILL);
            p.waitForFinished(5000);
        }
    }
};

// utime + stime in clock ticks, from /proc.
double cpuTicks(qint64 pid) {
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toDouble() + fields[12].toDouble() : 0;
}

void pump(const std::vector<std::unique_ptr<Proc>>& ps, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const auto& p : ps) p->read();
        QThread::msleep(5);
    }
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QList<int> sizes{3, 10, 50};
    int seconds = 20;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--sizes") {
            sizes.clear();
            for (const auto& s : args[i + 1].split(',')) sizes << s.toInt();
        } else if (args[i] == "--seconds") {
            seconds = args[i + 1].toInt();
        }
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const double ticks = double(sysconf(_SC_CLK_TCK));

    std::printf("members  delivery median  p95      delivered       CPU/member  RSS/member  rendezvous CPU\n");
    for (int n : sizes) {
        std::vector<std::unique_ptr<Proc>> all;
        auto rv = std::make_unique<Proc>();
        rv->p.start(bin + "/rendezvous", {"--port", "0", "--bind", "127.0.0.1", "--key", kKey});
        rv->p.waitForStarted(5000);
        rv->p.waitForReadyRead(5000);
        const QString addr = QString::fromUtf8(rv->p.readLine()).trimmed().section(' ', -1);
        std::vector<std::unique_ptr<Proc>> members;
        for (int i = 0; i < n; ++i) {
            auto m = std::make_unique<Proc>();
            m->p.start(bin + "/peer-member", {"--url", "rtmfp://" + addr + "/" + kKey, "--post-every", "2000",
                                              "--post-bytes", "300"});
            members.push_back(std::move(m));
        }
        // Until every member knows every other one (bounded).
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 120000) {
            pump(members, 200);
            if (std::all_of(members.begin(), members.end(),
                            [&](const auto& m) { return m->joined && m->neighbours == n - 1; }))
                break;
        }
        if (settle.elapsed() >= 120000) {
            std::fprintf(stderr, "members %d: not every member sees every other one:", n);
            for (const auto& m : members) std::fprintf(stderr, " %d%s", m->neighbours, m->joined ? "" : "(not in the group)");
            std::fprintf(stderr, "\n");
        } else {
            std::fprintf(stderr, "members %d: all met after %.1f s\n", n, double(settle.elapsed()) / 1000.0);
        }
        pump(members, 2500);  // one more posting round, so the replay of the past is behind us
        for (const auto& m : members) m->lines.clear();

        std::vector<double> cpu0;
        for (const auto& m : members) cpu0.push_back(cpuTicks(m->p.processId()));
        const double rv0 = cpuTicks(rv->p.processId());
        QElapsedTimer window;
        window.start();
        pump(members, seconds * 1000);
        const double wall = double(window.elapsed()) / 1000.0;

        std::vector<double> latency;
        double cpuSum = 0, rssSum = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            for (const auto& l : members[i]->lines)
                if (l.startsWith("posting ")) latency.push_back(l.section(' ', 2).toDouble());
            cpuSum += (cpuTicks(members[i]->p.processId()) - cpu0[i]) / ticks / wall;
            rssSum += std::max(0L, bench::residentKb(members[i]->p.processId()));
        }
        // Trace lines during the window (drops, nodes started again), which
        // would explain a shortfall.
        std::map<QString, int> traced;
        for (const auto& m : members)
            for (const auto& l : m->lines)
                if (l.startsWith("trace ")) ++traced[l.mid(6).remove(QRegularExpression(" [0-9a-f]{64}"))];
        for (const auto& [what, count] : traced) std::fprintf(stderr, "members %d: %d x %s\n", n, count, qPrintable(what));
        const double rvCpu = (cpuTicks(rv->p.processId()) - rv0) / ticks / wall;
        const double expected = double(n) * double(n - 1) * wall / 2.0;
        std::printf("%7d  %12.1f ms  %5.1f ms  %6zu / %-6.0f  %8.2f %%  %7.1f MB  %9.2f %%\n", n,
                    percentile(latency, 0.5), percentile(latency, 0.95), latency.size(), expected,
                    100.0 * cpuSum / double(n), rssSum / double(n) / 1024.0, 100.0 * rvCpu);
        std::fflush(stdout);
        for (const auto& m : members) m->stop();
        rv->stop();
    }
    return 0;
}
