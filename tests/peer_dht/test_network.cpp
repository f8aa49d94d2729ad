// Members of the real peer network on loopback, through our rendezvous node:
// they learn each other, postings and directed messages arrive from whom they
// claim, a vanished member is removed, and the network survives its
// rendezvous node going and coming.
#include "netfixture.h"

#include <QElapsedTimer>

using namespace netfix;

class NetworkTest : public QObject {
    Q_OBJECT
private slots:
    void threeMembersMeetPostAndDirect() {
        Rendezvous rv;
        QVERIFY(rv.start());
        // 3 in CI; PEER_DHT_MEMBERS=20 for the longer run.
        const int n = std::max(3, qEnvironmentVariableIntValue("PEER_DHT_MEMBERS"));
        Members ms = makeMembers(n, rv.url());
        QVERIFY2(allMeshed(ms, 30000 + 1000 * n), qPrintable(meshReport(ms)));
        QElapsedTimer meshed;
        meshed.start();
        Member &a = *ms[0], &b = *ms[1], &c = *ms[2];
        for (const auto& m : ms) {
            QVERIFY(m->has(ConnectionNotice::ConnectSuccess));
            QCOMPARE(m->group->estimatedMemberCount(), double(n));
            for (const auto& other : ms)
                if (other != m) {
                    QVERIFY2(m->count(GroupNotice::NeighborConnected, other->id()) == 1, qPrintable(m->trace.join('\n') + [&] {
                        QString s;
                        for (const auto& e : m->events) if (e.peerId == other->id()) s += QString(" %1").arg(int(e.notice));
                        return s;
                    }()));
                    const auto it = std::find_if(m->events.begin(), m->events.end(),
                                                 [&](const GroupEvent& e) { return e.peerId == other->id(); });
                    QCOMPARE(it->groupAddress, other->address());
                }
        }

        // A posting reaches the others, from its sender, and not the sender.
        QVERIFY(a.group->post("hello all"));
        QVERIFY(QTest::qWaitFor([&] { return b.last(GroupNotice::PostingReceived) && c.last(GroupNotice::PostingReceived); }, 15000));
        QCOMPARE(b.last(GroupNotice::PostingReceived)->peerId, a.id());
        QCOMPARE(c.last(GroupNotice::PostingReceived)->message, QByteArray("hello all"));
        QCOMPARE(a.count(GroupNotice::PostingReceived), 0);

        // Directed toward a member's own address: it gets it, from the sender.
        QCOMPARE(a.group->sendToNearest("for b", b.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return b.last(GroupNotice::DirectedReceived); }, 15000));
        const GroupEvent* got = b.last(GroupNotice::DirectedReceived);
        QCOMPARE(got->message, QByteArray("for b"));
        QCOMPARE(got->peerId, a.id());
        QCOMPARE(got->groupAddress, a.address());
        QVERIFY(!got->fromLocal);
        QCOMPARE(c.count(GroupNotice::DirectedReceived), 0);

