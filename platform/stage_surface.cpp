#include "stage_surface.h"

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

namespace {
// Between two paints for input at least this long: the window system's own
// wait before a paint and the paint itself still fit into one refresh of a
// 60 Hz display, and a mouse reporting faster adds no paints.
constexpr qint64 kInputPaintGapMs = 10;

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

StageSurface::StageSurface(Stage& stage, Window window) : stage_(stage), window_(std::move(window)) {
    stage_.setInDesktopWindow(true);
    inputPaint_.setSingleShot(true);
    inputPaint_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&inputPaint_, &QTimer::timeout, [this] { frame(); });
    stage_.onDisplayStateChange([this] {
        if (window_.setFullScreen) window_.setFullScreen(stage_.displayState() == DisplayState::FullScreen);
    });
}

void StageSurface::frame() {
    QRectF damage;
    if (stage_.takeDamage(&damage)) {
        window_.updateAll();
    } else if (!damage.isEmpty()) {
        // Only what changed, with room for antialiased edges.
        window_.update(stage_.viewTransform().mapRect(damage).toAlignedRect().adjusted(-3, -3, 3, 3));
    }
}

// What input changed (a stroke, a dragged piece, a pressed button, a map
// pulled along) is painted at the display's pace, not at the next frame beat.
void StageSurface::showInput() {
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
void StageSurface::paint(QPaintDevice* window, QPaintDevice* backing, QPoint offset, const QRegion& region, QSize size) {
    sincePaint_.start();
    if (beforePaint_) beforePaint_();
    auto paintOn = [&](QPaintDevice* device, QPoint shift) {
        QPainter p(device);
        // Where a painter on the window itself would put its origin.
        p.translate(-shift);
        p.setClipRegion(region);
        stage_.render(p, size);
    };
    if (backing) {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        QThreadPool* pool = QThreadPool::globalInstance();
        pool->reserveThread();
        pool->startOnReservedThread([&] {
            paintOn(backing, offset);
            std::lock_guard lock(m);
            done = true;
            cv.notify_one();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done; });
    } else {
        paintOn(window, QPoint());
    }
    stage_.notePainted();
    if (afterPaint_) afterPaint_();
}

void StageSurface::resized(QSize size) {
    stage_.setOutputSize(size);
    window_.updateAll();
}

QPointF StageSurface::toDesign(QPointF p) const { return stage_.viewTransform().inverted().map(p); }

void StageSurface::mousePress(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (e->button() == Qt::RightButton) {
        panning_ = true;
        stage_.gestureInput().panPress(toDesign(e->position()));
        showInput();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    stage_.press(toDesign(e->position()));
    showInput();
}

void StageSurface::mouseMove(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (panning_) stage_.gestureInput().panMove(toDesign(e->position()));
    stage_.move(toDesign(e->position()));
    showInput();
}

void StageSurface::mouseRelease(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (e->button() == Qt::RightButton && panning_) {
        panning_ = false;
        stage_.gestureInput().panRelease(toDesign(e->position()));
        showInput();
        return;
    }
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    stage_.release(toDesign(e->position()));
    showInput();
}

void StageSurface::keyRelease(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    stage_.keyUp(keyOf(e));
    showInput();
}

void StageSurface::keyPress(QKeyEvent* e) {
    stage_.keyDown(keyOf(e));
    showInput();
}

void StageSurface::touch(QTouchEvent* e) {
    // A touchpad's touches are not places on the screen: its pinch and
    // rotation come as native gestures.
    if (e->device() && e->device()->type() != QInputDevice::DeviceType::TouchScreen) {
        e->ignore();
        return;
    }
    e->accept();
    if (e->type() == QEvent::TouchCancel) {
        stage_.cancelTouch();
        showInput();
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

void StageSurface::wheel(QWheelEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const QPointF at = toDesign(e->position());
    if (!stage_.gestureInput().wheel(e->angleDelta(), ctrl, shift, at)) stage_.wheel(e->angleDelta(), at);
    e->accept();
    showInput();
}

bool StageSurface::nativeGesture(QNativeGestureEvent* e) {
    const QPointF at = toDesign(e->position());
    GestureRecognizer& r = stage_.gestureInput();
    switch (e->gestureType()) {
    case Qt::BeginNativeGesture: r.nativeBegin(at); break;
    case Qt::EndNativeGesture: r.nativeEnd(at); break;
    case Qt::ZoomNativeGesture: r.nativeZoom(e->value(), at); break;
    case Qt::RotateNativeGesture: r.nativeRotate(e->value(), at); break;
    default: return false;
    }
    e->accept();
    showInput();
    return true;
}

}  // namespace plat
