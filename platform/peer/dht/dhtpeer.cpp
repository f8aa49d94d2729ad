#include "dhtpeer.h"

#include "host.h"
#include "lan.h"
#include "wire.h"

#include <opendht/crypto.h>
#include <opendht/value.h>

#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <QMessageAuthenticationCode>
#include <QTimer>

#include <cstdio>
#include <map>
#include <set>

namespace plat::peer::dhtnet {

namespace {

QByteArray bytesOf(const dht::Blob& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}
dht::Blob blobOf(const QByteArray& b) {
    return dht::Blob(b.begin(), b.end());
}
QString idOf(const dht::crypto::PublicKey& key) {
    return QString::fromStdString(key.getLongId().toString());
}
qint64 wallNow() {
    return QDateTime::currentMSecsSinceEpoch();
}
constexpr std::int64_t kMessageLifetimeMs = std::chrono::milliseconds(kMessageLifetime).count();
// Between two restarts of a node: at first long enough for a fresh node to
// find its nodes and hear the group again, doubling with each restart up to
// the longest, and back to the first once the node has gone a while without
// one.
constexpr std::int64_t kMinRestartGapMs = 10'000;
constexpr std::int64_t kMaxRestartGapMs = 30'000;
constexpr std::int64_t kCalmAfterMs = 60'000;

// A posting that carries a member id must carry its sender's: one member
// can't speak for another.
bool claimsOther(const QByteArray& message, const QString& sender) {
    const QCborValue v = QCborValue::fromCbor(message);
    if (!v.isMap()) return false;
    const QCborValue id = v.toMap().value(QStringLiteral("id"));
    return id.isString() && id.toString() != sender;
}

GroupEvent event(GroupNotice notice, const QString& peerId, const QString& groupAddress, const QByteArray& message = {}) {
    GroupEvent e{};
    e.notice = notice;
    e.peerId = peerId;
    e.groupAddress = groupAddress;
    e.message = message;
    return e;
}

// Proof that a posting's sender holds the group's posting password: only
// members given the password's hash can make or check it.
QByteArray postingProof(const QString& postingAuth, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, postingAuth.toUtf8(), QCryptographicHash::Sha256);
}

class DhtGroup;

class DhtConnection : public Connection, public std::enable_shared_from_this<DhtConnection> {
public:
    DhtConnection(Engine::Poster post, NetOptions options);
    ~DhtConnection() override;

    void connect(const QString& rendezvousAddress) override;
    void close() override;
    bool connected() const override { return state_ == State::Connected; }
    QString nearId() const override { return connected() ? engine_.peerId() : QString(); }
    std::shared_ptr<Group> joinGroup(const QString& specifierText) override;

    // For the groups.
    Engine& engine() { return engine_; }
    void trace(const QString& line) const { options_.trace(line); }
    void later(std::function<void()> fn);
    void learn(const QStringList& addresses);
    std::uint64_t nextCounter() { return ++counter_; }
    std::int64_t clock() const { return started_.elapsed(); }
    const NetOptions& options() const { return options_; }
    std::uint32_t network() const { return network_; }
    void sendPieces(const std::shared_ptr<dht::crypto::PublicKey>& to, const QString& peerId, const QByteArray& inner,
                    int hopsLeft);
    void startLan(const QString& address);
    // The node has no node to talk to (the cable is out): silence is news then.
    bool isolated() const { return lostTimer_.isActive(); }
    // Announcements of that node came over the local network just now.
    bool onLanNow(const QString& peerId) const {
        const auto it = lanHeard_.find(peerId);
        return it != lanHeard_.end() && clock() - it->second.second <= 2 * std::int64_t(options_.lanAnnounceMs);
    }

private:
    enum class State { Idle, Connecting, Connected, Ended };
    void onStatus(bool up);
    void restartIfCutOff();
    void end(ConnectionNotice notice, const QString& detail);
    void receiveDirected(const std::vector<std::shared_ptr<dht::Value>>& values);
    void putPiece(const std::string& key, std::shared_ptr<dht::crypto::PublicKey> to, const QByteArray& bytes,
                  int attemptsLeft);

