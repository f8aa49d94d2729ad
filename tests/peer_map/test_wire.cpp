// The records on the wire: what goes out comes back the same, and what is
// not one of them is refused with its reason.
#include "wire.h"

#include <QCborArray>
#include <QCborMap>
#include <QtTest>

namespace {
// A complete record that decodes as it stands, which other tests copy and then spoil in one place.
// Stamp and idle are left unset, and recordsRoundTrip relies on that for its isnan check. The Ü
// takes more than one byte in UTF-8, so byte and letter counts differ.
UserObject someone() {
    UserObject u;
    u.id = QString(64, 'a');
    u.address = QString(64, 'b');
    u.username = "alice";
    u.realname = QString::fromUtf8("Alice Ü");
    u.imageURL = "https://pictures.example/a.png";
    u.deviceType = "ARM";
    u.lat = 13.75;
    u.lng = -100.5;
    // Above 2147483647, the largest signed 32-bit value, yet within 4294967295, so a decoder that
    // went through int would lose it.
    u.seq = 4000000000u;
    return u;
}

QByteArray cbor(const QCborMap& m) { return m.toCborValue().toCbor(); }
// The record as a map that can still be edited. Tests change an entry and let cbor() turn it into
// bytes, which allows values a UserObject cannot hold, such as text for lat.
QCborMap asMap(const UserObject& u) { return wire::toCbor(u); }
}  // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the slot
// named without that ending. A failed check returns from its slot, so the checks after it do not
// run.
class TestWire : public QObject {
    Q_OBJECT
private slots:
    void recordsRoundTrip() {
        const UserObject u = someone();
        // The result has room for both a user and a chat post. Null strings show which one did not
        // come: chat.type here, user.id for the chat post at the end.
        const auto p = wire::decodePosting(wire::encode(u));
        QVERIFY(p);
        QCOMPARE(p->user.id, u.id);
        QCOMPARE(p->user.realname, u.realname);
        QCOMPARE(p->user.lng, u.lng);
        QCOMPARE(p->user.seq, u.seq);
        QVERIFY(std::isnan(p->user.stamp));  // unset stays unset
        QVERIFY(p->chat.type.isNull());

        ListRoutingObject r;
        r.type = ListRoutingObject::RESPONSE;
        r.time = 123456;
        r.destination = u.address;
        UserObject s = u;
        s.stamp = 99.5;
        s.idle = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        r.users[s.id] = s;
        const auto d = wire::decodeDirected(wire::encode(r));
        QVERIFY(d && d->routing);
        QCOMPARE(d->destination, u.address);
        QCOMPARE(d->routing->time, 123456u);
        QCOMPARE(d->routing->users.at(s.id).stamp, 99.5);
        QCOMPARE(d->routing->users.at(s.id).idle, s.idle);

        CallMessage c;
        c.username = "alice";
        c.type = "endCall";
        c.sender = u;
        c.sequence = 3;
        // The same user twice. Two entries must come back, so repeats are not merged.
        c.withUsers = {u, u};
        c.groupName = "alice/alice";
        const auto dc = wire::decodeDirected(wire::encode(c));
        QVERIFY(dc && dc->call && dc->hasSender);
        QVERIFY(dc->destination.isNull());  // a call message carries none
        QCOMPARE(dc->call->withUsers.size(), 2u);
        QCOMPARE(dc->call->sender.username, QString("alice"));
        QCOMPARE(dc->call->groupName, c.groupName);

        ChatPost post;
        // Empty but not null. A null QString counts as empty too, so the check below asks about
        // both, to prove that an empty message is not taken for a missing one.
        post.message = "";
        post.username = "alice";
        post.type = "chat";
        post.sequence = 9;
        const auto pc = wire::decodePosting(wire::encode(post));
        QVERIFY(pc);
        QCOMPARE(pc->chat.type, QString("chat"));
        QVERIFY(!pc->chat.message.isNull() && pc->chat.message.isEmpty());
        QVERIFY(pc->user.id.isNull());
    }

    void numbersMayComeAsIntegers() {
        QCborMap m = asMap(someone());
        // CBOR keeps integers and floating-point numbers as different kinds. This replaces 13.75
        // with an integer, which the decoder has to accept and turn into 13.0.
        m.insert(QStringLiteral("lat"), 13);
        const auto p = wire::decodePosting(cbor(m));
        QVERIFY(p);
        QCOMPARE(p->user.lat, 13.0);
    }

