// The peer group layer: a connection to a rendezvous service, groups made
// from specifier texts, posting to every member, directed messages toward the
// member nearest a group address, and the notices of all of these.
//
// This header is the whole contract between the apps and a back-end. Two
// back-ends implement it: an in-process network on the host's clock (tests,
// many members in one process) and the real network. Code above the layer
// must behave the same on both, so everything a back-end must agree on
// (identities, the ring distance, the specifier text, the caps, the result
// texts) is defined here once.
//
// Threading: every call and every notice is on the app's one thread. A
// back-end whose library runs threads of its own forwards its callbacks to
// the host's thread first. Notices are always delivered later, from the
// event loop, never inside the call that caused them.
#pragma once

#include "core.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plat::peer {

// ---- Identities and the ring --------------------------------------------------

// A peer id is the hex SHA-256 of the member's public key; a group address is
// the hex SHA-256 of the peer id text. Both are 64 lower-case hex digits.
QString peerIdOf(const QByteArray& publicKey);
QString groupAddressOf(const QString& peerId);
bool isHexId(const QString& text);

// A 64-digit hex id read as a 256-bit number, most significant byte first.
using RingPoint = std::array<std::uint8_t, 32>;
std::optional<RingPoint> ringPoint(const QString& hexId);
// Distance on the ring of 256-bit numbers: min(a - b, b - a) modulo 2^256.
RingPoint ringDistance(const RingPoint& a, const RingPoint& b);
// The index in `candidates` of the address nearest to `target` (ties go to
// the earlier candidate), or -1 when the target or every candidate is not a
// valid id. Directed sends choose among the sender itself and its neighbours
// with this, on every back-end.
int nearestIndex(const QString& target, const std::vector<QString>& candidates);

// ---- Rendezvous address ---------------------------------------------------------

// "rtmfp://host/KEY" or "rtmfp://host:port/KEY"; the key may be empty.
struct RendezvousAddress {
    QString host;
    int port = 0;  // 0: the back-end's default
    QString developerKey;
};
std::optional<RendezvousAddress> parseRendezvousAddress(const QString& text);
// 24 hex digits, "-", 12 hex digits (either case).
bool isDeveloperKey(const QString& key);

// ---- Group specifier ------------------------------------------------------------

// What a group is and what its members may do, as one text. The text form is
// ours: "peergroup" followed by ";"-separated settings, the name
// percent-encoded, flags present when on, e.g.
//   peergroup;name=p2pvideochat;posting;routing;server-channel;
//   ip-multicast;multicast-address=239.255.255.254:30000
// A posting password never appears in the text: only its salt, and (with the
// authorizations) the SHA-256 of salt and password, which members compare.
// Parsing is strict: unknown or repeated settings, a malformed value or an
// empty name make the whole text invalid.
class GroupSpecifier {
public:
    explicit GroupSpecifier(const QString& name = {});

    QString name;
    bool posting = false;             // posting to the whole group
    bool routing = false;             // directed routing toward a group address
    bool serverChannel = false;       // members may find each other through the rendezvous
    bool ipMulticast = false;         // member updates by IP multicast on the local network
    QString multicastAddress;         // "a.b.c.d:port", empty when none
    bool multicastStreams = false;
    bool objectReplication = false;
    QString passwordSalt;             // set with setPostingPassword
    QString postingAuth;              // hex SHA-256 of salt and password

    void setPostingPassword(const QString& password, const QString& salt);
    bool hasPostingPassword() const { return !passwordSalt.isEmpty(); }

    // With authorizations the text carries the posting proof; without, the
    // group is the same but its holder may not post when it has a password.
    QString toText(bool withAuthorizations = true) const;
    // The group's identity: the text without authorizations.
    QString identity() const { return toText(false); }

    static std::optional<GroupSpecifier> parse(const QString& text, QString* why = nullptr);
};

// ---- Limits ---------------------------------------------------------------------

// Bytes of one message as the layer carries it (the payload, not the envelope).
constexpr qsizetype kMaxPostingBytes = 8 * 1024;
constexpr qsizetype kMaxDirectedBytes = 1024 * 1024;
// Hops a directed message may travel when members relay it; the envelope
// carries it, so differing views of who is nearest can't bounce a message
// for ever.
constexpr int kHopLimit = 16;
// Per originating member, what a receiver takes: a burst of kRateBurst
// messages, refilled at kRatePerSecond. Far above the presence post's one in
// 2 s; a flood beyond it is dropped before it reaches the app.
constexpr int kRateBurst = 60;
constexpr int kRatePerSecond = 20;

