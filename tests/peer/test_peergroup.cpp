// The layer's shared definitions: ids, the ring, addresses, specifiers, the
// rate cap and the notice dispatch. Both back-ends rely on these agreeing.
#include "peergroup.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace plat::peer;

namespace {
// Builds a 64-digit id from a few bytes. Byte 0 is the most significant, so {31, 1} is the number
// 1 and {0, 0x80} is 2^255, half way round the ring.
QString hexOf(std::initializer_list<std::pair<int, int>> bytes) {  // (index, value), rest 0
    QByteArray raw(32, '\0');
    for (auto [i, v] : bytes) raw[i] = char(v);
    return QString::fromLatin1(raw.toHex());
}
}  // namespace

class TestPeerGroup : public QObject {
    Q_OBJECT
private slots:
    void idsAreSha256Hex() {
        const QByteArray key = "public key bytes";
        const QString id = peerIdOf(key);
        QCOMPARE(id, QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()));
        QVERIFY(isHexId(id));
        const QString addr = groupAddressOf(id);
        // The address hashes the id's 64 characters as text, not the 32 bytes they stand for;
        // hashing the raw bytes would give another address.
        QCOMPARE(addr, QString::fromLatin1(QCryptographicHash::hash(id.toLatin1(), QCryptographicHash::Sha256).toHex()));
        QVERIFY(addr != id);
        // Only lower case counts as an id. Were both cases allowed, one member could have two
        // spellings, and each would hash to a different address.
        QVERIFY(!isHexId(id.toUpper()));
        QVERIFY(!isHexId(id.left(63)));
        QVERIFY(!isHexId(id.left(63) + "g"));
    }

    void ringDistanceWrapsAround() {
        const QString zero = hexOf({});
        const QString one = hexOf({{31, 1}});
        const QString top = QString(64, QLatin1Char('f'));  // 2^256 - 1: one step from zero
        const QString half = hexOf({{0, 0x80}});
        // Nearest to zero: "top" is at distance 1 across the wrap, like "one".
        QCOMPARE(nearestIndex(zero, {half, top}), 1);
        QCOMPARE(nearestIndex(zero, {top, one}), 0);  // tie: the earlier one
        // A quarter of the way round, both candidates are 2^254 away, so the earlier wins. With
        // 0x41 as first byte the distances become 0x41 and 0x3F, and the second is nearer.
        QCOMPARE(nearestIndex(hexOf({{0, 0x40}}), {zero, half}), 0);  // tie again
        QCOMPARE(nearestIndex(hexOf({{0, 0x41}}), {zero, half}), 1);
        // A malformed target gives -1, while a malformed candidate is only passed over: in the
        // next line the result is still an index into the list as given, so 1 and not 0.
        QCOMPARE(nearestIndex("bad", {zero}), -1);
        QCOMPARE(nearestIndex(zero, {"bad", half}), 1);
        QCOMPARE(ringDistance(*ringPoint(zero), *ringPoint(top)), *ringPoint(one));
    }

    // Parsing the address and judging its key are separate steps: an empty or short key still
    // parses, with validKey false. A caller can so tell a bad key from a bad address.
    void developerKeyAndAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("validKey");
        // Mixed case on purpose: a developer key may have capital hex digits, unlike a peer id.
        const QString key = "0123456789abcdefABCDEF01-0123456789ab";
        // Port 0 means that the address named none.
        QTest::newRow("good") << "rtmfp://rv.example/" + key << true << "rv.example" << 0 << true;
        QTest::newRow("port") << "rtmfp://127.0.0.1:4222/" + key << true << "127.0.0.1" << 4222 << true;
        QTest::newRow("empty key") << "rtmfp://rv/" << true << "rv" << 0 << false;
        QTest::newRow("short key") << "rtmfp://rv/0123-4567" << true << "rv" << 0 << false;
        QTest::newRow("non-hex key") << "rtmfp://rv/0123456789abcdefABCDEF0g-0123456789ab" << true << "rv" << 0 << false;
        QTest::newRow("no dash") << "rtmfp://rv/0123456789abcdefABCDEF01x0123456789ab" << true << "rv" << 0 << false;
        QTest::newRow("other scheme") << "http://rv/" + key << false << "" << 0 << false;
        QTest::newRow("no slash") << "rtmfp://rv" << false << "" << 0 << false;
        QTest::newRow("no host") << "rtmfp:///" + key << false << "" << 0 << false;
        QTest::newRow("bad port") << "rtmfp://rv:99999/" + key << false << "" << 0 << false;
        QTest::newRow("path in key") << "rtmfp://rv/a/b" << false << "" << 0 << false;
        QTest::newRow("odd host") << "rtmfp://r v/" + key << false << "" << 0 << false;
    }
    void developerKeyAndAddress() {
        QFETCH(QString, address);
        QFETCH(bool, parses);
        const auto a = parseRendezvousAddress(address);
        QCOMPARE(a.has_value(), parses);
        // The remaining columns hold only placeholders for an address that doesn't parse.
        if (!a) return;
        QTEST(a->host, "host");
        QTEST(a->port, "port");
        QTEST(isDeveloperKey(a->developerKey), "validKey");
    }

    void specifierRoundTrips() {
        // The name holds the specifier's own separators, a semicolon, an equals sign and a space.
        // Unless toText() escapes them, the rest of the name would be read as further fields.
        GroupSpecifier g("velmarc.ZUNOChat_ann/bob; x=y");
        g.posting = g.routing = g.serverChannel = g.ipMulticast = g.multicastStreams = g.objectReplication = true;
        g.multicastAddress = "239.255.255.254:30000";
        g.setPostingPassword("abcd", "s4lt1");
        const QString text = g.toText();
        QVERIFY(!text.contains("abcd"));  // the password itself never travels
        const auto back = GroupSpecifier::parse(text);
        QVERIFY(back);
        QCOMPARE(back->name, g.name);
        // Writing the parsed specifier again gives the same text, so nothing is lost or reordered
        // on the way.
        QCOMPARE(back->toText(), text);
        QCOMPARE(back->postingAuth, g.postingAuth);
        const auto noAuth = GroupSpecifier::parse(g.toText(false));
        QVERIFY(noAuth);
        QVERIFY(noAuth->postingAuth.isEmpty());
        // The identity leaves out the authorisation, so those who may post and those who may only
        // listen are still in one group.
        QCOMPARE(noAuth->identity(), back->identity());
        GroupSpecifier other = g;
        other.setPostingPassword("abce", "s4lt1");
        QVERIFY(other.postingAuth != g.postingAuth);
    }

    void specifierRejects_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("wrong head") << "group;name=a";
        QTest::newRow("no name") << "peergroup;posting";
        QTest::newRow("empty name") << "peergroup;name=";
        QTest::newRow("unknown") << "peergroup;name=a;teleport";
        QTest::newRow("repeated") << "peergroup;name=a;posting;posting";
        QTest::newRow("flag with value") << "peergroup;name=a;posting=1";
        QTest::newRow("raw separator in name") << "peergroup;name=a b";
        QTest::newRow("bad escape") << "peergroup;name=%zz";
        QTest::newRow("control char") << "peergroup;name=%0a";
        QTest::newRow("bad utf8") << "peergroup;name=%ff";
        QTest::newRow("unicast address") << "peergroup;name=a;multicast-address=10.0.0.1:30000";
        QTest::newRow("address no port") << "peergroup;name=a;multicast-address=239.255.255.254";
        QTest::newRow("octet over 255") << "peergroup;name=a;multicast-address=239.256.0.1:1";
        QTest::newRow("auth not hex") << "peergroup;name=a;password-salt=x;posting-auth=zz";
        // The value has the right length and digits, so only the absent salt can be the reason for
        // refusing it.
        QTest::newRow("auth without salt") << "peergroup;name=a;posting-auth=" + QString(64, 'a');
        QTest::newRow("trailing separator") << "peergroup;name=a;";
        QTest::newRow("huge") << "peergroup;name=" + QString(5000, 'a');
    }
    void specifierRejects() {
        QFETCH(QString, text);
        QString why;
        QVERIFY(!GroupSpecifier::parse(text, &why));
        // Every refusal must also give its reason.
        QVERIFY(!why.isEmpty());
    }

    void rateLimiterCapsEachSenderApart() {
        RateLimiter r(3, 1);  // burst 3, one a second
        for (int i = 0; i < 3; ++i) QVERIFY(r.admit("a", 0));
        QVERIFY(!r.admit("a", 0));
        QVERIFY(r.admit("b", 0));  // another sender has its own bucket
        // At 999 ms the first new token is not quite complete. The refused try must not discard
        // that progress: counted afresh from 999, the time up to 2000 would yield one token, and
        // the second admit there would fail.
        QVERIFY(!r.admit("a", 999));
        QVERIFY(r.admit("a", 2000));  // two seconds refill two
        QVERIFY(r.admit("a", 2000));
        QVERIFY(!r.admit("a", 2000));
        // The 98 seconds since the last call would refill 98 tokens, but the bucket holds 3, so
        // the fourth is refused.
        QVERIFY(r.admit("a", 100000));  // a long pause refills only up to the burst
        QVERIFY(r.admit("a", 100000));
        QVERIFY(r.admit("a", 100000));
        QVERIFY(!r.admit("a", 100000));
    }

    // A thousand messages a second for ten seconds: at most a line a second
    // per sender, and the lines account for every refusal.
    void aFloodIsTracedOnceASecond() {
        RateLimiter r;
        int refused = 0, lines = 0, accounted = 0;
        for (plat::Ms t = 0; t < 10000; ++t)
            for (const char* who : {"a", "b"})
                if (!r.admit(who, t)) {
                    ++refused;
                    // Gives the number of refusals a trace line should now account for, or 0 while
                    // it is too soon for another line.
                    if (const int n = r.refusalToTrace(who, t)) {
                        ++lines;
                        accounted += n;
                    }
                }
        // There are 20000 tries in all, so fewer than 1000 may have been let through.
        QVERIFY(refused > 19000);
        QVERIFY2(lines <= 2 * 10, qPrintable(QString::number(lines)));
        QVERIFY(lines >= 2 * 9);
        // Each of the two senders makes at most 1000 tries in the second after its last line, so
        // fewer than 2000 refusals can still be waiting.
        QVERIFY(refused - accounted < 2 * 1000);  // only the last second's are still untraced
        QCOMPARE(r.refusalToTrace("c", 0), 1);  // an unknown sender's is traced at once
    }

    void notifierRemovalAndAdditionDuringDispatch() {
        Notifier<int> n;
        QStringList calls;
        // Captured by reference and filled in below, after the first listener is added but before
        // anything is dispatched, so the listener removes the right one.
        ListenerId second = 0;
        n.add(plat::Scope(), [&](int) {
            calls << "first";
            // Removed before its turn in the running dispatch, so it must not be called even in
            // this pass.
            n.remove(second);
            // A listener added during a dispatch waits for the next one. The second pass therefore
            // calls one "late", although it adds another itself.
            n.add(plat::Scope(), [&](int) { calls << "late"; });
        });
        second = n.add(plat::Scope(), [&](int) { calls << "second"; });
        auto closed = plat::Scope::open();
        n.add(closed, [&](int) { calls << "closed"; });
        // Closing the scope silences its listener without an explicit remove().
        closed.close();
        n.notify(1);
        QCOMPARE(calls, QStringList{"first"});
        calls.clear();
        n.notify(2);
        QCOMPARE(calls, (QStringList{"first", "late"}));
    }
};

QTEST_GUILESS_MAIN(TestPeerGroup)
#include "test_peergroup.moc"
