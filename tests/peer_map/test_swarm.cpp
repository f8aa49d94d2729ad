// Twenty members in one group: they find each other, lose a vanished one,
// come back together after a split, and converge despite loss.
#include "swarm.h"

#include <QtTest>

namespace {
constexpr int kMembers = 20;

// Pads the number to two digits, so index 7 becomes "m07" and index 19 "m19". A member's index and
// its name therefore match.
void fill(Swarm& s) {
    for (int i = 0; i < kMembers; ++i) s.add(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')));
}

// How many members know `name` (the member itself not counted).
int knownBy(const Swarm& s, const QString& name) {
    int n = 0;
    for (const auto& m : s.members)
        if (m->name != name && m->known.count(name)) ++n;
    return n;
}

// Compares sizes only. A member's own entry is part of `known`, so a full table has 20 entries,
// not 19; knownBy() leaves the own entry out.
bool everyoneKnowsEveryone(const Swarm& s) {
    for (const auto& m : s.members)
        if (int(m->known.size()) != int(s.members.size())) return false;
    return true;
}
}  // namespace

class TestSwarm : public QObject {
    Q_OBJECT
private slots:
    void everyoneLearnsEveryoneWithinTwoPeriods() {
        Swarm s;
        fill(s);
        s.advance(30);  // all in the group
        s.advance(2 * 2000);
        QVERIFY(everyoneKnowsEveryone(s));
        for (const auto& m : s.members) {
            QCOMPARE(m->chat().userList().size(), std::size_t(kMembers));
            QCOMPARE(m->chat().groupUserList.size(), std::size_t(kMembers));
            QCOMPARE(m->session->getUserCount(), double(kMembers));
            QCOMPARE(m->events.count("connected"), 1);
        }
    }

    // Removal needs an age above 10000 ms at a check, and checks come every 8000 ms. In the worst
    // case that is about 18 s after the last post, within the 20 s waited here.
    void aVanishedMemberIsRemovedEverywhereWithin20s() {
        Swarm s;
        fill(s);
        s.advance(5000);
        QVERIFY(everyoneKnowsEveryone(s));
        Member& gone = *s.members[7];
        s.net->vanish(gone.id());
        s.advance(9000);  // its last post is not yet 10 s old
        QCOMPARE(knownBy(s, gone.name), kMembers - 1);
        s.advance(11000);
        QCOMPARE(knownBy(s, gone.name), 0);
        for (const auto& m : s.members)
            if (m.get() != &gone) QCOMPARE(int(m->known.size()), kMembers - 1);
    }

    void aHealedPartitionComesBackTogether() {
        Swarm s;
        // The split lasts 22 s, longer than this link timeout and the roughly 18 s a removal can
        // take. Links and entries across the split are thus gone before heal(), and both have to
        // be built anew.
        s.net->setLinkTimeout(15000);
        fill(s);
        s.advance(5000);
        QStringList west;
        for (int i = 0; i < kMembers / 2; ++i) west << s.members[i]->id();
        s.net->partition({west});
        s.advance(22000);
        // Ten entries each, the own one included. Naming only the west side is enough to split off
        // the rest.
        for (int i = 0; i < kMembers; ++i) QCOMPARE(int(s.members[i]->known.size()), kMembers / 2);
        s.net->heal();
        s.advance(4100);
        QVERIFY(everyoneKnowsEveryone(s));
        // Each came back with a new "userAdded".
        QCOMPARE(s.members[0]->events.count("userAdded " + s.members[kMembers - 1]->name), 2);
    }

    void fivePercentLossStillConverges() {
        Swarm s;
        // A fixed seed makes the same messages get lost on every run.
        s.net->setSeed(42);
        s.net->setLoss(0.05);
        fill(s);
        s.advance(6100);
        QVERIFY(everyoneKnowsEveryone(s));
        s.advance(60000);
        QVERIFY(everyoneKnowsEveryone(s));
        for (const auto& m : s.members)
            for (const QString& e : m->events) QVERIFY2(!e.startsWith("userRemoved"), qPrintable(e));
        // Guards against a pass in which nothing was lost at all.
        QVERIFY(s.net->counters().lost > 0);
    }

    void aBoundedRingStillLearnsEveryone() {
        Swarm s;
        // With four neighbours out of 19 others, the remaining 15 can be learned only through
        // members in between.
        s.net->setMaxNeighbors(4);
        fill(s);
        s.advance(4100);
        QVERIFY(everyoneKnowsEveryone(s));
        for (const auto& m : s.members) QCOMPARE(m->session->getNeighborCount(), 4.0);
    }
};

QTEST_MAIN(TestSwarm)
#include "test_swarm.moc"
