// Calls between two processes: each member a process of its own, as on two
// devices, with the real peer network (a rendezvous node on loopback) for the
// call's messages and GStreamer's WebRTC stack for its streams, the synthetic
// camera (320 x 240, 12 fps, JPEG quality 80) and microphone (Speex), and a
// private PulseAudio daemon with a null sink per member as its loudspeaker.
// Prints: acceptance to the first remote picture on each side (median and
// range over the calls), each member's share of one core and its memory
// during a held call (read from /proc by this process, so the members do no
// measuring of their own meanwhile), and the sound's delay from the sender's
// source to the receiver's loudspeaker (the null sink's monitor) and to its
// decoder.
//
//   bench_call_pair [--calls N] [--seconds S]
//
// Everything it starts it stops again by pid.
#include "../proc_stats.h"

#include "callmanager.h"
#include "device/video_display.h"
#include "dhtpeer.h"
#include "events/peerstatusevent.h"
#include "gst_media.h"
#include "host.h"
#include "p2psession.h"
#include "videosession.h"
#include "window.h"
#include "../../tests/support/owned_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace plat::media;

namespace {

// Given both to the rendezvous node, on its command line, and to each member's session, so the
// processes all work with the same one.
const QString kKey = QStringLiteral("0123456789abcdef01234567-0123456789ab");

// The parent reads a member's lines through a pipe, where output would otherwise stay in the
// buffer. Without the flush its waits would run out though the line had been printed.
void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// ---- A member (the child process) ----------------------------------------------------

// Listens to this member's loudspeaker (its null sink's monitor) and keeps
// the steady-clock time of the latest start of sound after silence.
class Loudspeaker {
public:
    bool start() {
        GError* err = nullptr;
        // onSample counts on this format: one channel of floats at 16000 a second. sync=false
        // hands over each buffer as it comes instead of holding it for its play time, and the
        // short buffer times keep the dating close.
        pipe_ = gst_parse_launch("pulsesrc device=nullsink.monitor buffer-time=20000 latency-time=5000 ! audioconvert ! "
                                 "audio/x-raw,format=F32LE,rate=16000,channels=1 ! appsink name=s sync=false",
                                 &err);
        // GStreamer can return a pipeline and an error together; that counts as a failure too. The
        // pipeline is then left to the destructor.
        if (!pipe_ || err) {
            if (err) g_error_free(err);
            return false;
        }
        // The lookup returns a reference of its own, given back once the callbacks are set; the
        // pipeline keeps the element alive.
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipe_), "s");
        GstAppSinkCallbacks cb{};
        cb.new_sample = onSample;
        // The callback gets this object's address and runs on a GStreamer thread, so the object
        // has to stay in place for as long as the pipeline runs.
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, this, nullptr);
        gst_object_unref(sink);
        // The change of state may still be under way on return; only an outright failure gives
        // false.
        return gst_element_set_state(pipe_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }
    ~Loudspeaker() {
        if (pipe_) {
            // Stops the streaming thread before the members that onSample uses go away.
            gst_element_set_state(pipe_, GST_STATE_NULL);
            gst_object_unref(pipe_);
        }
    }
    // Written on the streaming thread and read by the member's timers on the main one, hence
    // atomic. loud_ is used in onSample alone and needs no such care.
    std::atomic<long long> onsetNs{0};

private:
    static GstFlowReturn onSample(GstAppSink* sink, gpointer self) {
        auto* l = static_cast<Loudspeaker*>(self);
        // Read before the sample is pulled, so that the time spent on pulling and mapping does not
        // shift the result.
        const long long now = bench::monotonicNs();
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample) return GST_FLOW_OK;
        GstBuffer* buf = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buf, &map, GST_MAP_READ)) {
            const auto* f = reinterpret_cast<const float*>(map.data);
            const std::size_t n = map.size / sizeof(float);
            // Blocks of 2.5 ms: a start of sound is the first loud block
            // after a run of quiet ones, dated by its place in the buffer
            // (the buffer's last sample was captured just now).
            constexpr std::size_t kBlock = 40;
            // Goes by whole blocks of 40 samples; a shorter rest at the end of a buffer is not
            // looked at.
            for (std::size_t i = 0; i + kBlock <= n; i += kBlock) {
                double e = 0;
                for (std::size_t k = i; k < i + kBlock; ++k) e += double(f[k]) * f[k];
                const double rms = std::sqrt(e / kBlock);
                // Two limits, so that a level wavering around one of them does not count as
                // several starts: sound begins above 0.05 and has to fall below 0.01 before
                // another start can be noted. In between, the state stays as it was.
                if (!l->loud_ && rms > 0.05) {
                    l->loud_ = true;
                    // Counts back from the buffer's end to the block's first sample. With n = 160
                    // and i = 80 there are 80 samples left, which at 16000 a second puts the start
                    // 5 ms before now.
                    l->onsetNs = now - (long long)(n - i) * 1000000000LL / 16000;
                } else if (l->loud_ && rms < 0.01) {
                    l->loud_ = false;
                }
            }
            gst_buffer_unmap(buf, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }
    GstElement* pipe_ = nullptr;
    bool loud_ = false;
};

