/*
 * Simulates the peer network inside one process: endpoints, connections and groups share one
 * `Impl`, and scheduler timers stand in for the wire. A connection gets its peer id once `connect`
 * succeeds, and `joinGroup` then enters a `Membership` in the group table. `reconcile` works out
 * who should neighbour whom, and `checkLink` later brings a member's own view in line and reports
 * the change. Postings go straight to the live members on the sender's side, while directed
 * messages take one hop at a time through `route`; both end in `deliver`, which checks them on
 * arrival. The shared state has no lock, so calls and timers must not run concurrently.
 */
#include "inprocess.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace plat::peer {

namespace {
class InProcConnection;
class InProcGroup;

// One connection's node on the network.
struct Node {
    Scheduler* clock = nullptr;
    // The node's notices and incoming messages are booked under this scope. `vanish` closes it.
    Scope scope;
    TraceFn trace;
    // Empty until the connection succeeds. It is kept after closing, because leaving a group still
    // needs it.
    QString peerId;
    QString address;
    bool connecting = false;
    bool connected = false;
    bool closed = false;
    // Set by `vanish`, while `connected` stays true: the node itself does not learn that it is cut
    // off.
    bool vanished = false;
    // Counts what this node receives, by originating peer and across all its groups.
    RateLimiter limiter;
};

// One node's place in one group. The network's group table holds it while
// the node is in the group; the group object holds it for its whole life.
struct Membership {
    std::shared_ptr<Node> node;
    GroupSpecifier spec;
    // Stays empty when the specifier did not parse; such a membership never joins.
    QString identity;
    // Stays true after leaving, so being in the group means `joined` and not `left`.
    bool joined = false;
    bool left = false;
    InProcGroup* group = nullptr;           // cleared when the group object goes
    std::map<QString, QString> view;        // neighbours as this member knows them: peer id -> address
};
using MemberPtr = std::shared_ptr<Membership>;

struct GroupState {
    std::map<QString, MemberPtr> members;           // peer id -> member, joined and not vanished
    std::map<QString, std::set<QString>> desired;   // peer id -> neighbours it should have
};
}  // namespace

// Held by endpoints, connections, groups and pending timers alike, so it can outlive the
// `InProcessNetwork` object. Timers booked here take `shared_from_this()`, which requires that it
// be created as a shared_ptr.
struct InProcessNetwork::Impl : std::enable_shared_from_this<Impl> {
    Scheduler* clock = nullptr;
    Ms delay = 10;
    double loss = 0;
    // One generator serves both message loss and new keys, so a run repeats only if the same draws
    // happen in the same order.
    std::mt19937_64 rng{1};
    int maxNeighbors = 0;
    Ms linkTimeout = 30000;
    Rendezvous rendezvous = Rendezvous::Up;
    std::map<QString, std::weak_ptr<Node>> nodes;         // by peer id
    // Entries can be expired or belong to a membership that has left, so users must lock them and
    // check.
    std::map<QString, std::vector<std::weak_ptr<Membership>>> nodeMemberships;  // by peer id
    std::map<QString, GroupState> groups;                 // by identity
    std::map<QString, int> sides;                         // peer id -> side; absent: 0
    Counters counters;

    int sideOf(const QString& id) const {
        auto it = sides.find(id);
        return it == sides.end() ? 0 : it->second;
    }
    bool sameSide(const QString& a, const QString& b) const { return sideOf(a) == sideOf(b); }

    bool lose() {
        // With no loss set nothing is drawn, so sending messages does not shift the keys that
        // later connections get. At a loss of 1 every message is lost, as the draw is below 1.
        if (loss <= 0) return false;
        const bool lost = std::uniform_real_distribution<double>(0, 1)(rng) < loss;
        if (lost) ++counters.lost;
        return lost;
    }

    QByteArray newKey() {
        QByteArray key(32, '\0');
        for (int i = 0; i < 32; i += 8) {
            // Four draws fill the 32 bytes. Shifting out the low byte first makes the result
            // independent of the machine's byte order, so a seed gives the same peer ids
            // everywhere.
            const std::uint64_t v = rng();
            for (int j = 0; j < 8; ++j) key[i + j] = char((v >> (8 * j)) & 0xff);
        }
        return key;
    }

