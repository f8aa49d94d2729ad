// What a hostile node on the network puts where members listen: an unsigned
// posting, one signed by one node claiming another's id, a replayed and an
// old one, malformed values, and forged directed messages. Each is dropped
// with one trace line, and nothing of it reaches the app.
#include "netfixture.h"

#include <opendht/crypto.h>
#include <opendht/value.h>

#include <QCborMap>
#include <QDateTime>

using namespace netfix;

namespace {

dht::Blob blob(const QByteArray& b) {
    return dht::Blob(b.begin(), b.end());
}

}  // namespace

class HostileTest : public QObject {
    Q_OBJECT
private slots:
    void forgedValuesAreDropped() {
        Rendezvous rv;
        QVERIFY(rv.start());
        Members ms = makeMembers(2, rv.url());
        QVERIFY(allMeshed(ms, 30000));
        Member &a = *ms[0], &b = *ms[1];

        // The attacker: a node of the same network with a key of its own.
        Engine evil(qtPoster());
        Engine::Options o;
        o.bootstrap = {rv.address()};
        o.bindAddress = "127.0.0.1";
        o.network = networkIdOf(kKey);
        evil.start(o);
        QVERIFY(QTest::qWaitFor([&] { return evil.ready(); }, 15000));

        const QString identity = GroupSpecifier::parse(sessionSpec())->identity();
        const std::string postKey = postKeyText(identity);
        std::shared_ptr<dht::Value> captured;
        evil.listen(postKey, kPostType, [&](const std::vector<std::shared_ptr<dht::Value>>& vs, bool expired) {
            for (const auto& v : vs)
                if (!expired && v->owner && QString::fromStdString(v->owner->getLongId().toString()) == a.id())
                    captured = v;
        });
        QVERIFY(a.group->post("genuine"));
        QVERIFY(QTest::qWaitFor([&] { return captured && b.count(GroupNotice::PostingReceived) == 1; }, 15000));

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        auto envelope = [&](const QString& from, const QByteArray& message, qint64 sentAt, std::uint64_t counter) {
            SignedEnvelope e;
            e.from = from;
            e.group = groupTag(identity);
            e.sentAt = sentAt;
            e.counter = counter;
            e.message = message;
            return blob(encode(e));
        };
        auto value = [&](const dht::Blob& data) {
            return std::make_shared<dht::Value>(kPostType, data, Engine::randomId());
        };
        QCborMap presence;
        presence.insert(QStringLiteral("id"), a.id());
        presence.insert(QStringLiteral("username"), QStringLiteral("mallory"));
        const QByteArray speaksForA = presence.toCborValue().toCbor();

        // Unsigned, though it names A as its sender.
        evil.put(postKey, value(envelope(a.id(), "unsigned", now, 1)));
        // Signed by the attacker, claiming to be A.
        evil.putSigned(postKey, value(envelope(a.id(), "claims a", now, 2)));
        // Signed by the attacker as itself, but a presence record with A's id.
        evil.putSigned(postKey, value(envelope(evil.peerId(), speaksForA, now, 3)));
        // A's own genuine posting, put again under a new value id.
        const dht::Blob capturedBytes = captured->getPacked();
        auto replay = std::make_shared<dht::Value>(
            msgpack::unpack(reinterpret_cast<const char*>(capturedBytes.data()), capturedBytes.size()).get());
        replay->id = Engine::randomId();
        evil.put(postKey, replay);
        // Signed, well-formed, but sent ten minutes ago.
        evil.putSigned(postKey, value(envelope(evil.peerId(), "old", now - 600'000, 4)));
        // Signed, but not an envelope at all.
        evil.putSigned(postKey, value(dht::Blob{0xff, 0x00, 0x13}));

        // Directed: unsigned into B's inbox, and one whose inner value the
        // attacker signed as A's.
        const std::string inbox = inboxKeyText(b.id());
        evil.put(inbox, std::make_shared<dht::Value>(kDirectedType, dht::Blob{1, 2, 3}, Engine::randomId()));
        SignedEnvelope forged;
        forged.from = a.id();
        forged.group = groupTag(identity);
        forged.sentAt = now;
        forged.counter = 5;
        forged.message = "call from a";
        auto inner = evil.signHere(std::make_shared<dht::Value>(kDirectedType, blob(encode(forged))));
        const dht::Blob packed = inner->getPacked();
        const auto pieces = splitDirected(QByteArray(reinterpret_cast<const char*>(packed.data()), int(packed.size())), 7, 16);
        QCOMPARE(pieces.size(), std::size_t(1));
        // B's key, as the attacker could find it on the network.
        std::shared_ptr<dht::crypto::PublicKey> bKey;
        evil.listen(memberKeyText(identity), kMemberType, [&](const std::vector<std::shared_ptr<dht::Value>>& vs, bool) {
            for (const auto& v : vs)
                if (v->owner && QString::fromStdString(v->owner->getLongId().toString()) == b.id()) bKey = v->owner;
        });
        QVERIFY(QTest::qWaitFor([&] { return bKey != nullptr; }, 15000));
        evil.putEncrypted(inbox, bKey, std::make_shared<dht::Value>(kDirectedType, blob(encode(pieces[0])), Engine::randomId()));

        const QStringList expected = {
            "dropped an unsigned posting",
            "dropped a posting signed by " + evil.peerId() + " claiming to be from " + a.id(),
            "dropped a posting from " + evil.peerId() + " that speaks for another member",
            "dropped a replayed or stale posting from " + a.id(),
            "dropped a replayed or stale posting from " + evil.peerId(),
            "dropped a malformed posting from " + evil.peerId(),
            "dropped a directed message that is not signed and encrypted to this member",
            "dropped a directed message signed by " + evil.peerId() + " claiming to be from " + a.id(),
        };
        QVERIFY2(QTest::qWaitFor([&] {
            return std::all_of(expected.begin(), expected.end(), [&](const QString& e) { return b.traced(e) >= 1; });
        }, 30000), qPrintable(b.trace.join('\n')));
        // Let anything repeated arrive, then count.
        QTest::qWait(500);
        for (const auto& e : expected) QVERIFY2(b.traced(e) == 1, qPrintable(e));
        QCOMPARE(b.trace.size(), expected.size());
        QCOMPARE(b.count(GroupNotice::PostingReceived), 1);
        QCOMPARE(b.count(GroupNotice::DirectedReceived), 0);
        evil.stop();
    }
};

QTEST_GUILESS_MAIN(HostileTest)
#include "test_hostile.moc"
