// The call manager between members on the in-process network, and its ring
// tone's samples.
#include "callmanager.h"
#include "fakes/fake_sound_output.h"
#include "swarm.h"

#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// Records what the call manager asks of the call screen.
class RecordingScreen : public CallScreen {
public:
    // Both start methods keep the connection as well as the log entry, so a test can check order
    // through the log and then compare every connection with the session's own.
    void startLocalStream(const std::shared_ptr<plat::peer::Connection>& c) override {
        log << QStringLiteral("local");
        connections.push_back(c);
    }
    void startRemoteStream(const std::shared_ptr<plat::peer::Connection>& c, const QString& id) override {
        log << QStringLiteral("remote ") + id;
        connections.push_back(c);
    }
    void endSession() override { log << QStringLiteral("end"); }
    QStringList log;
    std::vector<std::shared_ptr<plat::peer::Connection>> connections;
};

// One member with everything its call manager touches. The manager is given a plain pointer to the
// screen, so calls is declared after screen and is destroyed before it. The member itself belongs
// to the swarm; m only points at it.
struct Caller {
    Member* m = nullptr;
    std::shared_ptr<testing::FakeSoundOutput> sound = std::make_shared<testing::FakeSoundOutput>();
    RecordingScreen screen;
    std::unique_ptr<CallManager> calls;
    QStringList status;  // "<status> <args>" of every "call_status"

    QString id() const { return m->id(); }
    QString state() const { return calls->currentState; }
    // Stands for a press on a member's card, with that member's id, or on the end button, with an
    // empty id. The state after the press comes back at once, before the clock moves.
    QString request(const QString& peer) { return calls->handleUserRequest(peer); }
    bool toneAudible() const { return sound->playingCount() > 0; }
};

// Members with call managers, joined and in each other's user arrays.
class Phones {
public:
    // Builds n members, at most three because that is how many names there are. Nothing is
    // delivered until the clock moves, so every manager has its session and screen before the
    // first message arrives.
    explicit Phones(int n) {
        static const char* names[] = {"alice", "bob", "carol"};
        for (int i = 0; i < n; ++i) {
            auto c = std::make_unique<Caller>();
            // The status listener keeps this pointer. It stays good when callers grows, since the
            // vector moves the owning pointers and not the Caller objects.
            Caller* raw = c.get();
            raw->m = &swarm.add(names[i]);
            raw->m->host->services().sound = raw->sound;
            raw->calls = std::make_unique<CallManager>(*raw->m->host);
            raw->calls->listenFor<StatusInfoEvent>(StatusInfoEvent::CALL_STATUS_INFO, raw->m->host->scope(),
                                                   [raw](const StatusInfoEvent& e) {
                                                       raw->status << e.status + QLatin1Char(' ') + e.args;
                                                   });
            raw->calls->init(raw->m->session.get(), &raw->screen);
            callers.push_back(std::move(c));
        }
        // Time for the members to join and hear each other's presence. Each array also holds the
        // member's own copy, so with three phones every size is 3 and not 2.
        swarm.advance(3000);
        for (auto& c : callers) QCOMPARE(int(c->m->chat().groupUserList.size()), n);
    }
    ~Phones() {
        // All managers go before any screen or session does, because init gave them plain pointers
        // to both.
        for (auto& c : callers) c->calls.reset();
    }
    Caller& operator[](int i) { return *callers[i]; }
    void advance(plat::Ms ms = 200) { swarm.advance(ms); }
    // A call from 0 to 1, accepted.
    void activeCall() {
        (*this)[0].request((*this)[1].id());
        // Delivers the offer. The called side must be ringing before its press, since the same
        // press in the normal state would start a call instead of accepting one.
        advance();
        (*this)[1].request((*this)[1].id());
        // Carries the acceptance back; until then the caller is still dialing.
        advance();
        QCOMPARE((*this)[0].state(), CallManager::ACTIVE);
        QCOMPARE((*this)[1].state(), CallManager::ACTIVE);
        // Tests that start from a running call see just what happens after it. The messages in
        // Member::calls are not cleared, so tests must compare those by count or by the last one.
        for (int i : {0, 1}) (*this)[i].status.clear(), (*this)[i].screen.log.clear();
    }

    Swarm swarm;
    // Declared after swarm so that it is destroyed first: each Caller points at a member the swarm
    // owns.
    std::vector<std::unique_ptr<Caller>> callers;
};