// The result texts of a directed send.
inline const QString kSendSent = QStringLiteral("sent");
inline const QString kSendNoRoute = QStringLiteral("no route");
inline const QString kSendError = QStringLiteral("error");

// Token bucket per originating peer id, on the host's clock. Both back-ends
// use it on the receiving side.
class RateLimiter {
public:
    RateLimiter(int burst = kRateBurst, int perSecond = kRatePerSecond)
        : burst_(burst), perSecond_(perSecond) {}
    // True when a message from `peerId` at time `now` may pass.
    bool admit(const QString& peerId, Ms now);
    // After a refusal: whether to trace it. A flood is traced once a second
    // at most, so that a flooding member can't make the trace (kept in
    // memory and written to stderr) grow with its rate. Returns how many
    // refusals the line stands for (this one and those not traced since the
    // last line), or 0 when this one is not to be traced.
    int refusalToTrace(const QString& peerId, Ms now);
    void forget(const QString& peerId);

private:
    struct Bucket {
        double tokens;
        Ms last;
        Ms traced = -1;     // when a refusal was last traced; -1: never
        int untraced = 0;  // refusals since then
    };
    int burst_;
    int perSecond_;
    QHash<QString, Bucket> buckets_;
};

// ---- Notices --------------------------------------------------------------------

using ListenerId = std::uint64_t;

// Listeners run in the order they were attached. One removed during a
// dispatch is not called afterwards; one added during a dispatch is first
// called on the next notice. Listeners under a closed scope are skipped.
template <typename Event>
class Notifier {
public:
    using Fn = std::function<void(const Event&)>;
    ListenerId add(const Scope& scope, Fn fn) {
        const ListenerId id = ++next_;
        entries_.push_back(std::make_shared<Entry>(Entry{id, scope, std::move(fn)}));
        return id;
    }
    void remove(ListenerId id) {
        for (auto& e : entries_)
            if (e->id == id) e->removed = true;
        std::erase_if(entries_, [](const auto& e) { return e->removed; });
    }
    void notify(const Event& ev) {
        const auto snapshot = entries_;
        for (const auto& e : snapshot)
            if (!e->removed && e->scope.isOpen() && e->fn) e->fn(ev);
    }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        ListenerId id;
        Scope scope;
        Fn fn;
        bool removed = false;
    };
    ListenerId next_ = 0;
    std::vector<std::shared_ptr<Entry>> entries_;
};

enum class ConnectionNotice {
    ConnectSuccess,   // the connection is up; nearId() is known
    ConnectClosed,    // closed (by close() or by the service)
    ConnectFailed,    // the service can't be reached, or the address is malformed
    ConnectRejected,  // the service refused this client
    AppShutdown,      // the service's application was shut down
    InvalidApp,       // the developer key is malformed or unknown
    GroupConnected,   // a group joined on this connection is connected
    GroupRejected,    // a group's specifier was refused
    GroupFailed,      // a group could not be joined
};

struct ConnectionEvent {
    ConnectionNotice notice;
    QString group;   // group notices: the group's identity text
    QString detail;  // free text for the trace
};

enum class GroupNotice {
    NeighborConnected,     // peerId and groupAddress of the new neighbour
    NeighborDisconnected,  // peerId and groupAddress of the neighbour gone
    PostingReceived,       // message; peerId of the member that originated it
    DirectedReceived,      // message; peerId of the originator, groupAddress it came from
};

struct GroupEvent {
    GroupNotice notice;
    QString peerId;        // neighbour notices: the neighbour; messages: the originator
    QString groupAddress;  // neighbour notices: the neighbour's; directed: the last hop's
    QByteArray message;
    bool fromLocal = false;  // directed: the local node sent it and was itself nearest
    // Directed: what the layer needs to send the message on (relay) as the
    // originator's message. Opaque to the app.
    int hopsLeft = 0;
    QByteArray envelope;
};

// A message of the layer's own services (a call's signalling) from one
// member to another.
struct MemberMessage {
    QString peerId;  // the member that sent it, as the layer vouches
    QByteArray message;
};

