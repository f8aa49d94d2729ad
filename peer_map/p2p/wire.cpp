/*
 * Turns the peer group's records into CBOR maps and received bytes back into records. On the way
 * out, unset fields are mostly left out, and on the way in a missing key leaves the record's
 * default, so "unset" survives the trip. Received bytes first pass parseMap, which judges size,
 * form and shape of the whole message; a Reader then takes out single fields by type. The Reader
 * remembers its first error, and the decoders turn that into an empty result plus a reason, so a
 * half-read record doesn't get out.
 */
#include "wire.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QSet>
#include <QUrl>

#include <cmath>

namespace wire {

namespace {
// Encoders and decoders share these keys, so both directions change together. Changing a text here
// changes the wire format, and peers with the old key would see the field as absent.
const QString kId = QStringLiteral("id"), kStamp = QStringLiteral("stamp"), kAddress = QStringLiteral("address"),
              kIdle = QStringLiteral("idle"), kUsername = QStringLiteral("username"),
              kRealname = QStringLiteral("realname"), kImageURL = QStringLiteral("imageURL"),
              kDeviceType = QStringLiteral("deviceType"), kLat = QStringLiteral("lat"), kLng = QStringLiteral("lng"),
              kSeq = QStringLiteral("seq"), kUsers = QStringLiteral("users"), kTime = QStringLiteral("time"),
              kType = QStringLiteral("type"), kSender = QStringLiteral("sender"),
              kDestination = QStringLiteral("destination"), kSequence = QStringLiteral("sequence"),
              kWithUsers = QStringLiteral("withUsers"), kGroupName = QStringLiteral("groupName"),
              kMessage = QStringLiteral("message");

// Null means unset and is left out; a text that is empty but not null is written. Reader::text
// keeps the same difference.
void putText(QCborMap& m, const QString& k, const QString& v) {
    if (!v.isNull()) m.insert(k, v);
}
// NaN marks an unset real, so it is left out, as are the infinities. Zero is a real value and is
// written.
void putReal(QCborMap& m, const QString& k, double v) {
    if (std::isfinite(v)) m.insert(k, v);
}

// ---- Strict reading ------------------------------------------------------------------

struct Reader {
    QString why;
    // Once false it stays false, so a decoder may run several reads and test it once at the end.
    bool ok = true;

    // Keeps the first reason, which names the actual cause. The constant false result lets a read
    // end with "return fail(...)" and stop an && chain.
    bool fail(const QString& reason) {
        if (ok) why = reason;
        ok = false;
        return false;
    }

    bool text(const QCborMap& m, const QString& k, QString& out) {
        const QCborValue v = m.value(k);
        // Undefined means that the key is absent, as checkShape has refused maps holding an
        // undefined value. The caller's default then stays. A CBOR null is something else: it
        // passes checkShape but fails the type test below.
        if (v.isUndefined()) return true;
        if (!v.isString()) return fail(k + QStringLiteral(" is not text"));
        out = v.toString();
        if (out.isNull()) out = QLatin1String("");  // present, even when empty
        return true;
    }
    bool real(const QCborMap& m, const QString& k, double& out) {
        const QCborValue v = m.value(k);
        if (v.isUndefined()) return true;
        // A whole number may arrive as a CBOR integer, so both number kinds are taken.
        if (v.isDouble()) out = v.toDouble();
        else if (v.isInteger()) out = double(v.toInteger());
        else return fail(k + QStringLiteral(" is not a number"));
        return true;
    }
    bool u32(const QCborMap& m, const QString& k, std::uint32_t& out) {
        const QCborValue v = m.value(k);
        if (v.isUndefined()) return true;
        // The range is tested on the 64-bit value, before the cast: 4294967296 is refused, where a
        // bare cast would make it 0. A real such as 5.0 is refused too.
        if (!v.isInteger() || v.toInteger() < 0 || v.toInteger() > 0xffffffffLL)
            return fail(k + QStringLiteral(" is not a 32-bit count"));
        out = std::uint32_t(v.toInteger());
        return true;
    }
    bool date(const QCborMap& m, const QString& k, QDateTime& out) {
        const QCborValue v = m.value(k);
        if (v.isUndefined()) return true;
        if (!v.isDateTime()) return fail(k + QStringLiteral(" is not a date"));
        out = v.toDateTime();
        return true;
    }
    bool map(const QCborValue& v, const QString& what, QCborMap& out) {
        if (!v.isMap()) return fail(what + QStringLiteral(" is not a map"));
        out = v.toMap();
        return true;
    }

