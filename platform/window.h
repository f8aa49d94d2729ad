// Running a stage for real: a window that shows it and feeds it input, and
// the driver that moves the scheduler's clock along with real time.
#pragma once

#include "stage.h"
#include "stage_surface.h"

#include <QElapsedTimer>
#include <QRasterWindow>
#include <QTimer>

namespace plat {

// The plain window: the stage alone, fed and painted by its surface.
class StageWindow : public QRasterWindow {
public:
    explicit StageWindow(Stage& stage);
    StageSurface& surface() { return surface_; }
    // Repaints when something changed since the last frame.
    void frame() { surface_.frame(); }
    void setPaintHooks(std::function<void()> before, std::function<void()> after) {
        surface_.setPaintHooks(std::move(before), std::move(after));
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override { surface_.mousePress(e); }
    void mouseMoveEvent(QMouseEvent* e) override { surface_.mouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { surface_.mouseRelease(e); }
    void keyReleaseEvent(QKeyEvent* e) override { surface_.keyRelease(e); }
    void keyPressEvent(QKeyEvent* e) override { surface_.keyPress(e); }
    void touchEvent(QTouchEvent* e) override { surface_.touch(e); }
    void wheelEvent(QWheelEvent* e) override { surface_.wheel(e); }
    bool event(QEvent*) override;  // the trackpad's native gestures

private:
    StageSurface surface_;
};

// Drives the scheduler in real time: wakes for the next timer, delayed call
// or frame beat, and for completions posted by worker threads.
class RealTimeDriver : public QObject {
public:
    explicit RealTimeDriver(Scheduler& scheduler);
    ~RealTimeDriver() override;
    void start();

private:
    void pump();
    Scheduler& scheduler_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool pumping_ = false;
    bool resting_ = false;
};

}  // namespace plat
