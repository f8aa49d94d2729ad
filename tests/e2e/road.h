// What the end-to-end tests start and drive: real processes (the web
// services, the rendezvous node, a session bus with its keyring, Xvfb, the
// apps), each stopped again by its pid; screenshots of the display, kept in
// the build folder; pointer and keys through xdotool. Waits are on wall time
// (these are real processes), always bounded.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "local_server.h"
#include "owned_process.h"
#include "xdisplay.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace road {

inline QString sourceDir() { return QStringLiteral(SOURCE_DIR); }
inline QString buildDir() { return QStringLiteral(BUILD_DIR); }

// What a test needs that this machine may lack; empty when all is there.
inline QString missingTools(const QStringList& tools) {
    QStringList missing;
    for (const QString& t : tools)
        if (QStandardPaths::findExecutable(t).isEmpty()) missing << t;
    return missing.join(QStringLiteral(", "));
}

// Why a road can't run here, empty when it can: the web engine's Chromium is
// not built for the sanitizers (and far too slow under them), and the tools
// that stand in for a person and their desktop must be there.
inline QString whyNotHere() {
#ifdef UNDER_SANITIZERS
    return QStringLiteral("sanitizer build: the web engine runs in the plain build only");
#else
    const QString missing = missingTools({"Xvfb", "xdotool", "import", "dbus-daemon", "gnome-keyring-daemon"});
    return missing.isEmpty() ? QString() : QStringLiteral("missing: ") + missing;
#endif
}

// What a file holds so far (an app's log while it runs); empty when it can't
// be read.
inline QString textOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Polls `ready` every 100 ms for up to `ms`: most conditions here take a
// screenshot or read a log, which is not worth doing more often.
inline bool waitFor(const std::function<bool()>& ready, int ms) { return testsupport::waitFor(ready, ms, 100); }