    // Every field is optional, so an empty map gives a record of defaults. The chain stops at the
    // first bad field and leaves `u` partly filled; callers drop it when this returns false.
    bool user(const QCborValue& v, const QString& what, UserObject& u) {
        QCborMap m;
        if (!map(v, what, m)) return false;
        return text(m, kId, u.id) && real(m, kStamp, u.stamp) && text(m, kAddress, u.address) &&
               date(m, kIdle, u.idle) && text(m, kUsername, u.username) && text(m, kRealname, u.realname) &&
               text(m, kImageURL, u.imageURL) && text(m, kDeviceType, u.deviceType) && real(m, kLat, u.lat) &&
               real(m, kLng, u.lng) && u32(m, kSeq, u.seq);
    }
};

// Only what a record can hold, keys text and unique, no deeper than the cap.
bool checkShape(const QCborValue& v, int depth, QString& why) {
    // Plain values return before the depth test, so the cap counts nested maps and arrays alone.
    switch (v.type()) {
    case QCborValue::Integer:
    case QCborValue::Double:
    case QCborValue::String:
    case QCborValue::True:
    case QCborValue::False:
    case QCborValue::Null:
    case QCborValue::DateTime:
        return true;
    case QCborValue::Array:
    case QCborValue::Map:
        break;
    default:
        why = QStringLiteral("a value of a kind no record holds");
        return false;
    }
    // The message itself is at depth 0. In a response, `users` is at 1 and a member's record at 2;
    // a container at 3 still passes, and one at 4 is refused.
    if (depth >= kMaxDepth) {
        why = QStringLiteral("nested too deep");
        return false;
    }
    if (v.isArray()) {
        for (const QCborValue& item : v.toArray())
            if (!checkShape(item, depth + 1, why)) return false;
        return true;
    }
    const QCborMap m = v.toMap();
    // With a key twice, a lookup would pick one of two values, and another reader might pick the
    // other. The set belongs to one map, so `username` may stand both in a message and in its
    // sender.
    QSet<QString> keys;
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!it.key().isString()) {
            why = QStringLiteral("a key that is not text");
            return false;
        }
        const QString k = it.key().toString();
        if (keys.contains(k)) {
            why = QStringLiteral("the key ") + k + QStringLiteral(" twice");
            return false;
        }
        keys.insert(k);
        if (!checkShape(it.value(), depth + 1, why)) return false;
    }
    return true;
}

// The checks run from cheap to costly: size before parsing, then form, then the walk through the
// tree. `why` may be null and is written on failure alone.
std::optional<QCborMap> parseMap(const QByteArray& bytes, qsizetype cap, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<QCborMap> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // The cap itself is allowed: with 8192, a message of 8192 bytes passes and one of 8193
    // doesn't.
    if (bytes.size() > cap) return fail(QStringLiteral("too large (%1 bytes)").arg(bytes.size()));
    QCborStreamReader reader(bytes);
    // Reading through a stream reader leaves its offset behind the first value, which is what lets
    // the test below notice extra bytes.
    const QCborValue v = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) return fail(QStringLiteral("not well-formed CBOR: ") + reader.lastError().toString());
    if (reader.currentOffset() != bytes.size()) return fail(QStringLiteral("bytes after the message"));
    if (!v.isMap()) return fail(QStringLiteral("not a map"));
    QString shape;
    if (!checkShape(v, 0, shape)) return fail(shape);
    return v.toMap();
}
}  // namespace

// The match is exact, including case. decodeDirected asks here whether to read a call, so a new
// call type must be added to this list or its messages come back with `call` empty.
bool isCallType(const QString& t) {
    return t == QLatin1String("incomingCall") || t == QLatin1String("acceptedCall") ||
           t == QLatin1String("rejectedCall") || t == QLatin1String("endCall") ||
           t == QLatin1String("openPrivateChat");
}

// ---- Encoding ------------------------------------------------------------------------

QCborMap toCbor(const UserObject& u) {
    QCborMap m;
    putText(m, kId, u.id);
    putReal(m, kStamp, u.stamp);
    putText(m, kAddress, u.address);
    if (u.idle.isValid()) m.insert(kIdle, QCborValue(u.idle));
    putText(m, kUsername, u.username);
    putText(m, kRealname, u.realname);
    putText(m, kImageURL, u.imageURL);
    putText(m, kDeviceType, u.deviceType);
    putReal(m, kLat, u.lat);
    putReal(m, kLng, u.lng);
    // Written even when 0. The cast to a signed 64-bit number keeps the upper half of the 32-bit
    // range positive.
    m.insert(kSeq, qint64(u.seq));
    return m;
}

QByteArray encode(const UserObject& u) { return toCbor(u).toCborValue().toCbor(); }

QByteArray encode(const ListRoutingObject& r) {
    QCborMap m;
    // An empty table is left out; the decoder reads a missing `users` as an empty one.
    if (!r.users.empty()) {
        QCborMap users;
        for (const auto& [id, u] : r.users) users.insert(id, toCbor(u));
        m.insert(kUsers, users);
    }
    if (r.type == ListRoutingObject::RESPONSE) m.insert(kTime, qint64(r.time));
    putText(m, kType, r.type);
    putText(m, kSender, r.sender);
    putText(m, kDestination, r.destination);
    return m.toCborValue().toCbor();
}

