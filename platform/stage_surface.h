// What every window that shows a stage does, whichever kind of window it is
// (the plain raster window, or the widget window that holds web views over
// the stage): it feeds the stage the window's input (pointer, touch, keys,
// wheel, the trackpad's gestures) and paints it, what input changed at the
// display's pace and the rest at the frame beat.
#pragma once

#include "stage.h"

#include <QElapsedTimer>
#include <QRegion>
#include <QTimer>

#include <functional>

class QKeyEvent;
class QMouseEvent;
class QNativeGestureEvent;
class QPaintDevice;
class QTouchEvent;
class QWheelEvent;

namespace plat {

class StageSurface {
public:
    // What the surface asks of its window.
    struct Window {
        std::function<void()> updateAll;
        std::function<void(const QRect&)> update;
        std::function<void(bool fullScreen)> setFullScreen;
    };

    StageSurface(Stage& stage, Window window);
    StageSurface(const StageSurface&) = delete;
    StageSurface& operator=(const StageSurface&) = delete;

    Stage& stage() { return stage_; }

    // Asks the window to repaint what changed since the last paint.
    void frame();
    // Called around every paint (benchmarks take their figures here).
    void setPaintHooks(std::function<void()> before, std::function<void()> after) {
        beforePaint_ = std::move(before);
        afterPaint_ = std::move(after);
    }

    // Paints `region` of a window of `size`. `backing` is the device that
    // the window's painting is redirected to (its backing store), with the
    // window at `offset` in it (as QPaintDevice::redirected gives them), or
    // null: then the stage is painted on `window` itself.
    void paint(QPaintDevice* window, QPaintDevice* backing, QPoint offset, const QRegion& region, QSize size);
    void resized(QSize size);

    // The window's input. Mouse events that the window system made from a
    // touch are dropped: the touch itself comes too.
    void mousePress(QMouseEvent* e);
    void mouseMove(QMouseEvent* e);
    void mouseRelease(QMouseEvent* e);
    void keyPress(QKeyEvent* e);
    void keyRelease(QKeyEvent* e);
    void touch(QTouchEvent* e);
    // Ctrl or Shift with the wheel zooms or rotates; a plain turn goes to
    // the stage.
    void wheel(QWheelEvent* e);
    // The trackpad's pinch and rotation; false for other native gestures.
    bool nativeGesture(QNativeGestureEvent* e);

private:
    QPointF toDesign(QPointF p) const;
    void showInput();

    Stage& stage_;
    Window window_;
    bool pressed_ = false;
    bool panning_ = false;
    std::function<void()> beforePaint_, afterPaint_;
    QElapsedTimer sincePaint_;
    QTimer inputPaint_;
};

}  // namespace plat
