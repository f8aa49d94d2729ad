#include "window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace plat {

StageWindow::StageWindow(Stage& stage) : stage_(stage) {
    stage_.setInDesktopWindow(true);
    stage_.onDisplayStateChange([this] {
        if (stage_.displayState() == DisplayState::FullScreen)
            showFullScreen();
        else
            showNormal();
    });
}

void StageWindow::frame() {
    QRectF damage;
    if (stage_.takeDamage(&damage)) {
        update();
    } else if (!damage.isEmpty()) {
        // Only what changed, with room for antialiased edges.
        update(stage_.viewTransform().mapRect(damage).toAlignedRect().adjusted(-3, -3, 3, 3));
    }
}

void StageWindow::paintEvent(QPaintEvent* e) {
    if (beforePaint_) beforePaint_();
    {
        QPainter p(this);
        p.setClipRegion(e->region());
        stage_.render(p, size());
    }
    stage_.notePainted();
    if (afterPaint_) afterPaint_();
}

void StageWindow::resizeEvent(QResizeEvent*) {
    stage_.setOutputSize(size());
    update();
}

QPointF StageWindow::toDesign(QPointF p) const { return stage_.viewTransform().inverted().map(p); }

void StageWindow::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    stage_.press(toDesign(e->position()));
}

void StageWindow::mouseMoveEvent(QMouseEvent* e) { stage_.move(toDesign(e->position())); }

void StageWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    stage_.release(toDesign(e->position()));
}

void StageWindow::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    KeyEvent k;
    const int key = e->key();
    k.keyCode = (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) ? QChar(key).toUpper().unicode() : key;
    k.shift = e->modifiers() & Qt::ShiftModifier;
    k.text = e->text();
    stage_.keyUp(k);
}

RealTimeDriver::RealTimeDriver(Scheduler& scheduler) : scheduler_(scheduler) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { pump(); });
    scheduler_.setWakeUp([this] {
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
    s.skipMissedBeats(now);
    s.runUntil(now);
    const Ms wait = std::max<Ms>(0, s.nextDue() - clock_.elapsed());
    timer_.start(static_cast<int>(std::min<Ms>(wait, 1000)));
}

}  // namespace plat
