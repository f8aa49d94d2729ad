// The session: its status road, its notices in order, call messages out and in.
#include "swarm.h"

#include <QtTest>

using plat::peer::GroupNotice;
using CS = ConnectionStatusEvent;

namespace {
// The whole message is derived from one user, so the sender it claims can be set against a
// different originator or last hop when it is injected. The sequence is a fixed 7; none of the
// tests using this helper look at it.
CallMessage callFrom(const UserObject& sender, const QString& type) {
    CallMessage m;
    m.username = sender.username;
    m.type = type;
    m.sender = sender;
    m.sequence = 7;
    m.withUsers = {sender};
    m.groupName = sender.username;
    return m;
}

// Counts trace lines, not occurrences: a line that holds the needle twice still adds one.
int traceCount(const Member& m, const QString& needle) {
    int n = 0;
    for (const QString& l : m.host->trace().lines())
        if (l.contains(needle)) ++n;
    return n;
}
}  // namespace

// Tests that need a network build their own Swarm, so no state passes between slots. Nothing is
// delivered until advance() moves the clock, which is why the expected times and event orders can
// be exact.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    // The false keeps the session from connecting. Its status is then 0, which is not the
    // UNINITIALIZED colour 0xCCCCCC, so code that tests for "not started" can't compare with that
    // constant.
    void beforeConnect() {
        Swarm s;
        Member& a = s.add("alice", false);
        QCOMPARE(a.session->status, 0u);
        QVERIFY(!a.session->isConnected());
        QCOMPARE(a.session->getUserCount(), 0.0);
        QCOMPARE(a.session->getNeighborCount(), 0.0);
        QVERIFY(!a.session->getConnection());
    }

    // add() has already started connecting, so CONNECTING is reported before the first advance().
    // The rest of the road happens within the following 100 ms.
    void theGoodRoadInOrder() {
        Swarm s;
        Member& a = s.add("alice");
        QCOMPARE(a.codes, std::vector<std::uint32_t>{CS::CONNECTING});
        QCOMPARE(CS::CONNECTING, 0xFFFF00u);
        // The map screen attaches its listeners on "connect": the own
        // record already has its id and address then, and the own
        // "userAdded" comes after.
        QString idAtConnect;
        // Attaching this late still catches the notice, since the clock has not moved yet. A
        // failing QVERIFY in the lambda leaves only the lambda, but the test is still marked as
        // failed.
        a.session->listen(P2PSession::CONNECT, plat::Scope(), [&](const plat::Event&) {
            idAtConnect = a.user->id;
            QVERIFY(a.user->address == plat::peer::groupAddressOf(a.user->id));
            QVERIFY(a.session->status == CS::CONNECTED);  // the status changes after the notice
        });
        s.advance(100);
        QVERIFY(plat::peer::isHexId(idAtConnect));
        // Only the first two events are compared, so later ones would not fail this line; the
        // codes on the next line must match completely.
        QCOMPARE(a.events.mid(0, 2), (QStringList{"connect", "userAdded alice"}));
        QCOMPARE(a.codes, (std::vector<std::uint32_t>{CS::CONNECTING, CS::CONNECTED, CS::CONNECTED_GROUP}));
        QVERIFY(a.session->isConnected());
        QCOMPARE(a.session->group, a.session->chatGroup);
        QCOMPARE(a.session->getUserCount(), 1.0);
        QCOMPARE(a.session->getConnection()->nearId(), a.user->id);
        QCOMPARE(a.chat().getUser(), a.user);  // one own record everywhere
    }

    void statusColours() {
        QCOMPARE(CS::UNINITIALIZED, 0xCCCCCCu);
        QCOMPARE(CS::DISCONNECTED, 0xFF0000u);
        QCOMPARE(CS::CONNECTED, 0x008000u);
        QCOMPARE(CS::CONNECTED_GROUP, 0x00FF00u);
        QCOMPARE(CS::FAILED, 0x800000u);
        QCOMPARE(CS::STATUS_CHANGE, QString("statusChange"));
        QCOMPARE(PeerStatusEvent::CONNECTED, QString("connected"));
    }

    // Only the unreachable rendezvous moves the status on to FAILED; in the other three rows it
    // stays at CONNECTING although the attempt is over. The "close" event is therefore what tells
    // a listener about the end in all four cases. The rendezvous state travels as an int and is
    // cast back in the test.
    void failuresEndWithTheClosedNotice_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("rendezvous");
        QTest::addColumn<std::uint32_t>("lastStatus");
        using R = plat::peer::InProcessNetwork::Rendezvous;
        QTest::newRow("invalid key") << "not-a-key" << int(R::Up) << CS::CONNECTING;
        QTest::newRow("rejected") << kKey << int(R::Rejecting) << CS::CONNECTING;
        QTest::newRow("shut down") << kKey << int(R::ShutDown) << CS::CONNECTING;
        QTest::newRow("unreachable") << kKey << int(R::Down) << CS::FAILED;
    }
    void failuresEndWithTheClosedNotice() {
        QFETCH(QString, key);
        QFETCH(int, rendezvous);
        QFETCH(std::uint32_t, lastStatus);
        Swarm s;
        // Has to come before add(), because add() begins to connect at once.
        s.net->setRendezvous(plat::peer::InProcessNetwork::Rendezvous(rendezvous));
        Member& a = s.add("alice", true, key);
        s.advance(1000);
        // Compares the whole list: one "close", with neither "connect" nor the own "userAdded"
        // before it.
        QCOMPARE(a.events, QStringList{"close"});
        QCOMPARE(a.session->status, lastStatus);
        QVERIFY(!a.session->isConnected());
    }

    // The connection is closed underneath the session, not through disconnect(). A session that
    // was already up ends with DISCONNECTED, unlike the failed attempts above, whose status stays
    // at CONNECTING or becomes FAILED.
    void closedConnection() {
        Swarm s;
        Member& a = s.add("alice");
        s.advance(100);
        a.session->getConnection()->close();
        s.advance(100);
        QCOMPARE(a.events.last(), QString("close"));
        QCOMPARE(a.codes.back(), CS::DISCONNECTED);
    }

    // Sequence numbers are used up per recipient, not per send. Starting at 5, the single call
    // takes 5, the call to three takes 6, 7 and 8, and the private chat takes 9.
    void callMessagesOut() {
        Swarm s;
        Member& a = s.add("alice");
        Member& b = s.add("bob");
        Member& c = s.add("carol");
        Member& d = s.add("dave");
        // Must be set before the sends whose trace texts are checked in the status. Only alice has
        // it on; bob's stays off for the comparison at the end.
        a.session->debugMode = true;
        s.advance(3000);
        a.session->chatSequence = 5;
        // One member: one message, its name alone as the group name.
        a.session->sendCallEvent(PeerMessageEvent::INCOMING_CALL, {*d.user});
        // Three: n, n+1, n+2, one list and one name for all.
        a.session->sendCallEvent(PeerMessageEvent::END_CALL, {*d.user, *b.user, *c.user});
        s.advance(100);
        QCOMPARE(d.calls.size(), 2u);
        QCOMPARE(d.calls[0].type, QString("incomingCall"));
        QCOMPARE(d.calls[0].groupName, QString("dave"));
        QCOMPARE(d.calls[0].withUsers.size(), 1u);
        QCOMPARE(d.calls[0].sequence, 5u);
        QCOMPARE(d.calls[0].sender.id, a.id());
        QCOMPARE(d.calls[0].sender.username, QString("alice"));
        QCOMPARE(d.calls[0].sender.lat, a.user->lat);
        QCOMPARE(d.calls[0].username, QString("alice"));
        QCOMPARE(b.calls.size(), 1u);
        QCOMPARE(c.calls.size(), 1u);
        // Numbers follow the order of the list passed in: dave 6, bob 7, carol 8.
        QCOMPARE(d.calls[1].sequence, 6u);
        QCOMPARE(b.calls[0].sequence, 7u);
        QCOMPARE(c.calls[0].sequence, 8u);
        // The group name is sorted, so dave, bob, carol gives "bob/carol/dave", while withUsers
        // keeps the order passed in and still starts with dave. All three recipients get the same
        // name and list, whatever their own place in it.
        for (const auto* m : {&d.calls[1], &b.calls[0], &c.calls[0]}) {
            QCOMPARE(m->groupName, QString("bob/carol/dave"));
            QCOMPARE(m->withUsers.size(), 3u);
            QCOMPARE(m->withUsers[0].username, QString("dave"));
        }
        QCOMPARE(a.session->chatSequence, 9u);
        // The send traces, as trace texts.
        QVERIFY(a.status.contains("\nincomingCall dave - incomingCall"));
        QVERIFY(a.status.contains("\nendCall carol - endCall"));
        // One "sent" per recipient: one from the single call and three from the group call.
        QCOMPARE(a.status.count("sent"), 4);

        // The invitation travels as a call message too: it arrives among bob's calls and takes the
        // next number from the same counter.
        a.session->openPrivateChat({*b.user});
        s.advance(100);
        QVERIFY(a.status.contains("chatSendPrivate " + b.user->address + " - openPrivateChat"));
        QCOMPARE(b.calls.back().type, QString("openPrivateChat"));
        QCOMPARE(b.calls.back().sequence, 9u);

        // Without the trace switch nothing of it shows.
        const int shown = b.status.size();
        // With the switch off the message still goes out and alice receives it; only the sender's
        // status text stays as it was.
        b.session->sendCallEvent(PeerMessageEvent::ACCEPTED_CALL, {*a.user});
        s.advance(100);
        QCOMPARE(b.status.size(), shown);
        QCOMPARE(a.calls.back().type, QString("acceptedCall"));
    }

    // The own address is a valid destination: the message comes back through the normal receiving
    // path, passes the sender check and is reported like one from another member.
    void aMessageToOneselfComesBack() {
        Swarm s;
        Member& a = s.add("alice");
        s.advance(100);
        a.session->sendCallEvent(PeerMessageEvent::INCOMING_CALL, {*a.user});
        s.advance(10);
        QCOMPARE(a.calls.size(), 1u);
        QCOMPARE(a.calls[0].sender.id, a.id());
    }

    // A message counts only if the sender it names, its originator and its last hop agree. Each of
    // the three forgeries breaks this in a different way and leaves one trace line, hence the
    // count of 3. injectDirected takes the receiver, the originator, the last hop's address and
    // the bytes.
    void onlyTheRealSenderIsHeard() {
        Swarm s;
        Member& a = s.add("alice");
        Member& b = s.add("bob");
        Probe& m = s.probe();
        s.advance(3000);
        // A call that names bob as its sender but comes from the probe.
        m.group->sendToNearest(wire::encode(callFrom(*b.user, PeerMessageEvent::INCOMING_CALL)), a.user->address);
        // A relay speaking for bob: bob's address as the last hop, but the probe originated it.
        s.net->injectDirected(a.id(), m.id(), b.user->address,
                              wire::encode(callFrom(*b.user, PeerMessageEvent::INCOMING_CALL)));
        // No sender at all.
        CallMessage bare = callFrom(*b.user, PeerMessageEvent::END_CALL);
        // The sender key is cut out of the encoded map, so everything else still points to bob,
        // including originator and last hop. The missing sender is then the only possible ground
        // for the drop.
        QByteArray bytes = wire::encode(bare);
        {
            QCborMap map = QCborValue::fromCbor(bytes).toMap();
            map.remove(QStringLiteral("sender"));
            bytes = map.toCborValue().toCbor();
        }
        s.net->injectDirected(a.id(), b.id(), b.user->address, bytes);
        s.advance(100);
        QVERIFY(a.calls.empty());
        QCOMPARE(traceCount(a, "sender is not the member"), 3);
        // The same message from bob himself is heard.
        s.net->injectDirected(a.id(), b.id(), b.user->address,
                              wire::encode(callFrom(*b.user, PeerMessageEvent::INCOMING_CALL)));
        // This uses the same injection call as before, so its arrival shows that the earlier drops
        // came from the sender check and not from the way the messages were put in.
        s.advance(100);
        QCOMPARE(a.calls.size(), 1u);
    }

    void userListMessagesCauseNothingInTheSession() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        s.advance(100);
        ListRoutingObject r;
        r.type = ListRoutingObject::REQEUST;
        r.sender = p.address();
        r.destination = a.user->address;
        p.group->sendToNearest(wire::encode(r), a.user->address);
        // Its sender matches its originator, and the final true marks it as sent by the local
        // node. The unknown type is therefore what keeps it out of the calls.
        CallMessage odd = callFrom(*a.user, "somethingElse");
        s.net->injectDirected(a.id(), a.id(), a.user->address, wire::encode(odd), true);
        s.advance(100);
        QVERIFY(a.calls.empty());
        QCOMPARE(p.of(GroupNotice::DirectedReceived).size(), 2u);  // the request at the neighbour, and its answer
    }

    void disconnectForgetsGroupAndConnection() {
        Swarm s;
        Member& a = s.add("alice");
        Member& b = s.add("bob");
        s.advance(3000);
        a.session->disconnect();
        // Checked without advancing the clock: group, chat group and connection are gone by the
        // time disconnect() returns, and the user count no longer has a list to ask.
        QVERIFY(!a.session->group && !a.session->chatGroup && !a.session->getConnection());
        QCOMPARE(a.session->getUserCount(), 0.0);
        s.advance(1000);
        // One second is far less than the more than 10 s of silence after which a member is
        // removed by age, so the closed link must have told bob.
        QVERIFY(b.events.contains("userRemoved alice"));  // its neighbour link closed
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file; without
// it the class's meta-object code would be missing at link time.
QTEST_MAIN(TestSession)
#include "test_session.moc"