    // Takes null, so the result of a `lock()` can be passed directly. It says nothing about
    // partitions; callers that care test `sameSide` as well.
    static bool alive(const MemberPtr& m) {
        return m && m->joined && !m->left && !m->node->vanished && m->node->connected;
    }

    void reconcile(const QString& identity, const QString& cleanLeaver = {});
    void checkLink(const std::weak_ptr<Membership>& mw, const QString& other);
    void deliver(const MemberPtr& to, GroupEvent ev, const QString& auth);
    QString route(const MemberPtr& from, const QByteArray& message, const QString& toward,
                  const QString& origin, int hops, bool relaying);
    void leave(const MemberPtr& m);
};

namespace {

class InProcGroup : public Group {
public:
    InProcGroup(std::shared_ptr<InProcessNetwork::Impl> net, MemberPtr m) : net_(std::move(net)), m_(std::move(m)) {
        m_->group = this;
    }
    // The back pointer is cleared before leaving, so a delivery or link check still pending finds
    // no group and does not call into the destroyed object.
    ~InProcGroup() override {
        m_->group = nullptr;
        close();
    }

    void receive(const GroupEvent& ev) { notify(ev); }
    void receiveMember(const MemberMessage& m) { notifyMember(m); }

    // True means the posting was accepted for sending, not that anyone received it.
    bool post(const QByteArray& message) override {
        if (!m_->joined || m_->left || !m_->spec.posting) return false;
        // The group has a posting password but this member does not hold it.
        if (m_->spec.hasPostingPassword() && m_->spec.postingAuth.isEmpty()) return false;
        if (message.size() > kMaxPostingBytes) return false;
        if (m_->node->vanished) return true;  // it can't tell that nobody hears it
        ++net_->counters.postsSent;
        auto& g = net_->groups[m_->identity];
        // Goes through the member table rather than the neighbour view, so a posting also reaches
        // members who are not neighbours. The sender is skipped, and loss is drawn per recipient,
        // so one posting can reach some and miss others.
        for (const auto& [id, r] : g.members) {
            if (r == m_ || !net_->alive(r) || !net_->sameSide(id, m_->node->peerId)) continue;
            if (net_->lose()) continue;
            GroupEvent ev{GroupNotice::PostingReceived, m_->node->peerId, m_->node->address, message, false, 0, {}};
            // The sender's proof travels beside the event and is compared on arrival, not shown to
            // the receiving handler.
            net_->deliver(r, std::move(ev), m_->spec.postingAuth);
        }
        return true;
    }

    QString sendToNearest(const QByteArray& message, const QString& groupAddress) override {
        if (!m_->joined || m_->left) return kSendNoRoute;
        if (!m_->spec.routing || message.size() > kMaxDirectedBytes || !isHexId(groupAddress)) return kSendError;
        return net_->route(m_, message, groupAddress, m_->node->peerId, kHopLimit, false);
    }

    QString relay(const GroupEvent& received, const QString& groupAddress) override {
        if (!m_->joined || m_->left) return kSendNoRoute;
        if (!m_->spec.routing || received.message.size() > kMaxDirectedBytes || !isHexId(groupAddress))
            return kSendError;
        // A message that arrives with 2 hops left is passed on with 1; one that arrives with 1
        // stops here. This ends loops between relays whose views disagree.
        if (received.hopsLeft - 1 <= 0) {
            if (m_->node->trace) m_->node->trace(QStringLiteral("peer group: a relayed message from ") +
                                                 received.peerId + QStringLiteral(" ran out of hops"));
            return kSendNoRoute;
        }
        // The origin stays the first sender, so the final receiver sees who wrote the message and
        // not who relayed it.
        return net_->route(m_, received.message, groupAddress, received.peerId, received.hopsLeft - 1, true);
    }

