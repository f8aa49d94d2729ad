// What members of the real peer network put on OpenDHT and how they read it
// back: the value types (which the rendezvous node registers too), the keys,
// the network id a developer key selects, and the envelopes inside values.
//
// Every envelope is a CBOR map. Decoding is strict: anything of the wrong
// type, size or shape gives nothing, never a half-read envelope.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace dht {
class DhtRunner;
}

namespace plat::peer::dhtnet {

// ---- Value types ------------------------------------------------------------------

// Ids far from the library's own (certificates, ICE candidates, ...).
constexpr std::uint16_t kMemberType = 0x7a01;    // a member's record on the group's member key
constexpr std::uint16_t kPostType = 0x7a02;      // a posting to the whole group
constexpr std::uint16_t kDirectedType = 0x7a03;  // a directed message toward one member
// Inside a directed message only (never put on its own): a message of the
// layer's own services to one member by its peer id.
constexpr std::uint16_t kMemberMessageType = 0x7a04;

// Lifetimes. The member record's is the shortest the library handles
// without re-announcing all the time; members put a fresh record well inside
// it. Postings and directed messages live only as long as needed to reach
// listeners, so that a new member is not flooded with the past.
constexpr std::chrono::seconds kMemberLifetime{12};
constexpr std::chrono::seconds kMessageLifetime{12};
constexpr int kMemberRefreshMs = 4000;

// Registers the three types on a runner (members and the rendezvous node).
void registerTypes(::dht::DhtRunner& runner);

// ---- Network, keys ------------------------------------------------------------------

constexpr int kDefaultPort = 4222;

// The 32-bit network id of a developer key, never 0 (the library's public
// network). Nodes with different ids ignore each other.
std::uint32_t networkIdOf(const QString& developerKey);

// Keys, as the text that the library hashes into an InfoHash.
std::string postKeyText(const QString& groupIdentity);
std::string memberKeyText(const QString& groupIdentity);
std::string inboxKeyText(const QString& peerId);

// A short tag for a group inside directed messages (one inbox per member
// serves every group it is in).
QByteArray groupTag(const QString& groupIdentity);

// ---- Envelopes ----------------------------------------------------------------------

// Clock skew tolerated between members' machines.
constexpr std::int64_t kSkewToleranceMs = 60'000;
// Payload of one directed value; the library's limit for a value is 64 KiB
// before signing and encryption.
constexpr int kChunkBytes = 48 * 1024;
constexpr int kMaxChunks = 32;

// A posting or a member record, signed by its sender (the value's owner).
struct SignedEnvelope {
    QString from;            // the peer id the sender claims (must be the owner's)
    QByteArray group;        // group tag
    std::int64_t sentAt = 0; // sender's wall clock, ms since the epoch
    std::uint64_t counter = 0;
    QByteArray message;      // posting: the message; member record: empty
    QStringList addresses;   // member record: where the member's node listens ("ip:port")
    QByteArray auth;         // posting to a group with a password: proof of holding it
    std::uint64_t posted = 0;  // member record: postings the member has put in the group so far
};
QByteArray encode(const SignedEnvelope& e);
std::optional<SignedEnvelope> decodeSigned(const QByteArray& bytes);

// One piece of a directed message as the last hop puts it into the target's
// inbox (encrypted to the target, signed by the last hop). `inner` pieces
// joined give the originator's signed value, packed.
struct DirectedPiece {
    std::uint64_t transfer = 0;  // random per send, groups the pieces
    int index = 0;
    int count = 1;
    int hopsLeft = 0;
    QByteArray inner;
};
QByteArray encode(const DirectedPiece& p);
std::optional<DirectedPiece> decodePiece(const QByteArray& bytes);
std::vector<DirectedPiece> splitDirected(const QByteArray& inner, std::uint64_t transfer, int hopsLeft);

// ---- Receiving side -----------------------------------------------------------------

// Drops what a sender sent before: values still stored from earlier are
// replayed to every new listener, and a captured value can be put again.
class Deduplicator {
public:
    // True the first time a (sender, counter) is seen, and only when the
    // send time is within the tolerated window around `nowMs`.
    bool admit(const QString& sender, std::uint64_t counter, std::int64_t sentAt, std::int64_t nowMs,
               std::int64_t maxAgeMs);
    void forget(const QString& sender) { seen_.erase(sender); }

private:
    struct Seen {
        std::uint64_t floor = 0;  // everything at or below was seen or is too old to matter
        bool hasFloor = false;
        std::set<std::uint64_t> above;
    };
    std::map<QString, Seen> seen_;
};

// Puts directed messages back together from their pieces.
class Reassembler {
public:
    // Returns the whole inner value once its last piece is in. Pieces are
    // kept per last hop and transfer; an incomplete transfer is dropped after
    // `timeoutMs`.
    std::optional<QByteArray> add(const QString& lastHop, const DirectedPiece& p, std::int64_t nowMs);
    std::size_t pending() const { return parts_.size(); }

    static constexpr std::int64_t timeoutMs = 30'000;
    static constexpr std::size_t maxPendingPerSender = 4;

private:
    struct Partial {
        std::int64_t started = 0;
        int count = 0;
        int hopsLeft = 0;
        std::map<int, QByteArray> pieces;
    };
    std::map<std::pair<QString, std::uint64_t>, Partial> parts_;
};

}  // namespace plat::peer::dhtnet
