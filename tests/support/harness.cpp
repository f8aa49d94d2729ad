/*
 * Runs a host on a manual clock and turns a test's gestures into stage events. The constructors
 * fix what could differ between runs, such as the random seed and the photo folder. Time passes
 * through advance() and frames(), which call settle() between steps while auto-settling is on, so
 * loads take effect before the next event.
 */
#include "harness.h"

#include "app.h"

#ifndef TEST_ASSET_DIR
#define TEST_ASSET_DIR "assets"
#endif

namespace testing {

QString assetDir() {
    // A variable that is set but empty counts as unset, and the built-in path is used.
    const QByteArray env = qgetenv("LEARNING_ASSETS");
    return env.isEmpty() ? QStringLiteral(TEST_ASSET_DIR) : QString::fromLocal8Bit(env);
}

plat::HostSettings testSettings(const QString& assetRoot) {
    plat::HostSettings s = learning::appSettings(assetRoot);
    s.manualClock = true;
    return s;
}

Harness::Harness(const QString& assetRoot) : Harness(testSettings(assetRoot)) {}

Harness::Harness(const plat::HostSettings& settings) : host_(std::make_unique<plat::Host>(settings)) {
    // Later harnesses in the same process rely on the fonts the first one loaded.
    static bool fontsLoaded = false;  // the font database is the process's
    if (!fontsLoaded) {
        host_->loadBundledFonts();
        fontsLoaded = true;
    }
    host_->trace().setEcho(qEnvironmentVariableIsSet("TRACE"));
    host_->random().seed(12345);
    host_->services().photos->setSupported(true);
    host_->services().photos->setFolder(pictures_.path() + QStringLiteral("/Pictures"));
    host_->stage().setCpuArchitecture(QStringLiteral("x86"));
}

Harness::~Harness() = default;

void Harness::press(double x, double y) { host_->stage().press({x, y}); }
void Harness::move(double x, double y) { host_->stage().move({x, y}); }
void Harness::release(double x, double y) { host_->stage().release({x, y}); }

void Harness::tap(double x, double y) {
    press(x, y);
    release(x, y);
}

void Harness::drag(QPointF from, QPointF to, int steps) {
    press(from.x(), from.y());
    // Starts at 1 because the press already happened at `from`: going from 0 to 80 in 8 steps
    // moves to 10, 20 and so on up to 80.
    for (int i = 1; i <= steps; ++i) {
        const QPointF p = from + (to - from) * (double(i) / steps);
        move(p.x(), p.y());
    }
    release(to.x(), to.y());
}

void Harness::keyUp(int keyCode, bool shift) {
    plat::KeyEvent k;
    k.keyCode = keyCode;
    k.shift = shift;
    host_->stage().keyUp(k);
}

int Harness::settle() {
    int n = 0;
    // A delivered load may ask for another, so rounds repeat until one delivers nothing; the cap
    // ends a chain that keeps feeding itself. Posted work runs before that check, so it is
    // delivered even when no load waited.
    for (int round = 0; round < 100; ++round) {
        const int d = host_->assets().deliverAll();
        host_->scheduler().deliverPosted();
        if (d == 0) break;
        n += d;
    }
    return n;
}

void Harness::advance(plat::Ms ms) {
    if (!autoSettle_) {
        host_->scheduler().advance(ms);
        return;
    }
    // Step through the span frame by frame so loads land between events.
    settle();
    const plat::Ms end = host_->scheduler().now() + ms;
    while (host_->scheduler().now() < end) {
        // Stops at the next due event or the end, whichever is sooner: from 100 to 150 with an
        // event due at 116, it runs to 116 and settles there first.
        const plat::Ms next = std::min(end, host_->scheduler().nextDue());
        host_->scheduler().runUntil(next);
        settle();
    }
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) {
        if (autoSettle_) settle();
        host_->scheduler().nextFrame();
    }
    if (autoSettle_) settle();
}

QRgb Harness::pixel(int x, int y) const { return render().pixel(x, y); }

plat::DisplayObject* Harness::hitAt(double x, double y) const { return plat::hitTest(*host_->stage().top(), {x, y}); }

bool shows(const plat::DisplayObject* o) {
    if (!o || !o->isOnStage()) return false;
    // One hidden or fully transparent ancestor is enough to hide the object.
    for (; o; o = o->parent())
        if (!o->visible() || o->alpha() <= 0) return false;
    return true;
}

bool shows(const plat::ObjectPtr& o) { return shows(o.get()); }

}  // namespace testing