    QString sendToMember(const QByteArray& message, const QString& peerId) override {
        if (!m_->joined || m_->left) return kSendNoRoute;
        if (message.size() > kMaxDirectedBytes) return kSendError;
        // Only a current neighbour can be addressed. Past this point the answer is "sent" even
        // when the message is lost, since the sender could not tell.
        if (!m_->view.count(peerId)) return kSendNoRoute;
        if (m_->node->vanished) return kSendSent;
        auto& g = net_->groups[m_->identity];
        auto it = g.members.find(peerId);
        if (it == g.members.end() || !net_->alive(it->second) || !net_->sameSide(peerId, m_->node->peerId))
            return kSendSent;
        if (net_->lose()) return kSendSent;
        // Held weakly, so a message under way does not keep a departed member alive; the timer
        // checks again on arrival.
        std::weak_ptr<Membership> tw = it->second;
        it->second->node->clock->after(net_->delay, it->second->node->scope,
                                       [net = net_, tw, mm = MemberMessage{m_->node->peerId, message}] {
            auto to = tw.lock();
            if (!net->alive(to) || !to->group) return;
            if (!to->node->limiter.admit(mm.peerId, to->node->clock->now())) {
                ++net->counters.dropped;
                if (to->node->trace) to->node->trace(QStringLiteral("peer group: dropped a member message from ") + mm.peerId + QStringLiteral(": flood"));
                return;
            }
            to->group->receiveMember(mm);
        });
        return kSendSent;
    }

    // Counts this member too and is at least 1 while in the group. A partition lowers it at once,
    // whereas `neighborCount` follows the view and falls only when links time out.
    double estimatedMemberCount() const override {
        if (!m_->joined || m_->left) return 0;
        auto it = net_->groups.find(m_->identity);
        if (it == net_->groups.end()) return 1;
        double n = 0;
        for (const auto& [id, r] : it->second.members)
            if (net_->alive(r) && net_->sameSide(id, m_->node->peerId)) ++n;
        return std::max(n, 1.0);
    }

    double neighborCount() const override { return m_->joined && !m_->left ? double(m_->view.size()) : 0; }

    void close() override { net_->leave(m_); }

    const MemberPtr& membership() const { return m_; }

private:
    std::shared_ptr<InProcessNetwork::Impl> net_;
    MemberPtr m_;
};

class InProcConnection : public Connection {
public:
    InProcConnection(std::shared_ptr<InProcessNetwork::Impl> net, std::shared_ptr<Node> node)
        : net_(std::move(net)), node_(std::move(node)) {}
    // The flag is cleared first: queued notices capture `this` and must find it false once the
    // object is gone.
    ~InProcConnection() override {
        *alive_ = false;
        for (auto& w : groups_)
            if (auto m = w.lock()) net_->leave(m);
    }

    void connect(const QString& address) override {
        // One attempt at a time. After a failed attempt `connecting` is false again, so another
        // call may retry; a closed connection cannot be reopened.
        if (node_->connecting || node_->connected || node_->closed) return;
        node_->connecting = true;
        const auto parsed = parseRendezvousAddress(address);
        // The outcome is settled now and reported after the delay, so a `setRendezvous` call in
        // between does not change it. A malformed address is reported before a bad key, and both
        // before the state of the rendezvous.
        ConnectionNotice outcome = ConnectionNotice::ConnectSuccess;
        if (!parsed) outcome = ConnectionNotice::ConnectFailed;
        else if (!isDeveloperKey(parsed->developerKey)) outcome = ConnectionNotice::InvalidApp;
        else if (net_->rendezvous == InProcessNetwork::Rendezvous::Down) outcome = ConnectionNotice::ConnectFailed;
        else if (net_->rendezvous == InProcessNetwork::Rendezvous::Rejecting) outcome = ConnectionNotice::ConnectRejected;
        else if (net_->rendezvous == InProcessNetwork::Rendezvous::ShutDown) outcome = ConnectionNotice::AppShutdown;
        later([this, outcome] {
            node_->connecting = false;
            // Closed while connecting: the result is swallowed and the application hears only
            // ConnectClosed.
            if (node_->closed) return;
            if (outcome == ConnectionNotice::ConnectSuccess) {
                // The id exists only from here on, derived from a fresh key, so no two successful
                // connections are meant to share one.
                node_->peerId = peerIdOf(net_->newKey());
                node_->address = groupAddressOf(node_->peerId);
                node_->connected = true;
                net_->nodes[node_->peerId] = node_;
            }
            notify({outcome, {}, {}});
        });
    }

    void close() override {
        if (node_->closed) return;
        // Read before the flags change, because a connection that was neither up nor connecting
        // closes without a notice.
        const bool wasUp = node_->connected || node_->connecting;
        node_->closed = true;
        for (auto& w : groups_)
            if (auto m = w.lock()) net_->leave(m);
        node_->connected = false;
        if (wasUp) later([this] { notify({ConnectionNotice::ConnectClosed, {}, {}}); });
    }

