/*
 * Turns envelopes into CBOR maps and back, names the keys and network they travel under, and
 * screens what arrives. `encode` writes short one-letter fields. The decoders go through `readMap`
 * and `allKeysIn` before checking field types and ranges, and return nothing at the first
 * mismatch. A directed message is cut by `splitDirected`, sent as pieces and joined again by
 * `Reassembler::add`, which relies on the index and count limits `decodePiece` enforces.
 * `Deduplicator` and `Reassembler` keep their state per sender or last hop, and use the time the
 * caller passes in.
 */
#include "wire.h"

#include <opendht/dhtrunner.h>
#include <opendht/value.h>

#include <QCborMap>
#include <QCborArray>
#include <QCborValue>
#include <QCryptographicHash>

namespace plat::peer::dhtnet {

namespace {

// Members refuse to store anything of ours that is larger than a value may be.
bool storeIfSmall(dht::InfoHash, const std::shared_ptr<dht::Value>& v, const dht::InfoHash&, const dht::SockAddr&) {
    // Null is refused before its size is read. The 16 KiB comes on top of the library's own limit,
    // which applies before signing and encryption make a value larger.
    return v && v->size() <= dht::MAX_VALUE_SIZE + 16 * 1024;
}

// The library asks whether a stored value may be replaced by another with
// the same id. Nothing of ours is ever edited: every record and message has
// an id of its own.
bool neverEdit(dht::InfoHash, const std::shared_ptr<dht::Value>&, std::shared_ptr<dht::Value>&, const dht::InfoHash&,
               const dht::SockAddr&) {
    return false;
}

// A directed message's envelope holds a whole message of up to the layer's
// cap; a piece only what fits a value.
constexpr qsizetype kMaxEnvelopeBytes = 1024 * 1024 + 8 * 1024;
// The 1 KiB beyond the payload is for the map's keys, the four integers and the CBOR headers.
constexpr qsizetype kMaxPieceBytes = kChunkBytes + 1024;
// A longer list is not cut short: `decodeSigned` refuses the whole envelope.
constexpr int kMaxAddresses = 8;
constexpr int kMaxAddressChars = 64;

// The size is tested before parsing, so oversized input costs no parsing work. Empty input, a CBOR
// error and a top-level value other than a map all give nullopt.
std::optional<QCborMap> readMap(const QByteArray& bytes, qsizetype cap) {
    if (bytes.isEmpty() || bytes.size() > cap) return std::nullopt;
    QCborParserError err;
    const QCborValue v = QCborValue::fromCbor(bytes, &err);
    if (err.error != QCborError::NoError || !v.isMap()) return std::nullopt;
    return v.toMap();
}

// An unknown key refuses the whole map. A field added to an encoder must therefore be added to the
// decoder's key list too, and members without it there will drop the envelope.
bool allKeysIn(const QCborMap& m, std::initializer_list<const char*> keys) {
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!it.key().isString()) return false;
        bool known = false;
        for (const char* k : keys)
            if (it.key().toString() == QLatin1String(k)) known = true;
        if (!known) return false;
    }
    return true;
}

}  // namespace

void registerTypes(dht::DhtRunner& runner) {
    runner.registerType(dht::ValueType(kMemberType, "touchapps.member", kMemberLifetime, storeIfSmall, neverEdit));
    runner.registerType(dht::ValueType(kPostType, "touchapps.post", kMessageLifetime, storeIfSmall, neverEdit));
    runner.registerType(dht::ValueType(kDirectedType, "touchapps.directed", kMessageLifetime, storeIfSmall, neverEdit));
}

// Lowercasing the key lets members who typed it in different case share a network. The id is the
// hash's first four bytes, high byte first: 00 00 01 02 gives 258. A result of 0 becomes 1,
// because 0 is the library's public network.
std::uint32_t networkIdOf(const QString& developerKey) {
    const QByteArray h = QCryptographicHash::hash("touchapps peer network\n" + developerKey.toLower().toUtf8(),
                                                  QCryptographicHash::Sha256);
    std::uint32_t id = 0;
    for (int i = 0; i < 4; ++i) id = (id << 8) | std::uint8_t(h[i]);
    return id == 0 ? 1 : id;
}

std::string postKeyText(const QString& groupIdentity) {
    return ("touchapps/post/" + groupIdentity).toStdString();
}
std::string memberKeyText(const QString& groupIdentity) {
    return ("touchapps/members/" + groupIdentity).toStdString();
}
std::string inboxKeyText(const QString& peerId) {
    return ("touchapps/inbox/" + peerId).toStdString();
}

