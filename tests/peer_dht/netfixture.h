// A rendezvous node process and members of the real peer network on
// loopback, for the tests. Everything started here is stopped by pid.
#pragma once

#include "dhtpeer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <memory>
#include <vector>

namespace netfix {

using namespace plat::peer;
using namespace plat::peer::dhtnet;

inline const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");

inline Engine::Poster qtPoster() {
    return [](std::function<void()> fn) { QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection); };
}

// A UDP port on loopback that nobody answers on: held for as long as it
// lives, so that no other test's node can take it meanwhile.
class SilentPort {
public:
    SilentPort() { socket_.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return socket_.localPort(); }
    QString url(const QString& key = kKey) const { return "rtmfp://127.0.0.1:" + QString::number(port()) + "/" + key; }

private:
    QUdpSocket socket_;
};

class Rendezvous {
public:
    ~Rendezvous() { stop(); }
    bool start(quint16 port = 0, const QString& key = kKey) {
        proc_.start(QCoreApplication::applicationDirPath() + "/../bin/rendezvous",
                    {"--port", QString::number(port), "--bind", "127.0.0.1", "--key", key});
        if (!proc_.waitForStarted(5000)) return false;
        if (!QTest::qWaitFor([&] { return proc_.canReadLine(); }, 15000)) return false;
        const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
        if (!line.startsWith("rendezvous listening on ")) return false;
        address_ = line.section(' ', -1);
        return true;
    }
    // Gone without a word, as a crash or a power cut.
    void kill() {
        if (proc_.state() == QProcess::NotRunning) return;
        ::kill(pid_t(proc_.processId()), SIGKILL);
        proc_.waitForFinished(5000);
    }
    // Stopped and going on again: while stopped it answers nobody, as a
    // node that is not there yet, and it keeps its port meanwhile.
    void pause() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }
    void stop() {
        if (proc_.state() == QProcess::NotRunning) return;
        resume();
        ::kill(pid_t(proc_.processId()), SIGTERM);
        if (!proc_.waitForFinished(5000)) kill();
    }
    QString address() const { return address_; }
    QString url(const QString& key = kKey) const { return "rtmfp://" + address_ + "/" + key; }

private:
    void signal(int sig) {
        if (proc_.state() != QProcess::NotRunning) ::kill(pid_t(proc_.processId()), sig);
    }
    QProcess proc_;
    QString address_;
};

inline QString sessionSpec(const QString& name = QStringLiteral("p2pvideochat")) {
    GroupSpecifier g(name);
    g.posting = true;
    g.routing = true;
    g.serverChannel = true;
    g.ipMulticast = true;
    g.multicastAddress = QStringLiteral("239.255.255.254:30000");
    return g.toText();
}

inline NetOptions loopbackOptions(QStringList* trace) {
    NetOptions o;
    o.bindAddress = QStringLiteral("127.0.0.1");
    o.lanDiscovery = false;  // multicast would leave loopback
    o.trace = [trace](const QString& line) { trace->append(line); };
    return o;
}

// One member: its connection, its group and everything they reported.
struct Member {
    QStringList trace;
    std::shared_ptr<PeerService> service;
    std::shared_ptr<Connection> conn;
    std::shared_ptr<Group> group;
    std::vector<ConnectionNotice> connNotices;
    std::vector<GroupEvent> events;
    int beforeJoined = 0;  // group events that came before the group's connected notice
    int joinDelayMs = 0;   // joins this long after connecting
    QObject timers;

    explicit Member(const std::function<void(NetOptions&)>& tweak = {}) {
        NetOptions o = loopbackOptions(&trace);
        if (tweak) tweak(o);
        service = std::make_shared<DhtPeerService>(qtPoster(), o);
        conn = service->createConnection();
        conn->onNotice({}, [this](const ConnectionEvent& e) {
            connNotices.push_back(e.notice);
            if (e.notice != ConnectionNotice::ConnectSuccess) return;
            if (joinDelayMs > 0) QTimer::singleShot(joinDelayMs, &timers, [this] { join(); });
            else join();
        });
    }
    ~Member() { leave(); }
    void connect(const QString& url) { conn->connect(url); }
    void join() {
        group = conn->joinGroup(sessionSpec());
        group->onNotice({}, [this](const GroupEvent& e) {
            if (!has(ConnectionNotice::GroupConnected)) ++beforeJoined;
            events.push_back(e);
        });
    }
    void leave() {
        if (group) group->close();
        if (conn) conn->close();
    }
    bool has(ConnectionNotice n) const { return std::count(connNotices.begin(), connNotices.end(), n) > 0; }
    int count(GroupNotice n, const QString& peerId = {}) const {
        return int(std::count_if(events.begin(), events.end(), [&](const GroupEvent& e) {
            return e.notice == n && (peerId.isEmpty() || e.peerId == peerId);
        }));
    }
    const GroupEvent* last(GroupNotice n) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->notice == n) return &*it;
        return nullptr;
    }
    QString id() const { return conn->nearId(); }
    QString address() const { return Group::addressOf(id()); }
    int traced(const QString& needle) const {
        return int(std::count_if(trace.begin(), trace.end(), [&](const QString& l) { return l.contains(needle); }));
    }
};

using Members = std::vector<std::unique_ptr<Member>>;

// Every member has seen every other one connect (members of an earlier
// group that are still on record may be there too).
inline bool allSee(const Members& ms, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            for (const auto& m : ms)
                for (const auto& o : ms)
                    if (m != o && (!m->group || !o->conn->connected() ||
                                   m->count(GroupNotice::NeighborConnected, o->id()) == 0))
                        return false;
            return true;
        },
        timeoutMs);
}

inline Members makeMembers(int n, const QString& url) {
    Members ms;
    for (int i = 0; i < n; ++i) {
        ms.push_back(std::make_unique<Member>());
        ms.back()->connect(url);
    }
    return ms;
}

// Every member sees every other one as a neighbour.
inline bool allMeshed(const Members& ms, int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            for (const auto& m : ms)
                if (!m->group || m->group->neighborCount() != double(ms.size() - 1)) return false;
            return true;
        },
        timeoutMs);
}

// What each member sees, for a failure message: its neighbour count, and its
// trace lines.
inline QString meshReport(const Members& ms) {
    QString s;
    for (const auto& m : ms)
        s += QString("member %1: %2 neighbours%3\n")
                 .arg(m->conn->connected() ? m->id().left(8) : QString("(not connected, %1 notices)").arg(m->connNotices.size()))
                 .arg(m->group ? m->group->neighborCount() : -1)
                 .arg(m->trace.isEmpty() ? QString() : "; " + m->trace.join("; "));
    return s;
}

}  // namespace netfix
