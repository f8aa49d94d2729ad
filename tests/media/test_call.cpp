// Real calls between two members in one process: GStreamer's WebRTC stack
// on loopback with the synthetic camera and microphone, the call manager and
// the call screen on each side, the peer group on the in-process network.
// Each side must see the other's colour bars and hear its tone, and every
// pipeline must end with the call.
#include "phone.h"

#include "device/video_display.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace plat::media;

namespace {

bool pulseRunning() { return !qEnvironmentVariableIsEmpty("PULSE_SERVER") || qEnvironmentVariableIsSet("PEERMAP_PULSE"); }

// The synthetic camera's colour bars, left to right, in the top part of the picture.
bool showsColourBars(const QImage& img) {
    if (img.isNull()) return false;
    const QColor bars[] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                           {192, 0, 192},   {192, 0, 0},   {0, 0, 192}};
    for (int i = 0; i < 7; ++i) {
        const QColor c = img.pixelColor(int(img.width() * (2 * i + 1) / 14.0), img.height() / 4);
        if (std::abs(c.red() - bars[i].red()) > 48 || std::abs(c.green() - bars[i].green()) > 48 ||
            std::abs(c.blue() - bars[i].blue()) > 48)
            return false;
    }
    return true;
}

// A microphone that hears the loudspeaker: the null sink's monitor, where
// everything played comes back as it was played. Its echo suppression is
// the test's to choose, whatever the call screen asks for.
class LoudspeakerMicrophone : public GstMicrophone {
public:
    explicit LoudspeakerMicrophone(bool suppress)
        : GstMicrophone(QStringLiteral("nullsink.monitor"), QStringLiteral("Loudspeaker")), suppress_(suppress) {}
    void setEchoSuppression(bool) override { GstMicrophone::setEchoSuppression(suppress_); }

private:
    bool suppress_;
};

struct OneMicrophone : plat::Microphones {
    std::shared_ptr<plat::Microphone> mic;
    std::shared_ptr<plat::Microphone> defaultMicrophone() override { return mic; }
};

}  // namespace

class CallTest : public QObject {
    Q_OBJECT
    Swarm swarm;
    std::vector<std::unique_ptr<Phone>> phones;
    QElapsedTimer wall;
    qint64 last = 0;

    void pump() {
        const qint64 now = wall.elapsed();
        swarm.advance(std::max<qint64>(1, now - last));
        last = now;
    }
    bool waitFor(const std::function<bool()>& done, int ms) {
        return QTest::qWaitFor([&] {
            pump();
            return done();
        }, ms);
    }
    Phone& a() { return *phones[0]; }
    Phone& b() { return *phones[1]; }

private slots:
    void initTestCase() {
        QString missing;
        if (!mediaAvailable(&missing)) QSKIP(qPrintable("GStreamer element missing: " + missing));
        wall.start();
        for (const char* name : {"alice", "bob"}) {
            auto p = addPhone(swarm, QString::fromLatin1(name), pulseRunning(), qEnvironmentVariableIsSet("MEDIA_TRACE"));
            Phone* raw = p.get();
            p->init(
                [this](const QString& id) -> std::optional<PeerCardView> {
                    for (auto& other : phones)
                        if (other->m->id() == id) return PeerCardView{*other->m->user, QStringLiteral("Loopback")};
                    return std::nullopt;
                },
                [raw](const QString& id) { raw->calls->handleUserRequest(id); });
            phones.push_back(std::move(p));
        }
        QVERIFY(waitFor([&] { return a().m->known.count(QStringLiteral("bob")) && b().m->known.count(QStringLiteral("alice")); },
                        5000));
        if (!o_sound()) qInfo("no PulseAudio server (tools/pulse-null-sink): received sound is measured, not played");
    }
    static bool o_sound() { return pulseRunning(); }

    void eachSeesAndHearsTheOther() {
        QCOMPARE(a().calls->handleUserRequest(b().m->id()), CallManager::DIALING);
        QVERIFY(waitFor([&] { return b().calls->currentState == CallManager::INCOMING; }, 2000));
        QCOMPARE(b().calls->handleUserRequest(QString()), CallManager::ACTIVE);
        QVERIFY(waitFor([&] { return a().calls->currentState == CallManager::ACTIVE; }, 2000));

        auto sees = [](Phone& p) {
            return p.screen->remoteVideo && showsColourBars(p.screen->remoteVideo->frame());
        };
        QVERIFY2(waitFor([&] { return sees(a()) && sees(b()); }, 15000), "no colour bars in a remote video");
        // The own camera shows too, and the call time runs.
        QVERIFY(waitFor([&] { return a().screen->localVideo->framesShown() > 0; }, 2000));
        QVERIFY(waitFor([&] { return a().screen->recvStream->time() > 1.0; }, 5000));
        QVERIFY(waitFor([&] { return a().screen->time_txt->text() == QStringLiteral("00:01"); }, 3000));
        // The far side's tone arrives.
        auto hears = [](Phone& p) {
            return p.screen->recvStream && GstMediaStreams::stats(*p.screen->recvStream).toneRatio > 0.5;
        };
        QVERIFY2(waitFor([&] { return hears(a()) && hears(b()); }, 5000), "no tone in the received sound");

        QCOMPARE(a().calls->handleUserRequest(QString()), CallManager::NORMAL);
        QVERIFY(waitFor([&] { return b().calls->currentState == CallManager::NORMAL; }, 2000));
        QCOMPARE(a().media->runningPipelines(), 0);
        QCOMPARE(b().media->runningPipelines(), 0);
        QVERIFY(!a().screen->visible() && !b().screen->visible());
    }