    bool connected() const override { return node_->connected; }
    QString nearId() const override { return node_->connected ? node_->peerId : QString(); }

    // Returns a group object even when joining fails; the result arrives later as a notice. Until
    // GroupConnected, the group's sends are refused because `joined` is still false.
    std::shared_ptr<Group> joinGroup(const QString& specifierText) override {
        auto m = std::make_shared<Membership>();
        m->node = node_;
        QString why;
        const auto spec = GroupSpecifier::parse(specifierText, &why);
        if (spec) {
            m->spec = *spec;
            m->identity = spec->identity();
        }
        auto group = std::make_shared<InProcGroup>(net_, m);
        groups_.push_back(m);
        noteJoined(group);
        if (!node_->connected) {
            later([this] { notify({ConnectionNotice::GroupFailed, {}, QStringLiteral("not connected")}); });
        } else if (!spec) {
            later([this, why] { notify({ConnectionNotice::GroupRejected, {}, why}); });
        } else {
            std::weak_ptr<Membership> mw = m;
            later([this, mw] {
                auto m = mw.lock();
                // The group may have been left, or the connection closed, during the delay. Then
                // nothing is entered in the table and no notice is given.
                if (!m || m->left || !node_->connected || m->node->vanished) return;
                m->joined = true;
                auto& g = net_->groups[m->identity];
                if (auto old = g.members.find(node_->peerId); old != g.members.end() && old->second != m)
                    net_->leave(old->second);
                g.members[node_->peerId] = m;
                net_->nodeMemberships[node_->peerId].push_back(m);
                notify({ConnectionNotice::GroupConnected, m->identity, {}});
                // Links are booked as timers, so GroupConnected is reported before this member's
                // first neighbour.
                net_->reconcile(m->identity);
            });
        }
        return group;
    }

private:
    // Notices come from the event loop, and never after the connection went.
    void later(std::function<void()> fn) {
        node_->clock->after(net_->delay, node_->scope, [alive = alive_, fn = std::move(fn)] {
            if (*alive) fn();
        });
    }

    std::shared_ptr<InProcessNetwork::Impl> net_;
    std::shared_ptr<Node> node_;
    // Weak, because the caller owns the group object; dropping that object leaves the group.
    std::vector<std::weak_ptr<Membership>> groups_;
    // Each queued notice holds a copy of this pointer, so the flag can still be read after the
    // connection is destroyed.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Endpoint : public PeerService {
public:
    Endpoint(std::shared_ptr<InProcessNetwork::Impl> net, Scheduler& clock, Scope scope, TraceFn trace)
        : net_(std::move(net)), clock_(&clock), scope_(std::move(scope)), trace_(std::move(trace)) {}
    std::shared_ptr<Connection> createConnection() override {
        auto node = std::make_shared<Node>();
        node->clock = clock_;
        // A scope per node, because `vanish` closes it and must silence that node alone.
        node->scope = scope_.child();
        node->trace = trace_;
        return std::make_shared<InProcConnection>(net_, node);
    }

private:
    std::shared_ptr<InProcessNetwork::Impl> net_;
    Scheduler* clock_;
    Scope scope_;
    TraceFn trace_;
};
}  // namespace

// ---- Topology -------------------------------------------------------------------------