// ---- Connection and group ----------------------------------------------------------

class Group;

class Connection {
public:
    virtual ~Connection() = default;

    // Every notice of the connection, including the group-connected,
    // group-rejected and group-failed notices of its groups (each reported
    // once).
    ListenerId onNotice(const Scope& scope, Notifier<ConnectionEvent>::Fn fn) {
        return notices_.add(scope, std::move(fn));
    }
    void removeNoticeListener(ListenerId id) { notices_.remove(id); }

    // Starts connecting to a rendezvous address; the outcome comes as a
    // notice. A malformed address fails; a malformed developer key is an
    // invalid application.
    virtual void connect(const QString& rendezvousAddress) = 0;
    // Leaves every group and closes; a closed notice follows.
    virtual void close() = 0;
    virtual bool connected() const = 0;
    // The own peer id; empty until connected.
    virtual QString nearId() const = 0;

    // Joins the group a specifier text describes. Never null: a malformed
    // specifier gives a group that never connects and a group-rejected
    // notice on the connection.
    virtual std::shared_ptr<Group> joinGroup(const QString& specifierText) = 0;

    // The groups joined on this connection that still exist, oldest first:
    // the layer's own services (media streams) speak through them.
    std::vector<std::shared_ptr<Group>> joinedGroups() const {
        std::vector<std::shared_ptr<Group>> out;
        for (const auto& w : joined_)
            if (auto g = w.lock()) out.push_back(g);
        return out;
    }

protected:
    void notify(const ConnectionEvent& ev) { notices_.notify(ev); }
    void noteJoined(const std::shared_ptr<Group>& g) {
        std::erase_if(joined_, [](const auto& w) { return w.expired(); });
        joined_.push_back(g);
    }

private:
    Notifier<ConnectionEvent> notices_;
    std::vector<std::weak_ptr<Group>> joined_;
};

class Group {
public:
    virtual ~Group() = default;

    ListenerId onNotice(const Scope& scope, Notifier<GroupEvent>::Fn fn) {
        return notices_.add(scope, std::move(fn));
    }
    void removeNoticeListener(ListenerId id) { notices_.remove(id); }

    // The group address of a peer id (the same on every back-end).
    static QString addressOf(const QString& peerId) { return groupAddressOf(peerId); }

    // Posts to every member but the poster. False when refused: the group is
    // not connected, its specifier doesn't allow posting (or lacks the
    // posting authorization of a password-protected group), or the message is
    // over kMaxPostingBytes.
    virtual bool post(const QByteArray& message) = 0;
    // Sends toward the member nearest `groupAddress` among the local node and
    // its neighbours; when the local node is nearest the message comes back
    // to it with fromLocal set. Returns kSendSent, kSendNoRoute or kSendError.
    virtual QString sendToNearest(const QByteArray& message, const QString& groupAddress) = 0;
    // Sends a received directed message on toward `groupAddress`, keeping its
    // originator and spending one hop.
    virtual QString relay(const GroupEvent& received, const QString& groupAddress) = 0;

    // Sends to one neighbour by its peer id, not routed, and not seen by the
    // group's notice listeners: the layer's own services (a call's
    // signalling) speak through these, apart from the app's messages.
    // kSendNoRoute when that member is not a neighbour.
    virtual QString sendToMember(const QByteArray& message, const QString& peerId) = 0;
    ListenerId onMemberMessage(const Scope& scope, Notifier<MemberMessage>::Fn fn) {
        return memberMessages_.add(scope, std::move(fn));
    }
    void removeMemberMessageListener(ListenerId id) { memberMessages_.remove(id); }

    virtual double estimatedMemberCount() const = 0;
    virtual double neighborCount() const = 0;
    // Leaves the group; neighbours see a disconnect.
    virtual void close() = 0;

protected:
    void notify(const GroupEvent& ev) { notices_.notify(ev); }
    void notifyMember(const MemberMessage& m) { memberMessages_.notify(m); }

private:
    Notifier<GroupEvent> notices_;
    Notifier<MemberMessage> memberMessages_;
};

// The host's peer group service: makes connections. Each back-end provides
// one; a test gives each member host its own endpoint of one network.
class PeerService {
public:
    virtual ~PeerService() = default;
    virtual std::shared_ptr<Connection> createConnection() = 0;
};

}  // namespace plat::peer
