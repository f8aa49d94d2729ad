// Members of the real peer network on loopback, through our rendezvous node:
// they learn each other, postings and directed messages arrive from whom they
// claim, a vanished member is removed, and the network survives its
// rendezvous node going and coming.
#include "netfixture.h"

using namespace netfix;

class NetworkTest : public QObject {
    Q_OBJECT
private slots:
    void threeMembersMeetPostAndDirect() {
        Rendezvous rv;
        QVERIFY(rv.start());
        Members ms = makeMembers(3, rv.url());
        QVERIFY(allMeshed(ms, 10000));
        Member &a = *ms[0], &b = *ms[1], &c = *ms[2];
        for (const auto& m : ms) {
            QVERIFY(m->has(ConnectionNotice::ConnectSuccess));
            QCOMPARE(m->group->estimatedMemberCount(), 3.0);
            for (const auto& other : ms)
                if (other != m) {
                    QCOMPARE(m->count(GroupNotice::NeighborConnected, other->id()), 1);
                    const auto it = std::find_if(m->events.begin(), m->events.end(),
                                                 [&](const GroupEvent& e) { return e.peerId == other->id(); });
                    QCOMPARE(it->groupAddress, other->address());
                }
        }

        // A posting reaches the others, from its sender, and not the sender.
        QVERIFY(a.group->post("hello all"));
        QVERIFY(QTest::qWaitFor([&] { return b.last(GroupNotice::PostingReceived) && c.last(GroupNotice::PostingReceived); }, 5000));
        QCOMPARE(b.last(GroupNotice::PostingReceived)->peerId, a.id());
        QCOMPARE(c.last(GroupNotice::PostingReceived)->message, QByteArray("hello all"));
        QCOMPARE(a.count(GroupNotice::PostingReceived), 0);

        // Directed toward a member's own address: it gets it, from the sender.
        QCOMPARE(a.group->sendToNearest("for b", b.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return b.last(GroupNotice::DirectedReceived); }, 5000));
        const GroupEvent* got = b.last(GroupNotice::DirectedReceived);
        QCOMPARE(got->message, QByteArray("for b"));
        QCOMPARE(got->peerId, a.id());
        QCOMPARE(got->groupAddress, a.address());
        QVERIFY(!got->fromLocal);
        QCOMPARE(c.count(GroupNotice::DirectedReceived), 0);

        // Toward the sender's own address it comes back to the sender.
        QCOMPARE(a.group->sendToNearest("to me", a.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return a.last(GroupNotice::DirectedReceived); }, 2000));
        QVERIFY(a.last(GroupNotice::DirectedReceived)->fromLocal);

        // Over a value's size limit: sent in pieces, put back together.
        QByteArray big(300 * 1024, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 1024);
        QCOMPARE(c.group->sendToNearest(big, a.address()), kSendSent);
        QVERIFY2(QTest::qWaitFor([&] { return a.count(GroupNotice::DirectedReceived, c.id()) == 1; }, 10000), qPrintable((a.trace + c.trace).join("\n")));
        QCOMPARE(a.last(GroupNotice::DirectedReceived)->message, big);

        // B relays what it got on toward C; C sees A as the originator and B
        // as where it came from.
        GroupEvent fromA = *b.last(GroupNotice::DirectedReceived);
        QCOMPARE(b.group->relay(fromA, c.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return c.last(GroupNotice::DirectedReceived); }, 5000));
        QCOMPARE(c.last(GroupNotice::DirectedReceived)->peerId, a.id());
        QCOMPARE(c.last(GroupNotice::DirectedReceived)->groupAddress, b.address());
        QCOMPARE(c.last(GroupNotice::DirectedReceived)->hopsLeft, fromA.hopsLeft - 1);

        // A member that is gone without a word is a neighbour disconnected.
        const QString cId = c.id();
        ms[2].reset();
        QVERIFY(QTest::qWaitFor([&] {
            return a.count(GroupNotice::NeighborDisconnected, cId) == 1 && b.count(GroupNotice::NeighborDisconnected, cId) == 1;
        }, 25000));
        QCOMPARE(a.group->neighborCount(), 1.0);
        QVERIFY(a.trace.isEmpty());
        QVERIFY(b.trace.isEmpty());
    }
};

QTEST_GUILESS_MAIN(NetworkTest)
#include "test_network.moc"
