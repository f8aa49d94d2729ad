#include "stage_widget.h"

#include "host.h"
#include "window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

namespace plat {

StageWidget::StageWidget(Stage& stage, QWidget* parent) : QWidget(parent), stage_(stage) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    stage_.setInDesktopWindow(true);
    stage_.onDisplayStateChange([this] {
        if (stage_.displayState() == DisplayState::FullScreen)
            showFullScreen();
        else
            showNormal();
    });
}

void StageWidget::frame() {
    QRectF damage;
    if (stage_.takeDamage(&damage)) {
        update();
    } else if (!damage.isEmpty()) {
        update(stage_.viewTransform().mapRect(damage).toAlignedRect().adjusted(-3, -3, 3, 3));
    }
}

void StageWidget::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setClipRegion(e->region());
    stage_.render(p, size());
    stage_.notePainted();
}

void StageWidget::resizeEvent(QResizeEvent*) {
    stage_.setOutputSize(size());
    update();
}

QPointF StageWidget::toDesign(QPointF p) const { return stage_.viewTransform().inverted().map(p); }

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

void StageWidget::mousePressEvent(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (e->button() == Qt::RightButton) {
        panning_ = true;
        stage_.gestureInput().panPress(toDesign(e->position()));
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    stage_.press(toDesign(e->position()));
}

void StageWidget::mouseMoveEvent(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (panning_) stage_.gestureInput().panMove(toDesign(e->position()));
    stage_.move(toDesign(e->position()));
}

void StageWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (fromTouch(e)) return;
    if (e->button() == Qt::RightButton && panning_) {
        panning_ = false;
        stage_.gestureInput().panRelease(toDesign(e->position()));
        return;
    }
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    stage_.release(toDesign(e->position()));
}

void StageWidget::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    stage_.keyUp(keyOf(e));
}

void StageWidget::keyPressEvent(QKeyEvent* e) { stage_.keyDown(keyOf(e)); }

void StageWidget::wheelEvent(QWheelEvent* e) {
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const QPointF at = toDesign(e->position());
    if (!stage_.gestureInput().wheel(e->angleDelta(), ctrl, shift, at)) stage_.wheel(e->angleDelta(), at);
    e->accept();
}

void StageWidget::touch(QTouchEvent* e) {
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
}

bool StageWidget::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: touch(static_cast<QTouchEvent*>(e)); return true;
    case QEvent::NativeGesture: break;
    default: return QWidget::event(e);
    }
    auto* g = static_cast<QNativeGestureEvent*>(e);
    const QPointF at = toDesign(g->position());
    GestureRecognizer& r = stage_.gestureInput();
    switch (g->gestureType()) {
    case Qt::BeginNativeGesture: r.nativeBegin(at); break;
    case Qt::EndNativeGesture: r.nativeEnd(at); break;
    case Qt::ZoomNativeGesture: r.nativeZoom(g->value(), at); break;
    case Qt::RotateNativeGesture: r.nativeRotate(g->value(), at); break;
    default: return QWidget::event(e);
    }
    e->accept();
    return true;
}

WidgetRun::WidgetRun(Host& host, QSize size, const QString& title) : host_(host) {
    widget_ = std::make_unique<StageWidget>(host.stage());
    widget_->setWindowTitle(title);
    widget_->resize(size);
    host.stage().setOutputSize(size);
    host.scheduler().setFrameHandler([this] {
        host_.stage().advancePlayingClips();
        if (widget_) widget_->frame();
    });
    widget_->show();
    driver_ = std::make_unique<RealTimeDriver>(host.scheduler());
    driver_->start();
}

WidgetRun::~WidgetRun() {
    host_.scheduler().setFrameHandler({});
    driver_.reset();
    widget_.reset();
}

}  // namespace plat
