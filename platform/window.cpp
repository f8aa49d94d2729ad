#include "window.h"

#include <QNativeGestureEvent>
#include <QPaintEvent>

namespace plat {

StageWindow::StageWindow(Stage& stage)
    : surface_(stage, {[this] { update(); }, [this](const QRect& r) { update(r); },
                       [this](bool full) { full ? showFullScreen() : showNormal(); }}) {}

void StageWindow::paintEvent(QPaintEvent* e) { surface_.paint(this, redirected(nullptr), QPoint(), e->region(), size()); }

void StageWindow::resizeEvent(QResizeEvent*) { surface_.resized(size()); }

bool StageWindow::event(QEvent* e) {
    if (e->type() == QEvent::NativeGesture && surface_.nativeGesture(static_cast<QNativeGestureEvent*>(e))) return true;
    return QRasterWindow::event(e);
}

RealTimeDriver::RealTimeDriver(Scheduler& scheduler) : scheduler_(scheduler) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
    scheduler_.setWakeUp([this] {
        // Inside a pump the next wake-up is worked out at its end.
        if (pumping_) return;
        if (!timer_.isActive() || timer_.remainingTime() > 0) timer_.start(0);
    });
}

RealTimeDriver::~RealTimeDriver() { scheduler_.setWakeUp(nullptr); }

void RealTimeDriver::start() {
    clock_.start();
    pump();
}

void RealTimeDriver::pump() {
    Scheduler& s = scheduler_;
    const Ms now = clock_.elapsed();
    pumping_ = true;
    if (resting_) s.resumeBeat(now);
    s.skipMissedBeats(now);
    s.runUntil(now);
    pumping_ = false;
    // With nothing moving and nothing to repaint the beat rests: the driver
    // sleeps until the next task, or until a post, input or new work wakes
    // it. Once a second it looks again all the same, for a change made where
    // nothing wakes it.
    resting_ = !s.beatWanted();
    const Ms task = s.nextTaskDue();
    const Ms due = resting_ ? (task >= 0 ? task : now + 1000) : s.nextDue();
    const Ms wait = std::max<Ms>(0, due - clock_.elapsed());
    timer_.start(static_cast<int>(std::min<Ms>(wait, 1000)));
}

}  // namespace plat
