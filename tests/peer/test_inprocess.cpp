// The in-process network as the apps see it through the layer's interface.
#include "inprocess.h"

#include <QtTest>

#include <map>

using namespace plat;
using namespace plat::peer;

namespace {
// The part after the slash is a well-formed developer key: 24 hex digits, a dash and 12 more.
const QString kAddress = "rtmfp://rendezvous.local/0123456789abcdef01234567-0123456789ab";

// Members added with the same text end up in one group, so tests that don't care about the
// specifier share this default.
QString specText(bool posting = true, bool routing = true) {
    GroupSpecifier g("testgroup");
    g.posting = posting;
    g.routing = routing;
    return g.toText();
}

// One member: its connection, its group and everything they reported.
struct Member {
    std::shared_ptr<Connection> conn;
    // Null until the connection succeeds, and for good if it doesn't; a test must advance the
    // clock before it uses the group.
    std::shared_ptr<Group> group;
    std::vector<ConnectionNotice> connNotices;
    std::vector<GroupEvent> events;
    QStringList trace;

    // Copies out the events of one kind in the order they came. The copy doesn't follow later
    // events, so it has to be taken again after the clock moves.
    std::vector<GroupEvent> of(GroupNotice n) const {
        std::vector<GroupEvent> out;
        for (const auto& e : events)
            if (e.notice == n) out.push_back(e);
        return out;
    }
    // Meaningful only after a successful connect; before that nearId() is not a valid id, and
    // address() would be derived from it.
    QString id() const { return conn->nearId(); }
    QString address() const { return groupAddressOf(id()); }
};

// The clock is declared before the network that refers to it. Members sit behind unique_ptr, so
// the raw pointers in the callbacks and the references returned by add() stay good while the
// vector grows.
struct Net {
    Scheduler clock;
    InProcessNetwork net{clock};
    std::vector<std::unique_ptr<Member>> members;

    // Starts a member on its way and returns before it is connected. Once the clock advances,
    // ConnectSuccess arrives, the handler joins the group, and the group's outcome comes back
    // through the same connection handler.
    Member& add(const QString& spec = specText(), const QString& address = kAddress) {
        auto m = std::make_unique<Member>();
        Member* raw = m.get();
        auto service = net.endpoint(clock, Scope(), [raw](const QString& l) { raw->trace << l; });
        m->conn = service->createConnection();
        // Attached before connect(), so that the first notice can't be missed. The specifier is
        // captured by value because the handler runs long after add() has returned.
        m->conn->onNotice(Scope(), [raw, spec](const ConnectionEvent& e) {
            raw->connNotices.push_back(e.notice);
            if (e.notice == ConnectionNotice::ConnectSuccess) {
                raw->group = raw->conn->joinGroup(spec);
                // Attached in the same step as the join, before the clock can deliver any
                // neighbour or message.
                raw->group->onNotice(Scope(), [raw](const GroupEvent& g) { raw->events.push_back(g); });
            }
        });
        m->conn->connect(address);
        members.push_back(std::move(m));
        return *raw;
    }
};

// Exactly once, not merely present: a notice reported twice fails as well.
bool has(const std::vector<ConnectionNotice>& v, ConnectionNotice n) {
    return std::count(v.begin(), v.end(), n) == 1;
}
}  // namespace