// The line a Caller records when the manager reports a status about c, for example st("dialing",
// b) for "dialing " followed by b's id.
QString st(const QString& status, const Caller& c) { return status + QLatin1Char(' ') + c.id(); }

// The tone's sample for frame n, straight from its definition.
float expectedTone(std::int64_t n) {
    const double pi2 = 2.0 * std::numbers::pi;
    const double x = double(n);
    // The place within a cycle of 264600 frames, which is 6 seconds at 44100 frames a second, as a
    // fraction from 0 up to but not including 1.
    const double f = x / 264600.0 - std::floor(x / 264600.0);
    // 0.066 of a cycle is frame 17463.6, so 17463 is the last frame of the single tone and 17464
    // the first of the chord. The sine takes the running frame x, not the place in the cycle.
    if (f < 0.066) return float(0.4 * std::sin(pi2 * 784.0 * x / 44100.0));
    // 0.333 of a cycle is frame 88111.8, so the chord ends with 88111 and silence begins at 88112.
    // Four sines at 0.2 each keep the sum within 0.8.
    if (f < 0.333)
        return float(0.2 * (std::sin(pi2 * 646.0 * x / 44100.0) + std::sin(pi2 * 672.0 * x / 44100.0) +
                            std::sin(pi2 * 1034.0 * x / 44100.0) + std::sin(pi2 * 1060.0 * x / 44100.0)));
    return 0.0f;
}

std::vector<float> answer(std::int64_t position) {
    // Filled with -9, a value the tone can't reach, so a sample that ringTone leaves unwritten
    // shows up as a mismatch, even where silence is expected.
    std::vector<float> out(8192 * 2, -9.0f);
    const plat::SampleRequest r{position, 8192, 2, out.data()};
    // A short answer becomes an empty vector, which the size check in ringToneFrames catches.
    if (CallManager::ringTone(r) != 8192) return {};
    return out;
}

}  // namespace

// Each test builds its own Phones, so no state passes between tests or data rows. The frame tests
// need no members, as ringTone is called without a manager and works from the request alone.
class TestCallManager : public QObject {
    Q_OBJECT
private slots:
    void crossingOffersBothEndNormal() {
        Phones p(2);
        QCOMPARE(p[0].request(p[1].id()), CallManager::DIALING);
        // No time passes between the two requests, so each side is already dialing when the
        // other's offer reaches it.
        QCOMPARE(p[1].request(p[0].id()), CallManager::DIALING);
        p.advance();
        for (int i : {0, 1}) {
            Caller& me = p[i];
            Caller& other = p[1 - i];
            QCOMPARE(me.state(), CallManager::NORMAL);
            QCOMPARE(me.status, (QStringList{st("dialing", other), st("normal", other)}));
            // Neither side got as far as a stream or a tone, so the screen is not even told to end
            // and no sound channel was opened.
            QVERIFY(me.screen.log.isEmpty());
            QVERIFY(me.sound->channels().empty());
        }
    }

    void anyButtonAcceptsWhileIncoming_data() {
        QTest::addColumn<int>("button");  // whose card's button: -1 the end button
        QTest::newRow("caller's card") << 0;
        QTest::newRow("own card") << 1;
        QTest::newRow("a third member's card") << 2;
        QTest::newRow("end button") << -1;
    }
    void anyButtonAcceptsWhileIncoming() {
        QFETCH(int, button);
        Phones p(3);
        Caller& a = p[0];
        Caller& b = p[1];
        a.request(b.id());
        p.advance();
        QCOMPARE(b.state(), CallManager::INCOMING);
        QVERIFY(b.toneAudible());
        // The id passed in does not choose the peer here: even with carol's id or an empty one,
        // the call goes to alice, who made the offer.
        QCOMPARE(b.request(button < 0 ? QString("") : p[button].id()), CallManager::ACTIVE);
        QVERIFY(!b.toneAudible());
        QVERIFY(!b.calls->ringing());
        QCOMPARE(b.status, (QStringList{st("incoming", a), st("active", a)}));
        // The called side opens both streams at once, local before remote, without waiting for the
        // caller.
        QCOMPARE(b.screen.log, (QStringList{"local", "remote " + a.id()}));
        // The caller opens its streams only when the acceptance arrives.
        p.advance();
        QCOMPARE(a.state(), CallManager::ACTIVE);
        QCOMPARE(a.status, (QStringList{st("dialing", b), st("active", b)}));
        QCOMPARE(a.screen.log, (QStringList{"local", "remote " + b.id()}));
        // The streams get the session's own connection.
        for (const auto& c : a.screen.connections) QCOMPARE(c, a.m->session->getConnection());
        QVERIFY(p[2].status.isEmpty());
    }

