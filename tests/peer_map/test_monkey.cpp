// A seeded monkey for the peer map's group and calls: up to 50 members on
// the in-process network coming, leaving cleanly and vanishing, calls
// offered, answered, ended and crossed at random (also with members that
// vanish mid-call), messages lost and delayed, the network split and healed.
// After every step, for every member still there:
//  - its call state is one of the four, its call screen runs only while it
//    is "active" (started once, with the member of its call), and the ring
//    tone plays exactly while a call comes in;
//  - every member it lists as present (the cards a map would show) is in
//    its presence list;
//  - nothing of a member that left 30 s ago or earlier is left (split or
//    lossy network or not).
//
// MONKEY_EVENTS sets the number of events (3000 by default), MONKEY_SEED the
// seed; a failure prints both, with the event number, for a replay:
//   QTEST_FUNCTION_TIMEOUT=20000000 MONKEY_SEED=42 MONKEY_EVENTS=1000000 \
//       build/tests/peer_map_test_monkey
#include "callmanager.h"
#include "fakes/fake_sound_output.h"
#include "swarm.h"

#include <QtTest>

#include <map>
#include <random>

namespace {

constexpr int kMaxMembers = 50;
constexpr plat::Ms kGoneWithin = 30000;

class Screen : public CallScreen {
public:
    void startLocalStream(const std::shared_ptr<plat::peer::Connection>&) override { ++local; }
    void startRemoteStream(const std::shared_ptr<plat::peer::Connection>&, const QString& id) override {
        ++remote;
        with = id;
    }
    void endSession() override {
        local = remote = 0;
        with.clear();
        ++ended;
    }
    int local = 0, remote = 0, ended = 0;
    QString with;
};

struct Phone {
    Member* m = nullptr;
    std::shared_ptr<testing::FakeSoundOutput> sound = std::make_shared<testing::FakeSoundOutput>();
    Screen screen;
    std::unique_ptr<CallManager> calls;
    QString lastState = CallManager::NORMAL;
};

int envInt(const char* name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

}  // namespace

class Monkey {
public:
    explicit Monkey(quint64 seed) : rng_(seed) { swarm_.net->setSeed(seed); }
    ~Monkey() {
        for (auto& [name, p] : phones_) p->calls.reset();
    }

    QString run(int events) {
        for (int i = 0; i < 12; ++i) join();
        swarm_.advance(3000);
        for (int i = 0; i < events; ++i) {
            const QString did = step();
            const QString why = check();
            if (!why.isEmpty()) return QStringLiteral("event %1 (%2): %3").arg(i).arg(did, why);
            ++counts_[did];
        }
        return {};
    }
    const std::map<QString, int>& counts() const { return counts_; }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    Phone* anyPhone() {
        if (phones_.empty()) return nullptr;
        auto it = phones_.begin();
        std::advance(it, pick(int(phones_.size())));
        return it->second.get();
    }

    void join() {
        const QString name = QStringLiteral("m%1").arg(next_++);
        auto p = std::make_unique<Phone>();
        Phone* raw = p.get();
        raw->m = &swarm_.add(name);
        raw->m->host->services().sound = raw->sound;
        raw->calls = std::make_unique<CallManager>(*raw->m->host);
        raw->calls->init(raw->m->session.get(), &raw->screen);
        phones_[name] = std::move(p);
    }

    // A member quits, or its process is killed (it vanishes without a word
    // and never comes back).
    void leave(Phone* p, bool vanish) {
        const QString name = p->m->name;
        Member* m = p->m;
        departed_[name] = swarm_.now();
        if (vanish) swarm_.net->vanish(m->id());
        p->calls.reset();
        if (!vanish) m->session->disconnect();
        phones_.erase(name);
        // Its clock stops with it: a killed process runs no timers (and
        // doesn't try to reconnect); the others' clocks move on.
        auto it = std::find_if(swarm_.members.begin(), swarm_.members.end(),
                               [m](const std::unique_ptr<Member>& x) { return x.get() == m; });
        graveyard_.push_back(std::move(*it));
        swarm_.members.erase(it);
    }

