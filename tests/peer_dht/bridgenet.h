// A local network of member processes for the real peer network, made of
// network namespaces: one per member and one for the rendezvous node, each
// joined by a veth pair to one bridge. The bridge lives in the caller's own
// network namespace, which must be one it made for itself (see
// `reexecInPrivateNetwork`): nothing here touches the machine's network.
//
// Faults are nftables rules on the bridge's forwarding path: a partition
// into two sides (the ports of side A are named "pa*", of side B "pb*"), and
// random loss of a share of the frames. (The kernel here has no netem, so
// loss is a random-number rule rather than a queueing discipline; it drops
// as the cable would, in both directions, independently per frame.)
//
// Members are build/bin/peer-member processes, each started in its namespace
// and stopped by its pid; the namespaces are deleted again when the network
// goes, and, as they live in a mount and network namespace of the caller's
// own, they vanish with it even if it crashes.
#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace bridgenet {

inline const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");
inline const QString kEnv = QStringLiteral("PEER_BRIDGE_NETNS");

// Runs the calling program again inside a network and mount namespace of its
// own (a private /run/netns on a tmpfs, loopback up), so that every namespace,
// veth and rule it makes lives and dies with it. Returns only when that is
// not possible (not root, no unshare, one of the `tools` missing): then
// `inPrivateNetwork()` is false.
inline void reexecInPrivateNetwork(int argc, char** argv, const QStringList& tools = {QStringLiteral("nft")}) {
    if (!qEnvironmentVariableIsEmpty(qPrintable(kEnv)) || geteuid() != 0) return;
    for (const QString& t : tools + QStringList{QStringLiteral("unshare")})
        if (QStandardPaths::findExecutable(t).isEmpty()) return;
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
        return;
    qputenv(qPrintable(kEnv), "1");
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--net"), const_cast<char*>("--mount"),
                            const_cast<char*>("--propagation"), const_cast<char*>("private"), const_cast<char*>("sh"),
                            const_cast<char*>("-c"),
                            const_cast<char*>("mkdir -p /run/netns && mount -t tmpfs bridgenet /run/netns && "
                                              "ip link set lo up && exec \"$0\" \"$@\"")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    qputenv(qPrintable(kEnv), "");  // exec failed
}

inline bool inPrivateNetwork() { return qEnvironmentVariable(qPrintable(kEnv)) == QLatin1String("1"); }

// Runs a tool (ip, nft) to its end; its output, or nothing and false when it failed.
inline bool tool(const QString& program, const QStringList& args, QByteArray* out = nullptr, QString* error = nullptr) {
    QProcess p;
    p.start(program, args);
    const bool ok = p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out) *out = p.readAllStandardOutput();
    if (!ok && error) *error = program + ' ' + args.join(' ') + ": " + QString::fromUtf8(p.readAllStandardError()).trimmed();
    return ok;
}

inline double cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toDouble() + fields[12].toDouble() : 0;
}

// One peer-member process and what it reported: its id, the neighbours it
// sees now, and who it heard postings from.
inline QString stamp() { return QString::number(double(QDateTime::currentMSecsSinceEpoch() % 1000000) / 1000.0, 'f', 1); }

struct MemberProc {
    QString ns, address, id;
    QProcess proc;
    QSet<QString> neighbours;
    std::map<QString, int> postingsFrom;
    QStringList lines;   // every line since the last clearLines()
    QStringList traces;  // trace lines, kept
    QStringList log;     // every line but the postings, with the time it came (s, the clock's last digits)
    std::vector<double> postingMs;
    std::vector<std::pair<qint64, QString>> directed;  // arrival (ms since epoch), text
    bool joined = false;
    QString bin;