    // Dialing has rows for the caller alone: the called side is then incoming, where a press
    // accepts instead of ending.
    void anyButtonEndsDialingOrActive_data() {
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("side");    // who presses: 0 the caller, 1 the called
        QTest::addColumn<int>("button");  // whose card: -1 the end button
        QTest::newRow("dialing, called's card") << false << 0 << 1;
        QTest::newRow("dialing, own card") << false << 0 << 0;
        QTest::newRow("dialing, third's card") << false << 0 << 2;
        QTest::newRow("dialing, end button") << false << 0 << -1;
        QTest::newRow("active caller, other's card") << true << 0 << 1;
        QTest::newRow("active caller, third's card") << true << 0 << 2;
        QTest::newRow("active caller, end button") << true << 0 << -1;
        QTest::newRow("active called, other's card") << true << 1 << 0;
        QTest::newRow("active called, end button") << true << 1 << -1;
    }
    void anyButtonEndsDialingOrActive() {
        QFETCH(bool, active);
        QFETCH(int, side);
        QFETCH(int, button);
        Phones p(3);
        Caller& a = p[0];
        Caller& b = p[1];
        if (active) {
            p.activeCall();
        } else {
            // The clock is not moved, so the offer and its withdrawal travel together. The called
            // side still handles them in order, which gives "incoming" and then "normal".
            a.request(b.id());
            a.status.clear();
        }
        Caller& me = p[side];
        Caller& other = p[1 - side];
        QCOMPARE(me.request(button < 0 ? QString("") : p[button].id()), CallManager::NORMAL);
        QCOMPARE(me.status, QStringList{st("normal", other)});
        // The screen is told to end even if the caller was only dialing and no stream had started.
        QCOMPARE(me.screen.log, QStringList{"end"});
        p.advance();
        // The other side hears the end: out of the call, or out of the offer
        // it had just been given (its tone silenced).
        QCOMPARE(other.state(), CallManager::NORMAL);
        // Only the last entry is compared, because in the dialing rows the called side has
        // "incoming" before it.
        QCOMPARE(other.status.last(), st("normal", me));
        QCOMPARE(other.screen.log.last(), QString("end"));
        QVERIFY(!other.toneAudible());
        if (!active) QCOMPARE(b.status, (QStringList{st("incoming", a), st("normal", a)}));
        QVERIFY(p[2].status.isEmpty());
        // No call message at all reached the third member, not just none that its manager acted
        // on.
        QVERIFY(p[2].m->calls.empty());
    }

    void aThirdOfferIsRejectedWhileTheCallGoesOn() {
        Phones p(3);
        Caller& a = p[0];
        Caller& b = p[1];
        Caller& c = p[2];
        p.activeCall();
        QCOMPARE(c.request(a.id()), CallManager::DIALING);
        p.advance();
        QCOMPARE(c.state(), CallManager::NORMAL);
        QCOMPARE(c.status, (QStringList{st("dialing", a), st("normal", a)}));
        QCOMPARE(a.state(), CallManager::ACTIVE);
        // The third offer must not replace the peer of the running call, or a later end would go
        // to the wrong member.
        QCOMPARE(a.calls->remotePeerID, b.id());
        QVERIFY(a.status.isEmpty());
        QVERIFY(a.screen.log.isEmpty());
        // alice placed the first call, so she has never rung; a channel here could only come from
        // carol's offer.
        QVERIFY(a.sound->channels().empty());
        // The call still ends between its own two.
        b.request(QString());
        p.advance();
        QCOMPARE(a.state(), CallManager::NORMAL);
        QCOMPARE(a.status, QStringList{st("normal", b)});
    }