// Runs one member until it is told to quit or its stdin closes. Commands come in as lines on stdin
// and go to run; the answers leave through say, and the parent waits for their first words, so
// those texts are the protocol between the two processes.
int member(int argc, char** argv, const QString& name, const QString& rendezvous) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    plat::Host host;
    host.trace().setEcho(qEnvironmentVariableIsSet("BENCH_TRACE"));
    // The host's clock in real time, as a window would drive it (no window:
    // nothing is drawn).
    plat::RealTimeDriver driver(host.scheduler());
    driver.start();
    plat::peer::dhtnet::NetOptions net;
    // Keeps the member on loopback and, with discovery in the local network off, leaves the
    // rendezvous node as its way to the other one.
    net.bindAddress = QStringLiteral("127.0.0.1");
    net.lanDiscovery = false;
    host.services().peerGroup = plat::peer::dhtnet::DhtPeerService::forHost(host, net);
    MediaOptions o;
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    auto media = std::make_shared<GstMediaStreams>(host, o);
    // The media, cameras and microphones are put into the host's services before the video session
    // and the call manager are made on that host.
    host.services().media = media;
    host.services().cameras = std::make_shared<GstCameras>(DeviceChoice::Synthetic);
    host.services().microphones = std::make_shared<GstMicrophones>(DeviceChoice::Synthetic);
    auto screen = std::make_shared<VideoSession>(host);
    CallManager calls(host);
    screen->init([](const QString&) { return std::nullopt; }, [](const QString&) {});

    auto user = std::make_shared<UserObject>();
    user->username = name;
    user->realname = name;
    user->deviceType = QStringLiteral("x86");
    P2PSession session(host, rendezvous, kKey);
    QString other;
    const plat::Scope scope = host.scope();
    // The listener is in place before connect is called further down, so the event can't be
    // missed. The group's own listener is added in it, once the session is connected.
    session.listen(P2PSession::CONNECT, scope, [&](const plat::Event&) {
        session.chatGroup->listenFor<PeerStatusEvent>(PeerStatusEvent::USER_ADDED, scope, [&](const PeerStatusEvent& e) {
            // Keeps the first member that is not this one and ignores later ones. Its id is what
            // the "call" command dials.
            if (!e.info() || !other.isEmpty() || e.info()->id == user->id) return;
            other = e.info()->id;
            say(QStringLiteral("met ") + other);
        });
        say(QStringLiteral("id ") + user->id);
    });
    session.connect(user);
    calls.init(&session, screen.get());

    // Waits for the first remote picture of a call, then rests: nothing of
    // this process polls while a call is held.
    QTimer firstFrame;
    // The picture's time is only as fine as this interval, about 2 ms.
    firstFrame.setInterval(2);
    QObject::connect(&firstFrame, &QTimer::timeout, [&] {
        if (screen->remoteVideo && screen->remoteVideo->framesShown() > 0) {
            firstFrame.stop();
            // The parent subtracts the callee's acceptance time from this, also for the caller, so
            // the clock has to be one that both processes share.
            say(QStringLiteral("shown %1").arg(bench::monotonicNs()));
        }
    });
    // Starts empty, so a first state that is not empty is reported although nothing has changed.
    // The parent steps over such an early line, since it then waits for lines that come later.
    QString lastState;
    QTimer state;
    // The state is polled, so one that lasted less than a tick could pass unreported.
    state.setInterval(5);
    QObject::connect(&state, &QTimer::timeout, [&] {
        if (calls.currentState == lastState) return;
        lastState = calls.currentState;
        if (qEnvironmentVariableIsSet("BENCH_TRACE")) say(QStringLiteral("state ") + lastState);
        if (calls.currentState == CallManager::INCOMING) say(QStringLiteral("incoming"));
        // The search for the first picture begins when the call becomes active and stops itself on
        // success, so it runs once for each call.
        if (calls.currentState == CallManager::ACTIVE) firstFrame.start();
        if (calls.currentState == CallManager::NORMAL) say(QStringLiteral("ended"));
    });
    state.start();

    Loudspeaker speaker;
    QTimer heard;
    long long toneOn = 0;
    heard.setInterval(5);
    QObject::connect(&heard, &QTimer::timeout, [&] {
        // Without a stream the time is 0, which is never later than toneOn, so the timer just goes
        // on waiting.
        const long long decoded = screen->recvStream ? GstMediaStreams::stats(*screen->recvStream).soundOnsetNs : 0;
        const long long out = speaker.onsetNs;
        // Waits until both the loudspeaker and the decoder have a start later than toneOn, then
        // reports the two in one line, the loudspeaker's first.
        if (out > toneOn && decoded > toneOn) {
            heard.stop();
            say(QStringLiteral("heard %1 %2").arg(out).arg(decoded));
        }
    });

    auto run = [&](const QString& cmd) {
        if (cmd == QLatin1String("call")) {
            calls.handleUserRequest(other);
        } else if (cmd == QLatin1String("accept")) {
            // The time is taken before the request, so that the work of accepting is part of the
            // measured delay.
            say(QStringLiteral("accepted %1").arg(bench::monotonicNs()));
            calls.handleUserRequest(QString());
        } else if (cmd == QLatin1String("end")) {
            calls.handleUserRequest(QString());
        } else if (cmd == QLatin1String("rest")) {
            // While this timer rests, neither "incoming" nor "ended" is said; "wake" has to come
            // before anyone waits for them.
            state.stop();  // the held call: no timer of the bench's own
        } else if (cmd == QLatin1String("listen")) {
            say(speaker.start() ? QStringLiteral("listening") : QStringLiteral("no loudspeaker"));
        } else if (cmd == QLatin1String("wake")) {
            state.start();
        } else if (cmd == QLatin1String("toneoff")) {
            // Has to be tested before the branch below, whose test for the beginning "tone" would
            // match "toneoff" as well.
            media->setSyntheticTone(false);
        } else if (cmd.startsWith(QLatin1String("tone"))) {  // "tone": on, and the time it went on
            toneOn = bench::monotonicNs();
            media->setSyntheticTone(true);
            say(QStringLiteral("toneon %1").arg(toneOn));
        } else if (cmd == QLatin1String("why")) {
            const PlayStats st = screen->recvStream ? GstMediaStreams::stats(*screen->recvStream) : PlayStats{};
            say(QStringLiteral("why out %1 decoded %2 since %3 samples %4 level %5")
                    .arg(speaker.onsetNs.load()).arg(st.soundOnsetNs).arg(toneOn).arg(st.audioSamples).arg(st.level));
        } else if (cmd == QLatin1String("hear")) {
            // The callee does not know when the caller's tone goes on, so it takes the moment of
            // this command as its limit: older starts of sound don't count. The 1 makes a start in
            // this very nanosecond still pass the strict comparison.
            toneOn = bench::monotonicNs() - 1;
            heard.start();
        } else if (cmd == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    };
    // Commands come a line each on stdin, sometimes several at once.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input means that the parent has gone or closed its side. The notifier is switched
        // off because a closed pipe stays readable and would fire again and again.
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, int(n));
        for (int nl; (nl = pending.indexOf('\n')) >= 0;) {
            const QString cmd = QString::fromLatin1(pending.left(nl)).trimmed();
            // The line is taken out before it is run, so that pending holds only what is still to
            // be done.
            pending.remove(0, nl + 1);
            run(cmd);
        }
    });
    const int rc = app.exec();
    // A call still up when the loop ends is hung up while the session and the streams exist.
    if (calls.currentState != CallManager::NORMAL) calls.handleUserRequest(QString());
    return rc;
}