    void start(const QString& url, const QStringList& extra) {
        proc.start(QStringLiteral("ip"), QStringList{"netns", "exec", ns, bin, "--url", url, "--bind", "any"} + extra);
    }
    void read() {
        while (proc.canReadLine()) {
            const QString l = QString::fromUtf8(proc.readLine()).trimmed();
            lines << l;
            if (!l.startsWith("posting ")) log << stamp() + ' ' + l;
            if (l.startsWith("neighbor+ ")) neighbours.insert(l.section(' ', 1, 1));
            else if (l.startsWith("neighbor- ")) neighbours.remove(l.section(' ', 1, 1));
            else if (l.startsWith("posting ")) {
                ++postingsFrom[l.section(' ', 1, 1)];
                postingMs.push_back(l.section(' ', 2, 2).toDouble());
            } else if (l.startsWith("directed ")) {
                directed.emplace_back(QDateTime::currentMSecsSinceEpoch(), l.section(' ', 2));
            } else if (l.startsWith("connected ")) {
                id = l.section(' ', 1, 1);
            } else if (l == "joined") {
                joined = true;
            } else if (l.startsWith("trace ")) {
                traces << stamp() + ' ' + l;
            }
        }
    }
    bool running() const { return proc.state() != QProcess::NotRunning; }
    // Still running, or ended by nobody's hand but ours.
    bool crashed() const {
        return proc.state() == QProcess::NotRunning && (proc.exitStatus() == QProcess::CrashExit || proc.exitCode() != 0);
    }
    void kill(int sig = SIGKILL) {
        if (!running()) return;
        ::kill(pid_t(proc.processId()), sig);
        proc.waitForFinished(5000);
    }
    void stop() {
        if (!running()) return;
        ::kill(pid_t(proc.processId()), SIGTERM);
        if (!proc.waitForFinished(5000)) kill();
    }
    void clearHeard() {
        postingsFrom.clear();
        postingMs.clear();
        directed.clear();
    }
    // Bytes through its end of the cable, both ways.
    qint64 bytes() const {
        QByteArray out;
        if (!tool(QStringLiteral("ip"), {"-n", ns, "-j", "-s", "link", "show", "dev", "eth0"}, &out)) return -1;
        const QJsonObject stats = QJsonDocument::fromJson(out).array().at(0).toObject().value("stats64").toObject();
        return qint64(stats.value("rx").toObject().value("bytes").toDouble() + stats.value("tx").toObject().value("bytes").toDouble());
    }
    ~MemberProc() { stop(); }
};

class Network {
public:
    // `members` member namespaces; the first half on side A with the
    // rendezvous node, the rest on side B.
    explicit Network(int members, const QString& tag = QString::number(getpid())) : tag_(tag) {
        const QString bin = QCoreApplication::applicationDirPath() + "/../bin/";
        rendezvousBin_ = bin + "rendezvous";
        for (int i = 0; i < members; ++i) {
            auto m = std::make_unique<MemberProc>();
            m->ns = QStringLiteral("nf%1-m%2").arg(tag_).arg(i);
            m->address = QStringLiteral("10.215.%1.%2").arg(i / 200).arg(10 + i % 200);
            m->bin = bin + "peer-member";
            members_.push_back(std::move(m));
        }
    }
    ~Network() { destroy(); }

    bool make(QString* error) {
        made_ = true;
        if (!tool("ip", {"link", "add", "name", "br0", "type", "bridge", "mcast_snooping", "0"}, nullptr, error)) return false;
        // No bridge address: the caller's namespace is the wiring, not a host.
        if (!tool("ip", {"link", "set", "br0", "up"}, nullptr, error)) return false;
        if (!plug(rvNs(), "parv", "10.215.0.2", error)) return false;
        for (std::size_t i = 0; i < members_.size(); ++i)
            if (!plug(members_[i]->ns, QStringLiteral("p%1%2").arg(sideB(int(i)) ? 'b' : 'a').arg(i), members_[i]->address, error))
                return false;
        return nft({"add", "table", "bridge", "faults"}, error) &&
               nft({"add", "chain", "bridge", "faults", "forward", "{ type filter hook forward priority 0; policy accept; }"}, error);
    }

    bool sideB(int i) const { return i >= int(members_.size()) / 2; }

    bool startRendezvous(QString* error) {
        rendezvous_.start("ip", {"netns", "exec", rvNs(), rendezvousBin_, "--port", "4222", "--bind", "10.215.0.2", "--key", kKey});
        if (!rendezvous_.waitForStarted(5000) || !rendezvous_.waitForReadyRead(20000)) {
            *error = "the rendezvous node did not start: " + QString::fromUtf8(rendezvous_.readAllStandardError());
            return false;
        }
        return true;
    }
    QString url() const { return "rtmfp://10.215.0.2:4222/" + kKey; }

