// Running a stage for real: a window that shows it and feeds it input, and
// the driver that moves the scheduler's clock along with real time.
#pragma once

#include "stage.h"

#include <QElapsedTimer>
#include <QRasterWindow>
#include <QTimer>

namespace plat {

class StageWindow : public QRasterWindow {
public:
    explicit StageWindow(Stage& stage);
    // Repaints when something changed since the last frame.
    void frame();
    // Called around every paint (benchmarks take their figures here).
    void setPaintHooks(std::function<void()> before, std::function<void()> after) {
        beforePaint_ = std::move(before);
        afterPaint_ = std::move(after);
    }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void touchEvent(QTouchEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;  // the trackpad's native gestures

private:
    QPointF toDesign(QPointF p) const;
    void showInput();
    Stage& stage_;
    bool pressed_ = false;
    std::function<void()> beforePaint_, afterPaint_;
    bool panning_ = false;
    QElapsedTimer sincePaint_;
    QTimer inputPaint_;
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
