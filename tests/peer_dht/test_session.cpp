// The peer map's session, presence list and group chat, unchanged, over the
// real network: three members, each a host of its own, through our
// rendezvous node on loopback. Each sees the others added, a call message
// reaches the member it is for as its event, and a chat post shows.
#include "netfixture.h"

#include "events/peermessageevent.h"
#include "events/peerstatusevent.h"
#include "events/statusinfoevent.h"
#include "host.h"
#include "p2psession.h"

#include <QElapsedTimer>

namespace {

struct Player {
    std::unique_ptr<plat::Host> host;
    UserPtr user;
    std::unique_ptr<P2PSession> session;
    QStringList added;   // user names in "userAdded" events
    QStringList status;  // "con_status" texts of the group chat
    std::vector<CallMessage> calls;
};

}  // namespace

class SessionTest : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<Player>> players;
    QElapsedTimer wall;
    qint64 lastPump = 0;

    // The hosts run on manual clocks that follow the wall clock here, so
    // that the sessions' timers and the network's real time agree.
    void pump() {
        const qint64 now = wall.elapsed();
        for (auto& p : players) {
            p->host->scheduler().deliverPosted();
            p->host->scheduler().advance(now - lastPump);
        }
        lastPump = now;
    }
    bool waitFor(const std::function<bool()>& done, int ms) {
        return QTest::qWaitFor([&] {
            pump();
            return done();
        }, ms);
    }

    Player& add(const QString& name, const QString& server, const QString& key) {
        auto p = std::make_unique<Player>();
        Player* raw = p.get();
        plat::HostSettings s;
        s.manualClock = true;
        raw->host = std::make_unique<plat::Host>(s);
        raw->host->trace().setEcho(false);
        raw->host->scheduler().advance(wall.elapsed());
        netfix::NetOptions o;
        o.bindAddress = QStringLiteral("127.0.0.1");
        o.lanDiscovery = false;
        raw->host->services().peerGroup = netfix::DhtPeerService::forHost(*raw->host, o);
        raw->user = std::make_shared<UserObject>();
        raw->user->username = name;
        raw->user->realname = name + " Real";
        raw->user->deviceType = QStringLiteral("x86");
        raw->user->lat = 13.75;
        raw->user->lng = 100.5;
        raw->session = std::make_unique<P2PSession>(*raw->host, server, key);
        const plat::Scope scope = raw->host->scope();
        raw->session->listen(P2PSession::CONNECT, scope, [raw, scope](const plat::Event&) {
            GroupChat& g = *raw->session->chatGroup;
            g.listenFor<PeerStatusEvent>(PeerStatusEvent::USER_ADDED, scope, [raw](const PeerStatusEvent& e) {
                if (e.info()) raw->added << e.info()->username;
            });
            g.listenFor<StatusInfoEvent>(StatusInfoEvent::CONN_STATUS_INFO, scope,
                                         [raw](const StatusInfoEvent& e) { raw->status << e.status; });
        });
        raw->session->listenFor<PeerMessageEvent>(PeerMessageEvent::INCOMING_CALL, scope,
                                                  [raw](const PeerMessageEvent& e) { raw->calls.push_back(e.message); });
        raw->session->connect(raw->user);
        players.push_back(std::move(p));
        return *raw;
    }

private slots:
    void init() {
        wall.start();
        lastPump = 0;
    }
    void cleanup() { players.clear(); }

    void sessionsOverTheRealNetwork() {
        netfix::Rendezvous rv;
        QVERIFY(rv.start());
        const QString server = "rtmfp://" + rv.address() + "/";
        Player& alice = add("alice", server, netfix::kKey);
        Player& bob = add("bob", server, netfix::kKey);
        Player& carol = add("carol", server, netfix::kKey);

        QElapsedTimer met;
        met.start();
        QVERIFY2(waitFor([&] {
            for (auto& p : players)
                if (p->added.size() != 3) return false;
            return true;
        }, 60000), qPrintable(alice.added.join(',') + " / " + bob.added.join(',') + " / " + carol.added.join(',') + "\n" +
                              alice.host->trace().lines().join('\n') + "\n--\n" + bob.host->trace().lines().join('\n') +
                              "\n--\n" + carol.host->trace().lines().join('\n')));
        qInfo("all members added after %lld ms", met.elapsed());
        for (auto& p : players) {
            QVERIFY(p->session->isConnected());
            QCOMPARE(p->added.first(), p->user->username);  // the own record first
            QCOMPARE(QSet<QString>(p->added.begin(), p->added.end()), (QSet<QString>{"alice", "bob", "carol"}));
            QCOMPARE(p->session->getNeighborCount(), 2.0);
        }

        // A call to bob reaches bob, from alice, and nobody else.
        UserObject bobRecord;
        for (const auto& u : alice.session->chatGroup->groupUserList)
            if (u.username == "bob") bobRecord = u;
        QCOMPARE(bobRecord.id, bob.user->id);
        alice.session->sendCallEvent(QStringLiteral("incomingCall"), {bobRecord});
        QVERIFY(waitFor([&] { return !bob.calls.empty(); }, 30000));
        QCOMPARE(bob.calls.front().sender.id, alice.user->id);
        QCOMPARE(bob.calls.front().groupName, QStringLiteral("bob"));
        waitFor([] { return false; }, 300);
        QVERIFY(alice.calls.empty() && carol.calls.empty());

        // A chat post shows at every member.
        carol.session->chatGroup->chatSend(QStringLiteral("hello from the real network"));
        QVERIFY(waitFor([&] {
            return alice.status.contains("carol: hello from the real network") &&
                   bob.status.contains("carol: hello from the real network");
        }, 30000));
    }
};

QTEST_GUILESS_MAIN(SessionTest)
#include "test_session.moc"