    Engine::Poster post_;
    NetOptions options_;
    Engine engine_;
    State state_ = State::Idle;
    std::uint32_t network_ = 0;
    QTimer connectTimer_;  // gives up connecting
    QTimer lostTimer_;     // gives up after losing every node for as long
    QTimer cutOffTimer_;   // checks whether this node is cut off (see restartIfCutOff)
    std::int64_t lastRestart_ = -1, restartGap_ = 0;  // on the connection's clock (see restartIfCutOff)
    std::vector<std::weak_ptr<DhtGroup>> groups_;
    std::map<QString, std::unique_ptr<LanDiscovery>> lan_;
    std::map<QString, std::int64_t> learned_;  // address -> when last bootstrapped to
    std::map<QString, std::pair<std::int64_t, std::int64_t>> lanHeard_;  // peer id -> first and last heard on the LAN
    std::uint64_t inbox_ = 0;
    std::uint64_t counter_ = 0;
    Reassembler pieces_;
    Deduplicator directedSeen_;
    QElapsedTimer started_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class DhtGroup : public Group {
public:
    DhtGroup(std::weak_ptr<DhtConnection> connection, std::optional<GroupSpecifier> spec)
        : connection_(std::move(connection)), spec_(std::move(spec)) {
        if (spec_) {
            identity_ = spec_->identity();
            tag_ = groupTag(identity_);
        }
    }
    ~DhtGroup() override { close(); }

    bool post(const QByteArray& message) override;
    QString sendToNearest(const QByteArray& message, const QString& groupAddress) override;
    QString relay(const GroupEvent& received, const QString& groupAddress) override;
    QString sendToMember(const QByteArray& message, const QString& peerId) override;
    double estimatedMemberCount() const override { return open_ ? double(members_.size() + 1) : 0.0; }
    double neighborCount() const override { return open_ ? double(members_.size()) : 0.0; }
    void close() override;

    void start();
    const QByteArray& tag() const { return tag_; }
    bool isOpen() const { return open_; }
    bool admit(const QString& peerId, std::int64_t now) { return limiter_.admit(peerId, now); }
    int refusalToTrace(const QString& peerId, std::int64_t now) { return limiter_.refusalToTrace(peerId, now); }
    // What this member puts no longer comes back to it through its own
    // listens (see restartIfCutOff).
    bool deaf(std::int64_t now) const;
    // This node's own records come back late: the network (or the machine)
    // is overloaded, and what others put comes late too. A fresh start
    // mends a stuck search, not a slow network; it only adds to the load.
    // (Late, not missing: a node whose echoes stopped is deaf, not slow.)
    bool slow(std::int64_t now) const { return echoDelay_ > kSlowEchoMs && silenceCounts(now); }
    // A member fell silent since this node last started, though its node is
    // still heard on the local network: most likely this node's listen went
    // to nodes its puts don't reach.
    bool missesLiveMember(std::int64_t now) const;
    void restarted(std::int64_t now);
    // `peerId` was a member, left within the last minutes, and has not come
    // back although it could have for `forMs`.
    bool lostSince(const QString& peerId, std::int64_t forMs) const;
    // A member's records say it went on posting, but none of its postings
    // came for longer than they live: this node's listen for postings is
    // stuck with nodes nobody puts to any more.
    bool missesPostings(std::int64_t now) const;
    void deliver(const GroupEvent& ev) { notify(ev); }
    void deliverMember(const MemberMessage& m) { notifyMember(m); }

private:
    struct Member {
        QString peerId;
        QString address;
        std::shared_ptr<dht::crypto::PublicKey> key;
        std::uint64_t counter = 0;   // of its latest record
        // When it was last known alive, on the connection's clock: its
        // latest record's arrival, or the sending of a later posting.
        std::int64_t lastSeen = 0;
        std::uint64_t posted = 0;          // postings it says it has put, in its latest record
        std::uint64_t postedWhenHeard = 0;  // that count when a posting of its last came (or since the node started)
        std::int64_t postHeardAt = 0;       // and when that was
    };
    struct Opened {
        QString sender;
        SignedEnvelope envelope;
    };
    // A new envelope from this member, and a received value opened: signed,
    // of this group, by the member it names; else nothing, with one trace
    // line naming `what` it was.
    SignedEnvelope envelope(DhtConnection& conn, const QByteArray& message = {}) const;
    std::optional<Opened> openValue(DhtConnection& conn, const dht::Value& v, const QString& what) const;
    void putRecord();
    void expireSilent();
    void noteLost(const QString& peerId, std::uint64_t counter, std::int64_t now);
    bool silenceCounts(std::int64_t now) const;
    void drop(std::vector<Member>::iterator it, std::int64_t now);
    QString route(const QByteArray& inner, const QByteArray& message, const QString& originator,
                  const QString& groupAddress, int hopsLeft, bool relaying);
    void receivePosts(const std::vector<std::shared_ptr<dht::Value>>& values, bool expired);
    void receiveMembers(const std::vector<std::shared_ptr<dht::Value>>& values, bool expired);

    std::weak_ptr<DhtConnection> connection_;
    std::optional<GroupSpecifier> spec_;
    QString identity_;
    QByteArray tag_;
    bool open_ = false;
    QString ownId_, ownAddress_;
    std::vector<Member> members_;  // in the order they appeared
    struct Lost {
        std::int64_t when = 0;      // on the connection's clock
        std::uint64_t counter = 0;  // of its last record then
    };
    std::map<QString, Lost> lost_;  // members that left
    std::uint64_t posted_ = 0;              // postings put
    // Own records and postings heard back: the first record counter that
    // counts (one put since the node last started), when one last came, and
    // the oldest posting not heard back yet (counter 0: none).
    std::uint64_t echoFloor_ = 0;
    std::int64_t lastEcho_ = 0;
    std::int64_t heardSelf_ = 0;  // when an own record last came back (not reset on a restart)
    std::int64_t freshSince_ = 0;  // when the node last started
    // How late own records come back (ms, from their sending on this node's
    // own clock): rises at once with a late one, falls slowly.
    std::int64_t echoDelay_ = 0;
    static constexpr std::int64_t kSlowEchoMs = 2000;
    std::uint64_t unechoedPost_ = 0;
    std::int64_t unechoedSince_ = 0;
    std::uint64_t postListen_ = 0, memberListen_ = 0;
    std::shared_ptr<dht::Value> record_;
    QTimer refresh_;
    QTimer liveness_;
    RateLimiter limiter_;
    Deduplicator postSeen_;
};

// ---- Connection -------------------------------------------------------------------

DhtConnection::DhtConnection(Engine::Poster post, NetOptions options)
    : post_(post), options_(std::move(options)), engine_(post) {
    if (!options_.trace) options_.trace = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    started_.start();
    connectTimer_.setSingleShot(true);
    lostTimer_.setSingleShot(true);
    QObject::connect(&connectTimer_, &QTimer::timeout, &connectTimer_, [this] {
        if (state_ == State::Connecting) end(ConnectionNotice::ConnectFailed, QStringLiteral("no rendezvous node answered"));
    });
    QObject::connect(&lostTimer_, &QTimer::timeout, &lostTimer_, [this] {
        if (state_ == State::Connected) end(ConnectionNotice::ConnectClosed, QStringLiteral("lost every node"));
    });
    engine_.onStatus = [this](bool up) { onStatus(up); };
    QObject::connect(&cutOffTimer_, &QTimer::timeout, &cutOffTimer_, [this] { restartIfCutOff(); });
}

DhtConnection::~DhtConnection() {
    *alive_ = false;
    lan_.clear();
    engine_.stop();
}

void DhtConnection::later(std::function<void()> fn) {
    std::weak_ptr<bool> alive = alive_;
    post_([alive, fn = std::move(fn)] {
        if (auto a = alive.lock(); a && *a) fn();
    });
}

void DhtConnection::connect(const QString& text) {
    if (state_ != State::Idle) return;
    const auto address = parseRendezvousAddress(text);
    if (!address) {
        state_ = State::Ended;
        later([this] { notify({ConnectionNotice::ConnectFailed, {}, QStringLiteral("malformed rendezvous address")}); });
        return;
    }
    if (!isDeveloperKey(address->developerKey)) {
        state_ = State::Ended;
        later([this] { notify({ConnectionNotice::InvalidApp, {}, QStringLiteral("malformed developer key")}); });
        return;
    }
    network_ = networkIdOf(address->developerKey);
    Engine::Options o;
    o.bootstrap << address->host + ':' + QString::number(address->port ? address->port : kDefaultPort);
    o.bootstrap << options_.moreRendezvous;
    o.network = network_;
    o.bindAddress = options_.bindAddress;
    o.keyBits = options_.keyBits;
    state_ = State::Connecting;
    engine_.onReady = [this] {
        if (options_.lanDiscovery && !options_.lanAddress.isEmpty()) startLan(options_.lanAddress);
        // The rendezvous node may have answered before the node was ready,
        // and the runner reports a status only when it changes.
        if (engine_.up()) onStatus(true);
    };
    engine_.start(o);
    connectTimer_.start(options_.connectTimeoutMs);
}

void DhtConnection::onStatus(bool up) {
    if (state_ == State::Connecting && up && engine_.ready()) {
        state_ = State::Connected;
        connectTimer_.stop();
        std::weak_ptr<DhtConnection> weak = weak_from_this();
        inbox_ = engine_.listen(inboxKeyText(engine_.peerId()), kDirectedType,
                                [weak](const std::vector<std::shared_ptr<dht::Value>>& values, bool expired) {
                                    if (auto self = weak.lock(); self && !expired) self->receiveDirected(values);
                                });
        cutOffTimer_.start(options_.cutOffCheckMs);
        notify({ConnectionNotice::ConnectSuccess, {}, {}});
    } else if (state_ == State::Connected) {
        if (up && lostTimer_.isActive()) {
            lostTimer_.stop();
            engine_.connectivityChanged();
        } else if (!up && !lostTimer_.isActive())
            lostTimer_.start(options_.connectTimeoutMs);
    }
}

// The library gives up on a key's search once every node it had for it has
// failed, and a node that answers again later is not always taken back into
// it: after a split, one side went on hearing nothing while the other healed,
// or heard the members' records but not their postings, and listening anew
// reuses the given-up search. A member hears its own records and postings
// through its listens when its searches work; while it does not (or this
// node has lost every node, or hears of members on the local network whose
// records and postings don't come), the node starts again with the same
// identity and port, which begins every search afresh: soon after, then less
// and less often while the doubt goes on.
void DhtConnection::restartIfCutOff() {
    if (state_ != State::Connected) return;
    // Every node lost for a while, not for a moment: the library's status
    // comes and goes as it sorts its nodes.
    QString why;
    if (lostTimer_.isActive() && lostTimer_.interval() - lostTimer_.remainingTime() >= 5000)
        why = QStringLiteral("no node answers");
    const std::int64_t now = clock();
    bool slow = false;
    for (const auto& g : groups_) {
        auto group = g.lock();
        if (!group || !why.isEmpty()) continue;
        if (group->deaf(now)) why = QStringLiteral("its own records or postings don't come back");
        else if (group->slow(now)) slow = true;
        else if (group->missesPostings(now)) why = QStringLiteral("a member's postings don't come");
        else if (group->missesLiveMember(now)) why = QStringLiteral("a member on the local network fell silent");
    }
    bool cutOff = !why.isEmpty();
    // A member this node lost is on the local network again, but its records
    // don't come: after a split heals, a search can stay with the nodes of
    // this node's own side, and only a fresh start finds the others' nodes.
    for (const auto& [peerId, heard] : lanHeard_) {
        if (cutOff || slow) break;
        const auto [first, last] = heard;
        if (now - last > 2 * std::int64_t(options_.lanAnnounceMs)) continue;
        for (const auto& g : groups_)
            if (auto group = g.lock(); group && group->lostSince(peerId, now - first)) {
                why = "lost member " + peerId + " is on the local network again, but its records don't come";
                cutOff = true;
                break;
            }
    }
    // A restarted node has lost what it stored for others, whose searches
    // then falter in turn: on an overloaded network, where everything comes
    // late, nodes that restart on every doubt keep each other restarting.
    // So restarts come at growing intervals while the doubts go on, and
    // soon again only after a calm minute.
    if (!cutOff) {
        if (lastRestart_ >= 0 && now - lastRestart_ > kCalmAfterMs) restartGap_ = 0;
        return;
    }
    if (lastRestart_ >= 0 && now - lastRestart_ < restartGap_) return;
    lastRestart_ = now;
    restartGap_ = std::clamp<std::int64_t>(2 * restartGap_, kMinRestartGapMs, kMaxRestartGapMs);
    QStringList nodes;
    for (auto& [address, when] : learned_) {
        nodes << address;
        when = clock();
    }
    trace("peer group: cut off from the group (" + why + "); the node starts again");
    engine_.restart(nodes);
    for (const auto& g : groups_)
        if (auto group = g.lock()) group->restarted(clock());
}

void DhtConnection::end(ConnectionNotice notice, const QString& detail) {
    state_ = State::Ended;
    connectTimer_.stop();
    lostTimer_.stop();
    cutOffTimer_.stop();
    for (auto& g : groups_)
        if (auto group = g.lock()) group->close();
    lan_.clear();
    engine_.stop();
    later([this, notice, detail] { notify({notice, {}, detail}); });
}

void DhtConnection::close() {
    if (state_ == State::Ended) return;
    end(ConnectionNotice::ConnectClosed, QStringLiteral("closed"));
}

std::shared_ptr<Group> DhtConnection::joinGroup(const QString& specifierText) {
    QString why;
    auto spec = GroupSpecifier::parse(specifierText, &why);
    auto group = std::make_shared<DhtGroup>(weak_from_this(), spec);
    if (!spec) {
        later([this, specifierText, why] { notify({ConnectionNotice::GroupRejected, specifierText, why}); });
        return group;
    }
    if (!connected()) {
        later([this, id = spec->identity()] {
            notify({ConnectionNotice::GroupFailed, id, QStringLiteral("not connected")});
        });
        return group;
    }
    std::erase_if(groups_, [](const auto& g) { return g.expired(); });
    groups_.push_back(group);
    noteJoined(group);
    // The notice is queued before the listens start: a node that already
    // stores the group's values (others put there before it joined) hands
    // them over at once, and the app must hear that it is in the group
    // before it hears from the group.
    later([this, id = spec->identity()] { notify({ConnectionNotice::GroupConnected, id, {}}); });
    group->start();
    if (spec->ipMulticast && options_.lanDiscovery && !spec->multicastAddress.isEmpty()) startLan(spec->multicastAddress);
    return group;
}

void DhtConnection::startLan(const QString& address) {
    if (lan_.count(address) || !engine_.ready()) return;
    auto lan = std::make_unique<LanDiscovery>(engine_, network_, address, options_.lanAnnounceMs, options_.trace);
    lan->onHeard = [this](const QString& hostPort, const QString& peerId) {
        learn({hostPort});
        // Heard again after a silence (a split of the network healing, or a
        // node that came back): its records count from now.
        auto& [first, last] = lanHeard_[peerId];
        const std::int64_t now = clock();
        if (now - last > 3 * std::int64_t(options_.lanAnnounceMs)) first = now;
        last = now;
        if (lanHeard_.size() > 4096) std::erase_if(lanHeard_, [&](const auto& h) { return now - h.second.second > 60'000; });
    };
    lan_.emplace(address, std::move(lan));
}

void DhtConnection::learn(const QStringList& addresses) {
    // Again now and then, not on every announcement: after a split of the
    // network the nodes have given up on each other, and a node heard again
    // must be pinged again to be taken back.
    constexpr std::int64_t kAgainAfterMs = 10'000;
    for (const auto& a : addresses) {
        if (a.isEmpty()) continue;
        const auto it = learned_.find(a);
        if (it != learned_.end() && clock() - it->second < kAgainAfterMs) continue;
        learned_[a] = clock();
        engine_.bootstrap(a);
    }
}

void DhtConnection::sendPieces(const std::shared_ptr<dht::crypto::PublicKey>& to, const QString& peerId,
                               const QByteArray& inner, int hopsLeft) {
    const std::string key = inboxKeyText(peerId);
    for (const auto& piece : splitDirected(inner, Engine::randomId(), hopsLeft))
        putPiece(key, to, encode(piece), 3);
}

// A put can fail while the target's part of the network is still being
// found; the piece is sent again a little later.
void DhtConnection::putPiece(const std::string& key, std::shared_ptr<dht::crypto::PublicKey> to,
                             const QByteArray& bytes, int attemptsLeft) {
    auto value = std::make_shared<dht::Value>(kDirectedType, blobOf(bytes), Engine::randomId());
    std::weak_ptr<DhtConnection> weak = weak_from_this();
    engine_.putEncrypted(key, to, value, [weak, key, to, bytes, attemptsLeft](bool ok) {
        auto self = weak.lock();
        if (ok || !self || self->state_ != State::Connected) return;
        if (attemptsLeft <= 1) {
            self->trace(QStringLiteral("peer group: a directed message could not be stored"));
            return;
        }
        QTimer::singleShot(300, &self->connectTimer_, [weak, key, to, bytes, attemptsLeft] {
            if (auto s = weak.lock()) s->putPiece(key, to, bytes, attemptsLeft - 1);
        });
    });
}

void DhtConnection::receiveDirected(const std::vector<std::shared_ptr<dht::Value>>& values) {
    const auto own = engine_.publicKey();
    for (const auto& v : values) {
        if (!v->owner || !own || v->recipient != own->getId()) {
            trace(QStringLiteral("peer group: dropped a directed message that is not signed and encrypted to this member"));
            continue;
        }
        const QString lastHop = idOf(*v->owner);
        const auto piece = decodePiece(bytesOf(v->data));
        if (!piece) {
            trace("peer group: dropped a malformed directed message from " + lastHop);
            continue;
        }
        const auto whole = pieces_.add(lastHop, *piece, clock());
        if (!whole) continue;
        dht::Value inner;
        try {
            auto handle = msgpack::unpack(whole->constData(), std::size_t(whole->size()));
            inner.msgpack_unpack(handle.get());
        } catch (const std::exception&) {
            trace("peer group: dropped a malformed directed message from " + lastHop);
            continue;
        }
        if (!inner.owner || !inner.checkSignature()) {
            trace("peer group: dropped a directed message without its originator's signature, from " + lastHop);
            continue;
        }
        const QString originator = idOf(*inner.owner);
        const auto env = decodeSigned(bytesOf(inner.data));
        const bool memberMessage = inner.type == kMemberMessageType;
        if ((inner.type != kDirectedType && !memberMessage) || !env) {
            trace("peer group: dropped a malformed directed message from " + originator);
            continue;
        }
        if (env->from != originator) {
            trace("peer group: dropped a directed message signed by " + originator + " claiming to be from " + env->from);
            continue;
        }
        if (!directedSeen_.admit(originator, env->counter, env->sentAt, wallNow(), kMessageLifetimeMs)) {
            trace("peer group: dropped a replayed or stale directed message from " + originator);
            continue;
        }
        std::shared_ptr<DhtGroup> group;
        for (const auto& g : groups_)
            if (auto p = g.lock(); p && p->isOpen() && p->tag() == env->group) group = p;
        if (!group) continue;  // a group this member has left
        if (!group->admit(originator, clock())) {
            if (const int n = group->refusalToTrace(originator, clock()))
                trace(QStringLiteral("peer group: dropped %1 directed message(s) over the rate limit from ").arg(n) + originator);
            continue;
        }
        if (memberMessage) {
            // Sent straight to this member, never relayed.
            if (lastHop != originator) {
                trace("peer group: dropped a member message from " + originator + " that came through " + lastHop);
                continue;
            }
            group->deliverMember(MemberMessage{originator, env->message});
            continue;
        }
        GroupEvent ev = event(GroupNotice::DirectedReceived, originator, groupAddressOf(lastHop), env->message);
        ev.hopsLeft = piece->hopsLeft;
        ev.envelope = *whole;
        group->deliver(ev);
    }
}

// ---- Group --------------------------------------------------------------------------

void DhtGroup::start() {
    auto conn = connection_.lock();
    if (!conn || !spec_) return;
    Engine& engine = conn->engine();
    open_ = true;
    ownId_ = engine.peerId();
    ownAddress_ = groupAddressOf(ownId_);
    // The listeners run on the app's thread; they reach the group only while
    // the connection (which owns the engine) lives, and the group cancels
    // them when it closes.
    postListen_ = engine.listen(postKeyText(identity_), kPostType,
                                [this](const auto& values, bool expired) { receivePosts(values, expired); });
    memberListen_ = engine.listen(memberKeyText(identity_), kMemberType,
                                  [this](const auto& values, bool expired) { receiveMembers(values, expired); });

    // A fresh record every refresh, so that every member sees each one
    // arrive: a member whose records stop coming is gone, whether its last
    // record's expiry reaches us or not (a node cut off from the others
    // never hears of it).
    QObject::connect(&refresh_, &QTimer::timeout, &refresh_, [this] { putRecord(); });
    refresh_.start(conn->options().memberRefreshMs);
    restarted(conn->clock());
    QObject::connect(&liveness_, &QTimer::timeout, &liveness_, [this] { expireSilent(); });
    liveness_.start(1000);
}

SignedEnvelope DhtGroup::envelope(DhtConnection& conn, const QByteArray& message) const {
    SignedEnvelope env;
    env.from = ownId_;
    env.group = tag_;
    env.sentAt = wallNow();
    env.counter = conn.nextCounter();
    env.message = message;
    return env;
}

std::optional<DhtGroup::Opened> DhtGroup::openValue(DhtConnection& conn, const dht::Value& v, const QString& what) const {
    if (!v.owner) {
        conn.trace("peer group: dropped an unsigned " + what);
        return std::nullopt;
    }
    const QString sender = idOf(*v.owner);
    auto env = decodeSigned(bytesOf(v.data));
    if (!env || env->group != tag_) {
        conn.trace("peer group: dropped a malformed " + what + " from " + sender);
        return std::nullopt;
    }
    if (env->from != sender) {
        conn.trace("peer group: dropped a " + what + " signed by " + sender + " claiming to be from " + env->from);
        return std::nullopt;
    }
    return Opened{sender, std::move(*env)};
}

void DhtGroup::putRecord() {
    auto conn = connection_.lock();
    if (!conn || !open_) return;
    Engine& engine = conn->engine();
    SignedEnvelope rec = envelope(*conn);
    rec.addresses = engine.addresses();
    rec.posted = posted_;
    if (echoFloor_ == 0) echoFloor_ = rec.counter;
    record_ = engine.signHere(std::make_shared<dht::Value>(kMemberType, blobOf(encode(rec)), Engine::randomId()));
    engine.put(memberKeyText(identity_), record_);
}

bool DhtGroup::deaf(std::int64_t now) const {
    auto conn = connection_.lock();
    if (!open_ || !conn) return false;
    // Generous: on an overloaded machine echoes come late, and a node
    // started again needlessly loses what it stored for others.
    const std::int64_t limit = 5 * std::int64_t(conn->options().memberRefreshMs);
    return now - lastEcho_ > limit || (unechoedPost_ && now - unechoedSince_ > limit);
}

// Long enough for a split to heal; a member that left for good but stays on
// the local network (in another group) stops counting after it.
constexpr std::int64_t kLostWatchMs = 180'000;

void DhtGroup::noteLost(const QString& peerId, std::uint64_t counter, std::int64_t now) {
    lost_[peerId] = Lost{now, counter};
    std::erase_if(lost_, [&](const auto& l) { return now - l.second.when > kLostWatchMs; });
}

bool DhtGroup::lostSince(const QString& peerId, std::int64_t forMs) const {
    auto conn = connection_.lock();
    if (!open_ || !conn) return false;
    const auto it = lost_.find(peerId);
    if (it == lost_.end()) return false;
    const std::int64_t now = conn->clock();
    // Two record refreshes after it was both gone and heard again.
    return now - it->second.when <= kLostWatchMs &&
           std::min(forMs, now - it->second.when) > 2 * std::int64_t(conn->options().memberRefreshMs);
}

// Postings a member may put without one of them arriving before this node
// takes its listen to be stuck: at one every 2 s, 8 s of them, well past
// what a lossy network loses in a row; and none may have come for longer
// than a posting lives, so that postings held up on an overloaded network
// (they still come, late) don't count.
constexpr std::uint64_t kMissedPostings = 4;

bool DhtGroup::missesPostings(std::int64_t now) const {
    return open_ && std::any_of(members_.begin(), members_.end(), [now](const Member& m) {
               return m.posted >= m.postedWhenHeard + kMissedPostings && now - m.postHeardAt > kMessageLifetimeMs;
           });
}

void DhtGroup::restarted(std::int64_t now) {
    for (auto& m : members_) {
        m.postedWhenHeard = m.posted;
        m.postHeardAt = now;
    }
    echoFloor_ = 0;  // the next record put
    lastEcho_ = freshSince_ = now;
    unechoedPost_ = 0;
    // The stopped node's puts went with it: the others hear of this member
    // again now, not at the next refresh.
    putRecord();
}

bool DhtGroup::missesLiveMember(std::int64_t now) const {
    auto conn = connection_.lock();
    if (!open_ || !conn || !silenceCounts(now)) return false;
    const std::int64_t silence = 2 * std::int64_t(conn->options().memberRefreshMs) + 1000;
    std::size_t late = 0, missed = 0;
    for (const Member& m : members_) {
        if (now - m.lastSeen <= silence) continue;
        ++late;
        if (m.lastSeen > freshSince_ && conn->onLanNow(m.peerId)) ++missed;
    }
    // One member or a few, while the others come: when many come late at
    // once, the network is slow (or split), which a fresh start doesn't mend.
    return missed > 0 && 4 * late <= members_.size();
}

// A member's silence says it left only while this node hears its own
// records through the same listen: on a lossy network a listen goes quiet
// for a while (its nodes time out and the library looks for others), and
// then every member falls silent at once, though only this node is cut off
// (it starts its node again, see deaf()). Meanwhile the members stay, up to
// two lifetimes without a word from anyone; unless the node has lost every
// node, where nothing is heard because nothing can be.
bool DhtGroup::silenceCounts(std::int64_t now) const {
    auto conn = connection_.lock();
    if (!conn) return false;
    return conn->isolated() ||
           (heardSelf_ && now - heardSelf_ <= 2 * std::int64_t(conn->options().memberRefreshMs) + 1000);
}
constexpr std::int64_t kHoldWhileDeafMs = 2 * std::chrono::milliseconds(kMemberLifetime).count();

void DhtGroup::drop(std::vector<Member>::iterator it, std::int64_t now) {
    const Member gone = *it;
    members_.erase(it);
    noteLost(gone.peerId, gone.counter, now);
    notify(event(GroupNotice::NeighborDisconnected, gone.peerId, gone.address));
}

void DhtGroup::expireSilent() {
    auto conn = connection_.lock();
    if (!conn || !open_) return;
    // Others' records come as late as own ones.
    const std::int64_t lifetime = std::chrono::milliseconds(kMemberLifetime).count();
    const std::int64_t limit = lifetime + 1000 + std::min(echoDelay_, lifetime / 2);
    const std::int64_t now = conn->clock();
    const bool hearing = silenceCounts(now);
    for (std::size_t i = 0; i < members_.size();) {
        const std::int64_t silent = now - members_[i].lastSeen;
        // A node started afresh hears the members through searches begun
        // anew, which take a while to reach the nodes each member puts to
        // (7 to 9 s after a split): every member gets a whole limit from
        // then, not a few seconds; a member silent for long goes all the same.
        const std::int64_t silentSinceFresh = now - std::max(members_[i].lastSeen, freshSince_);
        if ((silentSinceFresh > limit && hearing) || silent > std::max(limit, kHoldWhileDeafMs))
            drop(members_.begin() + std::ptrdiff_t(i), now);
        else ++i;
    }
}

void DhtGroup::close() {
    if (!open_) return;
    open_ = false;
    refresh_.stop();
    liveness_.stop();
    if (auto conn = connection_.lock()) {
        conn->engine().cancelListen(postListen_);
        conn->engine().cancelListen(memberListen_);
        if (record_) conn->engine().cancelPut(memberKeyText(identity_), record_->id);
    }
    members_.clear();
}

bool DhtGroup::post(const QByteArray& message) {
    auto conn = connection_.lock();
    if (!open_ || !conn || !spec_->posting || message.size() > kMaxPostingBytes) return false;
    if (spec_->hasPostingPassword() && spec_->postingAuth.isEmpty()) return false;
    SignedEnvelope env = envelope(*conn, message);
    if (!unechoedPost_) {
        unechoedPost_ = env.counter;
        unechoedSince_ = conn->clock();
    }
    if (spec_->hasPostingPassword()) env.auth = postingProof(spec_->postingAuth, message);
    // Signed here and put as it is: the library's own signed put first looks
    // the value id up on the network, a round trip each posting doesn't need
    // (every posting has a fresh id).
    conn->engine().put(postKeyText(identity_), conn->engine().signHere(std::make_shared<dht::Value>(
                                                   kPostType, blobOf(encode(env)), Engine::randomId())));
    ++posted_;
    // Accepted whether or not the put has finished: the network's answer
    // comes later, and the caller needs one now.
    return true;
}

QString DhtGroup::sendToNearest(const QByteArray& message, const QString& groupAddress) {
    auto conn = connection_.lock();
    if (!open_ || !conn) return kSendNoRoute;
    if (!spec_->routing || message.size() > kMaxDirectedBytes || !isHexId(groupAddress)) return kSendError;
    const SignedEnvelope env = envelope(*conn, message);
    auto inner = conn->engine().signHere(std::make_shared<dht::Value>(kDirectedType, blobOf(encode(env))));
    return route(bytesOf(inner->getPacked()), message, ownId_, groupAddress, kHopLimit, false);
}

QString DhtGroup::sendToMember(const QByteArray& message, const QString& peerId) {
    auto conn = connection_.lock();
    if (!open_ || !conn) return kSendNoRoute;
    if (message.size() > kMaxDirectedBytes) return kSendError;
    const auto m = std::find_if(members_.begin(), members_.end(), [&](const Member& x) { return x.peerId == peerId; });
    if (m == members_.end()) return kSendNoRoute;
    SignedEnvelope env;
    env.from = ownId_;
    env.group = tag_;
    env.sentAt = wallNow();
    env.counter = conn->nextCounter();
    env.message = message;
    auto inner = conn->engine().signHere(std::make_shared<dht::Value>(kMemberMessageType, blobOf(encode(env))));
    conn->sendPieces(m->key, m->peerId, bytesOf(inner->getPacked()), 1);
    return kSendSent;
}

QString DhtGroup::relay(const GroupEvent& received, const QString& groupAddress) {
    auto conn = connection_.lock();
    if (!open_ || !conn) return kSendNoRoute;
    if (!spec_->routing || received.envelope.isEmpty() || received.message.size() > kMaxDirectedBytes ||
        !isHexId(groupAddress))
        return kSendError;
    if (received.hopsLeft - 1 <= 0) {
        conn->trace("peer group: a relayed message from " + received.peerId + " ran out of hops");
        return kSendNoRoute;
    }
    return route(received.envelope, received.message, received.peerId, groupAddress, received.hopsLeft - 1, true);
}

QString DhtGroup::route(const QByteArray& inner, const QByteArray& message, const QString& originator,
                        const QString& groupAddress, int hopsLeft, bool relaying) {
    auto conn = connection_.lock();
    if (!conn) return kSendError;
    std::vector<QString> candidates{ownAddress_};
    for (const auto& m : members_) candidates.push_back(m.address);
    const int nearest = nearestIndex(groupAddress, candidates);
    if (nearest < 0) return kSendError;
    if (nearest == 0) {
        if (relaying) {
            // Nobody nearer than this node: sending it back to itself would loop.
            conn->trace("peer group: no member nearer to " + groupAddress + " for a message from " + originator);
            return kSendNoRoute;
        }
        GroupEvent ev = event(GroupNotice::DirectedReceived, originator, ownAddress_, message);
        ev.fromLocal = true;
        ev.hopsLeft = hopsLeft;
        ev.envelope = inner;
        std::weak_ptr<DhtConnection> weak = conn;
        conn->later([this, weak, ev] {
            if (weak.lock() && open_) notify(ev);
        });
        return kSendSent;
    }
    const Member& m = members_[std::size_t(nearest - 1)];
    conn->sendPieces(m.key, m.peerId, inner, hopsLeft);
    return kSendSent;
}

void DhtGroup::receivePosts(const std::vector<std::shared_ptr<dht::Value>>& values, bool expired) {
    auto conn = connection_.lock();
    if (expired || !open_ || !conn) return;
    for (const auto& v : values) {
        const auto opened = openValue(*conn, *v, QStringLiteral("posting"));
        if (!opened) continue;
        const QString& sender = opened->sender;
        const SignedEnvelope& env = opened->envelope;
        if (sender == ownId_) {  // the poster doesn't receive its own postings
            if (unechoedPost_ && env.counter >= unechoedPost_) unechoedPost_ = 0;
            continue;
        }
        if (!postSeen_.admit(sender, env.counter, env.sentAt, wallNow(), kMessageLifetimeMs)) {
            conn->trace("peer group: dropped a replayed or stale posting from " + sender);
            continue;
        }
        // A posting is a sign of life as good as a record (on a lossy
        // network one of them comes when the other doesn't), from when it
        // was sent; a sender's clock that runs ahead gains nothing.
        const std::int64_t sentHere = conn->clock() - std::max<std::int64_t>(0, wallNow() - env.sentAt);
        for (auto& m : members_)
            if (m.peerId == sender) {
                m.postedWhenHeard = m.posted;
                m.postHeardAt = conn->clock();
                m.lastSeen = std::max(m.lastSeen, sentHere);
            }
        if (!spec_->postingAuth.isEmpty() && env.auth != postingProof(spec_->postingAuth, env.message)) {
            conn->trace("peer group: dropped a posting from " + sender + ": not authorised to post");
            continue;
        }
        if (claimsOther(env.message, sender)) {
            conn->trace("peer group: dropped a posting from " + sender + " that speaks for another member");
            continue;
        }
        if (!limiter_.admit(sender, conn->clock())) {
            if (const int n = limiter_.refusalToTrace(sender, conn->clock()))
                conn->trace(QStringLiteral("peer group: dropped %1 posting(s) over the rate limit from ").arg(n) + sender);
            continue;
        }
        notify(event(GroupNotice::PostingReceived, sender, groupAddressOf(sender), env.message));
    }
}

void DhtGroup::receiveMembers(const std::vector<std::shared_ptr<dht::Value>>& values, bool expired) {
    auto conn = connection_.lock();
    if (!open_ || !conn) return;
    for (const auto& v : values) {
        // A record's expiry says no more than the member's silence does
        // (expireSilent judges that): it comes a lifetime after the record
        // was put, or sooner when the library gives up the nodes that held
        // it (a search that lost its nodes, a listen moving on) while the
        // member goes on, and on a slow network before the next record
        // could come.
        if (expired) continue;
        const auto opened = openValue(*conn, *v, QStringLiteral("member record"));
        if (!opened) continue;
        const QString& peerId = opened->sender;
        const SignedEnvelope& env = opened->envelope;
        if (peerId == ownId_) {
            if (echoFloor_ && env.counter >= echoFloor_) {
                lastEcho_ = heardSelf_ = conn->clock();
                const std::int64_t late = std::max<std::int64_t>(0, wallNow() - env.sentAt);
                echoDelay_ = late >= echoDelay_ ? late : (3 * echoDelay_ + late) / 4;
            }
            continue;
        }
        const std::int64_t now = wallNow();
        if (env.sentAt < now - std::chrono::milliseconds(kMemberLifetime).count() - kSkewToleranceMs ||
            env.sentAt > now + kSkewToleranceMs) {
            conn->trace("peer group: dropped a stale member record from " + peerId);
            continue;
        }
        const auto known = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.peerId == peerId; });
        if (known != members_.end()) {
            // Records of one member arrive in any order; only a newer one counts.
            if (env.counter > known->counter) {
                known->counter = env.counter;
                known->lastSeen = conn->clock();
                known->posted = std::max(known->posted, env.posted);
            }
            continue;
        }
        // A member that left comes back only with a newer record: an older
        // one is still stored somewhere (a search that found nodes anew
        // hands it over again), from before it left.
        if (const auto lost = lost_.find(peerId); lost != lost_.end() && env.counter <= lost->second.counter) continue;
        members_.push_back(
            Member{peerId, groupAddressOf(peerId), v->owner, env.counter, conn->clock(), env.posted, env.posted,
                   conn->clock()});
        lost_.erase(peerId);
        // Knowing more than the rendezvous node keeps directed messages
        // flowing when the network turns over.
        conn->learn(env.addresses);
        notify(event(GroupNotice::NeighborConnected, peerId, groupAddressOf(peerId)));
    }
}

}  // namespace

DhtPeerService::DhtPeerService(Engine::Poster post, NetOptions options)
    : post_(std::move(post)), options_(std::move(options)) {}

std::shared_ptr<DhtPeerService> DhtPeerService::forHost(Host& host, NetOptions options) {
    if (!options.trace) options.trace = [&host](const QString& line) { host.trace().write(line); };
    Scheduler* scheduler = &host.scheduler();
    const Scope scope = host.scope();
    return std::make_shared<DhtPeerService>(
        [scheduler, scope](std::function<void()> fn) { scheduler->post(scope, std::move(fn)); }, std::move(options));
}

std::shared_ptr<Connection> DhtPeerService::createConnection() {
    return std::make_shared<DhtConnection>(post_, options_);
}

}  // namespace plat::peer::dhtnet
