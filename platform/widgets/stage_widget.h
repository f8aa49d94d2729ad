// Showing a stage in a widget window, for apps that put widgets of their own
// over the stage (the in-app web view): those become child widgets of this
// one, inside the same window, so they never take the focus away as a
// window of their own would.
#pragma once

#include "stage.h"

#include <QWidget>

class QTouchEvent;

#include <memory>

namespace plat {

class Host;
class RealTimeDriver;

class StageWidget : public QWidget {
public:
    explicit StageWidget(Stage& stage, QWidget* parent = nullptr);
    // Repaints what changed since the last frame.
    void frame();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    // Touches, a trackpad's pinch and rotation, and the wheel go to the
    // stage's gesture recogniser; a plain wheel turn to the stage.
    void wheelEvent(QWheelEvent*) override;
    bool event(QEvent*) override;

private:
    QPointF toDesign(QPointF p) const;
    void touch(QTouchEvent* e);
    Stage& stage_;
    bool pressed_ = false;
    bool panning_ = false;
};

// Runs a host for real in a StageWidget of `size`: the frame beat advances
// playing clips and repaints, the clock follows real time.
class WidgetRun {
public:
    WidgetRun(Host& host, QSize size, const QString& title);
    ~WidgetRun();
    StageWidget& widget() { return *widget_; }

private:
    Host& host_;
    std::unique_ptr<StageWidget> widget_;
    std::unique_ptr<RealTimeDriver> driver_;
};

}  // namespace plat
