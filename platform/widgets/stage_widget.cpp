#include "stage_widget.h"

#include "host.h"

#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QTouchEvent>

namespace plat {

StageWidget::StageWidget(Stage& stage, QWidget* parent)
    : QWidget(parent),
      surface_(stage, {[this] { update(); }, [this](const QRect& r) { update(r); },
                       [this](bool full) { full ? showFullScreen() : showNormal(); }}) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
}

void StageWidget::paintEvent(QPaintEvent* e) {
    // As a window of its own its painting goes to the window's backing
    // store, which the pooled thread can paint. Inside another widget (or
    // rendered into a picture) Qt may paint it through a painter that it
    // shares with the parent, whose place and clip only that painter knows:
    // then it is painted on this thread, as any widget is.
    QPoint offset;
    QPaintDevice* backing = (isWindow() && !qEnvironmentVariableIsSet("WW_NOPOOL")) ? redirected(&offset) : nullptr;
    surface_.paint(this, backing, offset, e->region(), size());
}

void StageWidget::resizeEvent(QResizeEvent*) { surface_.resized(size()); }

bool StageWidget::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: surface_.touch(static_cast<QTouchEvent*>(e)); return true;
    case QEvent::NativeGesture:
        if (surface_.nativeGesture(static_cast<QNativeGestureEvent*>(e))) return true;
        break;
    default: break;
    }
    return QWidget::event(e);
}

StageWidget& showWidgetWindow(Host& host, QSize size, const QString& title) {
    auto widget = std::make_unique<StageWidget>(host.stage());
    widget->setWindowTitle(title);
    return host.showWindow(std::move(widget), size);
}

}  // namespace plat