void InProcessNetwork::Impl::reconcile(const QString& identity, const QString& cleanLeaver) {
    // Recomputes the wanted links from the member table and books a `checkLink` for each
    // difference. Views are not touched here, so every change to membership, sides or the
    // neighbour limit has to be followed by this call.
    auto& g = groups[identity];
    // Sides apart, members ordered by group address.
    std::map<int, std::vector<std::pair<QString, QString>>> bySide;  // side -> (address, id)
    for (const auto& [id, m] : g.members)
        if (alive(m)) bySide[sideOf(id)].push_back({m->node->address, id});
    std::map<QString, std::set<QString>> desired;
    for (auto& [side, ring] : bySide) {
        std::sort(ring.begin(), ring.end());
        const int n = int(ring.size());
        // With a limit of 4, `half` is 2: in a ring of 7, member 0 gets 1, 6, 2 and 5. A ring of 5
        // has just 4 others, so everyone is linked to everyone. Limits of 1 to 3 all give one
        // neighbour on either side.
        const int half = maxNeighbors > 0 ? std::max(1, maxNeighbors / 2) : n;
        for (int i = 0; i < n; ++i) {
            auto& mine = desired[ring[i].second];
            if (maxNeighbors <= 0 || n - 1 <= 2 * half) {
                for (int j = 0; j < n; ++j)
                    if (j != i) mine.insert(ring[j].second);
            } else {
                for (int step = 1; step <= half; ++step) {
                    mine.insert(ring[(i + step) % n].second);
                    // Adding `n` keeps the index from going negative: member 0 stepping back 2 in
                    // a ring of 7 lands on 5.
                    mine.insert(ring[(i - step + n) % n].second);
                }
            }
        }
    }
    // Stored before any check is booked; checks read this table when they fire, not the one that
    // caused them.
    g.desired = desired;
    // Each member checks its links: new ones after the delay, lost ones after
    // the delay (a clean leave) or the link timeout (silence).
    for (const auto& [id, m] : g.members) {
        if (!alive(m)) continue;
        const auto& want = g.desired[id];
        for (const QString& other : want)
            if (!m->view.count(other))
                m->node->clock->after(delay, Scope(), [self = shared_from_this(), mw = std::weak_ptr<Membership>(m), other] {
                    self->checkLink(mw, other);
                });
        for (const auto& [other, addr] : m->view)
            if (!want.count(other)) {
                // Until this wait is over the lost neighbour stays in the view, and messages can
                // still be addressed to it.
                const Ms wait = other == cleanLeaver ? delay : linkTimeout;
                m->node->clock->after(wait, Scope(), [self = shared_from_this(), mw = std::weak_ptr<Membership>(m), other = other] {
                    self->checkLink(mw, other);
                });
            }
    }
}

void InProcessNetwork::Impl::checkLink(const std::weak_ptr<Membership>& mw, const QString& other) {
    auto m = mw.lock();
    // Checks are booked under a fresh scope rather than the node's, so a node whose own scope has
    // closed is caught here.
    if (!alive(m) || !m->group || !m->node->scope.isOpen()) return;
    auto& g = groups[m->identity];
    // Compares the latest wish with the current view. Duplicate or outdated checks therefore do
    // nothing, and a partition healed before the link timeout passes without a notice.
    const bool want = g.desired.count(m->node->peerId) && g.desired[m->node->peerId].count(other);
    const bool have = m->view.count(other) != 0;
    if (want && !have) {
        auto o = g.members.find(other);
        if (o == g.members.end()) return;
        const QString addr = o->second->node->address;
        // The view changes before the notice goes out, so a handler can already send to the new
        // neighbour and sees the new `neighborCount`.
        m->view[other] = addr;
        m->group->receive({GroupNotice::NeighborConnected, other, addr, {}, false, 0, {}});
    } else if (!want && have) {
        const QString addr = m->view[other];
        m->view.erase(other);
        m->group->receive({GroupNotice::NeighborDisconnected, other, addr, {}, false, 0, {}});
    }
}

void InProcessNetwork::Impl::leave(const MemberPtr& m) {
    if (!m || m->left) return;
    // Set first, so a repeated call returns at once and a join still under way gives up. `close`,
    // the destructors and the connection can all end up here for one membership.
    m->left = true;
    if (!m->joined) return;
    auto& g = groups[m->identity];
    auto it = g.members.find(m->node->peerId);
    // The table may by now hold a newer membership of the same peer, which must stay.
    if (it != g.members.end() && it->second == m) g.members.erase(it);
    m->view.clear();
    // Naming the leaver makes its neighbours drop it after the message delay instead of the link
    // timeout. The leaver itself gets no disconnect notices.
    reconcile(m->identity, m->node->peerId);
}

// ---- Delivery -------------------------------------------------------------------------