class TestInProcess : public QObject {
    Q_OBJECT
private slots:
    void connectOutcomes_data() {
        QTest::addColumn<QString>("address");
        // The enums travel as int, a type QTest columns know without registration, and are cast
        // back in the test.
        QTest::addColumn<int>("rendezvous");
        QTest::addColumn<int>("notice");
        using R = InProcessNetwork::Rendezvous;
        using N = ConnectionNotice;
        QTest::newRow("up") << kAddress << int(R::Up) << int(N::ConnectSuccess);
        // This address can be parsed but its key is not valid, so the answer is InvalidApp; the
        // "malformed" row can't be parsed at all and gives ConnectFailed.
        QTest::newRow("bad key") << "rtmfp://rendezvous.local/123" << int(R::Up) << int(N::InvalidApp);
        QTest::newRow("empty key") << "rtmfp://rendezvous.local/" << int(R::Up) << int(N::InvalidApp);
        QTest::newRow("malformed") << "rendezvous.local" << int(R::Up) << int(N::ConnectFailed);
        QTest::newRow("down") << kAddress << int(R::Down) << int(N::ConnectFailed);
        QTest::newRow("rejecting") << kAddress << int(R::Rejecting) << int(N::ConnectRejected);
        QTest::newRow("shut down") << kAddress << int(R::ShutDown) << int(N::AppShutdown);
    }
    void connectOutcomes() {
        QFETCH(QString, address);
        QFETCH(int, rendezvous);
        QFETCH(int, notice);
        Net n;
        n.net.setRendezvous(InProcessNetwork::Rendezvous(rendezvous));
        Member& m = n.add(specText(), address);
        QVERIFY(m.connNotices.empty());  // never inside connect()
        n.clock.advance(1000);
        // Success brings two notices, ConnectSuccess and then the group's GroupConnected; each
        // failure brings its single notice and no attempt to join.
        QCOMPARE(m.connNotices.size(), notice == int(ConnectionNotice::ConnectSuccess) ? 2u : 1u);
        QCOMPARE(int(m.connNotices.front()), notice);
        QCOMPARE(isHexId(m.conn->nearId()), notice == int(ConnectionNotice::ConnectSuccess));
        if (m.group) QVERIFY(has(m.connNotices, ConnectionNotice::GroupConnected));
    }

    void groupNoticesOnceByTheConnection() {
        Net n;
        // The unknown word makes the specifier invalid. The connection itself still succeeds, and
        // only the join is refused.
        Member& m = n.add("peergroup;name=x;warp-drive");
        n.clock.advance(1000);
        QCOMPARE(m.connNotices, (std::vector{ConnectionNotice::ConnectSuccess, ConnectionNotice::GroupRejected}));
        // The rejected group object exists and can be called, but posts nothing and finds no
        // route.
        QVERIFY(!m.group->post("x"));
        QCOMPARE(m.group->sendToNearest("x", m.address()), kSendNoRoute);

        auto lone = n.net.endpoint()->createConnection();
        std::vector<ConnectionNotice> seen;
        lone->onNotice(Scope(), [&](const ConnectionEvent& e) { seen.push_back(e.notice); });
        // Joining a connection that has not been connected fails with one notice on the
        // connection, delivered when the clock runs.
        auto g = lone->joinGroup(specText());  // not connected yet
        n.clock.advance(1000);
        QCOMPARE(seen, std::vector{ConnectionNotice::GroupFailed});
    }

    void neighboursPostsAndLeaving() {
        Net n;
        Member& a = n.add();
        Member& b = n.add();
        Member& c = n.add();
        n.clock.advance(100);
        for (Member* m : {&a, &b, &c}) {
            // With three members and no limit set, each one is linked to both others. The estimate
            // counts the member itself too, hence 3 against 2 neighbours.
            QCOMPARE(m->of(GroupNotice::NeighborConnected).size(), 2u);
            QCOMPARE(m->group->neighborCount(), 2.0);
            QCOMPARE(m->group->estimatedMemberCount(), 3.0);
        }
        const auto nb = a.of(GroupNotice::NeighborConnected);
        for (const auto& e : nb) QCOMPARE(e.groupAddress, groupAddressOf(e.peerId));

        QVERIFY(a.group->post("hello"));
        n.clock.advance(100);
        // The poster doesn't hear its own posting, unlike a directed message to its own address,
        // which does come back.
        QVERIFY(a.of(GroupNotice::PostingReceived).empty());  // not to the poster
        for (Member* m : {&b, &c}) {
            const auto p = m->of(GroupNotice::PostingReceived);
            QCOMPARE(p.size(), 1u);
            QCOMPARE(p[0].message, QByteArray("hello"));
            QCOMPARE(p[0].peerId, a.id());
        }

        // A clean leave is seen after the delivery delay; a vanished member
        // only after the link timeout.
        n.net.setLinkTimeout(5000);
        const QString cid = c.id();
        b.group->close();
        n.net.vanish(cid);
        n.clock.advance(100);
        auto gone = a.of(GroupNotice::NeighborDisconnected);
        // After 100 ms only b, which closed its group, is known to be gone; c is silent but still
        // counts as a neighbour.
        QCOMPARE(gone.size(), 1u);
        QCOMPARE(gone[0].peerId, b.id());
        // Posting succeeds although nobody is there to hear it: the result tells that the message
        // was sent, not that it arrived.
        QVERIFY(a.group->post("anyone?"));
        n.clock.advance(5000);
        gone = a.of(GroupNotice::NeighborDisconnected);
        QCOMPARE(gone.size(), 2u);
        QCOMPARE(gone[1].peerId, cid);
        // The one posting is the earlier "hello"; "anyone?" was sent after c had vanished.
        QCOMPARE(c.of(GroupNotice::PostingReceived).size(), 1u);  // nothing reaches the vanished
        QCOMPARE(a.group->estimatedMemberCount(), 1.0);
    }

