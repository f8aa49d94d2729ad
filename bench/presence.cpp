// The presence list under many members: one expiry check over a large
// table, the cost of one received post as the table grows, and a whole
// group on the in-process network for a minute of clock time.
#include "groupchat.h"
#include "host.h"
#include "inprocess.h"
#include "p2psession.h"
#include "wire.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
// Measures the member list at two levels. expiryCheck and postCost fill one BenchList through
// OneList and call its steps directly, reporting medians of real elapsed time. wholeGroup runs
// complete sessions, each with its own host and clock, over a shared in-process network and
// reports the CPU time of the process. The hosts use manual clocks, so simulated time passes only
// through advance(), however long the work really takes.
const QString kAddress = QStringLiteral("rtmfp://bench.local/0123456789abcdef01234567-0123456789ab");

QString groupSpec() {
    plat::peer::GroupSpecifier g(QStringLiteral("p2pvideochat"));
    g.posting = g.routing = true;
    return g.toText();
}

// Reaches the list's own steps.
class BenchList : public GroupChat {
public:
    using GroupChat::GroupChat;
    using UserList::expireNames;
    // Feeds a post straight into the list, so neither network nor decoding is part of the measured
    // time.
    void take(const UserObject& post) { updateUser(post); }
};

// CPU time of the whole process over all its threads, so time spent waiting is not counted. 2 s
// and 500000000 ns give 2500 ms.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Sorts its own copy, leaving the caller's samples in order. The vector must not be empty; with an
// even count the upper middle value is taken, index 100 of 200.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Member order matters: net needs the host's scheduler when it is built, and destruction runs in
// reverse, so the list goes before the connection, network and host it was made from.
struct OneList {
    plat::Host host{[] {
        plat::HostSettings s;
        s.manualClock = true;
        return s;
    }()};
    plat::peer::InProcessNetwork net{host.scheduler()};
    std::shared_ptr<plat::peer::Connection> conn;
    std::unique_ptr<BenchList> list;

    explicit OneList(int members) {
        host.trace().setEcho(false);
        conn = net.endpoint(host.scheduler(), host.scope(), {})->createConnection();
        conn->onNotice(host.scope(), [this](const plat::peer::ConnectionEvent& e) {
            if (e.notice != plat::peer::ConnectionNotice::ConnectSuccess) return;
            auto me = std::make_shared<UserObject>();
            me->username = QStringLiteral("me");
            list = std::make_unique<BenchList>(host, conn, groupSpec(), me);
        });
        conn->connect(kAddress);
        // The list is created only in the ConnectSuccess handler, so the clock must move far
        // enough to deliver that event before take() can use the pointer.
        host.scheduler().advance(100);
        for (int i = 0; i < members; ++i) list->take(post(i));
    }
    // The same i gives the same id and fields each time, which lets postCost post again for
    // members already in the table.
    static UserObject post(int i) {
        UserObject u;
        u.id = plat::peer::peerIdOf(QByteArray::number(i));
        u.username = QStringLiteral("member%1").arg(i);
        u.realname = u.username;
        u.imageURL = QStringLiteral("https://pictures.example/%1.png").arg(i);
        u.lat = 10;
        u.lng = 20;
        return u;
    }
};

void expiryCheck(int members) {
    OneList fresh(members);
    std::vector<double> quiet, idle;
    for (int r = 0; r < 200; ++r) {
        QElapsedTimer t;
        t.start();
        fresh.list->expireNames();
        quiet.push_back(t.nsecsElapsed() / 1e6);
    }
    // Must follow the fresh samples, as the clock can't be taken back. The jump is simulated and
    // needs no real waiting.
    fresh.host.scheduler().advance(6000);  // everyone idle now: one event each, with the chat's status text
    for (int r = 0; r < 50; ++r) {
        QElapsedTimer t;
        t.start();
        fresh.list->expireNames();
        idle.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("expiry check, %4d members: %.3f ms (all fresh), %.3f ms (all idle)\n", members, median(quiet),
                median(idle));
}

// OneList has already added every member, so the 20 rounds measure updates of known members, not
// insertions. A round is timed as a whole and divided by its posts: 3 ms for 1000 members is 3 us
// each.
void postCost(int members) {
    OneList l(members);
    std::vector<double> each;
    for (int r = 0; r < 20; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < members; ++i) l.list->take(OneList::post(i));
        each.push_back(t.nsecsElapsed() / 1e3 / members);
    }
    // The same posts as bytes through the decoder, as they arrive.
    const QByteArray bytes = wire::encode(OneList::post(1));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 10000; ++i) wire::decodePosting(bytes);
    std::printf("one known member's post, %4d members: %.2f us in the list, %.2f us to decode\n", members,
                median(each), t.nsecsElapsed() / 1e3 / 10000);
}

