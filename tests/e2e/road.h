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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "local_server.h"
#include "xdisplay.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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

}  // namespace road
