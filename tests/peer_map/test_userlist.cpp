// The presence list as its neighbours and its listeners see it.
#include "swarm.h"

#include <QtTest>

using plat::peer::GroupNotice;

namespace {
// Builds an answer as a neighbour would send it. The time is the answerer's clock at sending, and
// the receiver works out each age from it and the entry's stamp. Entries are keyed by id, so a
// repeated id keeps only the last one.
QByteArray response(plat::Ms time, const std::vector<UserObject>& users, const QString& destination) {
    ListRoutingObject r;
    r.type = ListRoutingObject::RESPONSE;
    r.time = std::uint32_t(time);
    r.destination = destination;
    for (const auto& u : users) r.users[u.id] = u;
    return wire::encode(r);
}

UserObject stamped(const QString& id, const QString& name, double stamp) {
    UserObject u = presence(id, name);
    u.stamp = stamp;
    return u;
}

// The same number gives the same id each time, so a test can call this again for the lookup
// instead of storing the id.
QString fakeId(int n) { return plat::peer::peerIdOf(QByteArray::number(n)); }

// Searches everything the host has traced since it was created, not just what the latest step
// added.
int traceCount(const Member& m, const QString& needle) {
    int n = 0;
    for (const QString& l : m.host->trace().lines())
        if (l.contains(needle)) ++n;
    return n;
}
}  // namespace

// A Member runs the real list, while a Probe is a bare group node that records what reaches it and
// sends what the test hands it. Delivery takes 10 ms, posts repeat every 2000 ms and checks every
// 8000 ms, all counted on the manual clock.
class TestUserList : public QObject {
    Q_OBJECT
private slots:
    void ownEntryFirstThenTheFirstNeighbour() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        s.advance(25);  // in the group, no neighbour yet
        QCOMPARE(a.events, (QStringList{"connect", "userAdded alice"}));
        QCOMPARE(a.chat().userList().size(), 1u);
        QCOMPARE(a.chat().userList().at(a.id()), a.user);  // the own record itself
        QCOMPARE(a.user->address, plat::peer::groupAddressOf(a.id()));
        // Set on joining the group at 20 ms. The first post, at 30 ms, moves it on.
        QCOMPARE(a.user->stamp, 20.0);
        // Passes 30 ms, when the first neighbour appears. That one event brings "connected", the
        // first post and the request for the neighbour's list.
        s.advance(20);
        QCOMPARE(a.events, (QStringList{"connect", "userAdded alice", "connected"}));

        const auto posts = p.of(GroupNotice::PostingReceived);
        QCOMPARE(posts.size(), 1u);
        const auto post = wire::decodePosting(posts[0].message);
        QVERIFY(post);
        QCOMPARE(post->user.id, a.id());
        QCOMPARE(post->user.username, QString("alice"));
        QCOMPARE(post->user.seq, 0u);
        QCOMPARE(post->user.lat, a.user->lat);
        QVERIFY(std::isnan(post->user.stamp));  // a post carries no stamp
        QVERIFY(!post->user.idle.isValid());

        const auto directed = p.of(GroupNotice::DirectedReceived);
        // Only the first neighbour is asked. The request carries alice's group address as its
        // sender, which is where the answer has to go.
        QCOMPARE(directed.size(), 1u);
        const auto req = wire::decodeDirected(directed[0].message);
        QVERIFY(req && req->routing);
        QCOMPARE(req->routing->type, QString("request"));
        QCOMPARE(req->routing->sender, a.user->address);
        QCOMPARE(req->routing->destination, p.address());