    // Side A and side B can no longer reach each other (the rendezvous node is on A).
    bool split(QString* error) {
        return nft({"add", "rule", "bridge", "faults", "forward", "iifname", "\"pa*\"", "oifname", "\"pb*\"", "counter", "drop"}, error) &&
               nft({"add", "rule", "bridge", "faults", "forward", "iifname", "\"pb*\"", "oifname", "\"pa*\"", "counter", "drop"}, error);
    }
    bool heal(QString* error) { return dropRules("iifname", error); }
    // Deletes the rules whose text contains `what`, by their handles.
    bool dropRules(const QString& what, QString* error) {
        QByteArray out;
        if (!tool("nft", {"-a", "list", "chain", "bridge", "faults", "forward"}, &out, error)) return false;
        for (const QByteArray& l : out.split('\n')) {
            const QString line = QString::fromUtf8(l);
            const int h = line.indexOf("# handle ");
            if (h < 0 || !line.contains(what)) continue;
            if (!nft({"delete", "rule", "bridge", "faults", "forward", "handle", line.mid(h + 9).trimmed()}, error)) return false;
        }
        return true;
    }
    bool loss(int percent, QString* error) {
        return nft({"add", "rule", "bridge", "faults", "forward", "numgen", "random", "mod", "100", "<", QString::number(percent),
                    "counter", "drop"},
                   error);
    }
    // What the fault rules dropped so far, one line each.
    QString counters() const {
        QByteArray out;
        tool("nft", {"list", "chain", "bridge", "faults", "forward"}, &out);
        QStringList rules;
        for (const QByteArray& l : out.split('\n'))
            if (l.contains("counter")) rules << QString::fromUtf8(l.trimmed());
        return rules.join("; ");
    }

    std::vector<std::unique_ptr<MemberProc>>& members() { return members_; }
    QProcess& rendezvous() { return rendezvous_; }

    void destroy() {
        for (auto& m : members_) m->stop();
        if (rendezvous_.state() != QProcess::NotRunning) {
            ::kill(pid_t(rendezvous_.processId()), SIGTERM);
            if (!rendezvous_.waitForFinished(5000)) {
                ::kill(pid_t(rendezvous_.processId()), SIGKILL);
                rendezvous_.waitForFinished(5000);
            }
        }
        if (!made_) return;
        made_ = false;
        tool("nft", {"delete", "table", "bridge", "faults"});
        for (const QString& ns : namespaces_) tool("ip", {"netns", "del", ns});  // takes its veth pair with it
        namespaces_.clear();
        tool("ip", {"link", "del", "br0"});
    }

private:
    QString rvNs() const { return QStringLiteral("nf%1-rv").arg(tag_); }

    bool plug(const QString& ns, const QString& port, const QString& address, QString* error) {
        if (!tool("ip", {"netns", "add", ns}, nullptr, error)) return false;
        namespaces_ << ns;
        return tool("ip", {"link", "add", "name", port, "type", "veth", "peer", "name", "eth0", "netns", ns}, nullptr, error) &&
               tool("ip", {"link", "set", port, "master", "br0", "up"}, nullptr, error) &&
               tool("ip", {"-n", ns, "addr", "add", address + "/16", "dev", "eth0"}, nullptr, error) &&
               tool("ip", {"-n", ns, "link", "set", "lo", "up"}, nullptr, error) &&
               tool("ip", {"-n", ns, "link", "set", "eth0", "up"}, nullptr, error) &&
               tool("ip", {"-n", ns, "route", "add", "224.0.0.0/4", "dev", "eth0"}, nullptr, error);
    }

    static bool nft(const QStringList& args, QString* error) { return tool("nft", args, nullptr, error); }

    QString tag_, rendezvousBin_;
    std::vector<std::unique_ptr<MemberProc>> members_;
    QProcess rendezvous_;
    QStringList namespaces_;
    bool made_ = false;
};

}  // namespace bridgenet