QByteArray encode(const CallMessage& c) {
    QCborMap m;
    putText(m, kUsername, c.username);
    putText(m, kType, c.type);
    // Written even when the sender has no field set, so the decoder sets hasSender for calls
    // encoded here. `withUsers` likewise goes out as an empty list rather than being left out.
    m.insert(kSender, toCbor(c.sender));
    m.insert(kSequence, qint64(c.sequence));
    QCborArray with;
    for (const auto& u : c.withUsers) with.append(toCbor(u));
    m.insert(kWithUsers, with);
    putText(m, kGroupName, c.groupName);
    return m.toCborValue().toCbor();
}

QByteArray encode(const ChatPost& c) {
    QCborMap m;
    putText(m, kMessage, c.message);
    putText(m, kUsername, c.username);
    putText(m, kType, c.type);
    m.insert(kSequence, qint64(c.sequence));
    return m.toCborValue().toCbor();
}

// ---- Decoding ------------------------------------------------------------------------

std::optional<Posting> decodePosting(const QByteArray& bytes, QString* why) {
    const auto m = parseMap(bytes, kMaxRecordBytes, why);
    if (!m) return std::nullopt;
    Reader r;
    Posting p;
    // The chain's own result is dropped, because r.ok carries it. `username` is read twice, once
    // into each view, since both records use that key.
    r.user(*m, QStringLiteral("posting"), p.user) && r.text(*m, kMessage, p.chat.message) &&
        r.text(*m, kUsername, p.chat.username) && r.text(*m, kType, p.chat.type) &&
        r.u32(*m, kSequence, p.chat.sequence);
    if (!r.ok) {
        if (why) *why = r.why;
        return std::nullopt;
    }
    return p;
}

std::optional<Directed> decodeDirected(const QByteArray& bytes, QString* why) {
    // The type is unknown until the map is parsed, so the larger cap applies first; the smaller
    // one is enforced below once the type is read.
    const auto m = parseMap(bytes, kMaxResponseBytes, why);
    if (!m) return std::nullopt;
    Reader r;
    Directed d;
    r.text(*m, kType, d.type) && r.text(*m, kDestination, d.destination);
    // Only a response may be larger than a record.
    if (r.ok && d.type != ListRoutingObject::RESPONSE && bytes.size() > kMaxRecordBytes)
        r.fail(QStringLiteral("too large (%1 bytes)").arg(bytes.size()));
    // The type picks which further fields are read. One that fits neither branch, or is absent,
    // comes back with just type and destination.
    if (r.ok && (d.type == ListRoutingObject::REQEUST || d.type == ListRoutingObject::RESPONSE)) {
        ListRoutingObject l;
        l.type = d.type;
        l.destination = d.destination;
        if (r.u32(*m, kTime, l.time) && r.text(*m, kSender, l.sender)) {
            const QCborValue users = m->value(kUsers);
            if (!users.isUndefined()) {
                QCborMap um;
                if (r.map(users, kUsers, um))
                    for (auto it = um.begin(); it != um.end() && r.ok; ++it) {
                        UserObject u;
                        // The table is keyed by the map's key, not by the record's own `id`, which
                        // may be absent.
                        if (r.user(it.value(), QStringLiteral("a user"), u)) l.users[it.key().toString()] = u;
                    }
            }
        }
        if (r.ok) d.routing = std::move(l);
    } else if (r.ok && isCallType(d.type)) {
        CallMessage c;
        c.type = d.type;
        if (r.text(*m, kUsername, c.username) && r.u32(*m, kSequence, c.sequence) &&
            r.text(*m, kGroupName, c.groupName)) {
            const QCborValue sender = m->value(kSender);
            // Set after the sender has been read in full. It tells a missing sender from one that
            // was sent with no fields, as both leave c.sender at its defaults.
            if (!sender.isUndefined() && r.user(sender, kSender, c.sender)) d.hasSender = true;
            const QCborValue with = m->value(kWithUsers);
            if (r.ok && !with.isUndefined()) {
                if (!with.isArray()) r.fail(kWithUsers + QStringLiteral(" is not a list"));
                else
                    for (const QCborValue& item : with.toArray()) {
                        UserObject u;
                        // Leaving the loop is enough: r.ok is false by now, and the tests below
                        // discard the call.
                        if (!r.user(item, kWithUsers, u)) break;
                        c.withUsers.push_back(u);
                    }
            }
        }
        if (r.ok) d.call = std::move(c);
    }
    if (!r.ok) {
        if (why) *why = r.why;
        return std::nullopt;
    }
    return d;
}

}  // namespace wire

// A plain path has no host and stops at the first test; a file address that names a server has one
// and stops at the scheme. QUrl gives the scheme in lower case, so "HTTPS" passes as well. A null
// or empty text is refused.
bool isLoadablePeerImage(const QString& imageURL) {
    const QUrl url(imageURL, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}
