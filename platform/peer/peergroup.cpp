/*
 * Turns keys, addresses and specifier texts into one checked form, so that back-ends which share
 * these functions agree on ids, distances and group identities. The ids are hashes written as hex,
 * and ringPoint turns them into big-endian numbers that nearestIndex compares by ring distance.
 * Both text parsers return nothing at the first fault rather than a partly filled result.
 * GroupSpecifier::toText and parse are a pair: a setting added to one must be added to the other,
 * since parse refuses keys it does not know. Apart from the rate limiter's buckets, which depend
 * on the times passed in, nothing here keeps state between calls.
 */
#include "peergroup.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace plat::peer {

namespace {
// toHex writes lower-case digits, which is what isHexId requires, so the results can go straight
// into ringPoint.
QString sha256Hex(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool isHex(QChar c, bool lowerOnly) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return true;
    if (u >= 'a' && u <= 'f') return true;
    return !lowerOnly && u >= 'A' && u <= 'F';
}

bool allHex(const QString& s, bool lowerOnly) {
    return std::all_of(s.begin(), s.end(), [&](QChar c) { return isHex(c, lowerOnly); });
}

// Index 0 is the most significant byte, so the first differing byte decides, as in comparing
// numbers digit by digit.
int compare(const RingPoint& a, const RingPoint& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

// Schoolbook subtraction from the least significant byte up. A borrow left over at the top is
// discarded, which gives the wrap-around: 0 - 1 yields 32 bytes of 0xff, that is 2^256 - 1.
RingPoint subtract(const RingPoint& a, const RingPoint& b) {  // a - b mod 2^256
    RingPoint r{};
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        int d = int(a[i]) - int(b[i]) - borrow;
        borrow = d < 0 ? 1 : 0;
        r[i] = std::uint8_t(d & 0xff);
    }
    return r;
}
}  // namespace

QString peerIdOf(const QByteArray& publicKey) { return sha256Hex(publicKey); }

// Hashes the 64 hex characters, not the 32 bytes they stand for, so the same id in upper case
// would give another address.
QString groupAddressOf(const QString& peerId) { return sha256Hex(peerId.toUtf8()); }

// Upper case is refused so that an id has one spelling and can be compared as plain text.
bool isHexId(const QString& text) { return text.size() == 64 && allHex(text, true); }

std::optional<RingPoint> ringPoint(const QString& hexId) {
    if (!isHexId(hexId)) return std::nullopt;
    const QByteArray raw = QByteArray::fromHex(hexId.toLatin1());
    RingPoint p{};
    std::copy(raw.begin(), raw.end(), p.begin());
    return p;
}

// The two differences are the ways round the ring in each direction, and the shorter one counts.
// For 1 and 2^256 - 1 they are 2 and 2^256 - 2, so the distance is 2 across the zero point.
RingPoint ringDistance(const RingPoint& a, const RingPoint& b) {
    const RingPoint d1 = subtract(a, b);
    const RingPoint d2 = subtract(b, a);
    return compare(d1, d2) <= 0 ? d1 : d2;
}

int nearestIndex(const QString& target, const std::vector<QString>& candidates) {
    const auto t = ringPoint(target);
    if (!t) return -1;
    int best = -1;
    RingPoint bestDist{};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto c = ringPoint(candidates[i]);
        // Invalid candidates are skipped but keep their place, so the returned index still fits
        // the caller's list.
        if (!c) continue;
        const RingPoint d = ringDistance(*t, *c);
        // best < 0 takes the first valid candidate, as bestDist means nothing until then. The
        // strict comparison keeps the earlier one on a tie.
        if (best < 0 || compare(d, bestDist) < 0) {
            best = int(i);
            bestDist = d;
        }
    }
    return best;
}

// ---- Rendezvous address -------------------------------------------------------------

bool isDeveloperKey(const QString& key) {
    // The length is tested first, so key[24] exists when it is read: 24 + 1 + 12 = 37.
    if (key.size() != 37 || key[24] != QLatin1Char('-')) return false;
    return allHex(key.left(24), false) && allHex(key.mid(25), false);
}

