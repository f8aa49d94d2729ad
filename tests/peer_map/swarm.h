// Members of the peer map's group side by side in one process: each a host
// of its own with a session on an endpoint of one in-process network, all on
// the manual clock. A probe is a bare layer member the test drives by hand,
// to send what a hostile or scripted peer would.
#pragma once

#include "events/connectionstatusevent.h"
#include "events/peermessageevent.h"
#include "events/peerstatusevent.h"
#include "events/statusinfoevent.h"
#include "host.h"
#include "inprocess.h"
#include "p2psession.h"
#include "wire.h"

#include <QStringList>
#include <QtTest>

#include <memory>
#include <set>
#include <vector>

inline const QString kRendezvous = QStringLiteral("rtmfp://rendezvous.local/");
inline const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");

inline QString sessionGroupSpec() {
    plat::peer::GroupSpecifier spec(QStringLiteral("p2pvideochat"));
    spec.ipMulticast = true;
    spec.multicastAddress = QStringLiteral("239.255.255.254:30000");
    spec.serverChannel = true;
    spec.posting = true;
    spec.routing = true;
    return spec.toText(true);
}

struct Member {
    QString name;
    std::unique_ptr<plat::Host> host;
    UserPtr user;
    std::unique_ptr<P2PSession> session;
    QStringList events;   // "userAdded alice", "connected", ... as a map screen would see them
    QStringList status;   // "con_status" texts
    std::vector<std::uint32_t> codes;
    std::vector<CallMessage> calls;
    QStringList trace;    // this member's trace lines
    std::set<QString> known;  // user names present, as the map screen would keep cards

    GroupChat& chat() const { return *session->chatGroup; }
    QString id() const { return user->id; }
};

// A bare member of the layer.
struct Probe {
    std::shared_ptr<plat::peer::Connection> conn;
    std::shared_ptr<plat::peer::Group> group;
    std::vector<plat::peer::GroupEvent> got;
    QString id() const { return conn->nearId(); }
    QString address() const { return plat::peer::groupAddressOf(id()); }
    std::vector<plat::peer::GroupEvent> of(plat::peer::GroupNotice n) const {
        std::vector<plat::peer::GroupEvent> out;
        for (const auto& e : got)
            if (e.notice == n) out.push_back(e);
        return out;
    }
};

class Swarm {
public:
    Swarm() { net = std::make_unique<plat::peer::InProcessNetwork>(probeClock_); }
    ~Swarm() {
        members.clear();
        probes.clear();
    }