    void lateOrForeignAnswersAreIgnored_data() {
        QTest::addColumn<QString>("setup");  // "dialing", "withdrawn", "active"
        QTest::addColumn<int>("sender");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("state");  // alice's after it
        QTest::newRow("foreign accept") << "dialing" << 2 << "acceptedCall" << "dialing";
        QTest::newRow("foreign reject") << "dialing" << 2 << "rejectedCall" << "dialing";
        QTest::newRow("end while only dialing") << "dialing" << 1 << "endCall" << "dialing";
        QTest::newRow("late accept") << "withdrawn" << 1 << "acceptedCall" << "normal";
        QTest::newRow("late reject") << "withdrawn" << 1 << "rejectedCall" << "normal";
        QTest::newRow("late end") << "withdrawn" << 1 << "endCall" << "normal";
        QTest::newRow("accept during the call") << "active" << 1 << "acceptedCall" << "active";
        QTest::newRow("reject during the call") << "active" << 1 << "rejectedCall" << "active";
        QTest::newRow("foreign end") << "active" << 2 << "endCall" << "active";
    }
    void lateOrForeignAnswersAreIgnored() {
        QFETCH(QString, setup);
        QFETCH(int, sender);
        QFETCH(QString, type);
        QFETCH(QString, state);
        Phones p(3);
        Caller& a = p[0];
        Caller& b = p[1];
        if (setup == "active") {
            p.activeCall();
        } else {
            a.request(b.id());
            // A second press while dialing withdraws the offer, whichever id it carries, so alice
            // is back to normal before the late answer comes.
            if (setup == "withdrawn") a.request(b.id());
            p.advance();
            a.status.clear();
            a.screen.log.clear();
        }
        // Straight from the member's session, as a peer would send it.
        p[sender].m->session->sendCallEvent(type, {*a.m->user});
        p.advance();
        // Shows that the message did arrive, so the unchanged state below means it was ignored and
        // not lost.
        QCOMPARE(a.m->calls.back().type, type);
        QCOMPARE(a.state(), state);
        QVERIFY(a.status.isEmpty());
        QVERIFY(a.screen.log.isEmpty());
    }

    void endingWhileIncomingTellsTheCallerAndSilencesTheTone() {
        Phones p(2);
        Caller& a = p[0];
        Caller& b = p[1];
        a.request(b.id());
        p.advance();
        QCOMPARE(b.sound->channels().size(), 1u);
        // Keeping the channel itself lets the test check after the end that this one was stopped,
        // and not merely that none is playing.
        auto tone = b.sound->channels()[0];
        QVERIFY(!tone->pull().empty());
        b.calls->endCurrentCall();
        QCOMPARE(b.state(), CallManager::NORMAL);
        QCOMPARE(b.status, (QStringList{st("incoming", a), st("normal", a)}));
        QCOMPARE(b.screen.log, QStringList{"end"});
        QVERIFY(!tone->playing());
        QVERIFY(tone->pull().empty());
        QVERIFY(!b.calls->ringing());
        p.advance();
        QCOMPARE(a.m->calls.back().type, QString("endCall"));
        // The caller's own offer does not listen for "endCall": it waits on.
        QCOMPARE(a.state(), CallManager::DIALING);
        QCOMPARE(a.status, QStringList{st("dialing", b)});
        // A press by the caller is what ends the wait.
        QCOMPARE(a.request(QString()), CallManager::NORMAL);
    }

    void endingBeforeAnyCallSendsNothing() {
        Phones p(2);
        p[0].calls->endCurrentCall();
        // With no peer yet the args are empty, which leaves just the separating space after the
        // status.
        QCOMPARE(p[0].status, QStringList{"normal "});
        QCOMPARE(p[0].screen.log, QStringList{"end"});
        p.advance();
        QVERIFY(p[1].m->calls.empty());
        // After a call, the last call's peer is told again.
        p.activeCall();
        p[0].request(QString());
        p.advance();
        // The call before this has left its own messages, so the count is taken now and exactly
        // one more is expected.
        const std::size_t heard = p[1].m->calls.size();
        p[0].calls->endCurrentCall();
        QCOMPARE(p[0].status.last(), st("normal", p[1]));
        p.advance();
        QCOMPARE(p[1].m->calls.size(), heard + 1);
        QCOMPARE(p[1].state(), CallManager::NORMAL);
    }

    void callToAMemberNotInTheGroupWaits() {
        Phones p(2);
        QCOMPARE(p[0].request("nobody"), CallManager::DIALING);
        // The state and status change at once, though there is no member to send the offer to.
        QCOMPARE(p[0].status, QStringList{"dialing nobody"});
        p.advance();
        QVERIFY(p[1].m->calls.empty());
        QCOMPARE(p[0].request(QString()), CallManager::NORMAL);
    }