inline void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();  // SIGTERM to its pid
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// Output of a short tool run; empty when it fails.
inline QByteArray run(const QString& program, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                      int ms = 20000) {
    QProcess p;
    p.setProcessEnvironment(env);
    testsupport::endsWithUs(p);
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        stop(p);
        return {};
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// A person's own corner of the machine: HOME and the XDG folders under one
// folder, a session bus and an unlocked keyring of its own
// (tools/keyring-session).
class Person {
public:
    explicit Person(const QString& dir) : dir_(dir) {
        QDir().mkpath(dir);
        const QByteArray out = run(QStringLiteral("bash"),
                                   {sourceDir() + QStringLiteral("/tools/keyring-session"), QStringLiteral("start"), dir});
        env = QProcessEnvironment::systemEnvironment();
        for (const QByteArray& line : out.split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0) env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        ok_ = env.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")) && out.contains("XDG_CONFIG_HOME=");
    }
    ~Person() { run(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/tools/keyring-session"), QStringLiteral("stop"), dir_}); }
    bool ok() const { return ok_; }
    QString configHome() const { return env.value(QStringLiteral("XDG_CONFIG_HOME")); }
    QProcessEnvironment env;

private:
    QString dir_;
    bool ok_ = false;
};

// An X display of its own, with what a person does on it.
class Display : public testsupport::XvfbDisplay {
public:
    explicit Display(const QString& size = QStringLiteral("1024x768x24")) : XvfbDisplay(size) {}
    QProcessEnvironment env(QProcessEnvironment base) const {
        base.insert(QStringLiteral("DISPLAY"), name);
        base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return base;
    }
    // The whole screen now.
    QImage shot() const {
        QProcessEnvironment e = env(QProcessEnvironment::systemEnvironment());
        return QImage::fromData(run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")}, e),
                                "PNG");
    }
    // A shot kept as build/e2e-shots/<test>/<step>.png.
    QImage keep(const QString& test, const QString& step) const {
        const QImage img = shot();
        const QString dir = buildDir() + QStringLiteral("/e2e-shots/") + test;
        QDir().mkpath(dir);
        img.save(dir + QLatin1Char('/') + step + QStringLiteral(".png"));
        return img;
    }
    bool click(QPoint at) const {
        QProcessEnvironment e = env(QProcessEnvironment::systemEnvironment());
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                            QStringLiteral("click"), QStringLiteral("1")});
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    // Key names as xdotool knows them ("Tab", "Down", "Return").
    bool keys(const QStringList& names) const {
        QProcessEnvironment e = env(QProcessEnvironment::systemEnvironment());
        QProcess p;
        p.setProcessEnvironment(e);
        p.start(QStringLiteral("xdotool"), QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")} + names);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    bool windowNamed(const QString& title) const {
        QProcessEnvironment e = env(QProcessEnvironment::systemEnvironment());
        return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')}, e)
                    .trimmed()
                    .isEmpty();
    }
};

// The local web services, with what they write in `runDir`/server.log.
class Server {
public:
    explicit Server(const QString& runDir, const QStringList& args = {}) {
        QDir().mkpath(runDir);
        if (server_.start(buildDir() + QStringLiteral("/bin/server"), args, runDir + QStringLiteral("/server.log")))
            port = server_.port;
    }
    bool ok() const { return port > 0; }
    QString url() const { return server_.base(); }
    int port = 0;

private:
    testsupport::LocalServer server_;
};

// A sound server of its own (tools/pulse-null-sink): a private PulseAudio
// daemon whose default sink is a null sink, so that what an app plays can be
// recorded from the sink's monitor.
class Sound {
public:
    explicit Sound(const QString& dir) : dir_(dir) {
        QDir().mkpath(dir);
        const QByteArray out =
            run(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/tools/pulse-null-sink"), QStringLiteral("start"), dir});
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("PULSE_SERVER=")) server = QString::fromUtf8(line.mid(13));
    }
    ~Sound() { run(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/tools/pulse-null-sink"), QStringLiteral("stop"), dir_}); }
    bool ok() const { return !server.isEmpty(); }
    QProcessEnvironment env(QProcessEnvironment base) const {
        if (ok()) base.insert(QStringLiteral("PULSE_SERVER"), server);
        return base;
    }
    // Starts recording what the sink plays: mono 32-bit floats at `rate`.
    std::unique_ptr<QProcess> record(int rate) const {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env(QProcessEnvironment::systemEnvironment()));
        testsupport::endsWithUs(*p);
        p->start(QStringLiteral("parec"), {QStringLiteral("--device=nullsink.monitor"), QStringLiteral("--raw"),
                                           QStringLiteral("--format=float32le"), QStringLiteral("--channels=1"),
                                           QStringLiteral("--rate=") + QString::number(rate), QStringLiteral("--latency-msec=50")});
        return p;
    }
    QString server;

private:
    QString dir_;
};

// The share of a block's energy that lies at `freq` (Goertzel): about 1 for a
// pure tone at that frequency, about 1/k for one of k equal tones.
inline double toneShare(const float* s, int n, double freq, double rate) {
    const double c = 2 * std::cos(2 * M_PI * freq / rate);
    double s1 = 0, s2 = 0, energy = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = s[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(s[i]) * s[i];
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return energy > 0 ? power / (energy * n / 2) : 0;
}

// Pixels of `img` within `tolerance` of `c` (each channel), and their centre.
struct Patch {
    int count = 0;
    QPoint centre;
};
inline Patch findColour(const QImage& img, QColor c, int tolerance = 6, QRect within = {}) {
    Patch p;
    if (img.isNull()) return p;
    const QRect r = within.isNull() ? img.rect() : within.intersected(img.rect());
    qint64 sx = 0, sy = 0;
    const QImage im = img.convertToFormat(QImage::Format_RGB32);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(im.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb v = line[x];
            if (std::abs(qRed(v) - c.red()) <= tolerance && std::abs(qGreen(v) - c.green()) <= tolerance &&
                std::abs(qBlue(v) - c.blue()) <= tolerance) {
                ++p.count;
                sx += x;
                sy += y;
            }
        }
    }
    if (p.count) p.centre = QPoint(int(sx / p.count), int(sy / p.count));
    return p;
}

// The peer map's screens as a person sees them, by their colours.
const QColor kSignInPage(0xea, 0xf6, 0xff);  // the local sign-in page's background
const QColor kAllow(0x1d, 0x9b, 0xf0);       // its Allow button
// The card's call button by state: "CALL", "ANSWER", "END".
const QColor kCallFace(0x1f, 0xb3, 0x5e), kAnswerFace(0xff, 0x8a, 0x1f), kEndFace(0xe8, 0x3a, 0x3a);

// The start screen's white panel in the middle of the window.
inline bool startPanelShows(const QImage& img) {
    const QRect middle(img.width() / 2 - 200, img.height() / 2 - 130, 400, 260);
    return findColour(img, Qt::white, 3, middle).count > 40000;
}

// The start screen's pill button: the largest patch of its green or blue
// face.
inline QRect buttonRect(const QImage& img) {
    for (const QColor c : {QColor(0x3c, 0xc0, 0x4a), QColor(0x2f, 0x8f, 0xff)}) {
        const Patch patch = findColour(img, c, 10);
        if (patch.count > 1500) return QRect(patch.centre - QPoint(5, 5), QSize(10, 10));
    }
    return {};
}

// The start screen's sign-in button: it shows once the place is known. It is
// the only thing that changes there; tap where the start screen has it (the
// middle of its lower half) once the place name has had time to come. Then
// the local sign-in page: `user` (0 to 2) is the line of the user to pick
// there, before Allow. `keep` is given each step's name to keep a shot.
inline bool signIn(const Display& d, int user, const std::function<void(const QString&)>& keep) {
    QImage before;
    if (!waitFor([&] {
            before = d.shot();
            return !before.isNull() && findColour(before, QColor(0x4f, 0xc0, 0xf5), 12).count > 1000;
        }, 30000))
        return false;
    QTest::qWait(3000);  // the place name, and with it the button
    keep(QStringLiteral("1-start"));
    const QRect button = buttonRect(d.shot());
    if (button.isNull()) return false;
    d.click(button.center());
    Patch allow;
    QImage page;
    if (!waitFor([&] {
            page = d.shot();
            allow = findColour(page, kAllow, 4);
            return findColour(page, kSignInPage, 2).count > 200000 && allow.count > 1000;
        }, 20000)) {
        keep(QStringLiteral("2-no-signin-page"));
        return false;
    }
    // Another user than the first: a tap on that user's line. The page is
    // the server's own: its three lines stand 31 px apart, the last 55 px
    // above the middle of Allow.
    if (user > 0) {
        d.click(allow.centre + QPoint(40, -55 - 31 * (2 - user)));
        QTest::qWait(300);
    }
    keep(QStringLiteral("2-signin"));
    d.click(allow.centre);
    return true;
}

// The largest patch of a card's call button face, once it stands still (two
// shots a moment apart put it at the same place).
inline bool waitForButton(const Display& d, QColor face, QPoint& at, int ms) {
    QPoint last(-100, -100);
    return waitFor([&] {
        const QImage img = d.shot();
        Patch patch = findColour(img, face, 8);
        if (patch.count < 1500) return false;
        // The front card is the lowest: its button's face, without what
        // shows of a card behind it.
        patch = findColour(img, face, 8, QRect(0, patch.centre.y() - 10, img.width(), 40));
        if (patch.count < 1000) return false;
        const bool still = (patch.centre - last).manhattanLength() <= 2;
        last = at = patch.centre;
        return still;
    }, ms);
}

// The members a peer map's trace shows as cards: the map screen traces each
// card's marker.
inline QSet<QString> markerIds(const QString& log) {
    static const QRegularExpression marker(QStringLiteral("^createMarker: (\\S+)$"), QRegularExpression::MultilineOption);
    QSet<QString> ids;
    for (auto it = marker.globalMatch(log); it.hasNext();) ids.insert(it.next().captured(1));
    return ids;
}

// Whether the test runs in the network of its own that enterOwnNetwork made.
inline bool inOwnNetwork() { return qEnvironmentVariable("PEER_MAP_ROAD_NETNS") == QLatin1String("1"); }

// Runs the test again inside a network namespace of its own, with only its
// loopback (and multicast routed there), so that the members' local-network
// announcements stay on this test's loopback; where a mount namespace can be
// had too, with a folder of X socket files of its own (the socket files are
// shared between network namespaces, the abstract sockets are not: an Xvfb
// outside could pick the same display number and take the socket file).
// Returns only where no namespace can be had (or inside it): the test then
// sees PEER_MAP_ROAD_NETNS unset or "0", or "1" inside.
inline void enterOwnNetwork(int argc, char** argv) {
    if (!qEnvironmentVariable("PEER_MAP_ROAD_NETNS").isEmpty() || QStandardPaths::findExecutable("unshare").isEmpty() ||
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("true")}) != 0)
        return;
    qputenv("PEER_MAP_ROAD_NETNS", "1");
    const bool mounts =
        QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("true")}) == 0;
    std::vector<char*> args{const_cast<char*>("unshare"), const_cast<char*>("--net")};
    if (mounts) args.push_back(const_cast<char*>("--mount"));
    for (const char* a : {"sh", "-c",
                          "if [ -n \"$PEER_MAP_ROAD_MOUNTS\" ]; then mkdir -p /tmp/.X11-unix && "
                          "mount -t tmpfs -o mode=1777 road-x11 /tmp/.X11-unix || true; fi; "
                          "ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec \"$0\" \"$@\""})
        args.push_back(const_cast<char*>(a));
    if (mounts) qputenv("PEER_MAP_ROAD_MOUNTS", "1");
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("unshare", args.data());
    qputenv("PEER_MAP_ROAD_NETNS", "0");  // exec failed: the test skips
}

}  // namespace road