    void directedGoesToTheNearestOrBackToTheSender() {
        Net n;
        Member& a = n.add();
        Member& b = n.add();
        n.clock.advance(100);
        QCOMPARE(a.group->sendToNearest("to b", b.address()), kSendSent);
        // The sender is itself the nearest member to its own address, so the message returns to
        // it, marked fromLocal.
        QCOMPARE(a.group->sendToNearest("to me", a.address()), kSendSent);
        // An address that is no valid id is an error at once and is told apart from having no
        // route.
        QCOMPARE(a.group->sendToNearest("x", "nonsense"), kSendError);
        n.clock.advance(100);
        const auto atB = b.of(GroupNotice::DirectedReceived);
        QCOMPARE(atB.size(), 1u);
        QCOMPARE(atB[0].message, QByteArray("to b"));
        // The event carries the sender's group address, not the one the message was aimed at, so
        // the receiver can answer with it.
        QCOMPARE(atB[0].groupAddress, a.address());
        QCOMPARE(atB[0].peerId, a.id());
        QVERIFY(!atB[0].fromLocal);
        const auto back = a.of(GroupNotice::DirectedReceived);
        QCOMPARE(back.size(), 1u);
        QVERIFY(back[0].fromLocal);

        Net m;
        // A network of its own, with a member whose specifier lacks routing. The address is well
        // formed, so the error comes from the missing flag alone.
        Member& lone = m.add(specText(true, false));
        m.clock.advance(100);
        QCOMPARE(lone.group->sendToNearest("x", lone.address()), kSendError);  // routing not enabled
    }

    void relaysReachTheFarSideOfABoundedRing() {
        Net n;
        // Set before anybody joins, so the limit holds from the first link. Without it all twelve
        // would be direct neighbours and nothing would need relaying.
        n.net.setMaxNeighbors(2);
        for (int i = 0; i < 12; ++i) n.add();
        n.clock.advance(200);
        // Every member knows only its two ring neighbours.
        for (auto& m : n.members) QCOMPARE(m->group->neighborCount(), 2.0);
        // Each member relays what isn't for it; count hops to the target.
        Member& from = *n.members[0];
        Member* target = nullptr;
        // The member farthest around the ring from the sender: not a neighbour.
        QStringList neighbourIds;
        for (const auto& e : from.of(GroupNotice::NeighborConnected)) neighbourIds << e.peerId;
        // Keeps the last member in join order that is not a neighbour of the sender. Nine of the
        // twelve qualify, and any of them needs at least one relay.
        for (auto& m : n.members)
            if (m.get() != &from && !neighbourIds.contains(m->id())) target = m.get();
        QVERIFY(target);
        int relays = 0;
        for (auto& m : n.members) {
            Member* raw = m.get();
            // A second listener beside the recording one, so of() still sees every event. The
            // target is left out, as it would otherwise pass on its own message.
            raw->group->onNotice(Scope(), [raw, &relays, target](const GroupEvent& e) {
                if (e.notice == GroupNotice::DirectedReceived && raw != target) {
                    ++relays;
                    // The whole event is handed on, not just its text: the originator's id and the
                    // hops left travel with it, and the checks below depend on both.
                    raw->group->relay(e, target->address());
                }
            });
        }
        from.group->sendToNearest("far", target->address());
        n.clock.advance(1000);
        const auto got = target->of(GroupNotice::DirectedReceived);
        QCOMPARE(got.size(), 1u);
        QCOMPARE(got[0].peerId, from.id());  // the originator survives the relays
        QVERIFY(relays >= 1);
        QVERIFY(got[0].hopsLeft < kHopLimit);

        // A message that has spent its hops is not sent on.
        GroupEvent tired = got[0];
        // The relay would use up the last hop, so it is refused with no route and the refusing
        // member writes a trace line. This limit is what stops a message from circling for ever.
        tired.hopsLeft = 1;
        QCOMPARE(n.members[1]->group->relay(tired, target->address()), kSendNoRoute);
        QVERIFY(!n.members[1]->trace.isEmpty());
    }