    void nothingLeftAfterManyCalls() {
        for (int i = 0; i < 20; ++i) {
            Phone& caller = i % 2 ? a() : b();
            Phone& callee = i % 2 ? b() : a();
            caller.calls->handleUserRequest(callee.m->id());
            QVERIFY(waitFor([&] { return callee.calls->currentState == CallManager::INCOMING; }, 2000));
            callee.calls->handleUserRequest(QString());
            QVERIFY(waitFor([&] { return caller.screen->remoteVideo && caller.screen->remoteVideo->framesShown() > 0; }, 10000));
            // Half of the calls end from the far side, one from the near.
            (i % 3 ? caller : callee).calls->handleUserRequest(QString());
            QVERIFY(waitFor([&] { return caller.calls->currentState == CallManager::NORMAL &&
                                         callee.calls->currentState == CallManager::NORMAL; }, 2000));
            QCOMPARE(a().media->runningPipelines() + b().media->runningPipelines(), 0);
        }
        // Back-to-back calls stay within what a receiver takes from one member.
        for (Phone* p : {&a(), &b()})
            QVERIFY2(!p->m->trace.join('\n').contains(QLatin1String(": flood")), "call signalling ran into the rate limit");
    }

    // The near side's microphone picks up all its loudspeaker plays (the
    // far side's tone). Without echo suppression the far side hears its own
    // tone come back about as loud as it sent it; with it, the echo fades.
    void echoOfTheFarSideIsSuppressed_data() {
        QTest::addColumn<bool>("suppress");
        QTest::newRow("without suppression") << false;
        QTest::newRow("with suppression") << true;
    }
    void echoOfTheFarSideIsSuppressed() {
        QFETCH(bool, suppress);
        // A sound server of this test's own: whatever other tests play on a
        // shared one would reach the microphone too, and no canceller takes
        // out what its own loudspeaker did not play.
        if (!ownPulse) {
            if (!startOwnPulse()) QSKIP("needs PulseAudio (tools/pulse-null-sink)");
        }
        auto mics = std::make_shared<OneMicrophone>();
        mics->mic = std::make_shared<LoudspeakerMicrophone>(suppress);
        a().m->host->services().microphones = mics;
        // The far side plays nothing aloud: its sound would come back into
        // the near side's microphone unsuppressed.
        b().media = loopbackMedia(*b().m->host, false);
        b().m->host->services().media = b().media;
        a().media = loopbackMedia(*a().m->host, true);
        a().m->host->services().media = a().media;

        QCOMPARE(a().calls->handleUserRequest(b().m->id()), CallManager::DIALING);
        QVERIFY(waitFor([&] { return b().calls->currentState == CallManager::INCOMING; }, 2000));
        b().calls->handleUserRequest(QString());
        auto level = [](Phone& p) {
            return p.screen->recvStream ? GstMediaStreams::stats(*p.screen->recvStream).level : 0.0;
        };
        // What the near side plays: the far side's tone.
        QVERIFY(waitFor([&] { return level(a()) > 0.1; }, 10000));
        QCOMPARE(a().media->cancellingEcho(), suppress);
        // A full second of what the near side's microphone sends.
        QVERIFY(waitFor([&] { return b().screen->recvStream &&
                                     GstMediaStreams::stats(*b().screen->recvStream).audioSamples > 16000; }, 10000));
        QElapsedTimer t;
        t.start();
        if (!suppress) {
            QVERIFY2(waitFor([&] { return level(b()) > 0.5 * level(a()); }, 5000), "the echo never came back");
        } else {
            QVERIFY2(waitFor([&] { return level(b()) < 0.1 * level(a()); }, 15000),
                     qPrintable(QStringLiteral("the echo was not suppressed: %1 of %2 came back").arg(level(b())).arg(level(a()))));
            // (A loaded machine's sound output skips now and then, and the
            // canceller learns the echo again after each skip: how long it
            // stays down is not the test's to judge.)
            qInfo("the echo fell below a tenth of the played sound in %lld ms", t.elapsed());
        }
        a().calls->handleUserRequest(QString());
        QVERIFY(waitFor([&] { return b().calls->currentState == CallManager::NORMAL; }, 2000));
        QCOMPARE(a().media->runningPipelines() + b().media->runningPipelines(), 0);
    }

    void cleanupTestCase() {
        phones.clear();
        if (ownPulse) {
            if (outerPulse.isEmpty()) qunsetenv("PULSE_SERVER");
            else qputenv("PULSE_SERVER", outerPulse);
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(TOOLS_DIR "/pulse-null-sink"), QStringLiteral("stop"), ownPulse->path()});
        }
        // Threads that end while the leak check walks them crash its tracer.
        endIdleThreads();
        QTest::qWait(500);
    }

private:
    std::unique_ptr<QTemporaryDir> ownPulse;
    QByteArray outerPulse;
    bool startOwnPulse() {
        auto dir = std::make_unique<QTemporaryDir>();
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(TOOLS_DIR "/pulse-null-sink"), QStringLiteral("start"), dir->path()});
        if (!p.waitForFinished(20000) || p.exitCode() != 0) {
            QProcess::execute(QStringLiteral("bash"), {QStringLiteral(TOOLS_DIR "/pulse-null-sink"), QStringLiteral("stop"), dir->path()});
            return false;
        }
        const QByteArray out = p.readAllStandardOutput().trimmed();
        if (!out.startsWith("PULSE_SERVER=")) return false;
        outerPulse = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", out.mid(int(qstrlen("PULSE_SERVER="))));
        ownPulse = std::move(dir);
        return true;
    }
};

QTEST_MAIN(CallTest)
#include "test_call.moc"