    Member& add(const QString& name, bool connect = true, const QString& key = kKey) {
        auto m = std::make_unique<Member>();
        Member* raw = m.get();
        raw->name = name;
        plat::HostSettings s;
        s.manualClock = true;
        raw->host = std::make_unique<plat::Host>(s);
        raw->host->trace().setEcho(false);
        // Every member on the one clock. A new host has nothing to run on the
        // frame beats it missed: they are skipped, not played one by one
        // (a late joiner of a long run would step through hours of them).
        raw->host->scheduler().resumeBeat(now());
        raw->host->scheduler().advance(now());
        raw->host->services().peerGroup = net->endpoint(raw->host->scheduler(), raw->host->scope(),
                                                        [raw](const QString& l) {
                                                            raw->trace << l;
                                                            raw->host->trace().write(l);
                                                        });
        raw->user = std::make_shared<UserObject>();
        raw->user->username = name;
        raw->user->realname = name + QStringLiteral(" Real");
        raw->user->imageURL = QStringLiteral("https://pictures.example/") + name + QStringLiteral(".png");
        raw->user->deviceType = QStringLiteral("x86");
        raw->user->lat = 13.75 + members.size();
        raw->user->lng = 100.5;
        raw->session = std::make_unique<P2PSession>(*raw->host, kRendezvous, key);
        P2PSession& session = *raw->session;
        const plat::Scope scope = raw->host->scope();
        session.listen(P2PSession::CONNECT, scope, [raw, scope](const plat::Event&) {
            raw->events << QStringLiteral("connect");
            GroupChat& g = *raw->session->chatGroup;
            for (const QString& type : {PeerStatusEvent::CONNECTED, PeerStatusEvent::USER_ADDED,
                                        PeerStatusEvent::USER_REMOVED, PeerStatusEvent::USER_IDLE})
                g.listenFor<PeerStatusEvent>(type, scope, [raw](const PeerStatusEvent& e) {
                    raw->events << (e.info() ? e.type() + QLatin1Char(' ') + e.info()->username : e.type());
                    if (!e.info()) return;
                    if (e.type() == PeerStatusEvent::USER_ADDED) raw->known.insert(e.info()->username);
                    if (e.type() == PeerStatusEvent::USER_REMOVED) raw->known.erase(e.info()->username);
                });
            g.listenFor<StatusInfoEvent>(StatusInfoEvent::CONN_STATUS_INFO, scope,
                                         [raw](const StatusInfoEvent& e) { raw->status << e.status; });
        });
        session.listen(P2PSession::CLOSE, scope, [raw](const plat::Event&) { raw->events << QStringLiteral("close"); });
        session.listenFor<ConnectionStatusEvent>(ConnectionStatusEvent::STATUS_CHANGE, scope,
                                                 [raw](const ConnectionStatusEvent& e) { raw->codes.push_back(e.status); });
        session.listenFor<StatusInfoEvent>(StatusInfoEvent::CONN_STATUS_INFO, scope,
                                           [raw](const StatusInfoEvent& e) { raw->status << e.status; });
        for (const QString& type : {PeerMessageEvent::OPEN_PRIVATE_CHAT, PeerMessageEvent::INCOMING_CALL,
                                    PeerMessageEvent::ACCEPTED_CALL, PeerMessageEvent::REJECTED_CALL,
                                    PeerMessageEvent::END_CALL})
            session.listenFor<PeerMessageEvent>(type, scope, [raw](const PeerMessageEvent& e) {
                QCOMPARE(e.type(), e.message.type);
                raw->calls.push_back(e.message);
            });
        if (connect) session.connect(raw->user);
        members.push_back(std::move(m));
        return *raw;
    }

    Probe& probe(const QString& spec = sessionGroupSpec()) {
        auto p = std::make_unique<Probe>();
        Probe* raw = p.get();
        raw->conn = net->endpoint()->createConnection();
        raw->conn->onNotice(plat::Scope(), [raw, spec](const plat::peer::ConnectionEvent& e) {
            if (e.notice != plat::peer::ConnectionNotice::ConnectSuccess) return;
            raw->group = raw->conn->joinGroup(spec);
            raw->group->onNotice(plat::Scope(), [raw](const plat::peer::GroupEvent& g) { raw->got.push_back(g); });
        });
        raw->conn->connect(kRendezvous + kKey);
        probes.push_back(std::move(p));
        return *raw;
    }

    // Moves every member's clock forward together, stopping at each time
    // anything falls due on any of them, so that what one member sends at a
    // time reaches the others in time order.
    void advance(plat::Ms ms) {
        const plat::Ms target = now() + ms;
        for (;;) {
            for (plat::Scheduler* c : clocks()) c->deliverPosted();
            if (now() >= target) break;
            plat::Ms t = target;
            for (plat::Scheduler* c : clocks()) t = std::min(t, std::max(c->now() + 1, c->nextDue()));
            for (plat::Scheduler* c : clocks()) c->advance(t - c->now());
        }
    }
    plat::Ms now() const { return probeClock_.now(); }
    // A clock of the test's own that moves with the others.
    void follow(plat::Scheduler& c) {
        c.advance(now() - c.now());
        extra_.push_back(&c);
    }

    std::unique_ptr<plat::peer::InProcessNetwork> net;
    std::vector<std::unique_ptr<Member>> members;
    std::vector<std::unique_ptr<Probe>> probes;

private:
    std::vector<plat::Scheduler*> clocks() {
        std::vector<plat::Scheduler*> out{&probeClock_};
        out.insert(out.end(), extra_.begin(), extra_.end());
        for (auto& m : members) out.push_back(&m->host->scheduler());
        return out;
    }
    std::vector<plat::Scheduler*> extra_;
    plat::Scheduler probeClock_;  // the probes' clock, and the one all others follow
};

inline UserObject presence(const QString& id, const QString& name, double lat = 1, double lng = 2) {
    UserObject u;
    u.id = id;
    u.username = name;
    u.lat = lat;
    u.lng = lng;
    return u;
}