        // Toward the sender's own address it comes back to the sender.
        QCOMPARE(a.group->sendToNearest("to me", a.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return a.last(GroupNotice::DirectedReceived); }, 6000));
        QVERIFY(a.last(GroupNotice::DirectedReceived)->fromLocal);

        // A member message: to that member only, by its peer id, and not
        // among the group's notices.
        auto atB = std::make_shared<std::vector<MemberMessage>>();
        b.group->onMemberMessage({}, [atB](const MemberMessage& m) { atB->push_back(m); });
        const int directedAtB = b.count(GroupNotice::DirectedReceived);
        QCOMPARE(a.group->sendToMember("signal for b", b.id()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return !atB->empty(); }, 5000));
        QCOMPARE(atB->front().peerId, a.id());
        QCOMPARE(atB->front().message, QByteArray("signal for b"));
        QCOMPARE(b.count(GroupNotice::DirectedReceived), directedAtB);
        QCOMPARE(a.group->sendToMember("x", QString(64, QLatin1Char('f'))), kSendNoRoute);

        // Over a value's size limit: sent in pieces, put back together.
        QByteArray big(300 * 1024, Qt::Uninitialized);
        for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 1024);
        QCOMPARE(c.group->sendToNearest(big, a.address()), kSendSent);
        QVERIFY2(QTest::qWaitFor([&] { return a.count(GroupNotice::DirectedReceived, c.id()) == 1; }, 30000), qPrintable((a.trace + c.trace).join("\n")));
        QCOMPARE(a.last(GroupNotice::DirectedReceived)->message, big);

        // B relays what it got on toward C; C sees A as the originator and B
        // as where it came from.
        GroupEvent fromA = *b.last(GroupNotice::DirectedReceived);
        QCOMPARE(b.group->relay(fromA, c.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return c.last(GroupNotice::DirectedReceived); }, 15000));
        QCOMPARE(c.last(GroupNotice::DirectedReceived)->peerId, a.id());
        QCOMPARE(c.last(GroupNotice::DirectedReceived)->groupAddress, b.address());
        QCOMPARE(c.last(GroupNotice::DirectedReceived)->hopsLeft, fromA.hopsLeft - 1);

        // A member that is gone without a word is a neighbour disconnected.
        const QString cId = c.id();
        ms[2].reset();
        QVERIFY(QTest::qWaitFor([&] {
            return a.count(GroupNotice::NeighborDisconnected, cId) == 1 && b.count(GroupNotice::NeighborDisconnected, cId) == 1;
        }, 45000));
        QCOMPARE(a.group->neighborCount(), double(n - 2));
        // Past the records' lifetime, refreshed, A and B are still neighbours.
        QTest::qWait(int(std::max<qint64>(0, 1000 * kMemberLifetime.count() + 1500 - meshed.elapsed())));
        QCOMPARE(a.count(GroupNotice::NeighborDisconnected), 1);
        QCOMPARE(b.count(GroupNotice::NeighborDisconnected), 1);
        QVERIFY(a.trace.isEmpty());
        QVERIFY(b.trace.isEmpty());
    }

    // A member that joins the group a while after connecting already stores
    // the group's records and postings (the others put them on its node):
    // still, it hears that it is in the group before anything from it.
    void lateJoinerHearsItJoinedFirst() {
        Rendezvous rv;
        QVERIFY(rv.start());
        Members ms = makeMembers(2, rv.url());
        QVERIFY(allMeshed(ms, 45000));
        auto late = std::make_unique<Member>();
        late->joinDelayMs = 2500;
        late->connect(rv.url());
        QTimer chatter;
        QObject::connect(&chatter, &QTimer::timeout, [&] {
            for (const auto& m : ms)
                if (m->group) m->group->post("chatter");
        });
        chatter.start(250);
        ms.push_back(std::move(late));
        QVERIFY(allMeshed(ms, 60000));
        QVERIFY(QTest::qWaitFor([&] { return ms[2]->count(GroupNotice::PostingReceived) > 0; }, 15000));
        for (const auto& m : ms) QCOMPARE(m->beforeJoined, 0);
    }

    // Nobody answers at first: the connection keeps trying, and comes up
    // when the rendezvous node does. Once the members know each other they
    // keep exchanging without it.
    void rendezvousLateThenGone() {
        Rendezvous rv;
        QVERIFY(rv.start());
        rv.pause();
        Members ms = makeMembers(2, rv.url());
        QTest::qWait(1500);
        for (const auto& m : ms) {
            QVERIFY(!m->conn->connected());
            QVERIFY(m->connNotices.empty());
        }
        rv.resume();
        QVERIFY(allMeshed(ms, 45000));

        rv.kill();
        Member &a = *ms[0], &b = *ms[1];
        QVERIFY(a.group->post("still here"));
        QVERIFY(QTest::qWaitFor([&] { return b.count(GroupNotice::PostingReceived, a.id()) == 1; }, 15000));
        QCOMPARE(b.group->sendToNearest("and you?", a.address()), kSendSent);
        QVERIFY(QTest::qWaitFor([&] { return a.count(GroupNotice::DirectedReceived, b.id()) == 1; }, 15000));
        QVERIFY(a.has(ConnectionNotice::ConnectSuccess));
        QVERIFY(!a.has(ConnectionNotice::ConnectClosed));
    }

    // Nobody ever answers: failed, once, after the connect time-out; and
    // malformed addresses and keys are refused at once.
    void failuresAreReportedOnce() {
        SilentPort nobody;
        Member late([](NetOptions& o) { o.connectTimeoutMs = 1500; });
        late.connect(nobody.url());
        QVERIFY(QTest::qWaitFor([&] { return !late.connNotices.empty(); }, 15000));
        QTest::qWait(300);
        QCOMPARE(late.connNotices, std::vector<ConnectionNotice>{ConnectionNotice::ConnectFailed});
        QVERIFY(!late.conn->connected());

        struct Case {
            QString url;
            ConnectionNotice notice;
        } cases[] = {
            {"rtmfp://127.0.0.1/not-a-key", ConnectionNotice::InvalidApp},
            {"rtmfp://127.0.0.1/", ConnectionNotice::InvalidApp},
            {"http://127.0.0.1/" + kKey, ConnectionNotice::ConnectFailed},
        };
        for (const auto& c : cases) {
            Member m;
            m.connect(c.url);
            QVERIFY(m.connNotices.empty());  // never inside the call
            QVERIFY(QTest::qWaitFor([&] { return !m.connNotices.empty(); }, 6000));
            QCOMPARE(m.connNotices, std::vector<ConnectionNotice>{c.notice});
        }
    }

    // A node started by a process that dies goes with it: a test or script
    // that crashes leaves no rendezvous node or member running. The starter
    // here is a shell killed outright; the node's stdin stays open (the
    // member would end on its closing anyway).
    void nodesEndWithTheirStarter() {
        const QString bin = QCoreApplication::applicationDirPath() + "/../bin/";
        const QStringList nodes[] = {
            {bin + "rendezvous", "--port", "0", "--bind", "127.0.0.1", "--key", kKey},
            {bin + "peer-member", "--url", SilentPort().url()},
        };
        for (const auto& node : nodes) {
            QProcess shell;
            shell.start("sh", QStringList{"-c", "exec 3<&0; \"$@\" <&3 & echo $!; wait", "sh"} + node);
            QVERIFY(shell.waitForStarted(5000));
            QVERIFY(QTest::qWaitFor([&] { return shell.canReadLine(); }, 15000));
            const pid_t pid = shell.readLine().trimmed().toInt();
            QVERIFY(pid > 0);
            // Running, and past the point where it watches its starter.
            QTest::qWait(300);
            QCOMPARE(::kill(pid, 0), 0);
            ::kill(pid_t(shell.processId()), SIGKILL);
            shell.waitForFinished(5000);
            const bool gone = QTest::qWaitFor([&] { return ::kill(pid, 0) != 0; }, 30000);
            if (!gone) ::kill(pid, SIGKILL);
            QVERIFY2(gone, qPrintable(node.first()));
        }
    }

    // A large group leaves a rendezvous node, a new one comes: directed
    // messages between the newcomers still get through.
    void turnoverOnOneRendezvous() {
        Rendezvous rv;
        QVERIFY(rv.start());
        {
            Members crowd = makeMembers(8, rv.url());
            QVERIFY2(allMeshed(crowd, 60000), qPrintable(meshReport(crowd)));
        }
        Members ms = makeMembers(3, rv.url());
        QVERIFY(allSee(ms, 45000));
        int sent = 0;
        for (const auto& from : ms)
            for (const auto& to : ms)
                if (from != to) {
                    QCOMPARE(from->group->sendToNearest("hi " + to->id().toLatin1(), to->address()), kSendSent);
                    ++sent;
                }
        QVERIFY(QTest::qWaitFor([&] {
            int got = 0;
            for (const auto& m : ms) got += m->count(GroupNotice::DirectedReceived);
            return got == sent;
        }, 30000));
        for (const auto& m : ms)
            for (const auto& e : m->events)
                if (e.notice == GroupNotice::DirectedReceived) QCOMPARE(e.message, "hi " + m->id().toLatin1());
    }
};

QTEST_GUILESS_MAIN(NetworkTest)
#include "test_network.moc"