// ---- The bench (the parent process) ----------------------------------------------

struct Child {
    QProcess p;
    // Keeps each line the member has said. The read positions are indexes into this list, so lines
    // may be added but not removed.
    QStringList lines;
    QString name;
    QTemporaryDir pulse;
    // Set once the daemon is known to run, so stop leaves alone one that never started and does
    // not stop it twice.
    bool pulseUp = false;

    // Takes complete lines only; half a line stays with the process until its end arrives.
    void read() {
        while (p.canReadLine()) lines << QString::fromUtf8(p.readLine()).trimmed();
    }
    // The first line since `from` that starts with `prefix`, waiting up to `ms`.
    QString await(const QString& prefix, int ms, int* from) {
        // The lines already read are searched first, so an answer that came early is found at
        // once. A match moves the position just past it and skips the lines before it. When the
        // time is up or the member has ended, the result is empty and the position stays where it
        // was.
        QElapsedTimer t;
        t.start();
        for (;;) {
            read();
            for (int i = *from; i < lines.size(); ++i)
                if (lines[i].startsWith(prefix)) {
                    *from = i + 1;
                    return lines[i];
                }
            if (t.elapsed() > ms || p.state() == QProcess::NotRunning) return {};
            // The parent runs no event loop, so it is this wait that takes in the child's output.
            // It returns as soon as something comes, or after 20 ms.
            p.waitForReadyRead(20);
        }
    }
    void send(const char* cmd) {
        p.write(cmd);
        p.write("\n");
        // For the same reason the command has to be pushed out here; otherwise it could sit in the
        // process's write buffer.
        p.waitForBytesWritten(1000);
    }
    // Ends the member in steps: a "quit" with 5 seconds to act, then SIGTERM with 3, then SIGKILL.
    // Its sound daemon is stopped after it, so the member never loses its loudspeaker while
    // running.
    void stop(const QString& tools) {
        if (p.state() != QProcess::NotRunning) {
            send("quit");
            if (!p.waitForFinished(5000)) {
                ::kill(pid_t(p.processId()), SIGTERM);
                if (!p.waitForFinished(3000)) {
                    ::kill(pid_t(p.processId()), SIGKILL);
                    p.waitForFinished(3000);
                }
            }
        }
        if (pulseUp) QProcess::execute(QStringLiteral("bash"), {tools + QStringLiteral("/pulse-null-sink"), QStringLiteral("stop"), pulse.path()});
        pulseUp = false;
    }
};