// Cut to 16 bytes, the exact length `decodeSigned` demands of a group tag; change both together.
QByteArray groupTag(const QString& groupIdentity) {
    return QCryptographicHash::hash(groupIdentity.toUtf8(), QCryptographicHash::Sha256).left(16);
}

QByteArray encode(const SignedEnvelope& e) {
    QCborMap m;
    m.insert(QStringLiteral("f"), e.from);
    m.insert(QStringLiteral("g"), e.group);
    m.insert(QStringLiteral("t"), qint64(e.sentAt));
    m.insert(QStringLiteral("c"), qint64(e.counter));
    // Fields at their default are left out from here on. The decoder leaves a missing field at
    // that same default, so an envelope survives the round trip.
    if (!e.message.isEmpty()) m.insert(QStringLiteral("m"), e.message);
    if (!e.auth.isEmpty()) m.insert(QStringLiteral("h"), e.auth);
    if (e.posted) m.insert(QStringLiteral("p"), qint64(e.posted));
    if (!e.addresses.isEmpty()) {
        QCborArray a;
        for (const auto& s : e.addresses) a.append(s);
        m.insert(QStringLiteral("a"), a);
    }
    return m.toCborValue().toCbor();
}

std::optional<SignedEnvelope> decodeSigned(const QByteArray& bytes) {
    const auto m = readMap(bytes, kMaxEnvelopeBytes);
    if (!m || !allKeysIn(*m, {"f", "g", "t", "c", "m", "a", "h", "p"})) return std::nullopt;
    const QCborValue f = m->value(QStringLiteral("f")), g = m->value(QStringLiteral("g")),
                     t = m->value(QStringLiteral("t")), c = m->value(QStringLiteral("c"));
    // The counter is cast to unsigned below, where -1 would become the largest possible counter,
    // so negatives are refused first. This also limits usable counters to the positive range of a
    // 64-bit signed integer.
    if (!f.isString() || !g.isByteArray() || !t.isInteger() || !c.isInteger() || c.toInteger() < 0) return std::nullopt;
    SignedEnvelope e;
    e.from = f.toString();
    e.group = g.toByteArray();
    e.sentAt = t.toInteger();
    e.counter = std::uint64_t(c.toInteger());
    // Only lengths are compared here. That `from` matches the value's owner, as SignedEnvelope
    // requires, is not part of decoding.
    if (e.from.size() != 64 || e.group.size() != 16) return std::nullopt;
    if (m->contains(QStringLiteral("m"))) {
        const QCborValue msg = m->value(QStringLiteral("m"));
        if (!msg.isByteArray()) return std::nullopt;
        e.message = msg.toByteArray();
    }
    if (m->contains(QStringLiteral("h"))) {
        const QCborValue h = m->value(QStringLiteral("h"));
        // A present but empty proof is refused as well, since `encode` leaves the field out when
        // there is none.
        if (!h.isByteArray() || h.toByteArray().size() != 32) return std::nullopt;
        e.auth = h.toByteArray();
    }
    if (m->contains(QStringLiteral("p"))) {
        const QCborValue posted = m->value(QStringLiteral("p"));
        if (!posted.isInteger() || posted.toInteger() < 0) return std::nullopt;
        e.posted = std::uint64_t(posted.toInteger());
    }
    if (m->contains(QStringLiteral("a"))) {
        const QCborValue a = m->value(QStringLiteral("a"));
        if (!a.isArray() || a.toArray().size() > kMaxAddresses) return std::nullopt;
        for (const auto& s : a.toArray()) {
            if (!s.isString() || s.toString().size() > kMaxAddressChars) return std::nullopt;
            e.addresses << s.toString();
        }
    }
    return e;
}

QByteArray encode(const DirectedPiece& p) {
    QCborMap m;
    m.insert(QStringLiteral("x"), qint64(p.transfer));
    m.insert(QStringLiteral("i"), p.index);
    m.insert(QStringLiteral("n"), p.count);
    m.insert(QStringLiteral("h"), p.hopsLeft);
    m.insert(QStringLiteral("p"), p.inner);
    return m.toCborValue().toCbor();
}