std::optional<RendezvousAddress> parseRendezvousAddress(const QString& text) {
    static const QString scheme = QStringLiteral("rtmfp://");
    if (!text.startsWith(scheme)) return std::nullopt;
    const QString rest = text.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    // Refuses both a missing slash (-1) and an empty host (0). The slash is needed even when the
    // key is empty.
    if (slash <= 0) return std::nullopt;
    RendezvousAddress a;
    QString hostPort = rest.left(slash);
    // The key is passed on unchecked; isDeveloperKey judges it separately, so a caller can tell a
    // bad key from a bad address.
    a.developerKey = rest.mid(slash + 1);
    if (a.developerKey.contains(QLatin1Char('/'))) return std::nullopt;
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    // A host ending in "]" is a bracketed IPv6 address without a port, whose last colon belongs to
    // the address. In "[::1]:1935" the last colon comes after the bracket and does start the port.
    if (colon >= 0 && !hostPort.endsWith(QLatin1Char(']'))) {
        bool ok = false;
        const int port = hostPort.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535) return std::nullopt;
        a.port = port;
        hostPort = hostPort.left(colon);
    }
    static const QRegularExpression hostRe(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._-]+)$"));
    if (!hostRe.match(hostPort).hasMatch()) return std::nullopt;
    a.host = hostPort;
    return a;
}

// ---- Group specifier --------------------------------------------------------------

GroupSpecifier::GroupSpecifier(const QString& n) : name(n) {}

// A non-empty salt is also the mark that a password is set, so the salt must not be empty: parse
// refuses a posting-auth without one.
void GroupSpecifier::setPostingPassword(const QString& password, const QString& salt) {
    passwordSalt = salt;
    postingAuth = sha256Hex((salt + QLatin1Char(':') + password).toUtf8());
}

// The order of the settings is fixed because this text without authorizations is the group's
// identity: the same settings in another order would name another group. The salt is part of that
// identity, the proof is not. Percent-encoding keeps a ";" or "=" in the name or salt from being
// read as a separator.
QString GroupSpecifier::toText(bool withAuthorizations) const {
    QStringList parts{QStringLiteral("peergroup"),
                      QStringLiteral("name=") + QString::fromLatin1(QUrl::toPercentEncoding(name))};
    if (posting) parts << QStringLiteral("posting");
    if (routing) parts << QStringLiteral("routing");
    if (serverChannel) parts << QStringLiteral("server-channel");
    if (ipMulticast) parts << QStringLiteral("ip-multicast");
    if (!multicastAddress.isEmpty()) parts << QStringLiteral("multicast-address=") + multicastAddress;
    if (multicastStreams) parts << QStringLiteral("multicast-streams");
    if (objectReplication) parts << QStringLiteral("object-replication");
    if (!passwordSalt.isEmpty())
        parts << QStringLiteral("password-salt=") + QString::fromLatin1(QUrl::toPercentEncoding(passwordSalt));
    if (withAuthorizations && !postingAuth.isEmpty()) parts << QStringLiteral("posting-auth=") + postingAuth;
    return parts.join(QLatin1Char(';'));
}

namespace {
bool validMulticast(const QString& v) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3}):(\\d{1,5})$"));
    const auto m = re.match(v);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255) return false;
    const int first = m.captured(1).toInt();
    const int port = m.captured(5).toInt();
    return first >= 224 && first <= 239 && port > 0 && port <= 65535;
}

// Strict percent-decoding: only unreserved characters and %XX escapes, and
// the result must be valid UTF-8 without control characters.
std::optional<QString> decodeStrict(const QString& v) {
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9._~-]|%[0-9A-Fa-f]{2})*$"));
    if (!re.match(v).hasMatch()) return std::nullopt;
    const QByteArray raw = QByteArray::fromPercentEncoding(v.toLatin1());
    const QString s = QString::fromUtf8(raw);
    // fromUtf8 replaces invalid bytes instead of failing, so encoding the result again and
    // comparing shows whether the input was valid. "%FF" comes back as three other bytes and is
    // refused.
    if (s.toUtf8() != raw) return std::nullopt;
    for (QChar c : s)
        if (c.category() == QChar::Other_Control) return std::nullopt;
    return s;
}
}  // namespace