void InProcessNetwork::Impl::deliver(const MemberPtr& to, GroupEvent ev, const QString& auth) {
    std::weak_ptr<Membership> tw = to;
    // A message to oneself has no delay but still goes through the clock, so the handler does not
    // run inside the send call.
    to->node->clock->after(ev.fromLocal ? 0 : delay, to->node->scope,
                           [self = shared_from_this(), tw, ev = std::move(ev), auth] {
        auto to = tw.lock();
        // Membership is judged on arrival: whoever left or vanished during the delay receives
        // nothing.
        if (!alive(to) || !to->group) return;
        Node& n = *to->node;
        const bool posting = ev.notice == GroupNotice::PostingReceived;
        const char* kind = posting ? "posting" : "directed message";
        auto drop = [&](const QString& why) {
            ++self->counters.dropped;
            if (n.trace)
                n.trace(QStringLiteral("peer group: dropped a %1 from %2: %3").arg(QLatin1String(kind), ev.peerId, why));
        };
        // Sizes were checked when sending, but injected messages come in without that check.
        if (ev.message.size() > (posting ? kMaxPostingBytes : kMaxDirectedBytes))
            return drop(QStringLiteral("too large"));
        // The receiver's own proof decides; a receiver without one accepts any posting.
        if (posting && !to->spec.postingAuth.isEmpty() && auth != to->spec.postingAuth)
            return drop(QStringLiteral("not authorised to post"));
        // Comes after the size and password checks, so messages dropped there do not use up the
        // sender's allowance. A node's messages to itself are exempt.
        if (!ev.fromLocal && !n.limiter.admit(ev.peerId, n.clock->now())) {
            ++self->counters.dropped;
            // Every refusal is counted, but a trace line is written only when this returns a
            // nonzero number, which the line reports as how many were dropped.
            const int refused = n.limiter.refusalToTrace(ev.peerId, n.clock->now());
            if (refused && n.trace)
                n.trace(QStringLiteral("peer group: dropped %1 %2 from %3: flood")
                            .arg(refused)
                            .arg(QLatin1String(refused == 1 ? kind : posting ? "postings" : "directed messages"), ev.peerId));
            return;
        }
        if (posting) ++self->counters.postsDelivered;
        else ++self->counters.directedDelivered;
        to->group->receive(ev);
    });
}

QString InProcessNetwork::Impl::route(const MemberPtr& from, const QByteArray& message, const QString& toward,
                                     const QString& origin, int hops, bool relaying) {
    // Index 0 is this node, and `ids` runs parallel to `candidates`, so the winning index leads
    // back to a peer id.
    std::vector<QString> candidates{from->node->address};
    std::vector<QString> ids{from->node->peerId};
    for (const auto& [id, addr] : from->view) {
        candidates.push_back(addr);
        ids.push_back(id);
    }
    const int best = nearestIndex(toward, candidates);
    if (best < 0) return kSendError;
    // Counts hops rather than messages: a message relayed once adds 2.
    ++counters.directedSent;
    if (from->node->vanished) return kSendSent;
    if (best == 0) {
        if (relaying) {
            // Nobody nearer than the relay: the address has no closer member
            // this node knows of, and sending it back to itself would loop.
            if (from->node->trace)
                from->node->trace(QStringLiteral("peer group: no member nearer to ") + toward +
                                  QStringLiteral(" for a message from ") + origin);
            return kSendNoRoute;
        }
        // The sender itself is nearest, so the message comes back to it marked as local. The
        // handler can then recognise it as its own.
        GroupEvent ev{GroupNotice::DirectedReceived, origin, from->node->address, message, true, hops, {}};
        deliver(from, std::move(ev), {});
        return kSendSent;
    }
    auto& g = groups[from->identity];
    auto it = g.members.find(ids[best]);
    // A neighbour that vanished or is cut off is still in the view until the
    // link times out: what is sent to it is lost, as on a real network.
    if (it == g.members.end() || !alive(it->second) || !sameSide(ids[best], from->node->peerId)) return kSendSent;
    if (lose()) return kSendSent;
    // The peer id names the originator while the address is that of the last hop; after a relay
    // the two belong to different nodes.
    GroupEvent ev{GroupNotice::DirectedReceived, origin, from->node->address, message, false, hops, {}};
    deliver(it->second, std::move(ev), {});
    return kSendSent;
}

// ---- The network ------------------------------------------------------------------------

InProcessNetwork::InProcessNetwork(Scheduler& clock) : d_(std::make_shared<Impl>()) { d_->clock = &clock; }
InProcessNetwork::~InProcessNetwork() = default;

std::shared_ptr<PeerService> InProcessNetwork::endpoint(Scheduler& clock, const Scope& scope, TraceFn trace) {
    return std::make_shared<Endpoint>(d_, clock, scope, std::move(trace));
}