void wholeGroup(int members, plat::Ms clockTime) {
    plat::Scheduler netClock;
    plat::peer::InProcessNetwork net(netClock);
    struct Member {
        std::unique_ptr<plat::Host> host;
        std::unique_ptr<P2PSession> session;
    };
    std::vector<Member> all;
    for (int i = 0; i < members; ++i) {
        plat::HostSettings s;
        s.manualClock = true;
        Member m;
        m.host = std::make_unique<plat::Host>(s);
        m.host->trace().setEcho(false);
        m.host->services().peerGroup = net.endpoint(m.host->scheduler(), m.host->scope(), {});
        auto me = std::make_shared<UserObject>(OneList::post(i));
        // Drops the made-up id that post() fills in, so the session starts without one.
        me->id.clear();
        m.session = std::make_unique<P2PSession>(*m.host, QStringLiteral("rtmfp://bench.local/"),
                                                 QStringLiteral("0123456789abcdef01234567-0123456789ab"));
        m.session->connect(me);
        all.push_back(std::move(m));
    }
    // Moves the network's clock and all hosts' clocks forward together, from one due time to the
    // next, so that no member runs ahead of the others.
    auto advance = [&](plat::Ms ms) {
        const plat::Ms target = netClock.now() + ms;
        std::vector<plat::Scheduler*> clocks{&netClock};
        for (auto& m : all) clocks.push_back(&m.host->scheduler());
        for (;;) {
            // Runs before the end check, so work posted by the last step is still delivered once
            // the target is reached.
            for (auto* c : clocks) c->deliverPosted();
            if (netClock.now() >= target) break;
            plat::Ms t = target;
            // Picks the earliest due time of all clocks, capped at the target. With clocks at 0
            // and work due at 40 and 2000, the step goes to 40. Work due now still gives a step of
            // 1, so the loop can't stand still.
            for (auto* c : clocks) t = std::min(t, std::max(c->now() + 1, c->nextDue()));
            for (auto* c : clocks) c->advance(t - c->now());
        }
    };
    advance(5000);  // everyone in, everyone known
    // Adds up the table sizes before the measured minute. If each of 100 members lists all 100,
    // the sum is the 10000 printed beside it.
    std::size_t known = 0;
    for (auto& m : all) known += m.session->chatGroup->userList().size();
    const double cpu0 = cpuMs();
    QElapsedTimer wall;
    wall.start();
    advance(clockTime);
    const double cpu = cpuMs() - cpu0;
    // 60000 ms make 30 periods, so 300 ms of CPU among 100 members would print as 0.1 ms per
    // member and period.
    const double periods = double(clockTime) / 2000.0;
    const auto c = net.counters();
    std::printf("%d members, %lld s of clock time: %.1f ms CPU (%.1f ms wall), %.3f ms CPU per member per "
                "announce period; %llu posts delivered; tables %zu/%d\n",
                members, (long long)(clockTime / 1000), cpu, wall.nsecsElapsed() / 1e6, cpu / members / periods,
                (unsigned long long)c.postsDelivered, known, members * members);
}
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    // The sizes grow in steps so that the printed lines show how the cost rises with the table.
    for (int n : {100, 1000, 3000}) expiryCheck(n);
    for (int n : {10, 100, 1000}) postCost(n);
    wholeGroup(100, 60000);
    return 0;
}