std::optional<DirectedPiece> decodePiece(const QByteArray& bytes) {
    const auto m = readMap(bytes, kMaxPieceBytes);
    if (!m || !allKeysIn(*m, {"x", "i", "n", "h", "p"})) return std::nullopt;
    const QCborValue x = m->value(QStringLiteral("x")), i = m->value(QStringLiteral("i")),
                     n = m->value(QStringLiteral("n")), h = m->value(QStringLiteral("h")),
                     p = m->value(QStringLiteral("p"));
    if (!x.isInteger() || !i.isInteger() || !n.isInteger() || !h.isInteger() || !p.isByteArray()) return std::nullopt;
    DirectedPiece d;
    // No sign test here: the id is any 64-bit pattern. One with the top bit set travels as a
    // negative integer and the cast restores it.
    d.transfer = std::uint64_t(x.toInteger());
    d.index = int(i.toInteger());
    d.count = int(n.toInteger());
    d.hopsLeft = int(h.toInteger());
    d.inner = p.toByteArray();
    // The ranges are tested on the 64-bit values, not on the narrowed ints: a count of 4294967297
    // would pass as 1 after narrowing. An index below the count is what lets `Reassembler` treat
    // enough distinct pieces as a complete set.
    if (n.toInteger() < 1 || n.toInteger() > kMaxChunks || i.toInteger() < 0 || i.toInteger() >= n.toInteger() ||
        h.toInteger() < 0 || h.toInteger() > 64 || d.inner.size() > kChunkBytes)
        return std::nullopt;
    return d;
}

std::vector<DirectedPiece> splitDirected(const QByteArray& inner, std::uint64_t transfer, int hopsLeft) {
    std::vector<DirectedPiece> out;
    // Rounds up: 100000 bytes give 3 pieces of 49152, 49152 and 1696 bytes. Empty input gives 0
    // pieces and more than 32 chunks (1.5 MiB) is too much; both return an empty vector, which
    // callers must take as failure.
    const int count = int((inner.size() + kChunkBytes - 1) / kChunkBytes);
    if (count < 1 || count > kMaxChunks) return out;
    for (int i = 0; i < count; ++i)
        out.push_back(DirectedPiece{transfer, i, count, hopsLeft, inner.mid(qsizetype(i) * kChunkBytes, kChunkBytes)});
    return out;
}

bool Deduplicator::admit(const QString& sender, std::uint64_t counter, std::int64_t sentAt, std::int64_t nowMs,
                         std::int64_t maxAgeMs) {
    // With a maximum age of 12 s, a send time from 72 s in the past to 60 s in the future passes.
    // Refused messages leave no entry behind, so their counter stays unused.
    if (sentAt < nowMs - maxAgeMs - kSkewToleranceMs || sentAt > nowMs + kSkewToleranceMs) return false;
    Seen& s = seen_[sender];
    if (s.hasFloor && counter <= s.floor) return false;
    if (!s.above.insert(counter).second) return false;
    // Keep the window small: counters of one sender only grow, so old ones
    // fold into the floor.
    while (s.above.size() > 512) {
        // The smallest counter becomes the floor: after 1 to 513 have arrived, the floor is 1 and
        // 2 to 513 stay in the set. Gaps below the floor count as seen, so a very late message
        // there is refused.
        s.floor = *s.above.begin();
        s.hasFloor = true;
        s.above.erase(s.above.begin());
    }
    return true;
}

std::optional<QByteArray> Reassembler::add(const QString& lastHop, const DirectedPiece& p, std::int64_t nowMs) {
    // Expiry has no timer of its own; it runs on each call, before the limit per sender is
    // counted, so stale transfers do not use up slots.
    for (auto it = parts_.begin(); it != parts_.end();) {
        if (nowMs - it->second.started > timeoutMs)
            it = parts_.erase(it);
        else
            ++it;
    }
    if (p.count == 1) return p.inner;
    const auto key = std::make_pair(lastHop, p.transfer);
    auto it = parts_.find(key);
    if (it == parts_.end()) {
        std::size_t fromSender = 0;
        for (const auto& [k, v] : parts_)
            if (k.first == lastHop) ++fromSender;
        // The limit blocks new transfers only; pieces of those already begun are still taken.
        if (fromSender >= maxPendingPerSender) return std::nullopt;
        it = parts_.emplace(key, Partial{nowMs, p.count, p.hopsLeft, {}}).first;
    }
    Partial& part = it->second;
    // The first piece fixes the count; a later one that disagrees is ignored and the transfer
    // stays open.
    if (part.count != p.count) return std::nullopt;
    // `emplace` keeps the first piece for an index, so a repeated one neither replaces data nor
    // counts twice.
    part.pieces.emplace(p.index, p.inner);
    if (int(part.pieces.size()) < part.count) return std::nullopt;
    QByteArray whole;
    // The map is ordered by index, so pieces join correctly whatever order they arrived in.
    for (const auto& [i, bytes] : part.pieces) whole += bytes;
    parts_.erase(it);
    return whole;
}

}  // namespace plat::peer::dhtnet