        // Later neighbours ask nothing and connect nothing again.
        Probe& q = s.probe();
        // Takes the clock to 2145 ms, past the keep-alive at 2030 ms but short of the next at 4030
        // ms, so the first probe has two posts in all.
        s.advance(2100);
        QVERIFY(q.of(GroupNotice::DirectedReceived).empty());
        QCOMPARE(a.events.count("connected"), 1);
        // Keep-alive posts count on: 0 at the neighbour, then one per period.
        const auto later = p.of(GroupNotice::PostingReceived);
        QCOMPARE(later.size(), 2u);
        QCOMPARE(wire::decodePosting(later[1].message)->user.seq, 1u);
    }

    // Both limits are exclusive: idle above 5000 ms, removed above 10000 ms. Ages are looked at
    // only during a check, so an entry can skip the idle notice: at 5000 ms it is left alone, and
    // at the next check it is 13000 ms old and goes straight to removal.
    void idleAndRemovalAtTheChecks_data() {
        QTest::addColumn<int>("age");        // at the check 16000 ms after the first neighbour
        QTest::addColumn<QString>("atCheck");
        QTest::addColumn<QString>("atNext");  // 8000 ms later, still silent
        QTest::newRow("5000 ms: not idle") << 5000 << "" << "userRemoved bob";
        QTest::newRow("5001 ms: idle") << 5001 << "userIdle bob" << "userRemoved bob";
        QTest::newRow("10000 ms: idle") << 10000 << "userIdle bob" << "userRemoved bob";
        QTest::newRow("10001 ms: removed") << 10001 << "userRemoved bob" << "";
    }
    void idleAndRemovalAtTheChecks() {
        QFETCH(int, age);
        QFETCH(QString, atCheck);
        QFETCH(QString, atNext);
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        s.advance(30);  // first neighbour at 30: checks at 8030, 16030, 24030
        const plat::Ms check = 16030;
        // The extra 10 ms is the delivery time. For an age of 5000 the clock moves from 30 to
        // 11020 ms, the post lands at 11030 ms and is exactly 5000 ms old at 16030 ms.
        s.advance(check - age - 10 - s.now());  // the post lands `age` ms before the check
        p.group->post(wire::encode(presence(p.id(), "bob")));
        // Stops 1 ms short of the check, where bob must still be present and untouched; the 2 ms
        // step further down then crosses it.
        s.advance(check - s.now() - 1);
        QCOMPARE(a.events.last(), QString("userAdded bob"));
        const int before = a.events.size();
        s.advance(2);
        QCOMPARE(a.events.mid(before).join(","), atCheck);
        const int mid = a.events.size();
        s.advance(8000);
        QCOMPARE(a.events.mid(mid).join(","), atNext);
        QVERIFY(!a.events.contains("userIdle alice"));
        QVERIFY(!a.events.contains("userRemoved alice"));
        QVERIFY(a.chat().userList().count(a.id()));
    }

    void postsFromKnownAndUnknownMembers() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        s.advance(50);
        p.group->post(wire::encode(presence(p.id(), "bob", 1, 2)));
        s.advance(100);
        // A known member's new position and name only refresh its stamp.
        p.group->post(wire::encode(presence(p.id(), "robert", 5, 6)));
        s.advance(100);
        const UserPtr bob = a.chat().userList().at(p.id());
        QCOMPARE(bob->username, QString("bob"));
        QCOMPARE(bob->lat, 1.0);
        // The stamp is the receiver's clock on arrival. The post was sent 100 ms ago and travelled
        // for 10 ms, so it was stamped 90 ms ago.
        QCOMPARE(bob->stamp, double(s.now() - 90));
        QCOMPARE(a.events.count("userAdded bob"), 1);
        QCOMPARE(bob->seq, 0u);

        const auto before = a.chat().userList().size();
        const int events = a.events.size();
        // The incomplete posts are ignored without the "dropped a presence post" line; only the
        // post with a foreign id leaves one, which is why the count below is 1.
        p.group->post(wire::encode(presence({}, "nobody")));  // no id
        p.group->post(wire::encode(presence(p.id(), {})));    // no username
        p.group->post(wire::encode(presence(p.id(), "")));    // empty username
        // A post for another member is not taken from this one.
        p.group->post(wire::encode(presence(fakeId(1), "mallory")));
        s.advance(100);
        QCOMPARE(a.chat().userList().size(), before);
        QCOMPARE(a.events.size(), events);
        QCOMPARE(traceCount(a, "dropped a presence post"), 1);
    }

    // An entry's age is the answerer's time minus the stamp, plus 1000 ms, and not less than 0.
    // The entry is stored with the local clock minus that age. For "old" this is 11000 + 1000 =
    // 12000; for "future" it is -9000 + 1000, which becomes 0.
    void theFirstNeighboursResponse() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        s.advance(50);
        const plat::Ms t = s.now();
        // Far from the local clock, which stands at 50 ms, so a stamp copied over without
        // conversion would show at once.
        const plat::Ms theirClock = 500000;
        const std::vector<UserObject> users{
            stamped(fakeId(1), "old", theirClock - 11000),    // age 12000: added, gone at the next check
            stamped(fakeId(2), "young", theirClock - 1000),   // age 2000
            stamped(fakeId(3), "future", theirClock + 9000),  // a negative age counts as 0
            stamped(p.id(), "bob", theirClock),               // the answerer itself
            stamped(a.id(), "alice", theirClock - 100000),    // an older view of ourselves: ignored
        };
        // Each of these lacks one thing an entry needs: a name, a stamp or a position. They are
        // skipped one by one, and the good entries of the same answer are still taken.
        std::vector<UserObject> bad{
            stamped(fakeId(4), "nameless", theirClock),  // no username (below)
            stamped(fakeId(5), "stampless", NAN),
            stamped(fakeId(6), "lost", theirClock),  // no position (below)
        };
        bad[0].username = QString();
        bad[2].lat = NAN;
        auto all = users;
        all.insert(all.end(), bad.begin(), bad.end());
        ListRoutingObject r;
        r.type = ListRoutingObject::RESPONSE;
        r.time = theirClock;
        r.destination = a.user->address;
        for (const auto& u : all) r.users[u.id] = u;
        // An entry whose key differs from the id inside it is skipped as well, so it appears under
        // neither.
        r.users[fakeId(7)] = stamped(fakeId(8), "mislabelled", theirClock);  // key and id differ
        QCOMPARE(p.group->sendToNearest(wire::encode(r), a.user->address), plat::peer::kSendSent);
        s.advance(10);
        const plat::Ms at = s.now();
        const auto& table = a.chat().userList();
        // Alice herself, old, young, future and bob; the three incomplete entries and the
        // mislabelled one are left out.
        QCOMPARE(table.size(), 5u);
        // Arrival is at 60 ms, so this stamp is -11940. Stamps may be negative, and code that
        // works with them must not treat that as missing.
        QCOMPARE(table.at(fakeId(1))->stamp, double(at - 12000));
        QCOMPARE(table.at(fakeId(2))->stamp, double(at - 2000));
        QCOMPARE(table.at(fakeId(3))->stamp, double(at));
        QCOMPARE(table.at(p.id())->stamp, double(at - 1000));
        QCOMPARE(a.user->stamp, double(t - 20));  // own stamp from the first post; not moved older
        // The group chat's copies show the stamp the listeners saw: the neighbour's.
        const auto& copies = a.chat().groupUserList;
        auto old = std::find_if(copies.begin(), copies.end(), [](const UserObject& u) { return u.username == "old"; });
        QVERIFY(old != copies.end());
        // The copy holds 489000 while the table holds -11940 for the same member. Ages must
        // therefore not be worked out from the group chat's copies.
        QCOMPARE(old->stamp, double(theirClock - 11000));

        // A second answer, or one from a member not asked, is not taken.
        p.group->sendToNearest(response(theirClock, {stamped(fakeId(9), "late", theirClock)}, a.user->address),
                               a.user->address);
        s.advance(10);
        // `table` is a reference to the live list, so this sees its present content.
        QVERIFY(!table.count(fakeId(9)));
        QCOMPARE(traceCount(a, "dropped a user list"), 1);

        // At 8030 ms "old" has long passed 10000 ms. "young" was stored with the stamp -1940,
        // which makes it 9970 ms old, just inside the limit.
        s.advance(8030 - s.now() + 1);  // the first check
        QVERIFY(a.events.contains("userRemoved old"));
        QVERIFY(!a.events.contains("userRemoved young"));
    }

    void aResponseOnlyMovesStampsYounger() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        s.advance(50);
        p.group->post(wire::encode(presence(p.id(), "bob")));
        s.advance(1000);
        const double fresh = a.chat().userList().at(p.id())->stamp;
        // By the answer bob is 9000 - 1000 + 1000 = 9000 ms old, which would put his stamp at 1060
        // - 9000 = -7940. His own post set it to 60, the younger of the two, so that value stays.
        // As he is already known, there is no second "userAdded" either.
        p.group->sendToNearest(response(9000, {stamped(p.id(), "bob", 1000)}, a.user->address), a.user->address);
        s.advance(10);
        QCOMPARE(a.chat().userList().at(p.id())->stamp, fresh);
        QCOMPARE(a.events.count("userAdded bob"), 1);
    }

    void directedMessagesForOthersAreRelayed() {
        Swarm s;
        Member& a = s.add("alice");
        Probe& p = s.probe();
        Probe& q = s.probe();
        s.advance(50);
        ListRoutingObject req;
        req.type = ListRoutingObject::REQEUST;
        req.sender = p.address();
        req.destination = q.address();
        const QByteArray bytes = wire::encode(req);
        const QString origin = p.id();
        s.net->injectDirected(a.id(), origin, p.address(), bytes);
        // Not relayed: sent by the local node itself, or without a destination.
        s.net->injectDirected(a.id(), a.id(), a.user->address, bytes, true);
        CallMessage call;
        call.type = PeerMessageEvent::INCOMING_CALL;
        s.net->injectDirected(a.id(), origin, p.address(), wire::encode(call));
        // Taken before the clock moves, so the single message gained afterwards must be one of the
        // three injected above.
        const auto before = q.of(GroupNotice::DirectedReceived).size();
        s.advance(50);
        const auto got = q.of(GroupNotice::DirectedReceived);
        QCOMPARE(got.size(), before + 1);
        // A relay passes the bytes on unchanged and keeps the originator's id; only the last hop's
        // address becomes alice's. Receivers can thus still tell who wrote a message from who
        // handed it over.
        QCOMPARE(got.back().peerId, origin);  // still the originator's message
        QCOMPARE(got.back().groupAddress, a.user->address);
        QCOMPARE(got.back().message, bytes);
    }

    // The second column selects the entrance: directed messages and posts are injected by
    // different calls. The rows cover broken encoding, wrong types, deep nesting and excess size.
    void malformedMessagesLeaveOneTraceLineAndNothingElse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("directed");
        // The length is given because the bytes contain a zero, at which a plain C string would
        // end.
        QTest::newRow("garbage") << QByteArray("\xff\x00garbage", 9) << false;
        QTest::newRow("truncated") << wire::encode(presence(QString(64, 'a'), "bob")).left(20) << false;
        QTest::newRow("not a map") << QByteArray::fromHex("83010203") << false;
        QTest::newRow("id a number") << QByteArray::fromHex("a26269640568757365726e616d6563626f62") << false;
        QTest::newRow("deep") << QByteArray::fromHex("a1617881818181818101") << true;
        QTest::newRow("oversized post") << wire::encode(presence(QString(64, 'a'), QString(9000, 'b'))) << false;
        QTest::newRow("call with text sender")
            << QByteArray::fromHex("a264747970656c696e636f6d696e6743616c6c6673656e646572636d6565") << true;
        QTest::newRow("request over 8 KiB")
            << [] {
                   // A 9000 character sender alone takes the encoded request past 8192 bytes.
                   ListRoutingObject r;
                   r.type = ListRoutingObject::REQEUST;
                   r.sender = QString(9000, 'x');
                   return wire::encode(r);
               }()
            << true;
    }
    void malformedMessagesLeaveOneTraceLineAndNothingElse() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, directed);
        Swarm s;
        Member& a = s.add("alice");
        Member& b = s.add("bob");
        s.advance(3000);
        const auto table = a.chat().userList().size();
        const int events = a.events.size();
        const int status = a.status.size();
        // All counts are taken after the two members have settled, so any difference later comes
        // from the injected message.
        const int lines = a.host->trace().lines().size();
        if (directed) s.net->injectDirected(a.id(), b.id(), b.user->address, bytes);
        else s.net->injectPosting(a.id(), b.id(), bytes);
        // Enough for the message to arrive, while the next keep-alive near 4 s is still far off
        // and can't add events of its own.
        s.advance(15);
        QCOMPARE(a.host->trace().lines().size() - lines, 1);
        QVERIFY(a.host->trace().lines().last().contains("dropped"));
        QCOMPARE(a.chat().userList().size(), table);
        QCOMPARE(a.events.size(), events);
        QCOMPARE(a.status.size(), status);
        QVERIFY(a.calls.empty());
    }

    // Uses a bare UserList without a session, in a group whose specifier allows routing but not
    // posting. The refused first post cuts off what would follow it in that step, "connected" and
    // the request to the neighbour, while the timers keep running.
    void aRefusedPostEndsItsStepButNotTheList() {
        Swarm s;
        Probe& p = s.probe();
        plat::HostSettings hs;
        hs.manualClock = true;
        plat::Host host(hs);
        host.trace().setEcho(false);
        // Ties this host's scheduler to the swarm, so that advance() drives the list's timers
        // together with the network.
        s.follow(host.scheduler());
        auto conn = s.net->endpoint(host.scheduler(), host.scope(), {})->createConnection();
        std::unique_ptr<UserList> list;
        auto me = std::make_shared<UserObject>(presence({}, "alice"));
        plat::peer::GroupSpecifier noPosting("p2pvideochat");
        noPosting.routing = true;
        QStringList events;
        // The list is created once the connection has succeeded. Listeners attached right after
        // construction still get the own "userAdded", so that event is sent later than the
        // constructor.
        conn->onNotice(plat::Scope(), [&](const plat::peer::ConnectionEvent& e) {
            if (e.notice != plat::peer::ConnectionNotice::ConnectSuccess) return;
            list = std::make_unique<UserList>(host, conn, noPosting.toText(), me);
            for (const QString& type : {PeerStatusEvent::CONNECTED, PeerStatusEvent::USER_ADDED})
                list->listen(type, plat::Scope(), [&](const plat::Event& ev) { events << ev.type(); });
        });
        conn->connect(kRendezvous + kKey);
        // Joins with the same specifier text and so becomes the list's first neighbour, which
        // triggers the post that is refused.
        Probe& q = s.probe(noPosting.toText());
        s.advance(50);
        QCOMPARE(events, QStringList{"userAdded"});  // no "connected"
        QVERIFY(q.of(GroupNotice::DirectedReceived).empty());  // no request
        auto refusals = [&] {
            int n = 0;
            for (const QString& l : host.trace().lines())
                if (l.contains("must enable posting")) ++n;
            return n;
        };
        // The one refusal so far belongs to the first neighbour's post.
        QCOMPARE(refusals(), 1);
        const double stamp = me->stamp;
        // The clock reaches 4050 ms, past the periods at 2030 and 4030 ms: two more refusals,
        // three in all. The own stamp moves only with a post that goes out, so it stays where it
        // was.
        s.advance(4000);  // the timers go on, and so do the refusals
        QCOMPARE(refusals(), 3);
        QCOMPARE(me->stamp, stamp);
        Q_UNUSED(p);
    }
};

QTEST_MAIN(TestUserList)
#include "test_userlist.moc"