    // Blocks of 8192 frames, three of them placed across a boundary: 16384 + 1080 = 17464, 81920 +
    // 6192 = 88112 and 262144 + 2456 = 264600.
    void ringToneFrames_data() {
        QTest::addColumn<qint64>("position");
        QTest::newRow("P = 0, the 784 Hz tone") << qint64(0);
        QTest::newRow("into the chord at 17464") << qint64(16384);
        QTest::newRow("into the silence at 88112") << qint64(81920);
        QTest::newRow("the next cycle at 264600") << qint64(262144);
        QTest::newRow("a later cycle, phase running on") << qint64(264600 * 7 + 4000);
    }
    void ringToneFrames() {
        QFETCH(qint64, position);
        const std::vector<float> out = answer(position);
        QCOMPARE(out.size(), 16384u);
        for (int i = 0; i < 8192; ++i) {
            const float want = expectedTone(position + i);
            // Both channels must match exactly, with no tolerance, so expectedTone has to keep its
            // order of arithmetic.
            if (out[2 * i] != want || out[2 * i + 1] != want)
                QFAIL(qPrintable(QString("frame %1: %2 %3, want %4").arg(position + i).arg(out[2 * i]).arg(out[2 * i + 1]).arg(want)));
        }
    }

    void ringToneBoundaries() {
        const double pi2 = 2.0 * std::numbers::pi;
        // Asks for a whole block starting at n and takes the left sample of its first frame.
        const auto at = [](std::int64_t n) { return answer(n)[0]; };
        QCOMPARE(at(0), 0.0f);
        QCOMPARE(at(1), float(0.4 * std::sin(pi2 * 784.0 / 44100.0)));
        QCOMPARE(at(17463), float(0.4 * std::sin(pi2 * 784.0 * 17463.0 / 44100.0)));
        const double n = 17464.0;
        QCOMPARE(at(17464), float(0.2 * (std::sin(pi2 * 646.0 * n / 44100.0) + std::sin(pi2 * 672.0 * n / 44100.0) +
                                         std::sin(pi2 * 1034.0 * n / 44100.0) + std::sin(pi2 * 1060.0 * n / 44100.0))));
        QVERIFY(at(88111) != 0.0f);
        // The sine is taken at 264601 and not at 1. As 784 Hz makes 4704 whole periods in 6
        // seconds, each cycle still begins at the same phase.
        QCOMPARE(at(264600 + 1), float(0.4 * std::sin(pi2 * 784.0 * 264601.0 / 44100.0)));
        // 88112 to 264599: nothing at all.
        for (std::int64_t p = 88112; p <= 264599; p += 8192) {
            const std::vector<float> out = answer(p);
            // The 22nd and last block starts at 260144 and runs past the cycle's end, so the check
            // stops at 264599, before the next tone.
            for (int i = 0; i < 8192 && p + i <= 264599; ++i)
                if (out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f) QFAIL(qPrintable(QString("frame %1").arg(p + i)));
        }
    }

    void theToneReachesTheSoundOutput() {
        Phones p(2);
        p[0].request(p[1].id());
        p.advance();
        const auto& sound = *p[1].sound;
        QCOMPARE(sound.channels().size(), 1u);
        auto tone = sound.channels()[0];
        QCOMPARE(tone->format.sampleRate, 44100);
        QCOMPARE(tone->format.channels, 2);
        QCOMPARE(tone->format.framesPerRequest, 8192);
        QCOMPARE(tone->pull(), answer(0));
        // The second pull goes on where the first stopped, at frame 8192, which makes 16384 frames
        // played.
        QCOMPARE(tone->pull(), answer(8192));
        QCOMPARE(tone->framesPlayed(), 16384);
        // A member without any sound output is still offered the call.
        p[1].sound->hasDevice = false;
        // Accepting and then hanging up brings both back to normal, so that the next request is a
        // new offer, the first to meet the missing device.
        p[1].request(QString());
        p.advance();
        p[0].request(QString());
        p.advance();
        p[0].request(p[1].id());
        p.advance();
        QCOMPARE(p[1].state(), CallManager::INCOMING);
        // Still the one channel of the first call: the second offer opened none.
        QCOMPARE(sound.channels().size(), 1u);
        QVERIFY(!p[1].calls->ringing());
    }
};

QTEST_MAIN(TestCallManager)
#include "test_callmanager.moc"