// The processor time a member has used so far, or 0 if its entry can't be read. Reading it from
// outside costs the member nothing.
double cpuSeconds(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray s = f.readAll();
    // The command's name stands in brackets and may hold spaces, so splitting starts behind the
    // last bracket. The first field is then the state, number 3 of the line, which makes fields 11
    // and 12 numbers 14 and 15: user and system time.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    // Both are in clock ticks: at 100 ticks a second, 250 of them are 2.5 seconds.
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK)) : 0;
}

// An even count gives the upper middle value, so with 8 tone starts it is the fifth smallest; an
// empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints a line of figures with their count in brackets. The empty case returns early because
// front and back need at least one value.
void range(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("%s: no figures\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%s: median %.0f ms, %.0f to %.0f ms (%zu)\n", what, median(v), v.front(), v.back(), v.size());
}

// Runs the whole bench: the rendezvous node, a sound daemon and a member for each side, then the
// series of calls, the held call and the sound's delay. Once the node is up, the ways out go
// through finish, which stops all of them.
int runBench(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int calls = 7, seconds = 10;
    const QStringList args = app.arguments();
    // Looks at pairs, so an option in last place without a value is ignored. A value that is not a
    // number becomes 0 and is raised to the minimum of 1 call or 2 seconds.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--calls")) calls = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--seconds")) seconds = std::max(2, args[i + 1].toInt());
    }
    const QString tools = QStringLiteral(TOOLS_DIR);
    QProcess rendezvous;
    // Port 0 lets the system choose a free one, so the real address is known only from what the
    // node prints.
    rendezvous.start(QStringLiteral(RENDEZVOUS_BIN), {"--port", "0", "--bind", "127.0.0.1", "--key", kKey});
    if (!rendezvous.waitForStarted(5000) || !rendezvous.waitForReadyRead(15000)) {
        std::printf("the rendezvous node did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(rendezvous.readLine()).trimmed();
    // The last word of the node's first line is taken as its address; the words before it don't
    // matter.
    const QString url = QStringLiteral("rtmfp://") + line.section(QLatin1Char(' '), -1) + QLatin1Char('/');

    Child a, b;
    a.name = QStringLiteral("alice");
    b.name = QStringLiteral("bob");
    int ra = 0, rb = 0;  // read positions
    // Stops the members while the node is still there, then the node itself, and hands rc back so
    // that a caller can end with one return.
    auto finish = [&](int rc) {
        a.stop(tools);
        b.stop(tools);
        rendezvous.terminate();
        if (!rendezvous.waitForFinished(5000)) rendezvous.kill();
        return rc;
    };
    for (Child* c : {&a, &b}) {
        QProcess pulse;
        pulse.start(QStringLiteral("bash"), {tools + QStringLiteral("/pulse-null-sink"), QStringLiteral("start"), c->pulse.path()});
        // The script is expected to end by itself after printing where its daemon listens.
        pulse.waitForFinished(20000);
        const QByteArray env = pulse.readAllStandardOutput().trimmed();
        if (pulse.exitCode() != 0 || !env.startsWith("PULSE_SERVER=")) {
            std::printf("no PulseAudio null sink (tools/pulse-null-sink)\n");
            return finish(1);
        }
        c->pulseUp = true;
        // Each member gets an environment of its own with its own daemon in it, which is why both
        // can listen to a sink of the same name.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The 13 characters cut off are "PULSE_SERVER=", checked above.
        e.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(env.mid(13)));
        c->p.setProcessEnvironment(e);
        // The member's errors go straight to the terminal, while its stdout stays a pipe for the
        // answers that await reads.
        c->p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        testsupport::endsWithUs(c->p);
        // Starts this same program again; main sees "--member" and runs the other half.
        c->p.start(QCoreApplication::applicationFilePath(), {"--member", c->name, "--rendezvous", url});
    }
    if (a.await(QStringLiteral("met "), 30000, &ra).isEmpty() || b.await(QStringLiteral("met "), 30000, &rb).isEmpty()) {
        std::printf("the members never met (rendezvous %s)\n", qPrintable(url));
        for (Child* c : {&a, &b}) std::printf("%s said: %s\n", qPrintable(c->name), qPrintable(c->lines.join(QStringLiteral(" | "))));
        return finish(1);
    }
    // The second word of an answer: "shown 1200" gives 1200.
    auto ns = [](const QString& l) { return l.section(QLatin1Char(' '), 1, 1).toLongLong(); };

    std::vector<double> firstA, firstB;
    for (int i = 0; i < calls; ++i) {
        a.send("call");
        if (b.await(QStringLiteral("incoming"), 5000, &rb).isEmpty()) {
            std::printf("call %d: never rang\n", i + 1);
            for (Child* c : {&a, &b}) std::printf("%s said: %s\n", qPrintable(c->name), qPrintable(c->lines.join(QStringLiteral(" | "))));
            break;
        }
        b.send("accept");
        // The callee says "accepted" before "shown", so its lines are awaited in that order.
        // Waiting for one side after the other does not distort the figures, as the times are in
        // the lines themselves.
        const QString accepted = b.await(QStringLiteral("accepted "), 5000, &rb);
        const QString shownA = a.await(QStringLiteral("shown "), 10000, &ra);
        const QString shownB = b.await(QStringLiteral("shown "), 10000, &rb);
        if (accepted.isEmpty() || shownA.isEmpty() || shownB.isEmpty()) {
            std::printf("call %d: no picture\n", i + 1);
            break;
        }
        // Both figures count from the callee's acceptance, so the caller's includes the way of
        // that acceptance to it.
        firstA.push_back(double(ns(shownA) - ns(accepted)) / 1e6);
        firstB.push_back(double(ns(shownB) - ns(accepted)) / 1e6);
        a.send("end");
        // Both sides have to report the end before the next round, or the caller might dial while
        // the other is still hanging up.
        a.await(QStringLiteral("ended"), 5000, &ra);
        b.await(QStringLiteral("ended"), 5000, &rb);
        QThread::msleep(300);
    }
    range("acceptance to the first remote picture at the caller", firstA);
    range("acceptance to the first remote picture at the callee", firstB);

    // A held call: the members rest, this process reads their CPU time.
    a.send("call");
    b.await(QStringLiteral("incoming"), 5000, &rb);
    b.send("accept");
    a.await(QStringLiteral("shown "), 10000, &ra);
    b.await(QStringLiteral("shown "), 10000, &rb);
    // Sent after both have shown a picture, when the search for the first picture has stopped too,
    // so no timer of the bench runs in the members during the measurement.
    a.send("rest");
    b.send("rest");
    // Two seconds for the start of the call to die down before the first reading.
    QThread::sleep(2);
    const double a0 = cpuSeconds(a.p.processId()), b0 = cpuSeconds(b.p.processId());
    const long long t0 = bench::monotonicNs();
    QThread::sleep(seconds);
    const double wall = double(bench::monotonicNs() - t0) / 1e9;
    // The processor time used, divided by the time that really passed: 1.5 seconds over 10 are 15
    // % of one core.
    const double cpuA = (cpuSeconds(a.p.processId()) - a0) / wall, cpuB = (cpuSeconds(b.p.processId()) - b0) / wall;
    std::printf("during a call (%.0f s): caller %.1f %% of one core, callee %.1f %%; resident memory %.0f and %.0f MB\n", wall,
                cpuA * 100, cpuB * 100, bench::residentKb(a.p.processId()) / 1024.0, bench::residentKb(b.p.processId()) / 1024.0);

    // The sound's delay: the caller's tone off, then on; when does the
    // callee's loudspeaker play its start, and when did its decoder have it?
    b.send("listen");
    if (b.await(QStringLiteral("listening"), 5000, &rb).isEmpty()) std::printf("the callee's loudspeaker can't be heard\n");
    std::vector<double> toSpeaker, toDecoder;
    for (int i = 0; i < 8; ++i) {
        a.send("toneoff");
        // Long enough for the silence to reach the callee's loudspeaker; it has to fall quiet
        // before it can note a new start.
        QThread::msleep(500);
        b.send("hear");
        // Gives the callee time to take its limit before the tone begins. If "hear" were handled
        // after the sound had arrived, that start would count as an old one.
        QThread::msleep(20);
        a.send("tone");
        const QString on = a.await(QStringLiteral("toneon "), 3000, &ra);
        const QString heard = b.await(QStringLiteral("heard "), 3000, &rb);
        // A round without both answers is left out of the figures, so the printed count may be
        // below 8.
        if (on.isEmpty() || heard.isEmpty()) {
            if (qEnvironmentVariableIsSet("BENCH_TRACE")) {
                b.send("why");
                std::printf("%s\n", qPrintable(b.await(QStringLiteral("why"), 2000, &rb)));
            }
            continue;
        }
        toSpeaker.push_back(double(ns(heard) - ns(on)) / 1e6);
        // The third word of "heard" is the decoder's time, the second the loudspeaker's; both
        // count from the moment the caller's tone went on.
        toDecoder.push_back(double(heard.section(QLatin1Char(' '), 2, 2).toLongLong() - ns(on)) / 1e6);
    }
    range("sound from the caller's source to the callee's loudspeaker", toSpeaker);
    range("sound from the caller's source to the callee's decoder", toDecoder);
    // The state timers have been resting since the held call began; without this the "ended"
    // awaited below would not be said.
    a.send("wake");
    b.send("wake");
    a.send("end");
    a.await(QStringLiteral("ended"), 5000, &ra);
    return finish(0);
}

}  // namespace

int main(int argc, char** argv) {
    // With "--member" and a name the process is a member; otherwise it is the bench. The
    // rendezvous address is looked for separately, so the two options may come in either order.
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--member") == 0) {
            QString rendezvous;
            for (int k = 1; k + 1 < argc; ++k)
                if (qstrcmp(argv[k], "--rendezvous") == 0) rendezvous = QString::fromUtf8(argv[k + 1]);
            // Only the members use GStreamer, so the bench's own process does not start it.
            gst_init(nullptr, nullptr);
            return member(argc, argv, QString::fromUtf8(argv[i + 1]), rendezvous);
        }
    return runBench(argc, argv);
}