    QString step() {
        const int kind = pick(100);
        if (kind < 4 && int(phones_.size()) < kMaxMembers) {
            join();
            return QStringLiteral("join");
        }
        if (kind < 7 && phones_.size() > 3) {
            leave(anyPhone(), false);
            return QStringLiteral("leave");
        }
        if (kind < 9 && phones_.size() > 3) {
            // Preferably someone in a call: members vanishing mid-call.
            Phone* p = anyPhone();
            for (int t = 0; t < 5 && p->calls->currentState == CallManager::NORMAL; ++t) p = anyPhone();
            leave(p, true);
            return QStringLiteral("vanish");
        }
        if (kind < 35) {  // the call button on another member's card
            Phone* p = anyPhone();
            if (!p->m->session->chatGroup) return QStringLiteral("idle");
            const auto& list = p->m->chat().groupUserList;
            if (list.size() < 2) return QStringLiteral("idle");
            const UserObject& u = list[std::size_t(1 + pick(int(list.size()) - 1))];
            p->calls->handleUserRequest(u.id);
            return QStringLiteral("call button");
        }
        if (kind < 40) {  // crossing offers: two call each other at once
            Phone* a = anyPhone();
            Phone* b = anyPhone();
            if (a == b || a->m->id().isEmpty() || b->m->id().isEmpty()) return QStringLiteral("idle");
            a->calls->handleUserRequest(b->m->id());
            b->calls->handleUserRequest(a->m->id());
            return QStringLiteral("crossed calls");
        }
        if (kind < 46) {  // the end button on the call screen
            Phone* p = anyPhone();
            if (p->calls->currentState == CallManager::ACTIVE) p->calls->endCurrentCall();
            return QStringLiteral("end button");
        }
        if (kind < 48) {
            static const double losses[] = {0, 0, 0, 0.05, 0.1, 0.3};
            loss_ = losses[pick(int(std::size(losses)))];
            swarm_.net->setLoss(loss_);
            return QStringLiteral("loss");
        }
        if (kind < 50) {
            static const plat::Ms delays[] = {1, 10, 10, 50, 300, 1500};
            swarm_.net->setDelay(delays[pick(int(std::size(delays)))]);
            return QStringLiteral("delay");
        }
        if (kind < 51 && !split_) {
            std::vector<QStringList> sides(2);
            for (auto& [name, p] : phones_) sides[pick(2)] << p->m->id();
            swarm_.net->partition(sides);
            split_ = true;
            return QStringLiteral("split");
        }
        if (kind < 54 && split_) {
            swarm_.net->heal();
            split_ = false;
            return QStringLiteral("heal");
        }
        static const plat::Ms steps[] = {10, 50, 100, 300, 500, 1000, 2000, 4000, 11000};
        swarm_.advance(steps[pick(int(std::size(steps)))]);
        return QStringLiteral("time");
    }

    QString check() {
        static const QStringList states{CallManager::NORMAL, CallManager::DIALING, CallManager::INCOMING,
                                        CallManager::ACTIVE};
        for (auto& [name, p] : phones_) {
            const CallManager& c = *p->calls;
            if (!states.contains(c.currentState)) return name + QStringLiteral(" in call state ") + c.currentState;
            const bool active = c.currentState == CallManager::ACTIVE;
            if (!active && (p->screen.local > 0 || p->screen.remote > 0))
                return name + QStringLiteral(" shows a call screen in ") + c.currentState;
            if (p->screen.local > 1 || p->screen.remote > 1) return name + QStringLiteral(" started a call screen twice");
            if (p->screen.remote > 0 && p->screen.with != c.remotePeerID)
                return name + QStringLiteral(" shows another member than its call's");
            if (c.currentState != CallManager::NORMAL && c.remotePeerID.isEmpty())
                return name + QStringLiteral(" is in a call with nobody");
            if (c.ringing() != (c.currentState == CallManager::INCOMING))
                return name + QStringLiteral(" %1 in ").arg(c.ringing() ? "rings" : "is silent") + c.currentState;
            if (!p->m->session->chatGroup) {  // not in the group yet: nothing shown
                if (!p->m->known.empty()) return name + QStringLiteral(" shows members before it is in the group");
                continue;
            }
            const auto& list = p->m->chat().userList();
            std::set<QString> present;
            for (const auto& [id, u] : list) present.insert(u->username);
            for (const QString& known : p->m->known)
                if (!present.count(known)) return name + QStringLiteral(" shows ") + known + QStringLiteral(" who is not in its list");
            for (const auto& [gone, when] : departed_)
                if (swarm_.now() - when >= kGoneWithin && (p->m->known.count(gone) || present.count(gone))) {
                    return name + QStringLiteral(" still shows ") + gone + QStringLiteral(", gone for %1 ms").arg(swarm_.now() - when);
                }
        }
        return {};
    }

    Swarm swarm_;
    std::vector<std::unique_ptr<Member>> graveyard_;  // after swarm_: goes first
    std::mt19937_64 rng_;
    std::map<QString, std::unique_ptr<Phone>> phones_;
    std::map<QString, plat::Ms> departed_;
    std::map<QString, int> counts_;
    int next_ = 0;
    double loss_ = 0;
    bool split_ = false;
};

class TestMonkey : public QObject {
    Q_OBJECT
private slots:
    void noSequenceOfEventsBreaksTheGroupOrItsCalls() {
        bool ok = false;
        const quint64 seed = qEnvironmentVariableIsSet("MONKEY_SEED") ? qEnvironmentVariable("MONKEY_SEED").toULongLong(&ok) : 20261226;
        const int events = envInt("MONKEY_EVENTS", 3000);
        Monkey monkey(seed);
        const QString failure = monkey.run(events);
        QStringList seen;
        for (const auto& [what, n] : monkey.counts()) seen << QStringLiteral("%1 %2").arg(what).arg(n);
        qInfo("seed %llu: %d events: %s", seed, events, qPrintable(seen.join(", ")));
        QVERIFY2(failure.isEmpty(), qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(failure)));
    }
};

QTEST_MAIN(TestMonkey)
#include "test_monkey.moc"