// Uses the network's own clock and no trace.
std::shared_ptr<PeerService> InProcessNetwork::endpoint() {
    return endpoint(*d_->clock, Scope(), {});
}

// Applies to what is booked from now on; messages already under way keep their arrival time.
void InProcessNetwork::setDelay(Ms oneWay) { d_->delay = std::max<Ms>(0, oneWay); }
void InProcessNetwork::setLoss(double p) { d_->loss = std::clamp(p, 0.0, 1.0); }
void InProcessNetwork::setSeed(std::uint64_t seed) { d_->rng.seed(seed); }
void InProcessNetwork::setMaxNeighbors(int k) {
    d_->maxNeighbors = std::max(0, k);
    // Reconciling looks up a group that exists, so it adds no entry to the map being walked. Links
    // beyond a lowered limit go after the link timeout.
    for (const auto& [identity, g] : d_->groups) d_->reconcile(identity);
}
void InProcessNetwork::setLinkTimeout(Ms ms) { d_->linkTimeout = std::max<Ms>(0, ms); }
void InProcessNetwork::setRendezvous(Rendezvous r) { d_->rendezvous = r; }

void InProcessNetwork::vanish(const QString& peerId) {
    auto it = d_->nodes.find(peerId);
    if (it == d_->nodes.end()) return;
    auto node = it->second.lock();
    if (!node || node->vanished) return;
    // The node is not told: it keeps its view and its sends still report success. Without a clean
    // leaver in the `reconcile` below, its neighbours notice only after the link timeout.
    node->vanished = true;
    node->scope.close();
    // A set, so a group in which the node had several memberships is reconciled once.
    std::set<QString> touched;
    for (auto& w : d_->nodeMemberships[peerId])
        if (auto m = w.lock()) {
            auto& g = d_->groups[m->identity];
            auto gi = g.members.find(peerId);
            if (gi != g.members.end() && gi->second == m) g.members.erase(gi);
            touched.insert(m->identity);
        }
    for (const auto& identity : touched) d_->reconcile(identity);
}

// Listed sides are numbered from 1, and peers not listed share side 0. With {{A, B}, {C}}, a
// fourth peer D is cut off from all three. A peer named twice ends up on the last side naming it.
void InProcessNetwork::partition(const std::vector<QStringList>& sides) {
    d_->sides.clear();
    for (std::size_t i = 0; i < sides.size(); ++i)
        for (const QString& id : sides[i]) d_->sides[id] = int(i) + 1;
    for (const auto& [identity, g] : d_->groups) d_->reconcile(identity);
}

void InProcessNetwork::heal() {
    d_->sides.clear();
    for (const auto& [identity, g] : d_->groups) d_->reconcile(identity);
}

// The origin need not exist. The receiver's own proof is passed along, so the password check
// succeeds, while the size and flood checks still apply.
void InProcessNetwork::injectPosting(const QString& to, const QString& origin, const QByteArray& bytes) {
    for (auto& w : d_->nodeMemberships[to])
        if (auto m = w.lock(); Impl::alive(m))
            d_->deliver(m, {GroupNotice::PostingReceived, origin, groupAddressOf(origin), bytes, false, 0, {}}, m->spec.postingAuth);
}

// With `fromLocal` set, the message skips both the delay and the flood limit. The hop count starts
// full, so the receiver can relay it.
void InProcessNetwork::injectDirected(const QString& to, const QString& origin, const QString& fromAddress,
                                      const QByteArray& bytes, bool fromLocal) {
    for (auto& w : d_->nodeMemberships[to])
        if (auto m = w.lock(); Impl::alive(m))
            d_->deliver(m, {GroupNotice::DirectedReceived, origin, fromAddress, bytes, fromLocal, kHopLimit, {}}, {});
}

// Lists live members on all sides of a partition, ordered by peer id. An unknown group gives an
// empty list and is not created.
QStringList InProcessNetwork::members(const QString& groupIdentity) const {
    QStringList out;
    auto it = d_->groups.find(groupIdentity);
    if (it == d_->groups.end()) return out;
    for (const auto& [id, m] : it->second.members)
        if (Impl::alive(m)) out << id;
    return out;
}

InProcessNetwork::Counters InProcessNetwork::counters() const { return d_->counters; }

}  // namespace plat::peer
