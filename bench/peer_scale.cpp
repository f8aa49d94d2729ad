// Speed and scale of the peer map's group, side by side in one run:
//  - the presence load of a group on the real network: N member processes
//    (100 by default), each in a network namespace of its own on one bridge
//    with the rendezvous node, each posting a presence-sized posting (350
//    bytes) every 2 s as the presence list does, with local-network
//    discovery on as the app runs it; per member and announce period (2 s):
//    CPU, and bytes through its cable (both ways, as the kernel counts them
//    on its interface), and its resident memory;
//  - delivery times of those postings and of directed messages (a member
//    sends to another's group address) in the same group, median and p95;
//  - call set-up (bench_call, run as it is) and the peer map's resident
//    memory on its map screen with 50 cards (bench_peer_map_screen --cards 50),
//    when they were built.
//
//   bench_peer_scale [--members 100] [--seconds 30] [--directed 200]
//
// Needs root (it makes its own network and mount namespace, so nothing
// touches the machine's network). Everything it starts it stops by pid.
#include "../tests/peer_dht/bridgenet.h"
#include "peergroup.h"
#include "proc_stats.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace bridgenet;

namespace {

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

void pump(Network& net, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (auto& m : net.members()) m->read();
        QThread::msleep(5);
    }
}

// The lines of another benchmark's output that match, or why there are none.
QStringList runBench(const QString& name, const QStringList& args, const QString& pattern, int timeoutMs) {
    const QString path = QCoreApplication::applicationDirPath() + '/' + name;
    if (!QFile::exists(path)) return {name + " was not built"};
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(path, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        return {name + " did not finish in time"};
    }
    QStringList out;
    const QRegularExpression re(pattern);
    for (const QString& l : QString::fromUtf8(p.readAll()).split('\n'))
        if (re.match(l).hasMatch()) out << l.trimmed();
    if (out.isEmpty()) out << name + " printed no figure (exit " + QString::number(p.exitCode()) + ")";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    reexecInPrivateNetwork(argc, argv);
    QCoreApplication app(argc, argv);
    int members = 100, seconds = 30, directedCount = 200;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--members") members = args[i + 1].toInt();
        else if (args[i] == "--seconds") seconds = args[i + 1].toInt();
        else if (args[i] == "--directed") directedCount = args[i + 1].toInt();
    }
    if (!inPrivateNetwork()) {
        std::fprintf(stderr, "bench_peer_scale needs root, unshare and nft (it makes a network of its own)\n");
        return 1;
    }
    const double ticks = double(sysconf(_SC_CLK_TCK));

    Network net(members);
    QString error;
    if (!net.make(&error) || !net.startRendezvous(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    for (auto& m : net.members()) m->start(net.url(), {"--lan", "--post-every", "2000", "--post-bytes", "350"});

    // Until every member knows every other one (bounded).
    QElapsedTimer settle;
    settle.start();
    auto allMet = [&] {
        QSet<QString> ids;
        for (auto& m : net.members())
            if (!m->id.isEmpty()) ids.insert(m->id);
        if (int(ids.size()) != members) return false;
        for (auto& m : net.members())
            if (int(m->neighbours.size()) != members - 1) return false;
        return true;
    };
    while (settle.elapsed() < 240000 && !allMet()) pump(net, 200);
    if (!allMet()) {
        std::fprintf(stderr, "not every member sees every other one after %.0f s:", double(settle.elapsed()) / 1000.0);
        for (auto& m : net.members()) std::fprintf(stderr, " %d", int(m->neighbours.size()));
        std::fprintf(stderr, "\n");
    } else {
        std::fprintf(stderr, "%d members: all met after %.1f s\n", members, double(settle.elapsed()) / 1000.0);
    }
    pump(net, 4000);  // a few more rounds, so that the replay of the past is behind us

    // Presence load.
    for (auto& m : net.members()) m->clearHeard();
    std::vector<double> cpu0;
    std::vector<qint64> bytes0;
    for (auto& m : net.members()) {
        cpu0.push_back(cpuTicks(m->proc.processId()));
        bytes0.push_back(m->bytes());
    }
    const double rv0 = cpuTicks(net.rendezvous().processId());
    QElapsedTimer window;
    window.start();
    pump(net, seconds * 1000);
    const double wall = double(window.elapsed()) / 1000.0;
    std::vector<double> postMs, cpuShare, bytesPerPeriod;
    double rss = 0;
    std::size_t delivered = 0;
    for (std::size_t i = 0; i < net.members().size(); ++i) {
        auto& m = *net.members()[i];
        postMs.insert(postMs.end(), m.postingMs.begin(), m.postingMs.end());
        delivered += m.postingMs.size();
        cpuShare.push_back((cpuTicks(m.proc.processId()) - cpu0[i]) / ticks / wall);
        bytesPerPeriod.push_back(double(m.bytes() - bytes0[i]) / wall * 2.0);
        rss += double(std::max(0L, bench::residentKb(m.proc.processId())));
    }
    const double rvCpu = (cpuTicks(net.rendezvous().processId()) - rv0) / ticks / wall;
    const double expected = double(members) * double(members - 1) * wall / 2.0;

    // Directed messages, one every 50 ms between random pairs.
    for (auto& m : net.members()) m->clearHeard();
    auto* rng = QRandomGenerator::global();
    for (int k = 0; k < directedCount; ++k) {
        const int a = int(rng->bounded(members));
        int b = int(rng->bounded(members - 1));
        if (b >= a) ++b;
        auto& from = *net.members()[std::size_t(a)];
        const QString to = plat::peer::Group::addressOf(net.members()[std::size_t(b)]->id);
        from.proc.write(("send " + to + ' ' + QString::number(QDateTime::currentMSecsSinceEpoch()) + '\n').toUtf8());
        pump(net, 50);
    }
    pump(net, 10000);  // the last ones on their way (the layer retries a failed put)
    std::vector<double> directedMs;
    for (auto& m : net.members())
        for (const auto& [arrived, text] : m->directed) directedMs.push_back(double(arrived - text.toLongLong()));

    // Dropped or refused messages during the whole run, which would explain a shortfall.
    std::map<QString, int> traced;
    for (auto& m : net.members())
        for (const auto& l : m->traces)
            ++traced[l.section(' ', 2).remove(QRegularExpression(" [0-9a-f]{64}"))];
    for (const auto& [what, count] : traced) std::fprintf(stderr, "%d x %s\n", count, qPrintable(what));

    std::printf("presence of %d members on the real network (own namespaces on one bridge, 350-byte postings every 2 s, %d s):\n",
                members, seconds);
    std::printf("  CPU per member: median %.2f %% of one core, p95 %.2f %%; rendezvous node %.2f %%\n", 100 * percentile(cpuShare, 0.5),
                100 * percentile(cpuShare, 0.95), 100 * rvCpu);
    std::printf("  bytes per member per 2-s period (in + out on its interface): median %.0f kB, p95 %.0f kB\n",
                percentile(bytesPerPeriod, 0.5) / 1000, percentile(bytesPerPeriod, 0.95) / 1000);
    std::printf("  resident memory per member: %.1f MB\n", rss / double(members) / 1024.0);
    std::printf("  postings delivered: %zu of %.0f (%.1f %%); delivery median %.1f ms, p95 %.1f ms\n", delivered, expected,
                100.0 * double(delivered) / expected, percentile(postMs, 0.5), percentile(postMs, 0.95));
    std::printf("  directed messages delivered: %zu of %d; delivery median %.1f ms, p95 %.1f ms\n", directedMs.size(),
                directedCount, percentile(directedMs, 0.5), percentile(directedMs, 0.95));
    std::fflush(stdout);
    net.destroy();

    std::printf("call set-up (bench_call):\n");
    for (const QString& l : runBench("bench_call", {}, "acceptance to the first remote picture|during a call|memory:", 300000))
        std::printf("  %s\n", qPrintable(l));
    std::printf("peer map on the map screen with 50 cards (bench_peer_map_screen --cards 50):\n");
    for (const QString& l : runBench("bench_peer_map_screen", {"--cards", "50"}, "resident|cards", 600000))
        std::printf("  %s\n", qPrintable(l));
    return 0;
}
