#include "harness.h"

#ifndef TEST_ASSET_DIR
#define TEST_ASSET_DIR "assets"
#endif

namespace testing {

QString assetDir() {
    const QByteArray env = qgetenv("LEARNING_ASSETS");
    return env.isEmpty() ? QStringLiteral(TEST_ASSET_DIR) : QString::fromLocal8Bit(env);
}

Harness::Harness(const QString& assetRoot) {
    plat::resetScheduler();
    plat::assets::setMode(plat::assets::Mode::Manual);
    plat::assets::setRoot(assetRoot);
    static bool fontsLoaded = false;
    if (!fontsLoaded) {
        plat::fonts::loadBundled();
        fontsLoaded = true;
    }
    plat::trace::setEcho(qEnvironmentVariableIsSet("TRACE"));
    plat::trace::clear();
    plat::rnd::seed(12345);
    plat::PhotoLibrary::setSupported(true);
    plat::PhotoLibrary::setFolder(pictures_.path() + QStringLiteral("/Pictures"));
    stage_ = std::make_unique<plat::Stage>();
    stage_->setCpuArchitecture(QStringLiteral("x86"));
    plat::scheduler().setFrameHandler([] { plat::advancePlayingClips(); });
}

Harness::~Harness() {
    plat::assets::dropPending();
    // Close the tree before the stage goes, so nothing outlives it.
    stage_->top()->removeChildren();
    plat::scheduler().setFrameHandler(nullptr);
    plat::resetScheduler();
}

void Harness::press(double x, double y) { stage_->press({x, y}); }
void Harness::move(double x, double y) { stage_->move({x, y}); }
void Harness::release(double x, double y) { stage_->release({x, y}); }

void Harness::tap(double x, double y) {
    press(x, y);
    release(x, y);
}

void Harness::drag(QPointF from, QPointF to, int steps) {
    press(from.x(), from.y());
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
    stage_->keyUp(k);
}

int Harness::settle() {
    int n = 0;
    for (int round = 0; round < 100; ++round) {
        const int d = plat::assets::deliverAll();
        plat::scheduler().deliverPosted();
        if (d == 0) break;
        n += d;
    }
    return n;
}

void Harness::advance(plat::Ms ms) {
    if (!autoSettle_) {
        plat::scheduler().advance(ms);
        return;
    }
    // Step through the span frame by frame so loads land between events.
    settle();
    const plat::Ms end = plat::scheduler().now() + ms;
    while (plat::scheduler().now() < end) {
        const plat::Ms next = std::min(end, plat::scheduler().nextDue());
        plat::scheduler().runUntil(next);
        settle();
    }
}

void Harness::frames(int n) {
    for (int i = 0; i < n; ++i) {
        if (autoSettle_) settle();
        plat::scheduler().nextFrame();
    }
    if (autoSettle_) settle();
}

QRgb Harness::pixel(int x, int y) const { return render().pixel(x, y); }

plat::DisplayObject* Harness::hitAt(double x, double y) const { return plat::hitTest(*stage_->top(), {x, y}); }

bool shows(const plat::DisplayObject* o) {
    if (!o || !o->isOnStage()) return false;
    for (; o; o = o->parent())
        if (!o->visible() || o->alpha() <= 0) return false;
    return true;
}

bool shows(const plat::ObjectPtr& o) { return shows(o.get()); }

}  // namespace testing
