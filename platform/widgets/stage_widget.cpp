#include "stage_widget.h"

#include "host.h"
#include "window.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace plat {

StageWidget::StageWidget(Stage& stage, QWidget* parent) : QWidget(parent), stage_(stage) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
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

void StageWidget::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    stage_.press(toDesign(e->position()));
}

void StageWidget::mouseMoveEvent(QMouseEvent* e) { stage_.move(toDesign(e->position())); }

void StageWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    stage_.release(toDesign(e->position()));
}

void StageWidget::keyReleaseEvent(QKeyEvent* e) {
    if (e->isAutoRepeat()) return;
    KeyEvent k;
    const int key = e->key();
    k.keyCode = (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) ? QChar(key).toUpper().unicode() : key;
    k.shift = e->modifiers() & Qt::ShiftModifier;
    k.text = e->text();
    stage_.keyUp(k);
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
