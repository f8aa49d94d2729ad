// Calls between two members in one process over GStreamer's WebRTC stack on
// loopback, with the synthetic camera (320 x 240, 12 fps, JPEG quality 80)
// and microphone (Speex). Prints: acceptance to the first remote picture on
// both sides (median and range over the calls), CPU and memory during a
// call, and the delay of a sound's start from the sender's source to the
// receiver's decoded sound.
#include "../proc_stats.h"
#include "phone.h"

#include "device/video_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace plat::media;

namespace {

// User and system time of the whole process, all threads together. Both members live in this
// process, so the figure can't be split between them; the caller takes the difference of two
// readings.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The tone's switch-on time is taken here and compared with soundOnsetNs, so both have to come
// from the same steady clock.
std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's vector alone. With an even count it gives the upper
// of the two middle values: for 8 values, the fifth.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Has to be set before the application object is made, since that is when Qt picks its
    // platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString missing;
    if (!mediaAvailable(&missing)) {
        std::printf("GStreamer element missing: %s\n", qPrintable(missing));
        return 1;
    }
    // Text that is not a number gives 0, which is raised to one call.
    const int calls = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    Swarm swarm;
    std::vector<std::unique_ptr<Phone>> phones;
    QElapsedTimer wall;
    wall.start();
    qint64 last = 0;
    // One turn of the bench: Qt's events for up to 5 ms, then the swarm's clock moved on by the
    // real time that has passed. It moves at least 1 ms, even if the turn took less.
    auto pump = [&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = wall.elapsed();
        swarm.advance(std::max<qint64>(1, now - last));
        last = now;
    };
    // Keeps pumping until the condition holds or the time is up. A plain sleep would stop both
    // members, so the pauses below are made with a condition that is never true.
    auto waitFor = [&](const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            pump();
            QThread::msleep(1);
        }
        return true;
    };
    // Read before the phones exist, but with Qt already up and the media check done, so those are
    // part of the base figure.
    const double rssBefore = bench::residentKb() / 1024.0;
    for (const char* name : {"alice", "bob"}) {
        auto p = addPhone(swarm, QString::fromLatin1(name), !qEnvironmentVariableIsEmpty("PULSE_SERVER"));
        p->init([](const QString&) { return std::nullopt; }, [](const QString&) {});
        phones.push_back(std::move(p));
    }
    Phone& a = *phones[0];
    Phone& b = *phones[1];
    if (!waitFor([&] { return a.m->known.count("bob") && b.m->known.count("alice"); }, 5000)) {
        std::printf("the members never met\n");
        return 1;
    }
    // A side may have no remote video yet, hence the test of the pointer before its count.
    auto shown = [](Phone& p) { return p.screen->remoteVideo && p.screen->remoteVideo->framesShown() > 0; };

    std::vector<double> firstFrame;
    for (int i = 0; i < calls; ++i) {
        // A request with an id places a call. An empty one accepts it while it rings and ends it
        // once it is running, as the calls below use it.
        a.calls->handleUserRequest(b.m->id());
        if (!waitFor([&] { return b.calls->currentState == CallManager::INCOMING; }, 3000)) break;
        // Started once the callee rings, so the figure leaves out the ringing and covers the
        // acceptance up to the later of the two first pictures.
        QElapsedTimer t;
        t.start();
        b.calls->handleUserRequest(QString());
        if (!waitFor([&] { return shown(a) && shown(b); }, 10000)) {
            std::printf("call %d: no picture\n", i + 1);
            break;
        }
        firstFrame.push_back(double(t.elapsed()));
        a.calls->handleUserRequest(QString());
        // Lets the callee get back to its normal state before the next round calls it again.
        waitFor([&] { return b.calls->currentState == CallManager::NORMAL; }, 3000);
    }
    std::sort(firstFrame.begin(), firstFrame.end());
    if (!firstFrame.empty())
        std::printf("acceptance to the first remote picture on both sides: median %.0f ms, %.0f to %.0f ms over %zu calls\n",
                    median(firstFrame), firstFrame.front(), firstFrame.back(), firstFrame.size());

    // One call held for a while.
    a.calls->handleUserRequest(b.m->id());
    waitFor([&] { return b.calls->currentState == CallManager::INCOMING; }, 3000);
    b.calls->handleUserRequest(QString());
    waitFor([&] { return shown(a) && shown(b); }, 10000);
    // One second to settle, so that the work of setting up the call is not counted in the figures.
    waitFor([] { return false; }, 1000);
    const double cpu0 = cpuSeconds();
    const qint64 t0 = wall.elapsed();
    const auto framesA0 = a.screen->remoteVideo->framesShown(), framesB0 = b.screen->remoteVideo->framesShown();
    waitFor([] { return false; }, 10000);
    // Divides by the time that really passed, since the wait ends a little after its 10 seconds.
    const double seconds = double(wall.elapsed() - t0) / 1000.0;
    // A share of one core, with the threads added up, so it can exceed 1. A value of 0.3 prints as
    // 30 % together and, times 50, as 15 % each.
    const double cpu = (cpuSeconds() - cpu0) / seconds;
    const double fpsA = double(a.screen->remoteVideo->framesShown() - framesA0) / seconds;
    const double fpsB = double(b.screen->remoteVideo->framesShown() - framesB0) / seconds;
    std::printf("during a call: %.1f %% of one core for both members together (%.1f %% each), pictures shown %.1f and %.1f a second (12 sent)\n",
                cpu * 100, cpu * 50, fpsA, fpsB);
    std::printf("memory: %.0f MB before the members, %.0f MB during the call (both members)\n", rssBefore, bench::residentKb() / 1024.0);

    // The sound's delay: the sender's tone off, then on; when does the far
    // side decode its start?
    std::vector<double> delays;
    for (int i = 0; i < 8; ++i) {
        // The 400 ms of silence make the next tone count as a new start of sound.
        a.media->setSyntheticTone(false);
        waitFor([] { return false; }, 400);
        // Taken before the tone goes on, so that its start is later than this and the starts of
        // earlier rounds, which are older, don't pass the test below.
        const std::int64_t on = steadyNs();
        a.media->setSyntheticTone(true);
        if (!waitFor([&] { return GstMediaStreams::stats(*b.screen->recvStream).soundOnsetNs > on; }, 2000)) continue;
        delays.push_back(double(GstMediaStreams::stats(*b.screen->recvStream).soundOnsetNs - on) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty())
        std::printf("sound from the sender's source to the receiver's decoded sound: median %.0f ms, %.0f to %.0f ms (%zu starts)\n",
                    median(delays), delays.front(), delays.back(), delays.size());
    a.calls->handleUserRequest(QString());
    waitFor([&] { return b.calls->currentState == CallManager::NORMAL; }, 3000);
    // Takes the members down while the swarm and the application still exist.
    phones.clear();
    return 0;
}
