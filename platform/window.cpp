#include "window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QThreadPool>
#include <QTouchEvent>
#include <QWheelEvent>

#include <condition_variable>
#include <mutex>

namespace plat {

StageWindow::StageWindow(Stage& stage) : stage_(stage) {
    stage_.setInDesktopWindow(true);
    inputPaint_.setSingleShot(true);
    inputPaint_.setTimerType(Qt::PreciseTimer);
    connect(&inputPaint_, &QTimer::timeout, this, [this] { frame(); });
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

namespace {
// Between two paints for input at least this long: the window system's own
// wait before a paint and the paint itself still fit into one refresh of a
// 60 Hz display, and a mouse reporting faster adds no paints.
constexpr qint64 kInputPaintGapMs = 10;
}  // namespace

// What input changed (a stroke, a dragged piece, a pressed button) is painted
// at the display's pace, not at the next frame beat.
void StageWindow::showInput() {
    const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kInputPaintGapMs;
    if (since >= kInputPaintGapMs)
        frame();
    else if (!inputPaint_.isActive())
        inputPaint_.start(int(kInputPaintGapMs - since));
}

// Qt's raster engine cuts every fill taller than about a hundred lines into
// slices for the global thread pool and waits for them, unless it already
// runs on one of that pool's threads. For the few hundred lines that a frame
// repaints, waking and putting to sleep those threads costs far more than the
// filling (it was most of the moving owl's CPU): the stage is painted on one
// pooled thread instead, one hand-off per paint, while this thread waits, so
// the one-thread rule of the app still holds.
void StageWindow::paintEvent(QPaintEvent* e) {
    sincePaint_.start();
    if (beforePaint_) beforePaint_();
    const QRegion region = e->region();
    const QSize area = size();
    auto paint = [&](QPaintDevice* device) {
        QPainter p(device);
        p.setClipRegion(region);
        stage_.render(p, area);
    };
    if (QPaintDevice* device = redirected(nullptr)) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->reserveThread();
        pool->startOnReservedThread([&] {
            paint(device);
            std::lock_guard lock(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    } else {
        paint(this);
    }
    stage_.notePainted();
    if (afterPaint_) afterPaint_();
}

void StageWindow::resizeEvent(QResizeEvent*) {
    stage_.setOutputSize(size());
    update();
}

QPointF StageWindow::toDesign(QPointF p) const { return stage_.viewTransform().inverted().map(p); }

namespace {
// Touches reach the stage as touches; a mouse event that the window system
// made up from one would press a second time.
bool fromTouch(const QMouseEvent* e) { return e->source() == Qt::MouseEventSynthesizedBySystem; }

KeyEvent keyOf(const QKeyEvent* e) {
    KeyEvent k;
    const int key = e->key();
    k.keyCode = (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) ? QChar(key).toUpper().unicode() : key;
    k.shift = e->modifiers() & Qt::ShiftModifier;
    k.text = e->text();
    return k;
}
}  // namespace

void StageWindow::mousePressEvent(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (e->button() == Qt::RightButton) {
        panning_ = true;
        stage_.gestureInput().panPress(toDesign(e->position()));
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    stage_.press(toDesign(e->position()));
    showInput();
}

void StageWindow::mouseMoveEvent(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (panning_) stage_.gestureInput().panMove(toDesign(e->position()));
    stage_.move(toDesign(e->position()));
    showInput();
}

void StageWindow::mouseReleaseEvent(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (e->button() == Qt::RightButton && panning_) {
        panning_ = false;
        stage_.gestureInput().panRelease(toDesign(e->position()));
        return;
    }
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    stage_.release(toDesign(e->position()));
    showInput();
}

void StageWindow::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    stage_.keyUp(keyOf(e));
    showInput();
}

void StageWindow::keyPressEvent(QKeyEvent* e) {
    stage_.keyDown(keyOf(e));
    showInput();
}

void StageWindow::touchEvent(QTouchEvent* e) {
    // A touchpad's touches are not places on the screen: its pinch and
    // rotation come as native gestures.
    if (e->device() && e->device()->type() != QInputDevice::DeviceType::TouchScreen) {
        e->ignore();
        return;
    }
    e->accept();
    if (e->type() == QEvent::TouchCancel) {
        stage_.cancelTouch();
        return;
    }
    std::vector<TouchPoint> points;
    for (const QEventPoint& p : e->points()) {
        TouchPoint t;
        t.id = p.id();
        t.pos = toDesign(p.position());
        switch (p.state()) {
        case QEventPoint::Pressed: t.state = TouchPoint::Pressed; break;
        case QEventPoint::Released: t.state = TouchPoint::Released; break;
        case QEventPoint::Stationary: t.state = TouchPoint::Stationary; break;
        default: t.state = TouchPoint::Moved; break;
        }
        points.push_back(t);
    }
    stage_.touch(points);
    showInput();
}

void StageWindow::wheelEvent(QWheelEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    e->setAccepted(stage_.gestureInput().wheel(e->angleDelta(), ctrl, shift, toDesign(e->position())));
}

bool StageWindow::event(QEvent* e) {
    if (e->type() != QEvent::NativeGesture) return QRasterWindow::event(e);
    auto* g = static_cast<QNativeGestureEvent*>(e);
    const QPointF at = toDesign(g->position());
    GestureRecognizer& r = stage_.gestureInput();
    switch (g->gestureType()) {
    case Qt::BeginNativeGesture: r.nativeBegin(at); break;
    case Qt::EndNativeGesture: r.nativeEnd(at); break;
    case Qt::ZoomNativeGesture: r.nativeZoom(g->value(), at); break;
    case Qt::RotateNativeGesture: r.nativeRotate(g->value(), at); break;
    default: return QRasterWindow::event(e);
    }
    e->accept();
    return true;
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