    // The layer's own messages to one member by peer id: only to a
    // neighbour, with the sender vouched for, and apart from the group's
    // notices; the joined group is found from the connection.
    void memberMessagesGoToOneNeighbourOnly() {
        Net n;
        n.net.setMaxNeighbors(2);
        for (int i = 0; i < 6; ++i) n.add();
        n.clock.advance(200);
        Member& from = *n.members[0];
        // The group can be reached from the connection alone, and it is the same object that
        // joinGroup() returned.
        QCOMPARE(from.conn->joinedGroups().size(), std::size_t(1));
        QCOMPARE(from.conn->joinedGroups().front(), from.group);
        std::map<QString, std::vector<MemberMessage>> got;
        for (auto& m : n.members) {
            Member* raw = m.get();
            // Messages are filed under the receiver's id. Reading with [] would create an entry,
            // so the checks for members that must have received nothing use count().
            raw->group->onMemberMessage(Scope(), [raw, &got](const MemberMessage& mm) { got[raw->id()].push_back(mm); });
        }
        QStringList neighbours;
        for (const auto& e : from.of(GroupNotice::NeighborConnected)) neighbours << e.peerId;
        QCOMPARE(neighbours.size(), 2);
        Member* far = nullptr;
        for (auto& m : n.members)
            if (m.get() != &from && !neighbours.contains(m->id())) far = m.get();
        QVERIFY(far);
        QCOMPARE(from.group->sendToMember("signal", neighbours[0]), kSendSent);
        // No member relays these: a member that isn't a direct neighbour can't be reached, whereas
        // sendToNearest() would hand the message on towards it.
        QCOMPARE(from.group->sendToMember("signal", far->id()), kSendNoRoute);
        n.clock.advance(100);
        QCOMPARE(got[neighbours[0]].size(), std::size_t(1));
        QCOMPARE(got[neighbours[0]][0].peerId, from.id());
        QCOMPARE(got[neighbours[0]][0].message, QByteArray("signal"));
        QCOMPARE(got.count(far->id()), std::size_t(0));
        for (auto& m : n.members) QVERIFY(m->of(GroupNotice::DirectedReceived).empty());
        // A member that vanished gets nothing; one that left can't send.
        n.net.vanish(neighbours[1]);
        // The link has not timed out yet, so the send is still accepted; the loss shows only in
        // that nothing arrives.
        QCOMPARE(from.group->sendToMember("lost", neighbours[1]), kSendSent);
        n.clock.advance(100);
        QCOMPARE(got.count(neighbours[1]), std::size_t(0));
        from.group->close();
        // The neighbour is still there, but the sender has left the group and with it lost its
        // routes.
        QCOMPARE(from.group->sendToMember("late", neighbours[0]), kSendNoRoute);
    }