    // Each row holds the bytes, which of the two decoders reads them, and a piece of text the
    // reason must contain. Many rows spoil one entry of a good record, so nothing else in it can
    // be the cause.
    void refused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("directed");
        QTest::addColumn<QString>("reason");
        const QCborMap user = asMap(someone());
        // Edits a copy, so rows do not affect each other. A key already there, such as lat, gets a
        // new value; a new one, such as x, is added.
        auto with = [&](const QString& k, const QCborValue& v) {
            QCborMap m = user;
            m.insert(k, v);
            return cbor(m);
        };
        QTest::newRow("empty") << QByteArray() << false << "well-formed";
        QTest::newRow("garbage") << QByteArray("\x1f\xff\xfe", 3) << false << "well-formed";
        QTest::newRow("truncated") << cbor(user).chopped(3) << false << "well-formed";
        QTest::newRow("trailing bytes") << cbor(user) + QByteArray(1, '\0') << false << "after";
        QTest::newRow("array") << QCborValue(QCborArray{1, 2}).toCbor() << false << "not a map";
        QTest::newRow("text") << QCborValue("hi").toCbor() << true << "not a map";
        // Spelled out as bytes because QCborMap::insert replaces the value of an existing key, so
        // a map filled that way cannot hold one twice.
        QTest::newRow("duplicate key") << QByteArray::fromHex("a26269640162696402") << false << "twice";
        QTest::newRow("integer key") << QByteArray::fromHex("a10101") << false << "not text";
        QTest::newRow("byte string") << with("realname", QCborValue(QByteArray("x"))) << false << "kind";
        QTest::newRow("undefined") << with("realname", QCborValue(QCborSimpleType::Undefined)) << false << "kind";
        QTest::newRow("url tag") << with("imageURL", QCborValue(QUrl("http://a/"))) << false << "kind";
        QTest::newRow("deep") << with("x", QCborArray{QCborArray{QCborArray{QCborArray{1}}}}) << false << "deep";
        // Nested far deeper than the row above, and refused for another reason: as not well-formed
        // instead of as too deep.
        QTest::newRow("very deep") << QByteArray(100000, char(0x81)) + QByteArray(1, '\1') << true << "well-formed";
        QTest::newRow("huge declared length") << QByteArray::fromHex("9bffffffffffffffff") << false << "well-formed";
        QTest::newRow("bad utf-8") << QByteArray::fromHex("a1626964 62c328").replace(' ', "") << false << "well-formed";
        QTest::newRow("id a number") << with("id", 5) << false << "id";
        QTest::newRow("lat text") << with("lat", "north") << false << "lat";
        QTest::newRow("seq negative") << with("seq", -1) << false << "seq";
        // One past the largest unsigned 32-bit value: 4294967296 against 4294967295. The qint64 is
        // needed because shifting a 32-bit int by 32 is undefined.
        QTest::newRow("seq too big") << with("seq", qint64(1) << 32) << false << "seq";
        QTest::newRow("seq fraction") << with("seq", 1.5) << false << "seq";
        QTest::newRow("idle a number") << with("idle", 3) << false << "idle";
        QTest::newRow("chat type a number") << with("type", 1) << false << "type";
        // 8 KiB is 8192 bytes, so the 8200 letters pass the limit by themselves.
        QTest::newRow("post over 8 KiB") << with("realname", QString(8200, 'x')) << false << "large";
        QCborMap call{{"type", "incomingCall"}, {"sender", user}, {"withUsers", QCborArray{user}}};
        auto callWith = [&](const QString& k, const QCborValue& v) {
            QCborMap m = call;
            m.insert(k, v);
            return cbor(m);
        };
        QTest::newRow("call ok but sender text") << callWith("sender", "bob") << true << "sender";
        QTest::newRow("call withUsers a map") << callWith("withUsers", user) << true << "withUsers";
        QTest::newRow("call withUsers holds text") << callWith("withUsers", QCborArray{"bob"}) << true << "withUsers";
        // The bad field sits one level down, in the sender's own map, and the reason must still
        // name it.
        QTest::newRow("call sender with bad field")
            << callWith("sender", [&] { QCborMap u = user; u.insert(QStringLiteral("lng"), "e"); return u; }())
            << true << "lng";
        QTest::newRow("call over 8 KiB") << callWith("groupName", QString(9000, 'g')) << true << "large";
        QCborMap resp{{"type", "response"}, {"time", 5}, {"destination", QString(64, 'b')}};
        auto respWith = [&](const QString& k, const QCborValue& v) {
            QCborMap m = resp;
            m.insert(k, v);
            return cbor(m);
        };
        QTest::newRow("response users a list") << respWith("users", QCborArray{user}) << true << "users";
        QTest::newRow("response user not a map") << respWith("users", QCborMap{{"k", 1}}) << true << "user";
        QTest::newRow("response time real") << respWith("time", 5.5) << true << "time";
        QTest::newRow("destination a number") << respWith("destination", 7) << true << "destination";
        // A call's sender is a map, but a request's may not be one, so the type decides what this
        // key can hold.
        QTest::newRow("request sender a map") << QByteArray(cbor(QCborMap{{"type", "request"}, {"sender", QCborMap{}}}))
                                              << true << "sender";
        // 3100 names of 300 letters make 930000 bytes, and the other fields take the total past
        // 1048576. The loop number serves as key and keeps the entries apart.
        QTest::newRow("response over 1 MiB") << respWith("users", [&] {
            QCborMap users;
            for (int i = 0; i < 3100; ++i) {
                QCborMap u = user;
                u.insert(QStringLiteral("realname"), QString(300, 'r'));
                users.insert(QString::number(i), u);
            }
            return users;
        }()) << true << "large";
    }
    void refused() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, directed);
        QFETCH(QString, reason);
        QString why;
        // If the decoder accepts the bytes, QVERIFY returns here and why is not looked at.
        if (directed) QVERIFY(!wire::decodeDirected(bytes, &why));
        else QVERIFY(!wire::decodePosting(bytes, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    void aWholeTableFitsOneResponse() {
        ListRoutingObject r;
        r.type = ListRoutingObject::RESPONSE;
        r.destination = QString(64, 'b');
        for (int i = 0; i < 1000; ++i) {
            UserObject u = someone();
            // Users are keyed by id, so the ids must differ: 7 becomes 63 zeros and a 7, as long
            // as the id in someone().
            u.id = QString::number(i).rightJustified(64, '0');
            u.stamp = i;
            r.users[u.id] = u;
        }
        const QByteArray bytes = wire::encode(r);
        // The lower bound matters too: a table that fitted the smaller limit would decode
        // whichever limit was applied to responses.
        QVERIFY(bytes.size() > wire::kMaxRecordBytes && bytes.size() < wire::kMaxResponseBytes);
        const auto d = wire::decodeDirected(bytes);
        QVERIFY(d && d->routing);
        QCOMPARE(d->routing->users.size(), 1000u);
    }

    void unknownTypesKeepTheirDestination() {
        // Neither an unknown type nor an unknown key is an error. The caller still learns the
        // destination, and sees from routing and call both being unset that there is nothing it
        // can handle.
        const auto d = wire::decodeDirected(cbor(QCborMap{{"type", "future"}, {"destination", "x"}, {"extra", QCborMap{}}}));
        QVERIFY(d);
        QCOMPARE(d->destination, QString("x"));
        QVERIFY(!d->routing && !d->call);
    }

    // An address loads when it is http or https and names a host; a port or query does not matter.
    // A file address or bare path sent by a peer would point into the reader's own disk.
    void peerPictureAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loads");
        QTest::newRow("https") << "https://pbs.example/p.png" << true;
        QTest::newRow("http") << "http://pbs.example:8080/p.jpg?x=1" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("relative") << "MainMenu/owl.png" << false;
        QTest::newRow("parent") << "../secret.png" << false;
        QTest::newRow("absolute path") << "/home/user/p.png" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://pbs.example/p.png" << false;
        QTest::newRow("no host") << "http:///p.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void peerPictureAddresses() {
        QFETCH(QString, url);
        QTEST(isLoadablePeerImage(url), "loads");
    }
};

QTEST_GUILESS_MAIN(TestWire)
#include "test_wire.moc"