std::optional<GroupSpecifier> GroupSpecifier::parse(const QString& text, QString* why) {
    auto fail = [&](const QString& reason) -> std::optional<GroupSpecifier> {
        if (why) *why = reason;
        return std::nullopt;
    };
    // Counted in UTF-16 units, before any splitting or matching is done.
    if (text.size() > 4096) return fail(QStringLiteral("specifier too long"));
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.isEmpty() || parts.first() != QLatin1String("peergroup"))
        return fail(QStringLiteral("not a group specifier"));
    GroupSpecifier g;
    QStringList seen;
    bool haveName = false;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString& p = parts[i];
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? p : p.left(eq);
        // No "=" gives no value, while "posting=" gives an empty one. The difference matters to
        // flag, which refuses even an empty value. An empty part, as after a trailing ";", has the
        // empty key and ends as an unknown setting.
        const std::optional<QString> value = eq < 0 ? std::nullopt : std::optional<QString>(p.mid(eq + 1));
        if (seen.contains(key)) return fail(QStringLiteral("repeated setting ") + key);
        seen << key;
        auto flag = [&](bool& f) {
            if (value) return false;
            f = true;
            return true;
        };
        bool ok = true;
        if (key == QLatin1String("name")) {
            const auto n = value ? decodeStrict(*value) : std::nullopt;
            ok = n && !n->isEmpty();
            if (ok) {
                g.name = *n;
                haveName = true;
            }
        } else if (key == QLatin1String("posting")) {
            ok = flag(g.posting);
        } else if (key == QLatin1String("routing")) {
            ok = flag(g.routing);
        } else if (key == QLatin1String("server-channel")) {
            ok = flag(g.serverChannel);
        } else if (key == QLatin1String("ip-multicast")) {
            ok = flag(g.ipMulticast);
        } else if (key == QLatin1String("multicast-address")) {
            ok = value && validMulticast(*value);
            if (ok) g.multicastAddress = *value;
        } else if (key == QLatin1String("multicast-streams")) {
            ok = flag(g.multicastStreams);
        } else if (key == QLatin1String("object-replication")) {
            ok = flag(g.objectReplication);
        } else if (key == QLatin1String("password-salt")) {
            const auto s = value ? decodeStrict(*value) : std::nullopt;
            ok = s && !s->isEmpty();
            if (ok) g.passwordSalt = *s;
        } else if (key == QLatin1String("posting-auth")) {
            ok = value && isHexId(*value);
            if (ok) g.postingAuth = *value;
        } else {
            return fail(QStringLiteral("unknown setting ") + key);
        }
        if (!ok) return fail(QStringLiteral("malformed setting ") + key);
    }
    if (!haveName) return fail(QStringLiteral("no group name"));
    // Checked after the loop because the two settings may come in either order. A salt without a
    // proof is accepted: that is the form identity() writes.
    if (!g.postingAuth.isEmpty() && g.passwordSalt.isEmpty())
        return fail(QStringLiteral("posting authorization without a password"));
    return g;
}

// ---- Rate limiter ----------------------------------------------------------------

bool RateLimiter::admit(const QString& peerId, Ms now) {
    auto it = buckets_.find(peerId);
    if (it == buckets_.end()) it = buckets_.insert(peerId, Bucket{double(burst_), now});
    Bucket& b = it.value();
    b.tokens = std::min<double>(burst_, b.tokens + double(now - b.last) * perSecond_ / 1000.0);
    // Moved on even when the message is refused, since the time up to now has already been turned
    // into tokens and must not count twice. Fractions of a token stay in the bucket.
    b.last = now;
    if (b.tokens < 1.0) return false;
    b.tokens -= 1.0;
    return true;
}

// Meant to follow a refusal by admit, which has created the bucket; without one the refusal stands
// for itself alone. Refusals at 0, 200, 900 and 1000 ms return 1, 0, 0 and 3.
int RateLimiter::refusalToTrace(const QString& peerId, Ms now) {
    auto it = buckets_.find(peerId);
    if (it == buckets_.end()) return 1;
    Bucket& b = it.value();
    ++b.untraced;
    if (b.traced >= 0 && now - b.traced < 1000) return 0;
    b.traced = now;
    const int n = b.untraced;
    b.untraced = 0;
    return n;
}

// Drops the tokens and the trace count together, so a peer that returns starts again with a full
// burst.
void RateLimiter::forget(const QString& peerId) {
    buckets_.remove(peerId);
}

}  // namespace plat::peer
