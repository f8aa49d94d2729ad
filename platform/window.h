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

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

private:
    QPointF toDesign(QPointF p) const;
    Stage& stage_;
    bool pressed_ = false;
};

// Drives the scheduler in real time: wakes for the next timer, delayed call
// or frame beat, and for completions posted by worker threads.
class RealTimeDriver : public QObject {
public:
    RealTimeDriver();
    void start();

private:
    void pump();
    QElapsedTimer clock_;
    QTimer timer_;
};

}  // namespace plat