    void receiverDropsOversizeAndFloods() {
        Net n;
        Member& a = n.add();
        Member& b = n.add();
        n.clock.advance(100);
        QVERIFY(!a.group->post(QByteArray(kMaxPostingBytes + 1, 'x')));  // refused at the sender
        // The injected messages go past the sender's own size check, so they test that the
        // receiver checks for itself and doesn't rely on the other side.
        n.net.injectPosting(b.id(), a.id(), QByteArray(kMaxPostingBytes + 1, 'x'));
        n.net.injectDirected(b.id(), a.id(), a.address(), QByteArray(kMaxDirectedBytes + 1, 'x'));
        n.clock.advance(100);
        QVERIFY(b.of(GroupNotice::PostingReceived).empty());
        QVERIFY(b.of(GroupNotice::DirectedReceived).empty());
        // One line for each of the two dropped messages.
        QCOMPARE(b.trace.size(), 2);

        b.trace.clear();
        // The clock stands still while these are posted, so 40 more than the burst reach the
        // receiver at one moment. It keeps the first kRateBurst and drops the rest.
        for (int i = 0; i < kRateBurst + 40; ++i) a.group->post("spam");
        n.clock.advance(100);
        QCOMPARE(int(b.of(GroupNotice::PostingReceived).size()), kRateBurst);  // all arrive at once: no refill
        QCOMPARE(b.trace.size(), 1);  // one line for the flood, not one a message
        QVERIFY(b.trace.first().contains("flood"));
        n.clock.advance(10000);  // the cap is per second, not for good
        QVERIFY(a.group->post("later"));
        n.clock.advance(100);
        QCOMPARE(b.of(GroupNotice::PostingReceived).back().message, QByteArray("later"));
    }

    void partitionsSplitAndHeal() {
        Net n;
        n.net.setLinkTimeout(3000);
        Member& a = n.add();
        Member& b = n.add();
        n.clock.advance(100);
        // Names one side only: a is on it, and b, not listed, is on the other.
        n.net.partition({{a.id()}});
        // The sender can't tell that the link is cut: both sends are accepted and lost. Only the
        // link timeout, 3000 ms here, turns the silence into NeighborDisconnected.
        QVERIFY(a.group->post("lost"));
        QCOMPARE(a.group->sendToNearest("lost", b.address()), kSendSent);
        n.clock.advance(3000);
        QVERIFY(b.of(GroupNotice::PostingReceived).empty());
        QVERIFY(b.of(GroupNotice::DirectedReceived).empty());
        QCOMPARE(a.of(GroupNotice::NeighborDisconnected).size(), 1u);
        QCOMPARE(a.group->estimatedMemberCount(), 1.0);
        n.net.heal();
        n.clock.advance(100);
        // Two in all: one from the first meeting and one from after the healing, which needs no
        // new join.
        QCOMPARE(a.of(GroupNotice::NeighborConnected).size(), 2u);
        QVERIFY(a.group->post("back"));
        n.clock.advance(100);
        QCOMPARE(b.of(GroupNotice::PostingReceived).size(), 1u);
    }

    void lossIsSeededAndPartial() {
        auto run = [](std::uint64_t seed) {
            // Each run builds its own network, so the seed is the only thing that can differ
            // between runs.
            Net n;
            n.net.setSeed(seed);
            n.net.setLoss(0.3);
            Member& a = n.add();
            Member& b = n.add();
            n.clock.advance(100);
            for (int i = 0; i < 50; ++i) {
                // The number in each message shows which postings were lost, so two runs with one
                // seed must agree on the same losses and not just on their count.
                a.group->post(QByteArray::number(i));
                n.clock.advance(100);
            }
            QStringList got;
            for (const auto& e : b.of(GroupNotice::PostingReceived)) got << QString::fromLatin1(e.message);
            return got;
        };
        const QStringList one = run(7);
        QCOMPARE(run(7), one);
        // Of 50 postings about 35 should survive a loss of 0.3. The bounds are wide, and with a
        // fixed seed the result doesn't vary between runs.
        QVERIFY(one.size() > 20 && one.size() < 50);
    }

    void passwordGroupNeedsTheAuthorisation() {
        GroupSpecifier g("private");
        g.posting = true;
        g.setPostingPassword("abcd", "salt1");
        Net n;
        Member& holder = n.add(g.toText());
        // The same group without its posting authorisation: the guest is a full neighbour and
        // hears postings, but its own are refused.
        Member& guest = n.add(g.toText(false));
        n.clock.advance(100);
        QCOMPARE(holder.group->neighborCount(), 1.0);  // one group all the same
        QVERIFY(!guest.group->post("x"));
        QVERIFY(holder.group->post("y"));
        n.clock.advance(100);
        QCOMPARE(guest.of(GroupNotice::PostingReceived).size(), 1u);
    }
};

// Nothing here draws or opens a window, so the tests run without a GUI application and need no
// display.
QTEST_GUILESS_MAIN(TestInProcess)
#include "test_inprocess.moc"
